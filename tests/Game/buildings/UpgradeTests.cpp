// The upgrade mixin: which "U" blocks reach the object, when a new level
// runs updateUpgrade, and the item names.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Game/buildings/Upgrade.h"
#include "support/Thrown.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Stands in for a real building so the tests can watch the mixin from outside: loadXML and
// setUpgrade call the two overridden hooks, and each hook only notes what it was given. Every case
// works on a fresh recorder, so the lists start empty and their order is the order of the calls.
class cRecorder : public cUpgrade {
public:
    cRecorder() : cUpgrade(UpWell) {}
    void updateUpgrade() override {
        updates.push_back(m_level);
        // The level is noted before the throw, so a failing update still counts as a run.
        if (failing) throw "Broken.";
    }
    void loadUpgrade(UInt _index, iXML* _node) override {
        loaded.push_back(_index);
        tags.push_back((*_node)[u"tag"].narrow());
    }
    std::vector<UInt> updates, loaded;
    std::vector<std::string> tags;
    bool failing = false;
};

std::unique_ptr<cXML> element(const std::string& _xml) {
    return std::make_unique<cXML>(_xml.data(), static_cast<Int>(_xml.size()));
}

// In the third case Other holds index 0, where no U0 is found, and so brings U1 within reach at
// index 1.
TEST(Upgrade, EachChildCountsAndOnlyUPlusItsIndexIsRead) {
    struct sCase {
        const char* xml;
        std::vector<UInt> loaded;
    } cases[] = {
        {"<H><Upgrades><U0 tag='a'/><U1 tag='b'/><U2 tag='c'/></Upgrades></H>", {0, 1, 2}},
        // Two children: U0 and U1 are looked up, U2 never.
        {"<H><Upgrades><U1 tag='b'/><U2 tag='c'/></Upgrades></H>", {1}},
        {"<H><Upgrades><Other/><U1 tag='b'/></Upgrades></H>", {1}},
        {"<H/>", {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.xml);
        cRecorder house;
        auto xml = element(c.xml);
        house.loadXML(xml.get());
        EXPECT_EQ(house.loaded, c.loaded);
        // Loading must not run the update; only a change of level does.
        EXPECT_TRUE(house.updates.empty());
    }
}

TEST(Upgrade, ANewLevelRunsTheUpdateOnceAndKeepsItWhenTheUpdateFails) {
    cRecorder house;
    EXPECT_EQ(house.getUpgrade(), 1u);
    EXPECT_EQ(house.getItem(), cUpgrade::UpWell);
    house.setUpgrade(1);  // the fresh level: nothing
    EXPECT_TRUE(house.updates.empty());
    house.setUpgrade(0);  // the first 0 is a change
    house.setUpgrade(3);
    house.setUpgrade(3);
    // The hook reads m_level itself, so 0 and 3 here also show that the new level is stored before
    // the hook runs.
    EXPECT_EQ(house.updates, (std::vector<UInt>{0, 3}));

    house.failing = true;
    EXPECT_EQ(qvtest::thrownText([&] { house.setUpgrade(4); }),
              "Broken.\nvoid cUpgrade::setUpgrade(const UInt _upgrade)");
    // The level is not rolled back after the throw.
    EXPECT_EQ(house.getUpgrade(), 4u);
}

TEST(Upgrade, ItemNamesFollowTheItems) {
    // The names are looked up by enum value, so both lists must keep the same order.
    EXPECT_EQ(cUpgrade::itemNames[cUpgrade::UpCage], u"UpCage");
    EXPECT_EQ(cUpgrade::itemNames[cUpgrade::UpAirplane], u"UpAirplane");
    // Production-house kind k is item k + 7.
    EXPECT_EQ(cUpgrade::itemNames[0 + 7], u"UpMeltHouse");
    EXPECT_EQ(cUpgrade::itemNames[cUpgrade::UpSkinnerHouse], u"UpSkinnerHouse");
    EXPECT_EQ(cUpgrade::itemNames[cUpgrade::UpStoneMine], u"UpStoneMine");
    EXPECT_EQ(cUpgrade::ITEMS_COUNT, 26);
}

}  // namespace
