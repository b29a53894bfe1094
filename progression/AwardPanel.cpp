/*
 * Builds the congratulation panel from its layout, takes its text from the award and plays its
 * sound when shown. The OK event finds the panel through the button's parent, brings the pop-up
 * back, discards the panel and hands control to the callback given at construction.
 */
#include "progression/AwardPanel.h"

#include "Storage.h"
#include "Sound/SoundManager.h"
#include "Ui/Scavenger.h"
#include "progression/Award.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cAwardPanel::cAwardPanel(const cAward* _award, fButtonEvent _onOk, Bool _playSound)
    : cPicture(nullptr), m_okButton(this), m_text(this), m_award(_award), m_onOk(_onOk), m_playSound(_playSound) {
    QV_TRY
        iResourceManager* resources = iResourceManager::getInstance();
        const cResourceRef<iXML> doc(resources ? resources->getXML(String("Awards/AwardPanel.xml")) : nullptr);
        if (!doc) throw String("Layout not found: Awards/AwardPanel.xml");
        loadXML(doc.get());
        m_okButton.setOnClick(&cAwardPanel::onOkButton);
        // Joins the registry through which cAwards::~cAwards() destroys panels still open.
        cRegistry<cAwardPanel>::add(this);
    QV_CATCH("cAwardPanel::cAwardPanel")
}

cAwardPanel::~cAwardPanel() { cRegistry<cAwardPanel>::remove(this); }

void cAwardPanel::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("OkButton"), child)) m_okButton.loadXML(child);
        if (_xml->get(String("CongratulationText"), child)) m_text.loadXML(child);
        // The handle gives null if the award has ended, and the text is then empty. The
        // constructor sets m_award before it calls loadXML().
        const cAward* award = m_award.get();
        setText(award ? award->getCongratulation() : WString());
        const WString sound = (*_xml)[u"Sound"];
        if (!sound.empty())
            if (iResourceManager* resources = iResourceManager::getInstance())
                m_sound.reset(resources->getSound(sound.narrow()));
    QV_CATCH("void cAwardPanel::loadXML(iXML *xml_doc)")
}

void cAwardPanel::setText(const WString& _text) {
    m_textValue = _text;
    m_text.setText(_text, true);
}

void cAwardPanel::showed() {
    cPicture::showed();
    // A panel without a Sound key, or one built with _playSound false, opens silently.
    if (!m_sound.get() || !m_playSound) return;
    if (onSound)
        onSound(this);
    else if (iSoundManager* sounds = iSoundManager::getInstance())
        sounds->playSoundImmediately(m_sound.get());
}

void cAwardPanel::onOkButton(cView* _button) {
    QV_TRY
        cAwardPanel* panel = _button ? dynamic_cast<cAwardPanel*>(_button->getParent()) : nullptr;
        if (!panel) return;
        // The panel holds the award as const, yet showing it changes it, hence the cast.
        if (const cAward* award = panel->m_award.get()) const_cast<cAward*>(award)->show();
        discard(panel, ".\\Common\\AwardPanel");
        if (panel->m_onOk) panel->m_onOk(_button);
    QV_CATCH("void cAwardPanel::onOkButton")
}
