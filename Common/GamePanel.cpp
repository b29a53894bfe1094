/*
 * Animates a panel through a member function pointer: startShowing and startHiding reset the
 * progress and set m_step, process calls that step, and the step clears m_step once the progress
 * reaches 1, then calls the finish hook. Positions are computed from m_home, which loadXML reads,
 * so the layout must be loaded before the first start.
 */
#include "Common/GamePanel.h"

#include <algorithm>

#include "Sound/SoundManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

constexpr Float kShowingSpeed = 3.3f;
constexpr Float kHidingSpeed = 10.0f;
constexpr Float kShowingDeep = 3200.0f;
// Where the bounce of the drop-in turns back up.
constexpr Float kTurn = 0.66f;

}  // namespace

cGamePanel::cGamePanel(cView* _parent) : cComposite(_parent) {}

cGamePanel::~cGamePanel() {
    // An exception that leaves a destructor ends the program, so it is logged here and goes no
    // further.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cGamePanel::~cGamePanel: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cGamePanel::loadXML(iXML* _xml) {
    QV_TRY
        cComposite::loadXML(_xml);
        m_home = getPosition();
        const WString& sound = (*_xml)[u"ShowingSound"];
        if (!sound.empty()) {
            m_showingSound.reset(iResourceManager::getInstance()->getSound(sound.narrow()));
        }
    QV_CATCH("void cGamePanel::loadXML(iXML* xml_doc)")
}

void cGamePanel::process() {
    QV_TRY
        if (m_step) (this->*m_step)();
        cPicture::process();
    QV_CATCH("void cGamePanel::process()")
}

Bool cGamePanel::isIdle() { return m_step == nullptr; }

void cGamePanel::startShowing() {
    QV_TRY
        m_progress = 0;
        m_speed = kShowingSpeed;
        setAlpha(0);
        setPosition(m_home);
        m_step = &cGamePanel::processShowing;
        setDeep(kShowingDeep);
        enable();
        show();
        lock();
        iSoundManager* sound = iSoundManager::getInstance();
        if (m_showingSound && sound) sound->playSoundImmediately(m_showingSound.get());
    QV_CATCH("void cGamePanel::startShowing()")
}

void cGamePanel::startHiding() {
    QV_TRY
        m_progress = 0;
        m_speed = kHidingSpeed;
        setAlpha(1);
        setPosition(m_home);
        m_step = &cGamePanel::processHiding;
        // After a drop-in at 3200 this gives 3100; each further startHiding without a startShowing
        // between takes off another 100.
        setDeep(getDeep() - 100.0f);
        enable();
        lock();
    QV_CATCH("void cGamePanel::startHiding()")
}

void cGamePanel::processShowing() {
    m_progress += UI::getDt() * m_speed;
    if (m_progress >= 1) {
        m_progress = 1;
        setAlpha(1);
        setPosition(m_home);
        // Cleared before the hook runs, so that a hook that starts the next animation keeps its
        // step.
        m_step = nullptr;
        enable();
        onShowingFinish();
        return;
    }
    const Float p = m_progress;
    const Float alpha = std::min(1.0f, 2 * p);
    Float y;
    if (p <= kTurn) {
        // m falls from 1 to 0 up to the turn: p = 0.33 gives m = 0.5 and y = home + 10 - 17.5,
        // that is 7.5 above home.
        const Float m = 1 - p / kTurn;
        y = m_home.y + 10 - 70 * m * m;
    } else {
        // m starts again at 1, so this curve begins at home + 10, where the first one ended.
        const Float m = 1 - (p - kTurn) / (1 - kTurn);
        y = m_home.y + 10 * m * m;
    }
    setAlpha(alpha);
    setPosition(Vector2(m_home.x, y));
}

void cGamePanel::processHiding() {
    m_progress += UI::getDt() * m_speed;
    if (m_progress >= 1) {
        hide();
        setAlpha(0);
        m_step = nullptr;
        onHidingFinish();
        return;
    }
    setAlpha(1 - m_progress);
    // The square makes the slide start slowly: half-way the panel is 15 units down while its alpha
    // is already 0.5.
    setPosition(Vector2(m_home.x, m_home.y + 60 * m_progress * m_progress));
}

void cGamePanel::onShowingFinish() { unlock(); }

void cGamePanel::onHidingFinish() {
    unlock();
    disable();
}
