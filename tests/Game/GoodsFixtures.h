#pragma once
// A level to put goods on: a catalogue of two levels of the first world (the
// first of the list and one after it), "Game.xml" with prices for both modes,
// a depot of ten places and capacity 100, definitions of every good, and a
// manual clock that steps the frame time by hand.
#include <memory>
#include <string>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Scavenger.h"
#include "platform/clock/Clock.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "system/Profile.h"
#include "system/Timer.h"

namespace qvtest {

inline const char* const GOODS_ZONES =
    "<MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' "
    "CutBottomRight='680 530' CutBottomLeft='120 530'/>";

// A good's definition: it falls 200 units a second unless _attributes or
// _fallingTime say otherwise.
inline std::string productXml(const std::string& _attributes = "", const std::string& _fallingTime = "1 1") {
    return "<P Visible='1' Enable='1' Picture='p.png' size='20 20' HeightOffset='10' FallingHeight='200 260' "
           "FallingTime='" +
           _fallingTime + "' " + _attributes +
           "><Parachute Picture='para.png' size='20 20' position='0 -30' deep='2'/></P>";
}

// A world element with both mode sections and the given "Products" bodies.
inline std::string goodsWorldXml(int _world, const std::string& _standard, const std::string& _story) {
    const std::string w = "w" + std::to_string(_world);
    return "<" + w + ">" + GOODS_ZONES + "<StandartGame><Products>" + _standard +
           "</Products></StandartGame><StorylineGame><Products>" + _story + "</Products></StorylineGame></" + w + ">";
}

// An enemy definition: a shadow, the battle picture the level reads, a cage
// of four levels (maxima 100, 80, 60, 40, 25 per click) and the given
// attributes and children.
inline std::string enemyXml(const std::string& _attributes = "", const std::string& _children = "") {
    std::string ups;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        ups += "<Up" + n + " Picture='cage" + n + ".png' ProgressMaxValue='" + std::to_string(100 - 20 * i) +
               "' BuildSpeed='25' BrokeTime='4' frame_size='" + std::to_string(50 + i) + " 50'/>";
    }
    return "<E Visible='1' Enable='1' Picture='enemy.png' size='40 40' HeightOffset='100' FallingSpeed='1000' "
           "Speed='40' " +
           _attributes + "><Shadow Picture='shadow.png' size='40 20'/><Battle Picture='battle.png' size='10 10'/>" +
           _children + "<Cage Picture='cage.png' size='40 40' ProgressMaxValue='100'><Upgrades>" + ups +
           "</Upgrades></Cage></E>";
}

struct GoodsWorld {
    // _games: "Game.xml" (the world elements inside <Game>); _depot: the
    // depot's file; _catalogue: the level list.
    explicit GoodsWorld(const std::string& _worlds = goodsWorldXml(0, "", ""),
                        const std::string& _depot = depotXml("150 450"), const std::string& _catalogue = "") {
        writeCatalogues(shell, _catalogue.empty() ? catalogueXml(levelXml("Name='first'") + levelXml("Name='second'"))
                                                  : _catalogue);
        shell.data("Game/Service/w0/Depot.xml", _depot);
        shell.data("Game.xml",
                   "<Game FoulSound='Sounds/foul.wav' OwnProductLifespan='10' OwnProductWarningTime='3.33' "
                   "ImportProductLifespan='15' ImportProductWarningTime='5' FuelLifespan='20' "
                   "FuelWarningTime='4'><EnemyFallPositions><P position='400 300'/></EnemyFallPositions>" +
                       _worlds + "</Game>");
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        shell.data("Sounds/foul.wav", makeWav(1, 16, 22050, sineWave(220, 1, 22050, 440, 8000)));
        for (int k = 0; k < PRODUCT_COUNT; ++k)
            shell.data(std::string("Game/Products/") + getProductName(k) + ".xml", productXml());
        for (const char* enemy : {"Bear", "SmallCverg", "Yotun", "BigCverg", "GromGiant", "FireGiant", "IneyGiant"})
            shell.data(std::string("Game/Characters/w0/") + enemy + ".xml", enemyXml());
        writeLevelScreenLayouts(shell);
    }
    ~GoodsWorld() {
        level.reset();
        panel.reset();
        Engine::cScavenger::freeAll();
        if (clock) platform::setClock(nullptr);
        isStoryMode = false;
        Engine::cProfile::clearProps();
    }
    // Starts the engine and the catalogue; the level is the one of index
    // _levelIndex.
    void start(Engine::UInt _levelIndex = 1) {
        shell.start();
        Engine::cProfile::clearProps();
        levels.loadXML();
        levels.currentLevel = _levelIndex;
        panel = std::make_unique<cStatusPanel>();
        auto manual = std::make_unique<platform::cManualClock>(0);
        clock = manual.get();
        platform::setClock(std::move(manual));
        Engine::cTimer::getInstance()->update();
    }
    // Builds the level (after start).
    cLevel& build() {
        level = std::make_unique<cLevel>();
        return *level;
    }
    // One frame of _ms milliseconds for the timer (no view is processed).
    void tick(std::uint32_t _ms = 50) {
        clock->advance(_ms);
        Engine::cTimer::getInstance()->update();
    }
    Engine::Float dt() const { return Engine::cTimer::getInstance()->getDt(); }

    ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
    std::unique_ptr<cLevel> level;
    platform::cManualClock* clock = nullptr;
};

}  // namespace qvtest
