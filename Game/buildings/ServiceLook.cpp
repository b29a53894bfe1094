/*
 * Reads the look of an upgrade level from XML into a plain struct and later copies it onto a
 * building. The definition path depends on the level being played, and the building's own loadXML
 * takes what it needs from the document. A purchase goes from the button to its parent house and
 * back.
 */
#include "Game/buildings/ServiceLook.h"

#include <string>

#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/buildings/UpgradeButton.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

void sServiceLook::load(iXML* _node) {
    state.loadXML(_node);
    const iXML& xml = *_node;
    fromString(frameSize, xml[u"frame_size"]);
    fromString(offset, xml[u"offset"]);
    textureMask = xml[u"texture_mask"].narrow();
}

String serviceDefinitionPath(const char* _file) {
    const cLevel* level = cLevel::getInstance();
    // With no level the world falls back to 0, giving "Game/Service/w0/" plus the file name.
    const Int world = level ? level->getRecord().World : 0;
    return "Game/Service/w" + std::to_string(world) + "/" + _file;
}

void loadServiceDefinition(cHouse& _house, const char* _file) {
    QV_TRY
        const cResourceRef<iXML> xml(cResourceManager::getInstance()->getXML(serviceDefinitionPath(_file)));
        _house.loadXML(xml.get());
    QV_CATCH("loadServiceDefinition")
}

void applyServiceLook(cHouse& _house, const sServiceLook& _look) {
    QV_TRY
        static_cast<cState&>(_house) = _look.state;
        _house.setSize(_look.frameSize);
        _house.setOffset(_look.offset);
        // An empty mask name skips the call, so the building keeps the mask it already has.
        if (!_look.textureMask.empty()) _house.setTextureMask(_look.textureMask);
    QV_CATCH("applyServiceLook")
}

void onServiceUpgrade(cView* _sender) {
    QV_TRY
        if (!_sender) return;
        if (cHouse* house = dynamic_cast<cHouse*>(_sender->getParent())) {
            house->houseUpgrade();
            if (cUpgradeButton* button = house->getUpgradeButton()) button->updateButton();
        }
    QV_CATCH("onServiceUpgrade")
}
