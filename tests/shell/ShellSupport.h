#pragma once
// The engine on test backends with the data files the shell reads.
#include <memory>
#include <string>
#include <vector>

#include "ShellFixtures.h"
#include "platform/particles/Particles.h"
#include "engine/src/logic/EngineTestSupport.h"

namespace qvtest {

// The engine's installation with the files the shell needs: constants (a
// game section, Time with 50 frames per second, the given sections),
// settings, strings and the loader's layout with its pictures.
class ShellInstallation {
public:
    explicit ShellInstallation(const std::string& _gameKeys = "", const std::string& _sections = "");
    ~ShellInstallation();

    void data(const std::string& _relative, const std::string& _bytes) const { inst.data(_relative, _bytes); }
    // Empty files under a folder of the data folder.
    void files(const std::string& _folder, const std::vector<std::string>& _names) const;
    // Builds the engine (no renderer).
    Engine::cEngine& start();
    // One engine frame and the switcher's step.
    void frame();
    void frames(int _count) {
        for (int i = 0; i < _count; ++i) frame();
    }

    EngineInstallation inst;
    // The particle library of the game's effects while none else is set.
    platform::cNullParticleLibrary particles{std::make_shared<platform::cParticleCallLog>()};
    TestTextures textures;
    RecordedDialogs dialogs;
    std::unique_ptr<Engine::cEngine> engine;
};

// Gives the loader's worker some real time while it still loads: the test
// clock makes frames take no time at all.
void waitForWorker();

}  // namespace qvtest
