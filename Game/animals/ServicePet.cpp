/*
 * Runs a pet that can be interrupted by a clickable gag. showingGag() sets up a button over the
 * pet, starts a countdown and swaps the pet's look; process() then holds back the pet's ordinary
 * work until the countdown ends and hideGag() hides the button. The button's own visibility is the
 * switch between the two modes, so no separate flag is kept. loadXML() has to supply the gag look
 * before the first gag.
 */
#include "Game/animals/ServicePet.h"

#include <string>

#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cServicePet::cServicePet(cView* _parent, const eGlobalPet _type) : PET(_parent, _type) {
    QV_TRY
        m_gagButton = treeOwned(new cButton(this));
        // A child of the button, which is itself a child of the pet; cGag::clicked relies on that
        // parentage to find the pet.
        m_hitPicture = treeOwned(new cPicture(m_gagButton));
        m_gagButton->setOnClick(&cGag::clicked);
    QV_CATCH("cServicePet::cServicePet")
}

// The gag look goes with the members, the button and the hit picture with
// the animal's subtree.
cServicePet::~cServicePet() = default;

WString cServicePet::getXMLName(const eGlobalPet _type) {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        // World 0 serves when no level catalogue exists, so a cat then gets
        // "Game/Characters/w0/Cat.xml".
        const Int world = levels ? levels->getCurrentWorld() : 0;
        String name = "Game/Characters/w" + std::to_string(world) + "/";
        if (_type == GLOBAL_PET_CAT) name += "Cat.xml";
        if (_type == GLOBAL_PET_DOG) name += "Dog.xml";
        return name.widen();
    QV_CATCH("cServicePet::getXMLName")
}

void cServicePet::loadXML(iXML* _xml_doc) {
    QV_TRY
        PET::loadXML(_xml_doc);
        fromString(m_maxVigilTime, (*_xml_doc)[u"MaxVigilTime"]);
        iXML* gag = nullptr;
        if (_xml_doc->get(String("Gag"), gag) && gag) m_gagState.loadXML(gag);
        // Hidden from the start, so process() begins in its ordinary branch.
        m_gagButton->hide();
        m_hitPicture->hide();
    QV_CATCH("void cServicePet::loadXML")
}

void cServicePet::process() {
    QV_TRY
        if (!m_gagButton->isOwnVisible()) {
            // Vigil time stands still during a gag, because only this branch adds to it.
            m_vigilTime += frameDt();
            PET::process();
            return;
        }
        const Float dt = frameDt();
        // The picture's own step only: the template's tasks wait.
        cPicture::process();  // NOLINT(bugprone-parent-virtual-call)
        m_gagButton->rollAnimation(dt);
        m_gagTime -= dt;
        // With 0.5 left and steps of 0.2, the gag ends on the third frame, at -0.1.
        if (m_gagTime <= 0) hideGag();
    QV_CATCH("void cServicePet::process()")
}

void cServicePet::showingGag(iXML* _gag, Bool _hit) {
    QV_TRY
        iXML* button = nullptr;
        if (_gag && _gag->get(String("Button1"), button) && button) {
            fromString(m_gagMinLength, (*button)[u"MinLength"]);
            m_gagButton->loadXML(button);
            // The gag lasts at least one full animation: a MinLength of 1.5 with an animation of 2
            // gives 2. Without a "Button1" node the earlier length is reused.
            if (m_gagButton->getAnimLength() > m_gagMinLength) m_gagMinLength = m_gagButton->getAnimLength();
            iXML* hit = nullptr;
            if (button->get(String("PictureHit"), hit) && hit) {
                m_hitPicture->loadXML(hit);
                m_hitPicture->hide();
            }
            // The button's position is taken as an offset from the pet: pet (300, 200), height
            // offset 20 and button (10, -30) give (310, 150).
            const Vector2 at(getPosition().x + m_gagButton->getPosition().x,
                             getPosition().y - getFinalHeightOffset() + m_gagButton->getPosition().y);
            m_gagButton->setPosition(at);
        }
        m_gagTime = m_gagMinLength;
        m_gagButton->setAnimPosition(0);
        m_gagButton->show();
        m_gagButton->enable();
        m_gagButton->setDeep(getDeep() + 0.001f);
        m_hitPicture->setDeep(getDeep() + 0.002f);
        m_hitPicture->setVisible(_hit);
        // Assigns just the cState part, leaving the pet's other members as they are.
        static_cast<cState&>(*this) = m_gagState;
        setDirty();
    QV_CATCH("cServicePet::showingGag")
}

void cServicePet::hideGag() {
    QV_TRY
        if (m_gagButton->isOwnVisible()) m_gagButton->hide();
    QV_CATCH("cServicePet::hideGag")
}

void cGag::clicked(cView* _button) {
    QV_TRY
        auto* pet = _button ? dynamic_cast<cServicePet*>(_button->getParent()) : nullptr;
        if (pet && pet->getHitPicture()) pet->getHitPicture()->show();
        // Runs even when no pet was found.
        if (cLevel* level = cLevel::getInstance()) level->setClickFree(false);
    QV_CATCH("void cGag::clicked()")
}
