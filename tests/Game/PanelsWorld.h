/*
 * Builds the XML and data files for a small level screen as strings, then installs them and starts
 * the shell on them. The free functions assemble panel layouts from parts, so a test can change
 * one part, such as dropping a child or a record's name, and keep the rest well formed.
 * PanelsWorld gathers the results in a map from path to content, lets the test's own entries win,
 * writes them out and only then loads the level catalogue. It also clears the shared profile
 * properties on both sides of its life, so tests don't see each other's state.
 */
#pragma once
// A level screen for the tests of the in-level panels and the goal effects:
// a one-level catalogue with the goals, times and prizes the test gives, the
// least layouts of the level's other views, and full layouts of the goals
// panel (57 goal records, four lines), the start panel (lines fading 0.2 s,
// 0.3 s apart), the pause menu with its question, and the goal fanfare.
// Texts have no font here (their width is 0): the demo-data tests measure.
#include <map>
#include <string>

#include "Common/GameMode.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "system/Profile.h"

namespace qvtest {

// Both zones are plain rectangles, since their four cut corners repeat the corners of OutsideRect.
// The grass lies 20 inside the moving zone on each side: 100 200 700 550 becomes 120 220 680 530.
inline const char* const PANELS_GAME_XML =
    "<Game><EnemyFallPositions><P position='400 300'/></EnemyFallPositions><FadeEffect Visible='1' Enable='1' Picture='Game/fade.png' position='400 300' size='800 600'/>"
    "<Music><w0 Mus=''/></Music>"
    "<w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/><StandartGame><Products/></StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>";

// Holds no position, so a caller that needs one appends it with a leading space to keep the
// attributes apart.
inline const char* const PANELS_TEXT = "Visible='1' Enable='1' Localized='0' String=''";

// The goals panel's Aim element; _skip leaves out the child of that tag.
inline std::string aimLinesXml(const std::string& _skip = "") {
    const std::string text = PANELS_TEXT;
    // The map sorts by tag, so the children come out alphabetically (Div first, Tick last) and not
    // in the order written here.
    const std::map<std::string, std::string> children = {
        {"IconProto", "Visible='1' Enable='1' position='240 0' size='40 40'"},
        {"NameText", "Visible='1' Enable='1' position='330 0' size='150 36'"},
        {"PresentText", text + " position='440 -8'"},
        {"NeedText", text + " position='440 10'"},
        {"Div", "Visible='1' Enable='1' Picture='div.png' position='452 2' size='20 3'"},
        {"Tick", "Visible='1' Enable='1' Picture='tick.png' position='470 0' size='32 32'"},
        {"StarProtoEndless", "Picture='tick.png'"},
        {"StarTextEndless", "Visible='0'"},
    };
    std::string s = "<Aim position='0 250' OffsetY='44'>";
    // An empty _skip equals no tag, so by default all the children are written.
    for (const auto& [tag, attributes] : children)
        if (tag != _skip) s += "<" + tag + " " + attributes + "/>";
    return s + "</Aim>";
}

// _count goal records; record _noName (when in range) has no Name.
inline std::string aimRecordsXml(int _count = GOAL_COUNT, int _noName = -1) {
    std::string s = "<AimRecords>";
    for (int g = 0; g < _count; ++g) {
        s += "<R><Icon Picture='goal_" + std::to_string(g) + ".png'/>";
        // The record itself stays, with its icon, so the records after it keep their index. The
        // default -1 matches no g, and every record is named.
        if (g != _noName) s += "<Name>Goal " + std::to_string(g) + "</Name>";
        s += "</R>";
    }
    return s + "</AimRecords>";
}

// A test passes its own _aim or _records to break just that part; the defaults are built afresh at
// each call.
inline std::string aimPanelXml(const std::string& _aim = aimLinesXml(), const std::string& _records = aimRecordsXml()) {
    return "<PanelGameAim><Style Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' "
           "size='420 340'/><LevelNameText " +
           std::string(PANELS_TEXT) +
           " position='300 190'/><OkButton Visible='1' Enable='1' Picture='Common/button.png' position='400 430' "
           "size='160 48'/>" +
           _aim + _records + "</PanelGameAim>";
}

inline std::string startPanelXml() {
    const std::string text = PANELS_TEXT;
    std::string s =
        "<PanelLevelStart lineFadeTime='0.2' delayBetweenLines='0.3'><Style Visible='1' Enable='1' "
        "Picture='Common/panel.png' position='400 300' size='440 380' ShowingSound='Sounds/drop.wav'/>"
        "<OkButton Visible='1' Enable='1' Picture='Common/button.png' position='400 440' size='160 48'/>";
    // These texts share the same attributes and get no position; only NumberText below is given
    // one.
    for (const char* tag : {"LevelNameText", "GoldTile", "SilverTile", "GoldBonus", "SilverBonus", "LevelBonus",
                            "BestTimeText", "BestNameText"})
        s += std::string("<") + tag + " " + text + "/>";
    return s +
           "<Aim position='0 326' OffsetY='24'><IconProto Visible='1' Enable='1' position='470 0' size='22 22'/>"
           "<X Visible='1' Enable='1' Picture='x.png' position='490 0' size='12 12'/><NumberText " +
           text + " position='500 -8'/></Aim></PanelLevelStart>";
}

// The six buttons stand 52 apart and are 48 high, which leaves gaps of 4: 170, 222 and so on to
// 430.
inline const char* const PANELS_MENU_XML =
    "<GameMenu><Style Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 400'/>"
    "<ExitCurrentGameString>Leave the level?</ExitCurrentGameString>"
    "<ResumeButton Visible='1' Enable='1' Picture='Common/button.png' position='400 170' size='160 48'/>"
    "<RestartButton Visible='1' Enable='1' Picture='Common/button.png' position='400 222' size='160 48'/>"
    "<MapButton Visible='1' Enable='1' Picture='Common/button.png' position='400 274' size='160 48'/>"
    "<MainMenuButton Visible='1' Enable='1' Picture='Common/button.png' position='400 326' size='160 48'/>"
    "<OptionsButton Visible='1' Enable='1' Picture='Common/button.png' position='400 378' size='160 48'/>"
    "<HelpButton Visible='1' Enable='1' Picture='Common/button.png' position='400 430' size='160 48'/>"
    "</GameMenu>";

inline const char* const PANELS_YES_NO =
    "<PanelYesNo><StyleCommon Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 300'/>"
    "<YesButton Visible='1' Enable='1' Picture='Common/button.png' position='310 380' size='160 48'/>"
    "<NoButton Visible='1' Enable='1' Picture='Common/button.png' position='490 380' size='160 48'/></PanelYesNo>";

inline const char* const PANELS_PYRO =
    "<ParticleEffect version='1'><Emitter name='Stars'><Layer texture='star.png' rate='20' life='0.5'/>"
    "</Emitter></ParticleEffect>";

struct PanelsWorld {
    // _level: attributes of the level element; _goals: its Goals children;
    // _files: data files that replace the defaults.
    explicit PanelsWorld(const std::string& _level = "Name='Meadow' StartMoney='210' GoldTime='100' SilverTime='160'",
                         const std::string& _goals = "", const std::map<std::string, std::string>& _files = {}) {
        // Without goals the level gets no Goals element at all, rather than an empty one.
        writeCatalogues(shell, catalogueXml(levelXml(_level, _goals.empty() ? "" : "<Goals>" + _goals + "</Goals>")));
        // Some entries refer to others by path: the achieve effect names stars.pyro and
        // fanfare.wav, and the start panel names drop.wav. Rename a key together with its
        // references.
        std::map<std::string, std::string> files = {
            {"Game.xml", PANELS_GAME_XML},
            {"Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>"},
            {"Game/UI/PanelGameAim.xml", aimPanelXml()},
            {"Game/UI/PanelLevelStart.xml", startPanelXml()},
            {"Game/UI/GameMenu.xml", PANELS_MENU_XML},
            {"Common/PanelYesNo.xml", PANELS_YES_NO},
            {"Effects/stars.pyro", PANELS_PYRO},
            {"Game/Effects/AimAchieveEffect.xml",
             "<E Visible='1' Enable='1' pyro_file='Effects/stars.pyro' LiveTime='1' FanfarSound='Sounds/fanfare.wav'/>"},
            {"Sounds/fanfare.wav", makeWav(1, 16, 22050, sineWave(220, 1, 22050, 440, 8000))},
            {"Sounds/drop.wav", makeWav(1, 16, 22050, sineWave(220, 1, 22050, 330, 8000))},
        };
        // Assigning by key replaces a default of the same path and adds any path not yet in the
        // map.
        for (const auto& [path, bytes] : _files) files[path] = bytes;
        writeLevelScreenLayouts(shell);
        for (const auto& [path, bytes] : files) shell.data(path, bytes);
        shell.start();
        // The properties are static and outlive a single test, so leftovers are dropped before the
        // catalogue loads.
        Engine::cProfile::clearProps();
        levels.loadXML();
    }
    ~PanelsWorld() {
        // The mode is a global that the constructor leaves as it finds it; resetting it here keeps
        // a story test from changing the next one.
        isStoryMode = false;
        Engine::cProfile::clearProps();
    }
    // Declared before levels, so the installation is built first and destroyed last, and levels
    // never outlives it.
    ShellInstallation shell;
    cLevels levels;
};

}  // namespace qvtest
