#pragma once
// A level with building places: three places in "Game.xml", upgrade costs
// (item k, level m: money 100 + 10 k + m, no stone or wood), a depot, goods
// and production-house definitions written by the test.
#include <set>
#include <string>

#include "Game/level/GameKinds.h"
#include "Game/GoodsFixtures.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/ProductionHouse.h"

namespace qvtest {

// Place i: house at (200 + 250 i, 300), plots 9 positions (10 b, 400 + i),
// ground flags true on even positions, upgrade button at (250 i, 100).
inline std::string buildingPlacesXml(int _count = 3) {
    std::string s = "<BuildingPlaces>";
    for (int i = 0; i < _count; ++i) {
        s += "<P Picture='place.png' size='10 10' BuildingPos='" + std::to_string(200 + 250 * i) +
             " 300' EnemyCollisionRect='-10 -10 10 10' UpButtonPos='" + std::to_string(250 * i) + " 100'";
        for (int b = 0; b < 9; ++b) {
            const std::string suffix = b == 0 ? "" : std::to_string(b);
            s += " BordPos" + suffix + "='" + std::to_string(10 * b) + " " + std::to_string(400 + i) + "'";
            s += " BordPosX" + suffix + "='" + (b % 2 == 0 ? "1" : "0") + "'";
        }
        s += "/>";
    }
    return s + "</BuildingPlaces>";
}

// _goods: the stone and wood of every row ("0 0" by default).
inline std::string upgradeCostsXml(const std::string& _goods = "0 0") {
    std::string s = "<UpgradeCosts>";
    for (int k = 0; k < 26; ++k) {
        s += "<Item>";
        for (int m = 0; m < 5; ++m)
            s += "<Up" + std::to_string(m) + ">" + std::to_string(100 + 10 * k + m) + " " + _goods + "</Up" +
                 std::to_string(m) + ">";
        s += "</Item>";
    }
    return s + "</UpgradeCosts>";
}

inline std::string productionWorldXml(const std::string& _goods = "0 0", int _places = 3) {
    return "<w0>" + std::string(GOODS_ZONES) + buildingPlacesXml(_places) + "<StandartGame><Products/>" +
           upgradeCostsXml(_goods) + "</StandartGame><StorylineGame><Products/>" + upgradeCostsXml(_goods) +
           "</StorylineGame></w0>";
}

// One level element "U<i>": working look of 4 frames over _animLength s.
inline std::string productionLevelXml(int _i, const std::string& _keys = "MaxProductionTime='2' ProductionNum='2'",
                                      const std::string& _overload =
                                          "<Overload ClicksNumMax='9' ClicksNum='3' DeltaTimePart='0.25' "
                                          "RedThresoldPart='0.3' RecoverySpeed='0.4'/>",
                                      const std::string& _animLength = "0.5") {
    const std::string u = "U" + std::to_string(_i);
    return "<" + u + " Picture='h.png' anim_columns='4' frames_count='4' anim_length='" + _animLength +
           "' anim_loop='1' frame_size='60 60' " + _keys + ">" + _overload + "</" + u + ">";
}

struct sHouseParts {
    std::string root = "RamAccel='2'";
    std::string levels;  // empty: five plain levels
    std::string plotKeys = "FallingTime='0.5' BoarAccel='1.5'";
    int points = 7;
    bool housePlace = true;
    bool finishPoints = true;
    bool dropArea = true;
    std::string extra;
};

// A production-house definition: falls 100 units in 0.5 s, bars at (30, -20)
// and (40, -20), drop circle of place i at (200 + 250 i, 350), radius 20.
inline std::string productionHouseXml(const sHouseParts& _p = sHouseParts()) {
    std::string s =
        "<H Visible='1' Enable='1' size='60 60' position='0 0' HeightOffset='100' FinalHeightOffset='0' "
        "FallingTime='0.5' " +
        _p.root +
        "><Tip ShowDelayTime='0.2'><Panel size='80 40'/></Tip>"
        "<UpgradeButton size='20 20' position='0 -40'/>"
        "<Progress position='30 -20' size='10 40' ProgressMaxValue='100'/>"
        "<OverloadProgress position='40 -20' size='10 40' ProgressMaxValue='9' ProgressCurrentValue='9'/>"
        "<Level size='10 10'/>" +
        _p.extra + "<Upgrades>";
    if (_p.levels.empty()) {
        for (int i = 0; i < 5; ++i) s += productionLevelXml(i);
    } else {
        s += _p.levels;
    }
    s += "</Upgrades>";
    auto points = [&](const std::string& _tag, int _dy) {
        std::string list = "<" + _tag + ">";
        for (int i = 0; i < _p.points; ++i)
            list += "<P Pt='" + std::to_string(200 + 250 * i - 50) + " " + std::to_string(300 + _dy) + "'/>";
        return list + "</" + _tag + ">";
    };
    if (_p.housePlace) {
        s +=
            "<HousePlace Visible='1' Enable='1' size='40 30' HeightOffset='50' FinalHeightOffset='0' " + _p.plotKeys +
            "><Text String='0'><Money size='10 10'><Coin Picture='coin.png'/><Star Picture='star.png'/></Money></Text><Product size='10 10' position='0 -5'/>" +
            points("Points0", 40) + (_p.finishPoints ? points("FinishPoints0", 10) : "") + "</HousePlace>";
    }
    if (_p.dropArea) {
        s += "<DropArea0>";
        for (int i = 0; i < _p.points; ++i) s += "<A Area='" + std::to_string(200 + 250 * i) + " 350 20'/>";
        s += "</DropArea0>";
    }
    return s + "</H>";
}

// A level element with the given Houses entries ("<House .../>" each).
inline std::string housesLevelXml(const std::string& _houses) {
    return levelXml("Name='first'") + levelXml("Name='houses' StartMoney='0'", "<Houses>" + _houses + "</Houses>");
}

// A production animal: lands from 100 in 0.5 s, walks at 20, and its first
// animation state is the look of a boar at work on rubble.
inline std::string productionPetXml(const std::string& _root) {
    return "<" + _root +
           " Visible='1' Enable='1' Picture='pet.png' size='40 40' HeightOffset='100' FallingTime='0.5' "
           "FinalHeightOffset='6' Speed='20'><AnimationStates><S Picture='work.png' frame_size='30 20' "
           "offset='4 -8'/></AnimationStates></" +
           _root + ">";
}

struct ProductionWorld : GoodsWorld {
    explicit ProductionWorld(const std::string& _houses = "", const std::string& _house = productionHouseXml(),
                             const std::string& _worlds = productionWorldXml())
        : GoodsWorld(_worlds, depotXml("150 450"), catalogueXml(housesLevelXml(_houses))) {
        for (int k = 0; k < PROD_HOUSE_COUNT; ++k)
            shell.data(std::string("Game/Houses/w0/") + getProdHouseName(k) + "House.xml", _house);
        for (const char* pet : {"Boar", "BoarUp", "Ram", "RamUp", "Yak", "YakUp"})
            shell.data(std::string("Game/Characters/w0/") + pet + ".xml", productionPetXml(pet));
    }
    ~ProductionWorld() {
        level.reset();
        Engine::cScavenger::freeAll();
    }
    // Runs the houses' and plots' own frames (not the whole view tree).
    void frames(int _count, std::uint32_t _ms = 50) {
        for (int i = 0; i < _count; ++i) {
            tick(_ms);
            cProductionHouse::HOUSES houses = cProductionHouse::allHouses;
            for (cProductionHouse* house : houses) house->process();
            cHousePlace::PLACES plots = cHousePlace::allPlaces;
            for (cHousePlace* plot : plots) plot->process();
        }
    }
};

}  // namespace qvtest
