#pragma once
// A small installation for the menu screens: a data folder with the menu
// layouts the test writes, the real resource manager (with stand-in texture
// and sound loaders, so that no device is needed), constants with a profiles
// folder in the common folder, injected mouse and keys, a manual frame time
// and the audio holder.
#include <filesystem>
#include <memory>
#include <string>

#include "Common/Audio.h"
#include "MainMenu/MenuPanels.h"
#include "Sound/Sound.h"
#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "graphics/Texture.h"
#include "support/GameFolders.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"

namespace menutest {

// A frame time whose multiples add up exactly.
inline constexpr Engine::Float kDt = 1.0f / 64.0f;

// Seven buttons in a column at x 400, 60 units apart, each 160 x 48.
inline constexpr Engine::Float kPlayY = 150, kStoryY = 210, kOptionsY = 270, kAwardsY = 330, kCreditsY = 390,
                               kChangeUserY = 450, kExitY = 510;

inline std::string button(const char* tag, Engine::Float y) {
    return std::string("<") + tag +
           " Visible='1' Enable='1' Picture='Common/button.png' size='160 48' anim_columns='4'"
           " frames_count='4' frame_normal='0' frame_hover='1' frame_pressed='2' frame_disabled='3' position='400 " +
           std::to_string(static_cast<int>(y)) + "'/>";
}

inline std::string mainMenuXml(const std::string& rootAttributes = "Music='Music/menu.ogg'",
                               const std::string& fade =
                                   "<FadeEffect Picture='Common/black.png' position='400 300' "
                                   "size='800 600' deep='10000'/>") {
    return "<MainMenu Visible='1' Enable='1' " + rootAttributes +
           ">"
           "<AnimatedHouses>"
           "<Mill Visible='1' Enable='1' Picture='MainMenu/house_mill_anim.png' position='150 420' size='120 100'"
           " anim_length='1' frames_count='4' anim_columns='4' PlayCicles='1 3' WaitInterval='2 5'/>"
           "<Bakery Visible='1' Enable='1' Picture='MainMenu/house_bakery_anim.png' position='650 420'"
           " size='120 100' anim_length='1' frames_count='4' anim_columns='4' PlayCicles='1 1' WaitInterval='3 6'/>"
           "</AnimatedHouses>"
           "<Back Visible='1' Enable='1' Picture='MainMenu/background.png' position='400 300' size='800 600'/>"
           "<EndlessMode AccesibilityAfterLevel='5'/>" +
           fade +
           "<Waves Visible='1' Enable='1' Picture='MainMenu/waves.png' position='400 570' size='800 60'"
           " anim_length='2'/>"
           "</MainMenu>";
}

inline std::string mainScreenXml() {
    return "<MainScreen Visible='1' Enable='1' position='400 330' size='300 440'>" + button("PlayButton", kPlayY) +
           button("StartButtonStory", kStoryY) + button("Options", kOptionsY) + button("AwardsButton", kAwardsY) +
           button("CreditsButton", kCreditsY) + button("ChangeUserButton", kChangeUserY) +
           button("ExitButton", kExitY) +
           "<UserNameText Visible='1' Enable='1' position='400 90' Localized='0'/>"
           "</MainScreen>";
}

// The panel at (400, 300); yes at (310, 380), no at (490, 380), the mascot
// at (400, 250).
inline std::string exitPanelXml() {
    auto mood = [](const char* tag, int frame) {
        return std::string("<") + tag +
               " Visible='1' Enable='1' Picture='MainMenu/mascot.png' position='400 250' size='128 128'"
               " anim_columns='3' frames_count='3' anim_length='3' anim_position='" +
               std::to_string(frame) + "'/>";
    };
    return "<YesNoExit Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 300'>" +
           std::string(
               "<YesButton Visible='1' Enable='1' Picture='Common/button.png' position='310 380'"
               " size='160 48' anim_columns='4' frames_count='4' frame_hover='1' frame_pressed='2'/>") +
           "<NoButton Visible='1' Enable='1' Picture='Common/button.png' position='490 380' size='160 48'"
           " anim_columns='4' frames_count='4' frame_hover='1' frame_pressed='2'/>" +
           mood("LogoNormal", 0) + mood("LogoGloomy", 1) + mood("LogoGlad", 2) + "</YesNoExit>";
}

// The root carries no Visible or Enable: the page waits hidden for mode 2.
inline std::string creditsXml() {
    return "<Credits TranparencySpeed='2' Picture='Common/panel.png' position='400 300' size='600 500'>"
           "<ReturnButton Visible='1' Enable='1' Picture='Common/button.png' position='400 500' size='160 48'"
           " anim_columns='4' frames_count='4'/>"
           "<SubPictures><Logo Visible='1' Enable='1' Picture='MainMenu/mascot.png' position='400 200'"
           " size='128 128'/></SubPictures>"
           "</Credits>";
}

inline std::string systemMessageXml() {
    return "<SystemMessage><Background><Panel Visible='1' Enable='1' Picture='Common/panel.png'"
           " position='400 300' size='400 200'/></Background>"
           "<OkButton Visible='1' Picture='Common/button.png' position='400 350' size='160 48' anim_columns='4'"
           " frames_count='4'/></SystemMessage>";
}

class MenuFixture {
public:
    MenuFixture() {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_logs.path());  // the "error" log lands here
        Engine::iLogManager::getInstance()->closeAll();
    }
    ~MenuFixture() {
        stop();
        Engine::cScavenger::freeAll();
        Engine::clearErrorTrace();
        Engine::iLogManager::getInstance()->closeAll();
        std::filesystem::current_path(m_previous);
    }
    MenuFixture(const MenuFixture&) = delete;
    MenuFixture& operator=(const MenuFixture&) = delete;

    // The layouts of a complete menu; a test may overwrite one before start.
    void writeLayouts() {
        data("MainMenu/MainMenu.xml", mainMenuXml());
        data("MainMenu/MainScreen.xml", mainScreenXml());
        data("MainMenu/YesNoExit.xml", exitPanelXml());
        data("MainMenu/Credits.xml", creditsXml());
        data("MainMenu/SystemMessage.xml", systemMessageXml());
    }
    void data(const std::string& path, const std::string& text) { m_folders.data(path, text); }
    // A players list that an earlier run left, with its current user.
    void earlierPlayer(const std::string& name) {
        m_folders.common("profiles/profiles.xml", "<Profiles NextID='2' CurrentUser='" + name +
                                                      "' NowPlaying='0'><Profile Name='" + name +
                                                      "' ID='1'/></Profiles>");
    }

    void start() {
        m_folders.start(true);
        m_textureCreator = Engine::cResourceManager::getCreator(Engine::RESOURCE_TEXTURE);
        m_soundCreator = Engine::cResourceManager::getCreator(Engine::RESOURCE_SOUND);
        Engine::cResourceManager::setCreator(Engine::RESOURCE_TEXTURE, &makeTexture);
        Engine::cResourceManager::setCreator(Engine::RESOURCE_SOUND, &makeSound);
        m_audio = std::make_unique<cAudio>();
        m_started = true;
    }
    void stop() {
        if (!m_started) return;
        m_started = false;
        m_audio.reset();
        delete Engine::cProfile::getInstance();
        Engine::cProfile::clearProps();
        Engine::cResourceManager::setCreator(Engine::RESOURCE_TEXTURE, m_textureCreator);
        Engine::cResourceManager::setCreator(Engine::RESOURCE_SOUND, m_soundCreator);
        m_folders.stop();
    }

    // One frame as the driver runs it: input, the process passes (left out
    // while a root view fades), the fading of root views, the deferred
    // deletions.
    void frame() {
        m_mouse.inputFrame();
        if (Engine::UI::getTransparenty().empty()) {
            Engine::UI::runAbsoluteProcessPass();
            Engine::UI::runProcessPass();
        }
        Engine::UI::runFadingPass();
        Engine::cScavenger::freeAll();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // A click where a control is drawn.
    void clickAt(Engine::Float x, Engine::Float y) {
        m_mouse.moveTo(x, y);
        m_mouse.click();
    }
    void key(std::uint8_t dik) {
        m_mouse.devices().key(dik, true);
        m_mouse.inputFrame();
        m_mouse.devices().key(dik, false);
        m_mouse.inputFrame();
    }

    qvtest::MouseHarness& mouse() { return m_mouse; }
    qvtest::cGameFolders& folders() { return m_folders; }
    qvtest::ManualTimer& timer() { return m_timer; }
    const std::vector<Engine::iResourcePtr>& music() { return m_mouse.sounds().music; }

private:
    static Engine::iResourcePtr makeTexture(const Engine::String& path) {
        if (!Engine::iFileManager::getInstance()->isExist(path)) throw Engine::String(path + " not found.");
        return new Engine::cTexture(path, 256, 256, 256, 256);
    }
    static Engine::iResourcePtr makeSound(const Engine::String&) { return new qvtest::FakeSound(); }

    qvtest::TempDir m_logs;
    std::filesystem::path m_previous;
    qvtest::cGameFolders m_folders;
    qvtest::ManualTimer m_timer{kDt};
    qvtest::MouseHarness m_mouse;
    std::unique_ptr<cAudio> m_audio;
    Engine::cResourceManager::CREATOR m_textureCreator = nullptr;
    Engine::cResourceManager::CREATOR m_soundCreator = nullptr;
    bool m_started = false;
};

// Writes an empty file for every picture and sound the layouts name.
inline void writeMedia(MenuFixture& f) {
    for (const char* path :
         {"Common/button.png", "Common/black.png", "Common/panel.png", "MainMenu/background.png", "MainMenu/waves.png",
          "MainMenu/house_mill_anim.png", "MainMenu/house_bakery_anim.png", "MainMenu/mascot.png", "Music/menu.ogg"})
        f.data(path, "x");
}

// A set in which every outside panel is absent (a null hook would fall back
// to the game's own panels, whose layouts these tests do not write).
inline sMenuPanels noMenuPanels() {
    sMenuPanels p;
    p.create = [](cMainMenu*) {};
    p.destroy = [] {};
    p.showOptions = [](cMainMenu*) {};
    p.hideOptions = [] {};
    p.showAwards = [](cMainMenu*) {};
    p.showSelectUser = [](cMainMenu*) {};
    p.showFirstUser = [](cMainMenu*) {};
    return p;
}

}  // namespace menutest
