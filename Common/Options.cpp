/*
 * Ties the widgets of the options panel to the sound manager and the settings. The constructor
 * registers static handlers, loads the layout and copies the current volumes and the full-screen
 * setting into the widgets. The slider handlers pass a new volume on at once and move the matching
 * bar, while the check box handler writes the setting and raises a request with the graphics. The
 * handlers of the widgets find their panel through the sender's parent. The OK button stores the
 * values, calls the owner's callback and starts the hiding animation.
 */
#include "Common/Options.h"

#include <cmath>

#include "Common/SystemMessage.h"
#include "Sound/SoundManager.h"
#include "Ui/Layout.h"
#include "Ui/ViewHandle.h"
#include "graphics/Sprite.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char16_t* const kGraphics = u"graphics";
const char16_t* const kFullscreen = u"fullscreen";

// Finds the panel only from its direct children; a null view or another kind of parent gives null,
// which the callers test.
cOptions* panelOf(cView* _child) { return _child ? dynamic_cast<cOptions*>(_child->getParent()) : nullptr; }

void setFullscreenSetting(Bool _fullscreen) {
    if (iSettings* settings = iSettings::getInstance()) settings->setPropertyT(kGraphics, kFullscreen, _fullscreen);
}

// What the panel set is written when it is confirmed, not only when the game
// ends: a crash or a kill later keeps it. A failed write is told by the
// settings' own save and stops nothing here.
void storeSettings() noexcept {
    // The function is noexcept, so an exception that got out would end the program.
    try {
        if (iSoundManager* manager = iSoundManager::getInstance()) manager->storeVolumes();
        if (iSettings* settings = iSettings::getInstance()) settings->save();
    } catch (...) {
        logError("The options were not saved: " + errorTrace());
        clearErrorTrace();
    }
}

}  // namespace

cOptions::cOptions(cView* _parent)
    : cGamePanel(_parent),
      m_soundSlider(this),
      m_musicSlider(this),
      m_soundBar(this),
      m_musicBar(this),
      m_fullScreen(this),
      m_fullScreenText(this),
      m_musicText(this),
      m_soundText(this),
      m_caption(this),
      m_okButton(this) {
    QV_TRY
        m_okButton.setOnClick(&cOptions::onOkButton);
        m_fullScreen.setOnCheck(&cOptions::onFullScreen);
        m_soundSlider.setOnChange(&cOptions::onSoundChange);
        m_musicSlider.setOnChange(&cOptions::onMusicChange);

        loadLayout(*this, LAYOUT);

        UInt music = 0;
        UInt sound = 0;
        if (iSoundManager* manager = iSoundManager::getInstance()) {
            // With disabled sound the sliders are disabled but still show the stored volumes;
            // without a manager they are disabled and show 0.
            if (manager->isDisabled()) {
                m_musicSlider.disable();
                m_soundSlider.disable();
            }
            music = manager->getMusicVolume();
            sound = manager->getSoundVolume();
        } else {
            m_musicSlider.disable();
            m_soundSlider.disable();
        }
        m_musicSlider.setPosition(static_cast<Float>(music));
        m_soundSlider.setPosition(static_cast<Float>(sound));
        m_musicBar.setCurrentValue(static_cast<Float>(music));
        m_soundBar.setCurrentValue(static_cast<Float>(sound));
        syncFullScreen();
    QV_CATCH("cOptions::cOptions")
}

cOptions::~cOptions() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cOptions::~cOptions: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cOptions::loadXML(iXML* _xml) {
    // The base reads its attributes from a style element found through _xml, while the widgets
    // below read children of _xml itself.
    QV_TRY
        cGamePanel::loadXML(getChildXML(_xml, u"StyleCommon", u"Style"));
        loadChildXML(&m_soundSlider, _xml, WString(u"SoundVolume"));
        loadChildXML(&m_musicSlider, _xml, WString(u"MusicVolume"));
        loadChildXML(&m_soundBar, _xml, WString(u"SoundFloat"));
        loadChildXML(&m_musicBar, _xml, WString(u"MusicFloat"));
        loadChildXML(&m_fullScreen, _xml, WString(u"FullScreen"));
        loadChildXML(&m_fullScreenText, _xml, WString(u"FullScreenText"));
        loadChildXML(&m_musicText, _xml, WString(u"MusicText"));
        loadChildXML(&m_soundText, _xml, WString(u"SoundText"));
        loadChildXML(&m_caption, _xml, WString(u"CaptionText"));
        loadChildXML(&m_okButton, _xml, WString(u"OkButton"));
    QV_CATCH("void cOptions::loadXML(iXML* node)")
}

void cOptions::process() {
    QV_TRY
        syncFullScreen();
        cGamePanel::process();
    QV_CATCH("void cOptions::process()")
}

void cOptions::syncFullScreen() {
    QV_TRY
        Bool fullscreen = false;
        if (iSettings* settings = iSettings::getInstance()) settings->getPropertyT(kGraphics, kFullscreen, fullscreen);
        m_fullScreen.setChecked(fullscreen);
    QV_CATCH("void cOptions::syncFullScreen()")
}

UInt cOptions::volumeOf(Float _value) {
    // A value beyond the range (a layout whose slider spans more than
    // 0..100) or NaN must not wrap around into a huge volume.
    if (std::isnan(_value) || _value <= 0) return 0;
    if (_value >= 100) return 100;
    // The cast drops the fraction, so 57.9 gives 57 and 0.5 gives 0.
    return static_cast<UInt>(_value);
}

void cOptions::onSoundChange(cView* _box, Float _value) {
    QV_TRY
        if (iSoundManager* manager = iSoundManager::getInstance()) manager->setSoundVolume(volumeOf(_value));
        if (cOptions* panel = panelOf(_box)) panel->m_soundBar.setCurrentValue(_value);
    QV_CATCH("void cOptions::onSoundChange(cView* box, Float value)")
}

void cOptions::onMusicChange(cView* _box, Float _value) {
    QV_TRY
        if (iSoundManager* manager = iSoundManager::getInstance()) manager->setMusicVolume(volumeOf(_value));
        if (cOptions* panel = panelOf(_box)) panel->m_musicBar.setCurrentValue(_value);
    QV_CATCH("void cOptions::onMusicChange(cView* box, Float value)")
}

void cOptions::onFullScreen(cView* _box, Bool _checked) {
    QV_TRY
        cOptions* panel = panelOf(_box);
        iGraphics* graphics = iGraphics::getInstance();
        setFullscreenSetting(_checked);
        // True for both directions: the request says only that a change is wanted, and the setting
        // written above holds the wanted mode.
        if (graphics) graphics->setFullscreenRequest(true);
        if (_checked) return;
        // Without graphics the fit cannot be asked, so the unchecked setting stands.
        if (!graphics || graphics->fitsWorkArea(false)) return;

        // The window would not fit the desktop: stay in full screen and say
        // why.
        cView* message = openSystemMessage(&cOptions::onMessageClosed, viewTicket(panel));
        // Disabled only when a message did open, since onMessageClosed is what enables the panel
        // again; without one it would stay disabled.
        if (message && panel) panel->disable();
        // Setting, request and check box are all taken back together. With the setting left at
        // false, the next syncFullScreen would clear the box again.
        setFullscreenSetting(true);
        graphics->setFullscreenRequest(false);
        if (panel) panel->m_fullScreen.setChecked(true);
    QV_CATCH("void cOptions::onFullScreen(cCheckButton* box, Bool checked)")
}

void cOptions::onMessageClosed(void* _panel) {
    QV_TRY
        // The panel may have gone with its owner while the message was up.
        if (auto* panel = viewFromTicket<cOptions>(_panel)) panel->enable();
    QV_CATCH("void cOptions::onMessageClosed(void* panel)")
}

void cOptions::onOkButton(cView* _sender) {
    QV_TRY
        cOptions* panel = panelOf(_sender);
        if (!panel) return;
        // Stored before the callback, so that an exception from the callback does not cost the
        // player the new values.
        storeSettings();
        // The panel is still used after the callback, to hide itself, so the callback must not
        // delete it; an owner can wait for isIdle first.
        if (panel->m_onFinish) panel->m_onFinish(panel->m_finishData);
        panel->startHiding();
    QV_CATCH("void cOptions::onOkButton()")
}
