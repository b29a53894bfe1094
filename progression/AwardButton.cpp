/*
 * Shows one award in the gallery and, on a click, plays that award's presentation again. The lit
 * look is a separate parentless view, m_light, so the button passes its own show, hide, enable and
 * hover events on to it by hand. m_obtained decides whether the light may appear. A click creates
 * the global reshownAward and a panel and disables the gallery and the award manager;
 * onAwardPanelOk undoes all of this.
 */
#include "progression/AwardButton.h"

#include "Ui/Scavenger.h"
#include "progression/Award.h"
#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "progression/Awards.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

// Not null while a re-shown award is open, for all buttons together; clicked refuses to start
// another one until then.
cAward* reshownAward = nullptr;

// The shadow and the effect are children of the light. Members are initialised in the order the
// class declares them, not in the order of this list, so m_light must be declared before both.
cAwardButton::cAwardButton(cAwards* _parent, Int _award)
    : cButton(_parent),
      m_award(_award),
      m_light(new cLightButton(nullptr)),
      m_shadow(treeOwned(new cPicture(m_light))),
      m_effect(treeOwned(new cPyroEffect(m_light))),
      m_frame(treeOwned(new cPicture(this))),
      m_tip(nullptr) {
    m_tip = treeOwned(new cAwardTip(this));
    updatePictureState();
}

cAwardButton::~cAwardButton() {
    // Done while the light still exists, since disabling and hiding the button also touch it.
    disable();
    hide();
    // The light is parentless and only ours: it goes with the button, also
    // when the button itself goes in the last deferred deletion.
    delete m_light;
    m_light = nullptr;
}

void cAwardButton::loadXML(iXML* _xml) {
    QV_TRY
        cButton::loadXML(_xml);
        iResourceManager* resources = iResourceManager::getInstance();
        {
            const cResourceRef<iXML> doc(resources ? resources->getXML(String("Awards/AwardTip.xml")) : nullptr);
            if (doc) m_tip->loadXML(doc.get());
        }
        m_tip->hide();
        // The description comes from the gallery, so a button under any other parent keeps the
        // tip's own text. clicked later reuses this text for the panel.
        if (cAwards* gallery = dynamic_cast<cAwards*>(getParent())) m_tip->setText(gallery->getDescription(m_award));
        m_tip->updatePos(getPosition());
        m_tip->enable();
        iXML* child = nullptr;
        // A layout may describe the light in its own HoverPicture element. Otherwise the light
        // takes the button's layout, one step apart in depth, and swaps in the hover texture if
        // one is named.
        if (_xml->get(String("HoverPicture"), child)) {
            m_light->loadXML(child);
        } else {
            m_light->loadXML(_xml);
            m_light->setDeep(getDeep() + 1);
            const WString hover = (*_xml)[u"texture_hover_"];
            if (!hover.empty()) m_light->setPicture(hover.narrow());
        }
        m_light->updateLight(true);
        m_light->hide();
        // The light is the lit look of the award, drawn over the button: it
        // answers no pointer itself, so the button under it alone takes the
        // hover and the clicks, and lights it (see hovered).
        m_light->lock();
        if (_xml->get(String("shadow"), child)) m_shadow->loadXML(child);
        if (_xml->get(String("ramka"), child)) {
            m_frame->loadXML(child);
            m_frame->setAlpha(0.0f);
        }
        if (_xml->get(String("effect"), child)) {
            m_effect->loadXML(child);
            m_effect->start(false, 0);
        }
        // The light was hidden above whatever the award's state; this brings it back for an
        // obtained one.
        updatePictureState();
    QV_CATCH("void cAwardButton::loadXML(iXML *xml_doc)")
}

void cAwardButton::process() {
    QV_TRY
        cButtonPrototype::process();
        iTimer* timer = iTimer::getInstance();
        const Float dt = timer ? timer->getDt() : 0.0f;
        const Bool lit = getState() == 2 || getState() == 3;
        // The frame fades in while lit and out otherwise, independent of the frame rate. If
        // FRAME_SPEED were 4, a frame of 0.1 s would move alpha by 0.4, so 0.8 would become 1.2
        // and be cut to 1. Without a timer dt is 0 and alpha stays.
        Float alpha = m_frame->getAlpha() + (lit ? FRAME_SPEED : -FRAME_SPEED) * dt;
        if (alpha < 0) alpha = 0;
        if (alpha > 1) alpha = 1;
        m_frame->setAlpha(alpha);
    QV_CATCH("void cAwardButton::process()")
}

void cAwardButton::setObtained(Bool _obtained) {
    if (_obtained == m_obtained) return;
    m_obtained = _obtained;
    updatePictureState();
}

void cAwardButton::updatePictureState() {
    if (m_obtained) {
        m_light->enable();
        m_light->show();
    } else {
        m_light->hide();
    }
}

// The tip appears for every enabled button, the effect and the hover light only for an obtained
// award. The light is locked and gets no hover itself, so its state is set from here.
void cAwardButton::hovered() {
    if (isEnabled()) {
        m_tip->showTip();
        if (m_obtained) {
            m_effect->show();
            m_light->setState(BUTTON_HOVER);
        }
    }
    cButtonPrototype::hovered();
}

void cAwardButton::unhovered() {
    cButtonPrototype::unhovered();
    m_tip->hideTip();
    if (m_light) {
        m_effect->hide();
        m_light->setState(BUTTON_NORMAL);
    }
}

void cAwardButton::enabled() {
    cButtonPrototype::enabled();
    // Starts from the plain look, with no tip, effect or hover light left over from before.
    unhovered();
}

void cAwardButton::disabled() {
    cButtonPrototype::disabled();
    m_tip->hideTip();
    if (!m_obtained && m_light) m_light->hide();
}

void cAwardButton::showed() {
    cButton::showed();
    // Without a parent the light does not follow the button's visibility, so it is shown here and
    // hidden in hid.
    if (m_obtained && m_light) m_light->show();
}

void cAwardButton::hid() {
    cButton::hid();
    if (m_light) m_light->hide();
}

void cAwardButton::clicked() {
    QV_TRY
        const auto award = static_cast<cAwardManager::eAwardType>(m_award);
        // The award is shown again only if the profile has its show flag set; m_obtained is not
        // asked.
        if (!cProfile::getBool(makeAwardShowKey(award))) return;
        if (reshownAward) return;
        reshownAward = treeOwned(new cAward(nullptr, award));
        // The sound goes before setMode starts the growth, so the fanfare cannot play when the
        // picture is grown.
        reshownAward->stopSound();
        reshownAward->show();
        reshownAward->setMode(cAward::MODE_GROWING);
        m_tip->hideTip();
        m_tip->hide();
        // The gallery and the manager stay disabled while the panel is open. Its OK callback is
        // what enables them again, so the two functions must be kept in step.
        if (cAwards* gallery = cAwards::getInstance()) gallery->disable();
        if (cAwardManager* manager = cAwardManager::getInstance()) manager->disable();
        cAwardPanel* panel = treeOwned(new cAwardPanel(reshownAward, &cAwardButton::onAwardPanelOk, false));
        panel->setText(m_tip->getText());
        // Hidden first so that the panel fades in from nothing.
        panel->hide();
        panel->showTransparently();
    QV_CATCH("void cAwardButton::clicked()")
}

void cAwardButton::onAwardPanelOk(cView*) {
    QV_TRY
        if (cAwards* gallery = cAwards::getInstance()) gallery->enable();
        if (cAwardManager* manager = cAwardManager::getInstance()) manager->enable();
        // The award is handed over for deletion and the pointer cleared, which lets the next click
        // open an award again.
        if (reshownAward) discard(reshownAward, ".\\Common\\AwardButton");
        reshownAward = nullptr;
    QV_CATCH("void cAwardButton::onAwardPanelOk")
}
