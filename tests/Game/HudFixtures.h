#pragma once
// A level with its HUD for the tests of the status panel, the goals button,
// the flying money texts and the trip strips: a one-level catalogue (gold
// 100 s, silver 160 s, start money 250, the goals given), the least layouts
// of the level's views, a goal fanfare that lives 0.1 s, and frames of a
// chosen length on the engine's clock.
#include <memory>
#include <string>

#include "Common/GameMode.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "shell/ShellSupport.h"
#include "system/Profile.h"
#include "system/Timer.h"

namespace qvtest {

inline const char* const HUD_GAME_XML =
    "<Game><w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/><StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0><w1 copy='w0'/></Game>";

// _goals: the children of the levels' Goals element; _files: path and
// bytes written over the defaults before the engine starts. The catalogue
// holds a second level, in the second world, starting with
// _secondStartMoney (select it with levels.currentLevel = 1).
struct HudWorld {
    explicit HudWorld(const std::string& _goals = "<G Type='0' Val='300'/><G Type='2' Val='2'/>",
                      const std::vector<std::pair<std::string, std::string>>& _files = {}, int _secondStartMoney = 50) {
        const std::string goals = "<Goals>" + _goals + "</Goals>";
        Engine::setPyroLibrary(&library);
        writeCatalogues(shell, catalogueXml(levelXml("GoldTime='100' SilverTime='160' StartMoney='250'", goals) +
                                            levelXml("World='2' Index='2' RWorld='2' StartMoney='" +
                                                         std::to_string(_secondStartMoney) + "'",
                                                     goals, false)));
        shell.data("Game.xml", HUD_GAME_XML);
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        writeLevelScreenLayouts(shell);
        shell.data("Game/Effects/AimAchieveEffect.xml",
                   "<AimAchieveEffect Visible='1' Enable='1' pyro_file='Effects/fanfare.pyro' LiveTime='0.1'/>");
        shell.data("Effects/fanfare.pyro",
                   "<ParticleEffect version=\"1\"><Emitter name=\"F\"><Layer texture=\"Effects/star.png\" "
                   "rate=\"10\" life=\"1\"/></Emitter></ParticleEffect>");
        for (const auto& [path, bytes] : _files) shell.data(path, bytes);
        shell.start();
        Engine::cProfile::clearProps();
        levels.loadXML();
        // Frames up to a second long keep their length.
        Engine::iTimer::getInstance()->setMinFps(1);
        step(0);
    }
    ~HudWorld() {
        isStoryMode = false;
        Engine::cScavenger::freeAll();
        Engine::cProfile::clearProps();
        Engine::setPyroLibrary(nullptr);
    }
    // The clock moves _ms milliseconds: the next frame's dt.
    void step(unsigned _ms) {
        shell.inst.clock->advance(_ms);
        Engine::iTimer::getInstance()->update();
    }

    // The goal fanfares' particles, drawn nowhere.
    platform::cNullParticleLibrary library{std::make_shared<platform::cParticleCallLog>()};
    ShellInstallation shell;
    cLevels levels;
};

}  // namespace qvtest
