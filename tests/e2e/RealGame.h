#pragma once
// The built game program, started on the demo data in a private X server with
// its per-user folder in a temporary folder, and what a user sees of it: the
// demo pictures where its panels are drawn, and the files it keeps.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/XSession.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"

namespace qvtest {

// Loading screens, the sanitizers and the software renderer, with other tests
// beside: the limits are deadlines for a machine under load, generous but
// never unbounded; each wait ends as soon as its event is there. The ending
// (the fade, the saves, the sanitizers' exit work) gets the most.
inline constexpr std::chrono::seconds kScreen{90};
inline constexpr std::chrono::seconds kPanel{45};
inline constexpr std::chrono::seconds kExit{120};

// A picture of the data folder drawn at its own size, centred at (x, y) of
// the 800 x 600 virtual screen.
struct sShownPicture {
    const char* file;
    float x;
    float y;
    // A backdrop with panels over its middle: only spots near its edges
    // are compared.
    bool backdrop = false;
    // A strip across the screen with buttons and texts over its middle: its
    // frame and one clear spot are compared.
    bool strip = false;
};

class RealGame {
public:
    explicit RealGame(XSession& _x);
    // The same program on the demo data with some of its files replaced or
    // added (path in the data folder to the file's bytes): it runs from a
    // folder of its own beside a data folder that links the rest. Files of
    // the game's per-user folder may be there before it starts (path in
    // that folder to the file's bytes).
    // _beforeStart, when given, is called with the per-user data folder
    // (XDG_DATA_HOME) once it exists and before anything is put in it (a
    // test mounts a file system of its own there).
    RealGame(XSession& _x, const std::map<std::string, std::string>& _files,
             const std::map<std::string, std::string>& _userFiles = {},
             const std::function<void(const std::filesystem::path&)>& _beforeStart = nullptr);
    ~RealGame();
    RealGame(const RealGame&) = delete;
    RealGame& operator=(const RealGame&) = delete;

    // Empty when the program runs and its window is up.
    const std::string& failure() const { return m_failure; }
    pid_t pid() const { return m_pid; }

    // The screen point of a point of the virtual screen (the renderer keeps
    // the virtual screen's proportions inside the window).
    void at(float _vx, float _vy, int& _sx, int& _sy);
    void clickAt(float _vx, float _vy);
    // Presses at one point, moves in steps to another and releases there.
    void dragFromTo(float _fromX, float _fromY, float _toX, float _toY);
    void moveTo(float _vx, float _vy);

    // Whether the picture is on screen where it belongs (a few of its pixels
    // compared with the screen's).
    bool shows(const sShownPicture& _picture);
    bool waitUntilShown(const sShownPicture& _picture, std::chrono::milliseconds _limit);

    // From the logos to the main menu, every logo skipped by a key.
    bool skipLogos(std::chrono::milliseconds _limit);

    // From the main menu (a player named) to the first level, as a player
    // goes: Play, the first level's line on the map, Yes. True once the map
    // has gone; the level's start panel is then up.
    bool enterFirstLevel(std::chrono::milliseconds _limit);
    // OK on the level's start panel until it has gone: the level runs.
    bool startLevel(std::chrono::milliseconds _limit);
    // Once the level's bar is up, until the level's clock on it has turned
    // _ticks times: the level runs on, each tick a second further (a tick is
    // a new look of the clock that stays a while, so the bar's fade-in counts
    // none). A tutorial tip that holds the level until its OK is answered
    // with OK on the way, as a player answers it.
    bool waitForLevelClock(int _ticks, std::chrono::milliseconds _limit);
    // A tutorial tip's OK button, where one stands on the screen, is clicked
    // and the pointer moved off it; false when none stands.
    bool answerTip();

    // The map of levels, where the data has one ("Map/Map.xml"): its
    // background where its layout puts it. False without map data.
    bool showsMap();
    // Whether the program is still running (it has not ended yet).
    bool running();
    // The titles of windows other than the game's own: its error box is one.
    std::vector<std::string> otherWindows();

    // Starts the program again on the same folders once it has ended (a
    // player's next run), on another X server when given; false, with failure() saying why, when it did not
    // come up.
    bool startAgain(XSession* _x = nullptr);

    // The exit status once the program ended; false when it had not ended in
    // time (it is then ended by force when the object goes).
    bool waitForExit(std::chrono::milliseconds _limit, int& _status);

    // Starts the program a second time on the same per-user folder, with this
    // copy's runtime folder or one of its own, with the display or without
    // one, and waits for it to end (one still running after _limit is
    // killed). Its exit status (-1: killed) and what it wrote.
    struct sSecondCopy {
        int status = -1;
        std::string output;
    };
    sSecondCopy runSecondCopy(bool _sameRuntime, bool _display, std::chrono::seconds _limit);

    // The game's own folder in the per-user data folder.
    std::filesystem::path userFolder() const;
    // Where the game keeps the programs it links, in its private cache folder.
    std::filesystem::path programFolder() const { return m_root.path() / "cache" / m_program.filename() / "programs"; }
    // A file the game wrote, its UTF-16 text narrowed (empty when missing).
    std::string readText(const std::filesystem::path& _relative) const;
    // From the main screen: the options, the sound slider dragged from the
    // demo's 80 to about 15, OK; true once the main screen is back.
    [[nodiscard]] bool lowerTheSoundInTheOptions();
    // The first player's saved unfinished level of the normal game, read
    // back as the game reads it: its level time; -1 when it does not read.
    [[nodiscard]] float savedLevelTime() const;
    // The sound volume the settings file holds; -1 when it holds none.
    [[nodiscard]] int savedSoundVolume() const;
    // What the program wrote on its standard output and error so far, and
    // into its "error" log.
    std::string output() const;
    std::string errorLog() const;
    // Keeps the screen beside the test's output, for a failure's record.
    void keepScreen(const std::string& _name);

    XSession& x() { return *m_x; }

private:
    sScreenRect area();
    // A point of the virtual screen on the screen, in the window's area.
    static void at(const sScreenRect& _area, float _vx, float _vy, int& _sx, int& _sy);
    bool shows(const sShownPicture& _picture, const sScreenRect& _area);
    void start();

    XSession* m_x;
    TempDir m_root;
    std::filesystem::path m_program;
    std::string m_failure;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;  // once ended
    unsigned long m_window = 0;
};

// Where the demo's panels are.
namespace shown {
inline constexpr sShownPicture logo1{"logo/logo.jpg", 400, 300};
inline constexpr sShownPicture logo2{"logo/logo2.jpg", 400, 300};
inline constexpr sShownPicture logo3{"logo/logo3.jpg", 400, 300};
inline constexpr sShownPicture firstUser{"Common/panel.png", 400, 300};
inline constexpr sShownPicture menu{"MainMenu/menu_panel.png", 400, 312};
inline constexpr sShownPicture options{"MainMenu/options_panel.png", 400, 300};
inline constexpr sShownPicture credits{"MainMenu/credits_panel.png", 400, 300};
inline constexpr sShownPicture players{"MainMenu/select_panel.png", 400, 300};
inline constexpr sShownPicture exitQuestion{"MainMenu/exit_panel.png", 400, 300};
inline constexpr sShownPicture comics{"Comics/background.png", 400, 300, true};
inline constexpr sShownPicture awards{"Awards/gallery_back.png", 400, 300};
// The level's bar across the top of the screen.
inline constexpr sShownPicture levelBar{"Game/UI/status.png", 400, 32, false, true};
}  // namespace shown

// The main screen's buttons (at x 400) on the virtual screen; the credits
// panel's way back lies where Exit is.
inline constexpr float kPlayY = 160, kStoryY = 215, kOptionsY = 270, kAwardsY = 325, kCreditsY = 380,
                       kPlayersY = 435, kExitY = 490;

}  // namespace qvtest
