/*
 * Reads the level catalogue of the current mode into records and answers questions about the level
 * being played. loadXML picks the document by isStoryMode and hands each level element to
 * sLevel::load, which checks the entries before storing them. The getters go through currentLevel,
 * so they throw until a catalogue with that index has been loaded.
 */
#include "Game/Levels.h"

#include "Ui/GameMode.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// An attribute read into a value; a missing one leaves the value alone.
template <class T>
void readAttribute(iXML* _xml, const char16_t* _name, T& _value) {
    fromString(&_value, (*_xml)[_name]);
}

}  // namespace

void cLevels::sLevel::load(iXML* _xml) {
    QV_TRY
        Name = (*_xml)[u"Name"];
        Int world = 0;
        // World is stored one lower than in the file: "3" becomes 2. A missing attribute keeps the
        // default 0.
        if (!(*_xml)[u"World"].empty()) {
            readAttribute(_xml, u"World", world);
            World = world - 1;
        }

        iXML* group = nullptr;
        if (_xml->get("StartPets", group)) {
            for (UInt i = 0; i < group->getNodeCount(); ++i) {
                iXML* item = nullptr;
                if (!group->get(i, item) || !item) continue;
                ULong type = 0, count = 0;
                readAttribute(item, u"Type", type);
                readAttribute(item, u"Count", count);
                // Checked before the cast, so no value past PET_LAST becomes an ePet.
                if (type > static_cast<ULong>(PET_LAST)) throw "Invalid pet in level.";
                // A missing or zero Count means one animal. Type 2 with Count 3 adds three entries
                // of kind 2.
                if (count == 0) count = 1;
                for (ULong n = 0; n < count; ++n) StartPets.push_back(static_cast<ePet>(type));
            }
        }

        group = nullptr;
        if (_xml->get("Houses", group)) {
            for (UInt i = 0; i < group->getNodeCount(); ++i) {
                iXML* item = nullptr;
                if (!group->get(i, item) || !item) continue;
                UInt pos = 0, type = 0;
                Int upgrade = 0, maxUp = -1;
                readAttribute(item, u"PosIndex", pos);
                readAttribute(item, u"Type", type);
                readAttribute(item, u"Upgrade", upgrade);
                readAttribute(item, u"MaxUp", maxUp);
                // A missing MaxUp, or -1, fixes the house at its starting level: Upgrade 2 gives
                // MaxUp 2. Upgrade 3 with MaxUp 2 is refused below.
                if (maxUp == -1) maxUp = upgrade;
                if (pos > 6) throw "Invalid PosIndex.";
                if (upgrade > 5) throw "Invalid Upgrade.";
                if (type >= static_cast<UInt>(PROD_HOUSE_COUNT)) throw "Invalid House Type.";
                if (maxUp < upgrade) throw "Invalid max up.";
                Houses.push_back(sHouse{static_cast<eProdHouse>(type), pos, upgrade, maxUp});
            }
        }
    QV_CATCH("cLevels::sLevel::load")
}

cLevels::cLevels() {}

cLevels::~cLevels() {}

void cLevels::loadXML() {
    // The old records and both indices go first, so a document without "Levels" leaves an empty
    // catalogue, not the other mode's.
    QV_TRY
        records.clear();
        comicsIndex = 0;
        currentLevel = 0;

        const cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML(isStoryMode ? "LevelsStory.xml" : "Levels.xml"));
        iXML* levels = nullptr;
        if (doc->get("Levels", levels)) {
            records.resize(levels->getNodeCount());
            for (UInt i = 0; i < records.size(); ++i) {
                iXML* item = nullptr;
                // A skipped node still keeps its default record, so the later levels stay at their
                // own index.
                if (!levels->get(i, item) || !item) continue;
                records[i].load(item);
                records[i].catalogueIndex = static_cast<Int>(i);
            }
        }
    QV_CATCH("cLevels::loadXML")
}

const cLevels::sLevel& cLevels::getCurrentLevel() const {
    // The index is unsigned, so this one test also covers an empty catalogue.
    if (currentLevel >= records.size()) throw String("Invalid level index.");
    return records[currentLevel];
}

Int cLevels::getCurrentWorld() {
    QV_TRY
        return getCurrentLevel().World;
    QV_CATCH("cLevels::getCurrentWorld")
}
