/*
 * Gives tests the game's built data, either in place or as a linked copy with some files replaced.
 * mount() sets up paths, file manager, resource cache and creators in that order, and unmount()
 * must be called to undo it, because the destructor does not. linkDataFolder() makes the copies
 * for both mount() and installProgramWithoutLogo().
 */
#include "support/BuiltData.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Texture.h"
#include "platform/paths/Paths.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace qvtest {

// Only the size is taken from the file; no pixels are decoded. The 24 bytes are the 8 of the
// signature, 8 of chunk length and type, and 4 each for width and height.
iResourcePtr pngTexture(const String& path) {
    std::vector<Byte> bytes;
    cFileManager::getInstance()->readFile(path, bytes);
    if (bytes.size() < 24) throw String("not a picture: " + path);
    // The width and height of the header chunk, big-endian.
    auto be32 = [&](size_t at) {
        // Bytes 0, 0, 3, 32 give 3 * 256 + 32 = 800.
        return (UInt(bytes[at]) << 24) | (UInt(bytes[at + 1]) << 16) | (UInt(bytes[at + 2]) << 8) | UInt(bytes[at + 3]);
    };
    return new cTexture(path, be32(16), be32(20), be32(16), be32(20));
}

// Defined here because the header only forward-declares the two classes the unique pointers must
// delete.
BuiltData::BuiltData() = default;
BuiltData::~BuiltData() = default;

// The target must not hold these files yet: a link to an existing name fails, and the copy tried
// next throws.
void linkDataFolder(const std::filesystem::path& built, const std::filesystem::path& data,
                    const std::map<std::string, std::string>& files) {
    namespace fs = std::filesystem;
    fs::create_directories(data);
    for (const auto& entry : fs::recursive_directory_iterator(built)) {
        const fs::path relative = fs::relative(entry.path(), built);
        if (entry.is_directory()) {
            fs::create_directories(data / relative);
        } else if (!files.count(relative.generic_string())) {
            // The game follows no link to a file: a second name of the same
            // file where the disk allows one, else a copy.
            std::error_code linked;
            fs::create_hard_link(entry.path(), data / relative, linked);
            if (linked) fs::copy_file(entry.path(), data / relative);
        }
    }
    for (const auto& [relative, bytes] : files) {
        const fs::path target = data / relative;
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

bool installProgramWithoutLogo(const std::filesystem::path& built, const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    const fs::path builtProgram = built.parent_path() / "quorvin";
    fs::create_directories(program.parent_path());
    std::error_code linked;
    fs::create_hard_link(builtProgram, program, linked);
    if (linked) fs::copy_file(builtProgram, program);
    std::ifstream in(built / "sys" / "constants.xml", std::ios::binary);
    std::string constants((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t logo = constants.find("Logo=\"1\"");
    // Constants that could not be read are empty and end here too. The program is already in place
    // by then, but no data folder is.
    if (logo == std::string::npos) return false;
    // The text replaced is 8 characters long, and only its first occurrence changes.
    constants.replace(logo, 8, "Logo=\"0\"");
    linkDataFolder(built, program.parent_path() / "Data", {{"sys/constants.xml", constants}});
    return true;
}

std::string fixtureFile(const std::string& name) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    if (!source) throw std::runtime_error("QV_SOURCE_DIR is set by the test runner");
    std::ifstream in(std::filesystem::path(source) / "tests" / "fixtures" / name, std::ios::binary);
    if (!in) throw std::runtime_error("no fixture " + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool BuiltData::mount(const std::map<std::string, std::string>& files) {
    const char* data = std::getenv("QV_DATA_DIR");
    if (!data) return false;
    // Without files the built folder is used directly, so it must be named Data and be given
    // without a trailing slash, which would make parent_path() return the folder itself.
    std::filesystem::path bin = std::filesystem::path(data).parent_path();
    if (!files.empty()) {
        bin = m_user.path() / "program";
        linkDataFolder(data, bin / "Data", files);
    }
    platform::setPaths(std::make_unique<platform::cFixedPaths>(bin.string() + "/", m_user.path().string() + "/"));
    m_context.m_dataFolder = "Data";
    m_files = std::make_unique<cFileManager>(m_context, String(bin.string() + "/").widen(), "pack", nullptr);
    m_resources = std::make_unique<cResourceManager>();
    cResourceManager::setCreator(RESOURCE_TEXTURE, pngTexture);
    cFont::registerCreator();
    return true;
}

void BuiltData::unmount() {
    // Resources go while the file manager still exists. The creators are set to null, so one
    // installed before mount() does not come back.
    m_resources.reset();
    cResourceManager::setCreator(RESOURCE_TEXTURE, nullptr);
    cResourceManager::setCreator(RESOURCE_FONT, nullptr);
    m_files.reset();
    platform::setPaths(nullptr);
    clearErrorTrace();
}

}  // namespace qvtest
