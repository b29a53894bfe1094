// The building's bar: logical values in normal and inverse mode, the
// clamps, its own depth and the mirrored substrate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Game/buildings/HouseProgress.h"
#include "Ui/Scavenger.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

class HouseProgressTest : public ::testing::Test {
protected:
    // Bars are locals of the test bodies, so they are already destroyed when this runs, while the
    // fixture's resources still exist.
    void TearDown() override { cScavenger::freeAll(); }
    qvtest::FakeResources resources;
};

// Supplies the substrate and mask children along with the shared attributes, so a caller passes
// only what its case varies. The parsed document is a temporary that lives until the end of the
// full statement, long enough for loadXML to read it.
void load(cHouseProgress& _bar, const std::string& _attributes) {
    _bar.loadXML(qvtest::parseXML("<Bar Visible='1' size='100 10' Side='1' " + _attributes +
                                  "><Substrate size='100 10'/><Mask size='100 10'/></Bar>")
                     .get());
}

TEST_F(HouseProgressTest, ValuesInBothModes) {
    struct Case {
        Bool inverse;
        const char* attributes;
        Float set;  // NaN: not set
        Float logical;
        Float stored;
    };
    // NaN marks "not set" because 0 and negative numbers are legitimate inputs here; it never
    // equals itself, hence the isnan test below.
    const Float none = std::numeric_limits<Float>::quiet_NaN();
    // An inverse bar stores the maximum minus the logical value: 3 of 10 is stored as 7, and 12 is
    // first clamped to 10, so 0 is stored.
    const Case cases[] = {
        // Loaded full: an inverse bar then draws empty.
        {true, "ProgressMaxValue='10' ProgressCurrentValue='10'", none, 10, 0},
        {false, "ProgressMaxValue='10' ProgressCurrentValue='10'", none, 10, 10},
        // Above the maximum comes down to it.
        {false, "ProgressMaxValue='10'", 12, 10, 10},
        {true, "ProgressMaxValue='10'", 12, 10, 0},
        // Below 0 is kept as it is.
        {false, "ProgressMaxValue='10'", -1, -1, -1},
        {true, "ProgressMaxValue='10'", 3, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + (c.inverse ? " inverse" : " normal"));
        cHouseProgress bar(nullptr, c.inverse);
        load(bar, c.attributes);
        if (!std::isnan(c.set)) bar.setValue(c.set);
        EXPECT_FLOAT_EQ(bar.getValue(), c.logical);
        EXPECT_FLOAT_EQ(bar.getStoredValue(), c.stored);
    }
}

TEST_F(HouseProgressTest, ALowerMaximumClampsOnlyWhatIsAbove) {
    cHouseProgress bar(nullptr, false);
    load(bar, "ProgressMaxValue='10'");
    bar.setValue(8);
    bar.setMaxValue(5);
    EXPECT_FLOAT_EQ(bar.getValue(), 5);
    // Raising the maximum again makes the next drop to 5 a real change, this time with a value
    // that already fits.
    bar.setMaxValue(10);
    bar.setValue(4);
    bar.setMaxValue(5);
    EXPECT_FLOAT_EQ(bar.getValue(), 4);
    EXPECT_FLOAT_EQ(bar.getMaxValue(), 5);
    // An inverse bar keeps its logical value too.
    cHouseProgress inverse(nullptr, true);
    load(inverse, "ProgressMaxValue='10'");
    inverse.setValue(3);
    // Stored 7 has to become 5 - 3 = 2; merely clamping it to 5 would turn the logical value into
    // 0.
    inverse.setMaxValue(5);
    EXPECT_FLOAT_EQ(inverse.getValue(), 3);
    EXPECT_FLOAT_EQ(inverse.getStoredValue(), 2);
}

TEST_F(HouseProgressTest, MirroringReachesTheSubstrateOnlyAndTheDepthIsTheBarsOwn) {
    cHouseProgress bar(nullptr, false);
    load(bar, "ProgressMaxValue='10'");
    bar.setInverseX(true);
    EXPECT_TRUE(bar.getInverseX());
    EXPECT_TRUE(bar.getSubstrate().getInverseX());
    EXPECT_FALSE(bar.getMask().getInverseX());
    // Without a deep attribute the depth stays 0 whatever is passed in; with one, the loaded 12
    // survives the call.
    bar.setDeep(55);
    EXPECT_FLOAT_EQ(bar.getDeep(), 0);
    cHouseProgress deep(nullptr, true);
    load(deep, "deep='12'");
    deep.setDeep(300);
    EXPECT_FLOAT_EQ(deep.getDeep(), 12);
}

}  // namespace
