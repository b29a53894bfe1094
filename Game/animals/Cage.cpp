/*
 * Fills the cage's upgrade records from XML and puts on the one for the player's level. The level
 * is set only after the records are read, since updateUpgrade copies from them.
 */
#include "Game/animals/Cage.h"

#include <algorithm>

#include "Common/GameMode.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

cCage::cCage(cView* _parent) : cProgressAnim(_parent), cUpgrade(UpCage) {}

cCage::~cCage() = default;

// Clamps again on every read, so a level raised later to 7 still gives record 3, not memory past
// the array.
const cCage::sUpgrade& cCage::current() const { return m_upgrades[std::min(getUpgrade(), RECORDS - 1)]; }

void cCage::loadXML(iXML* _xml_doc) {
    QV_TRY
        cProgressAnim::loadXML(_xml_doc);
        cUpgrade::loadXML(_xml_doc);
        // The profile keeps its value; the cage has four levels.
        setUpgrade(std::min(cProfile::getUInt(modeKey(itemNames[UpCage])), RECORDS - 1));
        updateUpgrade();
    QV_CATCH("cCage::loadXML")
}

void cCage::loadUpgrade(UInt _index, iXML* _node) {
    QV_TRY
        if (_index >= RECORDS || !_node) return;
        sUpgrade& record = m_upgrades[_index];
        record.look.loadXML(_node);
        const iXML& xml = *_node;
        fromString(record.maxValue, xml[u"ProgressMaxValue"]);
        fromString(record.buildSpeed, xml[u"BuildSpeed"]);
        fromString(record.brokeTime, xml[u"BrokeTime"]);
        fromString(record.frameSize, xml[u"frame_size"]);
        // Set last, so a record whose first reading throws halfway is not taken for a usable one.
        record.loaded = true;
    QV_CATCH("cCage::loadUpgrade")
}

void cCage::updateUpgrade() {
    QV_TRY
        const sUpgrade& record = current();
        if (!record.loaded || record.maxValue <= 0) return;
        if (!(static_cast<const cState&>(*this) != record.look)) return;
        // Assigns only the cState part of the cage; its other data stays as it is.
        static_cast<cState&>(*this) = record.look;
        setSize(record.frameSize);
        setMaxValue(record.maxValue);
        setDirty();
    QV_CATCH("cCage::updateUpgrade")
}
