/*
 * Implements the awards gallery and the tips of its buttons. The gallery owns one button per
 * award, loads their layouts and lights those whose shown flag is stored. For a new award it opens
 * a panel over itself, and that panel's OK records the win and sends the pop-up flying to its
 * button. A tip asks the award manager for progress when it opens, so its numbers are current at
 * each hover.
 */
#include "progression/Awards.h"

#include <string>

#include "Storage.h"
#include "progression/AwardButton.h"
#include "progression/AwardPanel.h"
#include "Ui/Scavenger.h"
#include "Ui/ScreenArea.h"
#include "progression/Award.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/StringManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

String awardElement(Int _n) { return String("Award") + String(std::to_string(_n)); }

}  // namespace

// ---- cAwardTip

cAwardTip::cAwardTip(cAwardButton* _parent)
    : cPicture(_parent), m_button(_parent), m_text(this), m_progress(this, false), m_progressText(this) {}

cAwardTip::~cAwardTip() = default;

void cAwardTip::loadXML(iXML* _xml) {
    QV_TRY
        iXML* child = nullptr;
        if (_xml->get(String("Text"), child)) m_text.loadXML(child);
        if (_xml->get(String("Progress"), child)) m_progress.loadXML(child);
        if (_xml->get(String("ProgressText"), child)) m_progressText.loadXML(child);
        // The Panel node carries the tip's own picture keys and offset, while the other nodes
        // belong to its children.
        if (_xml->get(String("Panel"), child)) {
            cPicture::loadXML(child);
            fromString(m_offset, (*child)[u"Offset"]);
        }
        setAlpha(0.0f);
    QV_CATCH("void cAwardTip::loadXML(iXML *xml_doc)")
}

void cAwardTip::setText(const WString& _text) {
    m_textValue = _text;
    m_text.setText(_text, false);
}

// Places the tip on the side of the anchor that faces the screen's middle, treating the position
// as its centre. On a screen 1024 wide, an anchor at x 800, a width of 200 and an offset of 20
// give 800 - 100 - 20 = 680, so the tip spans 580 to 780, left of the anchor.
void cAwardTip::updatePos(const Vector2& _anchor) {
    const Vector2 screen = screenSize();
    const Vector2 size = getSize();
    Vector2 pos;
    const Bool right = _anchor.x > screen.x / 2;
    setInverseX(right);
    pos.x = right ? _anchor.x - size.x / 2 - m_offset.x : _anchor.x + size.x / 2 + m_offset.x;
    const Bool low = _anchor.y > screen.y / 2;
    setInverseY(low);
    pos.y = low ? _anchor.y - size.y / 2 - m_offset.y : _anchor.y + size.y / 2 + m_offset.y;
    setPosition(pos);
    // Remembers the text's layout position, with an x of 0 meaning not yet taken. showTip() places
    // the text relative to it, so this must run before the first showTip().
    if (m_textHome.x == 0) m_textHome = m_text.getPosition();
}

void cAwardTip::process() {
    QV_TRY
        const Vector2 pos = getPosition();
        if (reachesPastScreen(pos, getSize(), screenSize())) updatePos(pos + m_offset);
        if (m_fade != 0) {
            iTimer* timer = iTimer::getInstance();
            // Real time is used, so the fade does not depend on the game's own clock. After
            // hideTip() the alpha is already 0, and the first step with time in it falls below 0
            // and hides the view; after showTip() it is 1, and the step only ends the fade.
            Float alpha = getAlpha() + m_fade * FADE_SPEED * (timer ? timer->getRealDt() : 0.0f);
            if (alpha < 0) {
                alpha = 0;
                m_fade = 0;
                hide();
            } else if (alpha >= 1) {
                alpha = 1;
                m_fade = 0;
            }
            setAlphaAll(alpha);
        }
        cPicture::process();
    QV_CATCH("void cAwardTip::process()")
}

// Children keep their own alpha, and the progress bar has two more parts with theirs, so each is
// set here; one left out would stay visible while the rest fades.
void cAwardTip::setAlphaAll(Float _alpha) {
    setAlpha(_alpha);
    m_text.setAlpha(_alpha);
    m_progress.setAlpha(_alpha);
    m_progress.getSubstrate().setAlpha(_alpha);
    m_progress.getMask().setAlpha(_alpha);
    m_progressText.setAlpha(_alpha);
}

void cAwardTip::showTip() {
    QV_TRY
        m_fade = 1;
        const auto award = static_cast<cAwardManager::eAwardType>(m_button ? m_button->getAward() : 0);
        Float progress = 0, goal = 1;
        cAwardManager* manager = cAwardManager::getInstance();
        // Without a manager the award counts as reached, which leaves the plain text with no
        // progress bar.
        const Bool reached = manager ? manager->checkAwardRule(award, progress, goal) : true;
        if (!reached && cAwardManager::isProgressAward(award)) {
            // Fractions are cut off, not rounded: a progress of 3.7 towards 10 reads 3/10.
            const WString text = String(std::to_string(static_cast<long long>(progress)) + "/" +
                                        std::to_string(static_cast<long long>(goal)))
                                     .widen();
            m_progressText.setText(text);
            m_progressText.show();
            m_progress.setMaxValue(goal);
            m_progress.setValue(progress);
            m_progress.show();
            // The text moves up by the height of the progress line to make room for it; the other
            // branch puts it back at its home.
            m_text.setPosition(Vector2(m_textHome.x, m_textHome.y - m_progressText.getHeight()));
        } else {
            m_progress.hide();
            m_progressText.hide();
            m_text.setPosition(m_textHome);
        }
        show();
        setAlphaAll(1.0f);
    QV_CATCH("void cAwardTip::showTip()")
}

void cAwardTip::hideTip() {
    m_fade = -1;
    setAlphaAll(0.0f);
}

// ---- cAwards

cAwards::cAwards(cView* _parent) : cBack(_parent), m_returnButton(this), m_caption(this) {
    QV_TRY
        for (Int i = 0; i < cAwardManager::AWARDS_COUNT; ++i) m_buttons[i] = treeOwned(new cAwardButton(this, i));
        iResourceManager* resources = iResourceManager::getInstance();
        const cResourceRef<iXML> doc(resources ? resources->getXML(String("Awards/Awards.xml")) : nullptr);
        if (!doc) throw String("Layout not found: Awards/Awards.xml");
        // The buttons must exist by now, because loadXML() uses them without a null check.
        loadXML(doc.get());
        // loadXML() leaves every button hidden and disabled, so the states are applied and the
        // buttons enabled after it.
        updateAwardButtons();
        m_returnButton.setOnClick(&cAwards::onOkButton);
    QV_CATCH("cAwards::cAwards(cView *_parent)")
}

cAwards::~cAwards() {
    // Hiding comes first, while the buttons still exist for hid() to reach.
    hide();
    disable();
    // Award panels stand on their own over the gallery: an open one goes
    // with it.
    cRegistry<cAwardPanel>::destroyAll(false);
    for (cAwardButton*& button : m_buttons) {
        deleteView(button);
        button = nullptr;
    }
}

void cAwards::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("ReturnButton"), child)) m_returnButton.loadXML(child);
        if (_xml->get(String("CaptionText"), child)) m_caption.loadXML(child);
        iXML* awards = nullptr;
        if (!_xml->get(String("Awards"), awards)) throw String("Awards is not found.");
        for (Int n = 1; n <= cAwardManager::AWARDS_COUNT; ++n) {
            iXML* award = nullptr;
            if (!awards->get(awardElement(n), award)) throw awardElement(n) + " is not found.";
            WString desc;
            award->getNode(String("DescText"), desc);
            // DescText holds a key for the string manager; without a manager the key itself stays
            // as the description.
            if (iStringManager* strings = iStringManager::getInstance()) desc = strings->getString(desc);
            m_descriptions[n - 1] = desc;
            if (award->get(String("Button"), child)) m_buttons[n - 1]->loadXML(child);
            m_buttons[n - 1]->hide();
            m_buttons[n - 1]->disable();
        }
    QV_CATCH("void cAwards::loadXML(iXML *xml_doc)")
}

void cAwards::showed() {
    cBack::showed();
    showButtons(true);
}

void cAwards::hid() {
    cBack::hid();
    showButtons(false);
}

// The shown flag decides here, not the won flag, so an award whose pop-up is still on its way
// stays dark until it lands.
void cAwards::updateAwardButtons() {
    for (Int i = 0; i < cAwardManager::AWARDS_COUNT; ++i) {
        m_buttons[i]->setObtained(cProfile::getBool(makeAwardShowKey(static_cast<cAwardManager::eAwardType>(i))));
        m_buttons[i]->enable();
    }
}

void cAwards::showNewAwardPanel(cAward* const _award) {
    QV_TRY
        cAwardPanel* panel = treeOwned(new cAwardPanel(_award, &cAwards::onAwardPanelOk, true));
        panel->hide();
        panel->showTransparently();
        m_congratulated = _award;
    QV_CATCH("void cAwards::showNewAwardPanel")
}

cAward* cAwards::getCongratulatedAward() const { return m_congratulated.get(); }

// An index out of range gives a default Vector2 instead of reading past the array.
Vector2 cAwards::getAwardButtonPos(Int _award) const {
    if (_award < 0 || _award >= cAwardManager::AWARDS_COUNT) return Vector2();
    return m_buttons[_award]->getPosition();
}

void cAwards::setAwardObtained(Int _award) {
    if (_award < 0 || _award >= cAwardManager::AWARDS_COUNT) return;
    m_buttons[_award]->setObtained(true);
}

void cAwards::showButtons(Bool _show) {
    for (cAwardButton* button : m_buttons)
        if (button) button->setVisible(_show);
}

void cAwards::close() {
    discardTransparently();
    disable();
}

// The win is recorded before the flight starts, so it is kept even if the game ends before the
// landing. cAwardManager::process() takes over once the pop-up has landed. The award is held by a
// handle and may be gone by now; then only the gallery's own state is reset.
void cAwards::onAwardPanelOk(cView*) {
    QV_TRY
        cAwards* gallery = getInstance();
        if (!gallery) return;
        if (cAward* award = gallery->m_congratulated.get()) {
            setAwardFlag(award->getAward(), true);
            award->setMode(cAward::MODE_FLYING);
        }
        gallery->m_congratulated.reset();
        gallery->disable();
    QV_CATCH("void cAwards::onAwardPanelOk")
}

void cAwards::onOkButton(cView*) {
    QV_TRY
        cAwards* gallery = getInstance();
        if (!gallery) return;
        // The close event runs before close(), while the gallery is still whole.
        if (gallery->m_onClose) gallery->m_onClose(gallery->m_closeData);
        gallery->close();
        // The lights have no parent, so they do not fade with the gallery and are faded out one by
        // one.
        for (cAwardButton* button : gallery->m_buttons)
            if (button) button->getLight().hideTransparently();
    QV_CATCH("void cAwards::onOkButton")
}
