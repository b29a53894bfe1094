#pragma once
// The game's built data folder (the "Data" folder beside the test binaries,
// which the test runner names in QV_DATA_DIR) behind a real file manager and
// resource cache, with the user's folders in a fresh temporary folder.
// Textures come out at the PNG's own size, fonts through the real reader.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/TempDir.h"
#include "system/Context.h"
#include "system/Resource.h"
#include "system/String.h"

namespace Engine {
class cFileManager;
class cResourceManager;
}  // namespace Engine

namespace qvtest {

// Fills a data folder with second names (hard links; copies where the disk
// has none) of every file of the built one, except the files given (path
// relative to the data folder), which are written there.
void linkDataFolder(const std::filesystem::path& built, const std::filesystem::path& data,
                    const std::map<std::string, std::string>& files);
// Puts the built game program (the file beside the built data folder) at
// program, with a data folder beside it filled as linkDataFolder does and
// constants that skip the logo, so the game opens on its menu. False when
// the built constants do not turn the logo on (nothing to turn off).
[[nodiscard]] bool installProgramWithoutLogo(const std::filesystem::path& built, const std::filesystem::path& program);
// The bytes of a file of the tests' own fixtures (tests/fixtures/<name>).
std::string fixtureFile(const std::string& name);

// A texture of the PNG's own size, as the renderer would describe it.
Engine::iResourcePtr pngTexture(const Engine::String& path);

class BuiltData {
public:
    BuiltData();
    ~BuiltData();
    BuiltData(const BuiltData&) = delete;
    BuiltData& operator=(const BuiltData&) = delete;

    // Sets up the paths, the file manager, the resource cache and the
    // texture and font creators; false (and nothing set up) when the runner
    // did not say where the data is. With files, the data folder is a copy
    // of the built one (links) with those files written over or beside.
    bool mount(const std::map<std::string, std::string>& files = {});
    // Undoes mount(); the error trace is cleared as well.
    void unmount();

    Engine::sContext& context() { return m_context; }
    Engine::cResourceManager& resources() { return *m_resources; }

private:
    TempDir m_user;
    Engine::sContext m_context;
    std::unique_ptr<Engine::cFileManager> m_files;
    std::unique_ptr<Engine::cResourceManager> m_resources;
};

}  // namespace qvtest
