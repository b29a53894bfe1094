/*
 * Lays out a temporary tree, with game files under bin/Data and the common folder under share, and
 * points XDG_DATA_HOME into it for the object's lifetime. Tests write their files first; start()
 * then builds the engine services over them, and stop() or the destructor takes them down.
 */
#include "support/GameFolders.h"

#include <cstdlib>

#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"

namespace qvtest {

// Each unit goes out low byte first, so 0x0041 becomes 41 00; a surrogate pair is simply two
// units.
std::string utf16le(std::u16string_view text, bool bom) {
    std::string out;
    if (bom) out += "\xFF\xFE";
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

cGameFolders::cGameFolders() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
        // The flag tells an unset variable from one set to an empty string, so the destructor can
        // restore either state.
        m_hadXdg = true;
        m_previousXdg = xdg;
    }
    std::filesystem::create_directories(m_root.path() / "share");
    ::setenv("XDG_DATA_HOME", (m_root.path() / "share").c_str(), 1);
    std::filesystem::create_directories(m_root.path() / "bin" / "Data");
    m_context.m_dataFolder = "Data";
}

cGameFolders::~cGameFolders() {
    // The services end while the folders and the redirected variable still exist; m_root is
    // destroyed only after this body.
    stop();
    if (m_hadXdg)
        ::setenv("XDG_DATA_HOME", m_previousXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

void cGameFolders::data(std::string_view relative, std::string_view bytes) const {
    m_root.write(std::string("bin/Data/") + std::string(relative), bytes);
}

std::filesystem::path cGameFolders::commonPath() const { return m_root.path() / "share" / kAppDirectory; }

void cGameFolders::common(std::string_view relative, std::string_view bytes) const {
    m_root.write(std::string("share/") + kAppDirectory + "/" + std::string(relative), bytes);
}

std::string cGameFolders::readCommon(std::string_view relative) const {
    return m_root.read(std::string("share/") + kAppDirectory + "/" + std::string(relative));
}

bool cGameFolders::commonExists(std::string_view relative) const {
    return std::filesystem::exists(commonPath() / relative);
}

void cGameFolders::start(bool constants, bool settings) {
    // Written only when absent, so a test's own constants file survives.
    if (!std::filesystem::exists(m_root.path() / "bin/Data/sys/constants.xml"))
        data("sys/constants.xml",
             std::string("<main><game app_directory=\"") + kAppDirectory + "\" profiles=\"profiles\"/></main>");
    const std::string exe = (m_root.path() / "bin").string() + "/";
    m_files = std::make_unique<Engine::cFileManager>(m_context, Engine::String(exe).widen(), "pack", nullptr);
    m_resources = std::make_unique<Engine::cResourceManager>();
    if (constants) m_constants = std::make_unique<Engine::cConstants>("sys/constants.xml");
    if (settings) m_settings = std::make_unique<Engine::cSettings>("sys/settings.xml");
}

void cGameFolders::stop() {
    // Resetting an empty pointer does nothing, so stop() may be repeated or follow a start() that
    // built only some services.
    m_settings.reset();
    m_constants.reset();
    m_resources.reset();
    m_files.reset();
}

}  // namespace qvtest
