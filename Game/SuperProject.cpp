/*
 * Runs the super-project screen as a loop: the constructor creates the buttons, loads the layout,
 * chooses the first world from the level just completed and starts the fade-in. A click on another
 * world's button switches the background, the highlight and the current world together and drops a
 * running blink. The return button sets the loop's result and finished flag before the fade-out
 * starts. Blink state is set up by startBlink() and advanced from process() while the screen is
 * ready.
 */
#include "Game/SuperProject.h"

#include "Game/Clouds.h"
#include "Game/Levels.h"
#include "Ui/Layout.h"
#include "Ui/TextButton.h"
#include "shell/Audio.h"
#include "shell/MainLoop.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char* const LAYOUT = "SuperProject/SuperProject.xml";

String indexed(const char* _name, Int _i) { return String(_name) + intToString(_i); }

}  // namespace

cSuperProject::cSuperProject(cView* _parent) : cBack(_parent), m_fade(1.0f) {
    QV_TRY
        m_fadeIn.m_data = this;
        // The buttons and the highlight must exist before loadLayout(), since loadXML() loads into
        // them and reads a button's depth.
        m_returnButton = new cTextAnimButton(this);
        for (Int i = 0; i < WORLDS; ++i) {
            m_worldButtons[i] = new cTextAnimButton(this);
            m_worldButtons[i]->setOnClick(&cSuperProject::onWorldButton);
        }
        m_subst = new cPicture(this);
        loadLayout(*this, LAYOUT);

        // The world of the level just completed; the last two worlds have no
        // page of their own.
        m_currentWorld = 0;
        if (cMainLoop* loop = cMainLoop::getInstance()) {
            const Int level = loop->getNewCompletedLevel();
            cLevels* levels = cLevels::getInstance();
            // The sign is tested before the cast, because a negative level would turn into a huge
            // unsigned index. A world outside 0 to 4, such as 5, falls back to 0.
            if (level >= 0 && levels && static_cast<UInt>(level) < levels->records.size()) {
                const Int world = levels->records[static_cast<UInt>(level)].World;
                m_currentWorld = world >= 0 && world < WORLDS ? world : 0;
            }
        }
        updateButtons();
        m_returnButton->setOnClick(&cSuperProject::onButton);
        if (m_music)
            if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
        startShowing();
        enable();
    QV_CATCH("cSuperProject::cSuperProject")
}

cSuperProject::~cSuperProject() {
    try {
        disable();
        hide();
        m_music.reset();
    } catch (...) {
        logError(errorTrace() + "\ncSuperProject::~cSuperProject");
        clearErrorTrace();
    }
}

void cSuperProject::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        const WString& music = (*_xml)[u"Music"];
        // With an empty Music, m_music stays unset, and both the constructor and enabled() then
        // skip the playback.
        if (!music.empty())
            if (iResourceManager* resources = iResourceManager::getInstance())
                m_music.reset(resources->getSound(music.narrow()));
        iXML* child = nullptr;
        if (!_xml->get(String("FadeEffect"), child) || !child) throw WString();
        m_fade.loadXML(child);
        if (_xml->get(String("ReturnButton"), child) && child) m_returnButton->loadXML(child);
        if (_xml->get(String("Subst"), child) && child) m_subst->loadXML(child);
        if (_xml->get(String("ItemBlinkEffect"), child) && child) {
            Float change = 0;
            fromString(change, (*child)[u"ChangeTime"]);
            // ChangeTime is the seconds of one fade, stored as change per second: 0.5 gives a
            // speed of 2. Zero or a negative value gives 1, which also avoids dividing by zero.
            m_blinkSpeed = change > 0 ? 1.0f / change : 1.0f;
            fromString(m_pauseTime, (*child)[u"PauseTime"]);
            fromString(m_blinkNumber, (*child)[u"BlinkNumber"]);
        }
        for (Int i = 0; i < WORLDS; ++i) {
            // A world without its Back element keeps a null back and no clouds, which showed() and
            // onWorldClick() allow for.
            if (!_xml->get(indexed("Back", i), child) || !child) continue;
            auto* back = new cBack(this);
            back->loadBack(child);
            back->hide();
            m_worldBacks[i] = back;
            iXML* clouds = nullptr;
            if (child->get(String("Clouds"), clouds) && clouds) {
                m_clouds[i] = new cClouds(back);
                m_clouds[i]->loadXML(clouds);
                m_clouds[i]->makeStartClouds();
            }
        }
        for (Int i = 0; i < WORLDS; ++i)
            if (_xml->get(indexed("Button", i), child) && child) m_worldButtons[i]->loadXML(child);
        // Has to follow the button loads, as the highlight takes a depth one less than the first
        // button's.
        m_subst->setDeep(m_worldButtons[0]->getDeep() - 1);
    QV_CATCH("cSuperProject::loadXML")
}

void cSuperProject::placeSubst() {
    if (m_currentWorld >= 0 && m_currentWorld < WORLDS)
        m_subst->setPosition(m_worldButtons[m_currentWorld]->getPosition());
}

void cSuperProject::showed() {
    QV_TRY
        // A world without a back shows the screen's own background only.
        if (cBack* back = m_worldBacks[m_currentWorld]) {
            back->show();
            back->enable();
        }
        placeSubst();
        cBack::showed();
        if (cProfile* profile = cProfile::getInstance()) profile->save();
    QV_CATCH("void cSuperProject::showed")
}

void cSuperProject::hid() {
    QV_TRY
        cBack::hid();
    QV_CATCH("void cSuperProject::hid")
}

void cSuperProject::enabled() {
    QV_TRY
        cBack::enabled();
        if (m_music)
            if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
    QV_CATCH("void cSuperProject::enabled")
}

void cSuperProject::disabled() {
    QV_TRY
        cBack::disabled();
    QV_CATCH("void cSuperProject::disabled")
}

Bool cSuperProject::isIdle() { return m_fade.isDone() && UI::getTransparenty().empty(); }

void cSuperProject::startShowing() {
    QV_TRY
        m_fade.start(m_fadeIn);
        show();
    QV_CATCH("void cSuperProject::startShowing")
}

void cSuperProject::startHiding() {
    QV_TRY
        m_fade.start(m_fadeOut);
        disable();
    QV_CATCH("void cSuperProject::startHiding")
}

void cSuperProject::onFinishFadeIn(void*) {}

void cSuperProject::process() {
    QV_TRY
        cBack::process();
        if (isReady()) processBlink();
    QV_CATCH("void cSuperProject::process")
}

void cSuperProject::onButton(cView*) {
    QV_TRY
        cSuperProject* screen = getInstance();
        if (!screen) return;
        screen->setLoopResult(2);
        screen->setLoopFinished(true);
        screen->startHiding();
    QV_CATCH("void cSuperProject::onButton")
}

void cSuperProject::onWorldButton(cView* _sender) {
    QV_TRY
        cSuperProject* screen = getInstance();
        // The callback is static, so the screen is reached through its singleton; a sender that
        // matches no world button changes nothing.
        if (!screen || !_sender) return;
        // The button's world is its place among the world buttons.
        for (Int i = 0; i < WORLDS; ++i)
            if (screen->m_worldButtons[i] == _sender) screen->onWorldClick(i);
    QV_CATCH("void cSuperProject::onWorldButton")
}

void cSuperProject::onWorldClick(Int _world) {
    // Clicking the current world returns before anything changes, so its blink goes on.
    QV_TRY
        if (_world == m_currentWorld || _world < 0 || _world >= WORLDS) return;
        m_currentWorld = _world;
        placeSubst();
        // A new world's items never blink.
        m_appearing.clear();
        m_disappearing.clear();
        m_isBlinking = false;
        updateButtons();
        for (Int i = 0; i < WORLDS; ++i) {
            cBack* back = m_worldBacks[i];
            // Backs are null for worlds the layout leaves out; the loop goes on so that the
            // previous world's back is still hidden.
            if (!back) continue;
            back->setVisible(i == _world);
            back->setEnabled(i == _world);
        }
    QV_CATCH("void cSuperProject::onWorldClick")
}

void cSuperProject::updateButtons() {
    for (Int i = 0; i < WORLDS; ++i) m_worldButtons[i]->setEnabled(cLevels::isWorldOpen(i));
}

// Copies the lists but not the views, so the views must stay alive until the blink ends or
// onWorldClick() clears the lists. Two empty lists start nothing.
void cSuperProject::startBlink(const VIEWS& _appearing, const VIEWS& _disappearing) {
    m_appearing = _appearing;
    m_disappearing = _disappearing;
    m_blinkValue = 0;
    m_blinkDirection = 1;
    m_pauseLeft = 0;
    m_blinkCount = 0;
    m_isBlinking = !m_appearing.empty() || !m_disappearing.empty();
}

// The value swings between 0 and 1 with a pause at either end, and the blink ends at a top. With
// speed 1, a pause of 0.5 s and m_blinkNumber 2, it reaches 1 at about 1 s, 0 at about 2.5 s and 1
// again at about 4 s, where the count of 2 stops it. A number of 0 ends at the first top, just as
// 1 does.
void cSuperProject::processBlink() {
    if (!m_isBlinking) return;
    iTimer* timer = iTimer::getInstance();
    const Float dt = timer ? timer->getDt() : 0;
    if (m_pauseLeft > 0) {
        m_pauseLeft -= dt;
        return;
    }
    m_blinkValue += m_blinkSpeed * m_blinkDirection * dt;
    if (m_blinkValue > 1) {
        m_blinkValue = 1;
        m_blinkDirection = -1;
        ++m_blinkCount;
        if (m_blinkCount < m_blinkNumber) {
            m_pauseLeft = m_pauseTime;
        } else {
            // Settles the final look: new items fully opaque, removed ones hidden. Alpha is set
            // through cControl, so other kinds of view are passed over, while hide() reaches every
            // removed item.
            for (cView* view : m_appearing)
                if (auto* control = dynamic_cast<cControl*>(view)) control->setAlpha(1.0f);
            for (cView* view : m_disappearing) view->hide();
            m_appearing.clear();
            m_disappearing.clear();
            m_isBlinking = false;
            return;
        }
    }
    if (m_blinkValue < 0) {
        m_blinkValue = 0;
        m_blinkDirection = 1;
        m_pauseLeft = m_pauseTime;
    }
    for (cView* view : m_appearing)
        if (auto* control = dynamic_cast<cControl*>(view)) control->setAlpha(m_blinkValue);
    // Removed items run the opposite way: at a value of 0.25 their alpha is 0.75.
    for (cView* view : m_disappearing)
        if (auto* control = dynamic_cast<cControl*>(view)) control->setAlpha(1.0f - m_blinkValue);
}
