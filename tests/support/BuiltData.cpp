#include "support/BuiltData.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Texture.h"
#include "platform/paths/Paths.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace qvtest {

iResourcePtr pngTexture(const String& path) {
    std::vector<Byte> bytes;
    cFileManager::getInstance()->readFile(path, bytes);
    if (bytes.size() < 24) throw String("not a picture: " + path);
    // The width and height of the header chunk, big-endian.
    auto be32 = [&](size_t at) {
        return (UInt(bytes[at]) << 24) | (UInt(bytes[at + 1]) << 16) | (UInt(bytes[at + 2]) << 8) | UInt(bytes[at + 3]);
    };
    return new cTexture(path, be32(16), be32(20), be32(16), be32(20));
}

BuiltData::BuiltData() = default;
BuiltData::~BuiltData() = default;

bool BuiltData::mount() {
    const char* data = std::getenv("QV_DATA_DIR");
    if (!data) return false;
    const std::filesystem::path bin = std::filesystem::path(data).parent_path();
    platform::setPaths(std::make_unique<platform::cFixedPaths>(bin.string() + "/", m_user.path().string() + "/"));
    m_context.m_dataFolder = "Data";
    m_files = std::make_unique<cFileManager>(m_context, String(bin.string() + "/").widen(), "pack", nullptr);
    m_resources = std::make_unique<cResourceManager>();
    cResourceManager::setCreator(RESOURCE_TEXTURE, pngTexture);
    cFont::registerCreator();
    return true;
}

void BuiltData::unmount() {
    m_resources.reset();
    cResourceManager::setCreator(RESOURCE_TEXTURE, nullptr);
    cResourceManager::setCreator(RESOURCE_FONT, nullptr);
    m_files.reset();
    platform::setPaths(nullptr);
    clearErrorTrace();
}

}  // namespace qvtest
