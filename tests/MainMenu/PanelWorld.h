#pragma once
// The world of the player and option panel tests: the built data folder
// with the demo layouts, fonts and pictures (textures of the pictures' own
// sizes, no device), a throw-away common folder for the settings and the
// profiles, the real constants, settings, profile store and sound manager
// (on the recording sound library), input on fake devices, a frame driver
// that holds the cursor, a renderer stand-in that answers whether a window
// fits the desktop, and a plain root view standing in for the main menu.
//
// The menu's mode switch and the system message are replaced by recorders.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ui/View.h"
#include "platform/input/FakeInput.h"
#include "platform/sound/SoundLibrary.h"
#include "support/MouseHarness.h"
#include "support/TempDir.h"
#include "support/UiSupport.h"
#include "system/Math.h"

namespace Engine {
class cFileManager;
class cResourceManager;
class cConstants;
class cSettings;
class cInput;
class cControl;
class iSoundManager;
class iGraphics;
}  // namespace Engine

namespace qvtest {

class cPanelGraphics;

// Whether the inner control's rectangle lies within the outer one's.
bool inside(const Engine::cControl& inner, const Engine::cControl& outer);

class cPanelWorld {
public:
    static constexpr const char* kAppDirectory = "Quorvin Farm";

    cPanelWorld();
    ~cPanelWorld();
    cPanelWorld(const cPanelWorld&) = delete;
    cPanelWorld& operator=(const cPanelWorld&) = delete;

    // False (and the test should skip) when the runner gave no data folder.
    bool ready() const { return m_ready; }

    // Files of the common folder as an earlier run left them; call before
    // start().
    void common(const std::string& relative, const std::string& bytes) const;
    std::string readCommon(const std::string& relative) const;
    bool commonExists(const std::string& relative) const;
    // A UTF-16 file of the common folder as text (without its byte-order
    // mark).
    std::u16string readCommonText(const std::string& relative) const;
    // Builds the services; the sound library refuses to start when asked.
    void start(bool soundDisabled = false);
    // Ends the profile store, the sound manager (which hands its volumes to
    // the settings) and the settings (which writes its file), then the rest.
    void stop();

    Engine::cView* root() { return m_root.get(); }

    // One frame: typed characters and input records, then the views' steps.
    void frame();
    void frames(int n);
    // Each character typed in a frame of its own.
    void type(const std::u16string& chars);
    // A key pressed and released (DirectInput code).
    void key(std::uint8_t code);
    // A left click at the control's centre, in frames of its own.
    void click(const Engine::cControl& control);
    void clickAt(Engine::Float x, Engine::Float y);
    // The cursor moves there (one frame); the left button goes down or up
    // (one frame each).
    void moveTo(Engine::Float x, Engine::Float y);
    void press();
    void release();

    // What the panels asked of the main menu.
    static std::vector<int>& modes();
    // Messages raised (their OK callbacks run by closeMessage).
    static int messages();
    static void closeMessage();

    // Whether a window would fit the desktop; the requests the renderer got.
    void setWindowFits(bool fits);
    std::vector<std::string>& graphicsCalls();

    platform::cNullSoundLibrary& soundLibrary() { return *m_sound; }
    platform::cFakeInputSystem& devices() { return *m_devices; }
    Engine::cSettings& settings() { return *m_settings; }

private:
    TempDir m_user;
    std::filesystem::path m_bin;
    std::filesystem::path m_previousFolder;
    bool m_ready = false;
    bool m_started = false;
    std::string m_previousXdg;
    bool m_hadXdg = false;
    Engine::sContext m_context;
    platform::cNullSoundLibrary* m_sound = nullptr;
    platform::cFakeInputSystem* m_devices = nullptr;
    std::unique_ptr<Engine::cFileManager> m_files;
    std::unique_ptr<Engine::cResourceManager> m_resources;
    std::unique_ptr<Engine::cConstants> m_constants;
    std::unique_ptr<Engine::cSettings> m_settings;
    std::unique_ptr<Engine::iSoundManager> m_soundManager;
    std::unique_ptr<Engine::cInput> m_input;
    std::unique_ptr<CursorLogic> m_logic;
    std::unique_ptr<cPanelGraphics> m_graphics;
    std::unique_ptr<ManualTimer> m_timer;
    std::unique_ptr<Engine::cView> m_root;
};

}  // namespace qvtest
