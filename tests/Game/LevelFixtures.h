#pragma once
// Small level catalogues and shop files for tests that need the catalogue
// to load: every level element carries World, Index and RWorld, every
// catalogue a prize configuration, and the shop 26 items of five levels.
#include <string>

#include "Game/AirplaneFixtures.h"
#include "Game/TradeFixtures.h"

namespace qvtest {

// One prize configuration that pays the bonuses 50, 100 and 150.
inline const char* const PLAIN_PRIZES =
    "<C WoodCoef='0' SilverCoef='0' GoldCoef='0' WoodBonus='50' SilverBonus='100' GoldBonus='150'/>";

// A level element: World, Index and RWorld 1 unless _attributes names them
// (an attribute given twice is an XML error, so pass them all or none).
inline std::string levelXml(const std::string& _attributes = "", const std::string& _children = "",
                            bool _placed = true) {
    return "<L " + std::string(_placed ? "World='1' Index='1' RWorld='1' " : "") + _attributes + ">" + _children +
           "</L>";
}

// A whole catalogue.
inline std::string catalogueXml(const std::string& _levels, const std::string& _arcs = "",
                                const std::string& _prizes = PLAIN_PRIZES) {
    return "<main><PrizeConfig>" + _prizes + "</PrizeConfig><Levels EducationalLevelsNum='1'>" + _levels +
           "</Levels><Arcs>" + _arcs + "</Arcs></main>";
}

// A catalogue of _count plain levels, each opening the next.
inline std::string chainCatalogueXml(int _count) {
    std::string levels, arcs;
    for (int i = 1; i <= _count; ++i) {
        levels += levelXml("Name='L" + std::to_string(i) + "' BestTime='" + std::to_string(100 * i) + "'");
        if (i > 1) arcs += "<A From='" + std::to_string(i - 1) + "' To='" + std::to_string(i) + "'/>";
    }
    return catalogueXml(levels, arcs);
}

// The price of shop item _item at level _level (1..5) in shopXml().
inline int shopPrice(int _item, int _level) { return 100 * (_item + 1) + _level; }

// "Shop/Shop.xml" with 26 items of five levels priced by shopPrice.
inline std::string shopXml(int _items = 26, int _levels = 5) {
    std::string s = "<Shop><Items>";
    for (int i = 0; i < _items; ++i) {
        s += "<I><Icon><States>";
        for (int v = 1; v <= _levels; ++v) s += "<S Price='" + std::to_string(shopPrice(i, v)) + "'/>";
        s += "</States></Icon></I>";
    }
    return s + "</Items></Shop>";
}

// A service building's definition: it falls 100 units in 0.5 s, has a
// tip, an upgrade button and five plain looks.
// _children go before "Upgrades"; _upgradeKeys into each level.
inline std::string serviceBuildingXml(const std::string& _position, const std::string& _children = "",
                                      const std::string& _upgradeKeys = "") {
    std::string s = "<B Visible='1' Enable='1' size='60 60' position='" + _position +
                    "' HeightOffset='100' FinalHeightOffset='0' FallingTime='0.5'>"
                    "<Tip ShowDelayTime='0.2'><Panel size='80 40'/></Tip>"
                    "<UpgradeButton size='20 20' position='0 -40'/>" +
                    _children + "<Upgrades>";
    for (int i = 0; i < 5; ++i) s += "<U" + std::to_string(i) + " frame_size='60 60' " + _upgradeKeys + "/>";
    return s + "</Upgrades></B>";
}

// The depot's own children: _places box places (ids 0..5 in turn), a box
// per kind, the six box looks, the bar and the arrow.
inline std::string depotChildrenXml(int _places = 10) {
    std::string s = "<ProductPlaces>";
    for (int i = 0; i < _places; ++i)
        s += "<P pos='" + std::to_string(10 * i) + " 20' id='" + std::to_string(i % 6) + "'/>";
    s += "</ProductPlaces><Productions>";
    for (int k = 0; k < 45; ++k)
        s += "<B Picture='icon" + std::to_string(k) + ".png' size='10 10'><sub Picture='box.png' size='12 12'/></B>";
    s += "</Productions><BoxStates>";
    for (int i = 0; i < 6; ++i)
        s += "<state_" + std::to_string(i) + " Picture='box" + std::to_string(i) + ".png' box_offset='0 " +
             std::to_string(i) + "' icon_offset='" + std::to_string(i) + " 0' InverceX='" + (i % 2 ? "1" : "0") + "'/>";
    return s +
           "</BoxStates><Fullness Visible='1' size='40 6' position='0 -50'/>"
           "<ArrowPointer Visible='1' Picture='arrow.png' size='20 20' position='0 -80'/>"
           "<CountText Visible='1' Enable='1' position='3 2'/>";
}

// The depot: capacity 100 at every level unless _capacity says otherwise.
inline std::string depotXml(const std::string& _position, int _places = 10, const std::string& _capacity = "100") {
    return serviceBuildingXml(_position, depotChildrenXml(_places), "Capacity='" + _capacity + "'");
}

// The depot, the well, the car and the airplane of the first world.
template <class Writer>
void writeServiceBuildings(const Writer& _writer) {
    _writer.data("Game/Service/w0/Depot.xml", depotXml("150 450"));
    _writer.data("Game/Service/w0/Well.xml", serviceBuildingXml("400 300", "", "ReloadTime='4' DeltaWater='1'"));
    _writer.data("Game/Service/w0/Car.xml", serviceBuildingXml("650 450", "", "HorsePeriod='3'"));
    _writer.data("Game/Service/w0/Airplane.xml", serviceBuildingXml("650 250", "", "HorsePeriod='3'"));
}

// The least effect files a level reads: each world's enemy with its battle
// picture, empty splash, dust and flight files, plain circle waves and house
// pieces.
template <class Writer>
void writeEffectFiles(const Writer& _writer) {
    const char* const enemies[] = {"Bear", "SmallCverg", "Yotun", "BigCverg", "GromGiant", "FireGiant", "IneyGiant"};
    for (int w = 0; w < 7; ++w)
        _writer.data("Game/Characters/w" + std::to_string(w) + "/" + enemies[w] + ".xml", "<E><Battle/></E>");
    _writer.data("Game/Effects/SplashEffects.xml", "<SplashEffects/>");
    _writer.data("Game/Effects/DustEffects.xml", "<DustEffects/>");
    _writer.data("Game/Effects/MoveSizeRotateEffect.xml", "<MoveSizeRotateEffect/>");
    _writer.data("Game/Effects/CircleWavesEffect.xml", "<W Visible='1' Enable='1' size='40 20' anim_length='1'/>");
    _writer.data("Game/Effects/BrokeHouseEffect.xml",
                 "<B BreakColumns='2' BreakRows='2' Speed='0 -60' Gravity='40' LimitByY='500'/>");
}

// Writes both catalogues (the same levels), the shop, the service buildings
// every level stands on and the effect files, through a writer with a
// data(path, bytes) member.
template <class Writer>
void writeCatalogues(const Writer& _writer, const std::string& _catalogue = chainCatalogueXml(1)) {
    _writer.data("Levels.xml", _catalogue);
    _writer.data("LevelsStory.xml", _catalogue);
    _writer.data("Shop/Shop.xml", shopXml());
    writeServiceBuildings(_writer);
    writeEffectFiles(_writer);
}

// The goals button's block: icon, tick, divider and the two numbers.
inline std::string aimXml() {
    return "<Aim><Icon Visible='1' Enable='1' Picture='icon.png'/><Tick Visible='1' Enable='1' position='20 0'/>"
           "<Div Visible='1' Enable='1' position='40 0'/><PresentText Visible='1' Enable='1' position='30 0'/>"
           "<NeedText Visible='1' Enable='1' position='50 0'/></Aim>";
}

// The animal shop of the HUD: four cat and dog skins and six buy buttons
// (normal-game prices _costs, story prices one less, each with its sensor)
// for world 0; the other worlds copy it.
inline std::string animalShopXml(
    const std::string& _coefficients =
        "DogSellCoeff='0.25' UpPetSellCoeff='0.75' PetSellCoeff='0.5' SuperPetSellCoeff='2'",
    const int (&_costs)[6] = {100, 200, 300, 400, 500, 600}) {
    std::string skins;
    for (int i = 0; i < 4; ++i) skins += "<S Picture='skin" + std::to_string(i) + ".png'/>";
    std::string s = "<CatSkins>" + skins + "</CatSkins><DogSkins>" + skins + "</DogSkins><BuyPetsButtons0 " +
                    _coefficients + ">";
    for (int i = 0; i < 6; ++i)
        s += "<B Visible='1' Enable='1' size='40 40' position='" + std::to_string(100 + 50 * i) + " 100' Cost='" +
             std::to_string(_costs[i]) + "' CostStory='" + std::to_string(_costs[i] - 1) +
             "'><Sensor size='40 40'><Tip><Panel size='80 40'/></Tip></Sensor></B>";
    s += "</BuyPetsButtons0>";
    for (int w = 1; w < 7; ++w) s += "<BuyPetsButtons" + std::to_string(w) + " copy='BuyPetsButtons0'/>";
    return s;
}

// The least layouts of the level's views: the HUD, the goals, finish and
// upgrade panels, the options, the help, the trade screens, the trip strips
// and the backdrop. Each button and text sits where a test can find it.
template <class Writer>
void writeLevelScreenLayouts(const Writer& _writer) {
    const std::string button = "Visible='1' Enable='1' Picture='Common/button.png' size='160 48'";
    _writer.data("Game/UI/PanelStatus.xml",
                 "<PanelStatus><Style Visible='1' Enable='1' Picture='Common/panel.png' position='400 32' "
                 "size='800 64'/><MoneyText Visible='1' Enable='1' position='64 24'/><TimeText Visible='1' "
                 "Enable='1' position='284 24'/><PerfectTimeText Visible='1' Enable='1' position='380 24' "
                 "GoldColor='0xFFB8860B' SilverColor='4286083228'/><PerfectPicture Visible='1' Enable='1' "
                 "Picture='gold.png'/><PerfectGoldState Picture='gold.png'/><PerfectSilverState "
                 "Picture='silver.png'/><MoneyArrow Picture='arrow.png'/><AimButton " +
                     button + " position='600 32' FirstAimOffset='-60 40' AimStep='0 24'>" + aimXml() +
                     "</AimButton><MenuButton " + button + " position='720 32'/>" + animalShopXml() + "</PanelStatus>");
    _writer.data("Game/Effects/AimAchieveEffect.xml", "<AimAchieveEffect/>");
    _writer.data("Game/UI/PanelGameAim.xml",
                 "<PanelGameAim><Style Visible='1' Enable='1' position='400 300'/>"
                 "<LevelNameText Visible='1' Enable='1'/><OkButton " +
                     button + " position='400 390'/></PanelGameAim>");
    _writer.data("Game/UI/PanelLevelFinish.xml",
                 "<PanelLevelFinish JumpTime='0.3' FlowTime='1.5'><Style/><OkButton " + button +
                     " position='400 390'/><TimeTextValue Visible='1' Enable='1'/><PrizeProto Visible='1' "
                     "Enable='1' Picture='gold.png'/></PanelLevelFinish>");
    _writer.data("MainMenu/Options.xml",
                 "<Options><StyleCommon position='400 300'/><OkButton " + button + " position='400 390'/></Options>");
    _writer.data("SuperProject/SuperProject.xml", "<SuperProject><Nodes><N/></Nodes></SuperProject>");
    for (const char* effect : {"BonusEffect", "BonusEffectGold", "BonusEffectSilver", "BonusEffectTime"})
        _writer.data(std::string("Game/Effects/") + effect + ".xml",
                     std::string("<") + effect + " LiveTime='1' pyro_file='Game/Effects/bonus.pyro'/>");
    _writer.data("Game/Effects/bonus.pyro",
                 "<ParticleEffect version='1'><Emitter name='B'><Layer texture='star.png' rate='5' life='1'/>"
                 "</Emitter></ParticleEffect>");
    _writer.data("Game/UI/UpgradePanel.xml",
                 "<UpgradePanel Visible='1' Enable='1' position='400 300'><OkButton " + button +
                     " position='400 390'/><Style><g3><u1 Visible='1' Enable='1' Picture='g3u1.png'/></g3><g7><u2 "
                     "Visible='1' Enable='1' Picture='g7u2.png'/></g7></Style></UpgradePanel>");
    _writer.data("Game/UI/Help.xml",
                 "<Help><OkButton " + button + " position='400 500'/><NextButton " + button +
                     " position='580 500'/><PrevButton " + button +
                     " position='220 500'/><Pages><P><Pictures><A Visible='1' Picture='p1.png'/></Pictures></P><P/>"
                     "<P/></Pages></Help>");
    _writer.data("MainMenu/Options.xml", "<Options><StyleCommon Visible='1' Enable='1' position='400 300'/><OkButton " +
                                             button + " position='400 400'/></Options>");
    for (const char* screen : {"CarScreen", "AirplaneScreen"})
        _writer.data(std::string("Game/UI/") + screen + ".xml", std::string("<") + screen + "><OkButton " + button +
                                                                    " position='300 500'/><CancelButton " + button +
                                                                    " position='500 500'/></" + screen + ">");
    // The airplane's buy screen and hold (these replace the least screen above).
    _writer.data("Game/UI/AirplaneScreen.xml", airplaneScreenXml());
    _writer.data("Game/UI/Airplane.xml", airplaneHoldXml());
    // The car's sell screen and hold in full (written over the least form above).
    _writer.data("Game/UI/CarScreen.xml", carScreenXml());
    _writer.data("Game/UI/Car.xml", carHoldXml());
    _writer.data("Game/UI/CarMinimap.xml",
                 "<CarMinimap Visible='1' Enable='1' Picture='car.png' FarmPos='20 580' MarketPos='220 580' "
                 "BetweenPaths='12'><HorseToMarket Picture='c.png'/><HorseToFarm Picture='c.png'/></CarMinimap>");
    _writer.data("Game/UI/AirplaneMinimap.xml",
                 "<AirplaneMinimap Visible='1' Enable='1' Picture0='air0.png' FarmPos='300 580' MarketPos='300 480' "
                 "BetweenPaths='10'><HorseToMarket/><HorseToFarm/></AirplaneMinimap>");
    _writer.data("Game/UI/ShipMinimap.xml", "<ShipMinimap Visible='1' Enable='1' Picture='ship.png'/>");
    _writer.data("Game/Back/Back.xml",
                 "<Back><w0 Visible='1' Enable='1'><BackPicture Visible='1' Enable='1' Picture='w0.png'/>"
                 "<Swings><S Visible='1' Enable='1' Picture='tree.png' wave_x='3' waving_period='2'/></Swings>"
                 "</w0></Back>");
}

}  // namespace qvtest
