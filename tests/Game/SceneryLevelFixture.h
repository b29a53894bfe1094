#pragma once
// A level of one plain catalogue level on the test engine, with the effect
// files its field effects read: a house boom sound, a building dust burst,
// circle waves, and the two breaking effects of 2 x 2 pieces.
#include <string>

#include "Game/LevelFixtures.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "system/Profile.h"
#include "Game/level/Levels.h"

namespace qvtest {

// HouseDust: 10 puffs per second per 100 units of width, for 0.3 s.
inline constexpr float kHouseDustFrequency = 10;

struct SceneryLevelWorld {
    SceneryLevelWorld() {
        writeCatalogues(shell, catalogueXml(levelXml("GoldTime='100'")));
        shell.data(
            "Game.xml",
            "<Game HouseBoomSound='Sounds/boom.wav'><w0>"
            "<MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
            "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
            "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' "
            "CutBottomRight='680 530' CutBottomLeft='120 530'/><StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>");
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        shell.data("Sounds/boom.wav", makeWav(1, 16, 22050, sineWave(220, 1, 22050, 440, 8000)));
        shell.data("Game/Effects/DustEffects.xml",
                   "<Dust><HouseDust Visible='1' Enable='1' size='10 10' LiveTime='0.5 0.5' EffectTime='0.3' "
                   "Frequency='10' Speed='0 -20'/></Dust>");
        shell.data("Game/Effects/CircleWavesEffect.xml", "<W Visible='1' Enable='1' size='40 20' anim_length='1'/>");
        for (const char* file : {"Game/Effects/BrokeHouseEffect.xml", "Game/Effects/BrokeCageEffect.xml"})
            shell.data(file, "<B BreakColumns='2' BreakRows='2' Speed='0 -60' Gravity='40' LimitByY='500'/>");
        writeLevelScreenLayouts(shell);
        shell.start();
        Engine::cProfile::clearProps();
        levels.loadXML();
    }
    ~SceneryLevelWorld() { Engine::cProfile::clearProps(); }

    ShellInstallation shell;
    cLevels levels;
};

}  // namespace qvtest
