#pragma once
// A throw-away game installation for tests of the engine services: an
// executable folder with its "Data" folder, and a common-folder root that
// XDG_DATA_HOME points at, all under one temporary folder. start() builds the
// file manager and the resource manager on it (and, when asked, the
// constants and the settings); the object ends them in reverse order.
#include <memory>
#include <string>
#include <string_view>

#include "support/TempDir.h"
#include "system/Context.h"

namespace Engine {
class cFileManager;
class cResourceManager;
class cConstants;
class cSettings;
}  // namespace Engine

namespace qvtest {

// UTF-16 little-endian bytes of an ASCII/UTF-8 text, with or without a BOM.
std::string utf16le(std::u16string_view text, bool bom);

class cGameFolders {
public:
    // The folder name under the common root, from app_directory.
    static constexpr const char* kAppDirectory = "Test Farm";

    cGameFolders();
    ~cGameFolders();
    cGameFolders(const cGameFolders&) = delete;
    cGameFolders& operator=(const cGameFolders&) = delete;

    // A file of the data folder (relative path); "sys/constants.xml" gets a
    // default with game/app_directory unless a test writes its own first.
    void data(std::string_view relative, std::string_view bytes) const;
    // A file of the common folder, as an earlier run would have left it.
    void common(std::string_view relative, std::string_view bytes) const;
    std::string readCommon(std::string_view relative) const;
    bool commonExists(std::string_view relative) const;
    std::filesystem::path commonPath() const;

    // File manager and resource manager; then constants and settings when
    // asked (their files must exist).
    void start(bool constants = false, bool settings = false);
    // Ends what start() built, in reverse order.
    void stop();

private:
    TempDir m_root;
    Engine::sContext m_context;
    std::string m_previousXdg;
    bool m_hadXdg = false;
    std::unique_ptr<Engine::cFileManager> m_files;
    std::unique_ptr<Engine::cResourceManager> m_resources;
    std::unique_ptr<Engine::cConstants> m_constants;
    std::unique_ptr<Engine::cSettings> m_settings;
};

}  // namespace qvtest
