/*
 * Gives a house an upgrade button that keeps its own depth and stays hidden while the house falls.
 * A button joins the shared allButtons set when constructed and leaves it when destroyed, so the
 * set holds no dead pointers.
 */
#include "Game/UpgradeButton.h"

#include "Game/House.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

cUpgradeButton::BUTTONS cUpgradeButton::allButtons;

cUpgradeButton::cUpgradeButton(cView* _parent, Bool _next_level) : BASE(_parent), m_nextLevel(_next_level) {
    QV_TRY
        allButtons.insert(this);
    QV_CATCH("cUpgradeButton::cUpgradeButton(cView *_parent)")
}

cUpgradeButton::~cUpgradeButton() { allButtons.erase(this); }

void cUpgradeButton::loadXML(iXML* _xml_doc) {
    // The own deep is read first, so a setDeep call during the base loading already finds it.
    QV_TRY
        fromString(m_ownDeep, (*_xml_doc)[u"deep"]);
        BASE::loadXML(_xml_doc);
        const Vector2 pos = getPosition();
        // Adds half the height to y: 100 with a height of 40 becomes 120. This needs the size the
        // base has just loaded.
        cControl::setPosition(Vector2(pos.x, pos.y + getSize().y * 0.5f));
        getTip().updatePos(getPosition(), false);
    QV_CATCH("void cUpgradeButton::loadXML(iXML *xml_doc)")
}

// The caller's value is dropped on purpose.
void cUpgradeButton::setDeep(const Float& _deep) {
    static_cast<void>(_deep);
    cControl::setDeep(m_ownDeep);
}

void cUpgradeButton::clicked() {
    QV_TRY
        BASE::clicked();
        getTip().setFadeDirection(-1);
    QV_CATCH("void cUpgradeButton::clicked()")
}

void cUpgradeButton::updateButton() {
    QV_TRY
        const cHouse* house = dynamic_cast<const cHouse*>(getParent());
        // A parent that is not a house counts as not falling, so the button shows.
        if (house && house->isFalling()) {
            hide();
        } else {
            show();
        }
    QV_CATCH("cUpgradeButton::updateButton")
}
