// The super project's model on the test backends: tag lists, the nodes of
// the layout, the tags visible in a world after its completed levels, the
// counters written to the profile, and the item views made for the visible
// tags.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "Game/panels/SuperProject.h"
#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "shell/ShellSupport.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::ShellInstallation;
using TAGS = cSuperProject::TAGS;

namespace {

TEST(SuperProjectModel, TagListsStopAtMinusOneOrANonNumberAndCountRepeatsOnce) {
    // Among negative numbers only -1 ends a list; -2 is kept as a tag. A token with trailing
    // letters, such as 7a, ends the list as well and adds nothing itself, so the 8 after it is not
    // read.
    const struct {
        const char16_t* text;
        TAGS tags;
    } cases[] = {
        {u"", {}},          {u"5 -1 7", {5}}, {u"3 3 4", {3, 4}}, {u"10 x 11", {10}}, {u"  8\t9\n", {8, 9}},
        {u"-2 6", {-2, 6}}, {u"7a 8", {}},    {u"-1", {}},
    };
    for (const auto& c : cases) {
        // A fresh set for each case, or the tags of one case would show up in the next.
        TAGS tags;
        cSuperProject::parseTags(tags, c.text);
        EXPECT_EQ(tags, c.tags) << WString(c.text).narrow();
    }
    // Parsing adds to what the set holds.
    TAGS tags{1};
    cSuperProject::parseTags(tags, u"2");
    EXPECT_EQ(tags, (TAGS{1, 2}));
}

TEST(SuperProjectModel, NodesFillOnceAndNeedTheNodesElement) {
    const auto doc = qvtest::parseXML(
        "<R><Nodes><A pos='10 20' deep='3' HideTags='1' ShowTags='2 2'/><B/><C ShowTags='9'/></Nodes></R>");
    // One node exists before the load and the document has three. The result is 3, not 4, so the
    // existing node is filled in place and the vector grows by the rest.
    cSuperProject::NODES nodes(1);
    cSuperProject::loadNodeInfo(doc.get(), nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].position.x, 10.0f);
    EXPECT_EQ(nodes[0].deep, 3.0f);
    EXPECT_EQ(nodes[0].HideTags, (TAGS{1}));
    EXPECT_EQ(nodes[0].ShowTags, (TAGS{2}));
    // B has neither list, C has just ShowTags: one filled list is enough to count as having tags.
    EXPECT_TRUE(nodes[1].hasNoTags());
    EXPECT_FALSE(nodes[2].hasNoTags());

    // Reading the same nodes again finds the first filled one.
    std::string trace = "(nothing thrown)";
    try {
        cSuperProject::loadNodeInfo(doc.get(), nodes);
    } catch (const String& e) {
        trace = e;
    }
    // A search from the end limited to position 0 is a starts-with test, so whatever the trace
    // adds after the message does not matter. The node number counts from one: it means nodes[0],
    // as nodes[1] has no tags and could not be filled already.
    EXPECT_EQ(trace.rfind("HideTags or ShowTags already filled.  Node: 1\n", 0), 0u) << trace;

    const auto bare = qvtest::parseXML("<R/>");
    // The next check wants the second failure's text at the very start, so the trace of the first
    // must be gone.
    clearErrorTrace();
    trace = "(nothing thrown)";
    try {
        cSuperProject::loadNodeInfo(bare.get(), nodes);
    } catch (const String& e) {
        trace = e;
    }
    EXPECT_EQ(trace.rfind("\nvoid cSuperProject::loadNodeInfo", 0), 0u) << trace;
}

// Six levels: 0..3 and 5 in world 0, 4 in world 1.
const char* const MODEL_LAYOUT =
    "<SuperProject InitialShowTags00='1 2' InitialShowTags01='9'><FadeEffect/>"
    "<Nodes><N ShowTags='3 4' HideTags='1'/><N HideTags='3'/><N ShowTags='5' HideTags='5'/>"
    "<N ShowTags='6 -1 7'/><N ShowTags='8' HideTags='9'/><N ShowTags='10 x 11'/></Nodes>"
    "<ItemPictures><I Tag='1' Picture='one.png' position='10 10' size='8 8' Alpha='0.5'/>"
    "<I Tag='2' Picture='two.png' Visible='0'/><I Tag='3' Pyro='fx.pyro' RenderType='0x10'/>"
    "<I Tag='4' Picture='four.png'/></ItemPictures></SuperProject>";

// Builds what a cSuperProject needs: the level catalogue, the layout, an effect file and a
// particle library. It must outlive each screen made on it, so tests declare it first.
struct ModelWorld {
    explicit ModelWorld(const std::string& _layout = MODEL_LAYOUT) {
        std::string levels;
        // World counts from one in the catalogue and from zero in the model: level 4 gets '2' and
        // lands in world 1, the other five get '1' and land in world 0.
        for (int i = 0; i < 6; ++i)
            levels += qvtest::levelXml(std::string("Name='L") + std::to_string(i) + "' World='" + (i == 4 ? "2" : "1") +
                                           "' Index='1' RWorld='1'",
                                       "", false);
        qvtest::writeCatalogues(shell, qvtest::catalogueXml(levels));
        shell.data("SuperProject/SuperProject.xml", _layout);
        shell.data("fx.pyro",
                   "<ParticleEffect version='1'><Emitter name='A'><Layer texture='p.png' rate='5' life='1'/>"
                   "</Emitter></ParticleEffect>");
        shell.start();
        // The profile is shared by the whole process, so it is emptied here and again in the
        // destructor; otherwise level results and counters would pass from one test to the next.
        cProfile::clearProps();
        catalogue.loadXML();
        setPyroLibrary(&particles);
    }
    ~ModelWorld() {
        // The destructor body runs before the members go, so the library pointer is withdrawn
        // while particles still exists and is not left dangling.
        setPyroLibrary(nullptr);
        isStoryMode = false;
        cProfile::clearProps();
    }
    ShellInstallation shell;
    cLevels catalogue;
    platform::cNullParticleLibrary particles{std::make_shared<platform::cParticleCallLog>()};
};

// Resets all six levels to -1, not completed, before setting the listed ones, so a call fully
// replaces the results of the call before it. A result of 0 is a win with gold.
void complete(const std::vector<int>& _levels, Int _result = 1) {
    for (int i = 0; i < 6; ++i) cProfile::setInt(modeKey(u"Level" + intToWString(i)), -1);
    for (int i : _levels) cProfile::setInt(modeKey(u"Level" + intToWString(i)), _result);
}

// The set starts from the world's initial tags, then each completed level of that world, in level
// order, removes its HideTags and adds its ShowTags. With level 0 won, {1, 2} loses 1 and gains 3
// and 4; winning level 1 too takes 3 away, leaving {2, 4}.
TEST(SuperProjectModel, VisibleTagsFollowTheCompletedLevelsOfTheWorldInOrder) {
    const struct {
        const char* name;
        std::vector<int> done;
        Int world;
        TAGS tags;
    } cases[] = {
        {"nothing completed", {}, 0, {1, 2}},
        {"nothing completed, world 1", {}, 1, {9}},
        {"a level shows and hides", {0}, 0, {2, 3, 4}},
        {"a later level hides an earlier one's tag", {0, 1}, 0, {2, 4}},
        {"Show wins over Hide in one level", {2}, 0, {1, 2, 5}},
        {"a list ends at -1", {3}, 0, {1, 2, 6}},
        {"a list ends at a non-number", {5}, 0, {1, 2, 10}},
        {"another world's level counts nowhere else", {4}, 0, {1, 2}},
        {"its own world", {4}, 1, {8}},
        {"a world without initial tags", {0, 1, 2}, 2, {}},
    };
    ModelWorld world;
    cSuperProject screen(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        complete(c.done);
        screen.setCurrentWorld(c.world);
        // One screen serves all cases and was made before this case wrote its results, so the
        // status has to be read again after complete().
        screen.loadLevelsStatus();
        TAGS tags;
        screen.calcVisibleItemsTags(tags);
        EXPECT_EQ(tags, c.tags);
    }
}

// The counters go to the "s_" keys in either mode, over every world.
TEST(SuperProjectModel, CountersAreWrittenUnderTheStoryPrefixInBothModes) {
    for (bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        // A new world per mode starts with an empty profile, so counters written in the first pass
        // cannot satisfy the second.
        ModelWorld world;
        // Set before complete(), since the level keys are built by modeKey for the mode in force.
        isStoryMode = story;
        complete({0, 4});
        cProfile::setInt(modeKey(u"Level2"), 0);
        cProfile::setInt(modeKey(u"Level5"), 2);
        cSuperProject screen(nullptr);
        // Levels 0 and 4 have result 1, level 2 has 0 and level 5 has 2: four completed, of which
        // just the 0 is gold. Level 4 counts although it lies in world 1.
        EXPECT_EQ(screen.getCompletedCount(), 4u);
        EXPECT_EQ(screen.getGoldCount(), 1u);
        EXPECT_EQ(cProfile::getUInt(u"s_LevelCompleteCount"), 4u);
        EXPECT_EQ(cProfile::getUInt(u"s_LevelGoldCompleteCount"), 1u);
        // Asks for the key itself, so even a zero written under the unprefixed name would be
        // noticed.
        EXPECT_EQ(cProfile::props<PROP_UINT>().count(u"LevelCompleteCount"), 0u);
    }
}

// Visible tags with an item get a view, in tag order: a picture, or a
// particle effect; tags without an item use no place.
TEST(SuperProjectModel, ItemViewsForTheVisibleTags) {
    ModelWorld world;
    complete({0});
    cSuperProject screen(nullptr);
    // Tags 2, 3 and 4 are visible; 2 is hidden by its item.
    const std::vector<cView*>& views = screen.getItemViews();
    // The list may be longer than the visible tags; the loop below accepts further entries if they
    // are null or hidden.
    ASSERT_GE(views.size(), 3u);
    auto* two = dynamic_cast<cPicture*>(views[0]);
    auto* three = dynamic_cast<cPyroEffect*>(views[1]);
    auto* four = dynamic_cast<cPicture*>(views[2]);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(two->getPictureName(), "two.png");
    EXPECT_FALSE(two->isOwnVisible());
    EXPECT_TRUE(four->isOwnVisible());
    EXPECT_EQ(three->getEffectPath(), "fx.pyro");
    EXPECT_EQ(three->getRenderType(), 0x10u);
    for (size_t i = 3; i < views.size(); ++i) {
        if (views[i]) {
            EXPECT_FALSE(views[i]->isOwnVisible()) << i;
        }
    }
    // No level was newly completed: nothing blinks.
    EXPECT_FALSE(screen.isBlinking());
    EXPECT_TRUE(screen.getAppearing().empty());
    // Items are looked up by tag, not by place: tag 1 stands first in the layout. Level 0 hides
    // that tag, yet its item data stays loaded.
    EXPECT_EQ(screen.getItemPictures().at(1).alpha, 0.5f);
    EXPECT_EQ(screen.getInitialTags(1), (TAGS{9}));
}

TEST(SuperProjectModel, ADuplicateItemTagIsRefused) {
    ModelWorld world(
        "<SuperProject><FadeEffect/><Nodes/><ItemPictures><I Tag='4'/><I Tag='5'/><I Tag='4'/></ItemPictures>"
        "</SuperProject>");
    std::string trace = "(nothing thrown)";
    try {
        cSuperProject screen(nullptr);
    } catch (const String& e) {
        trace = e;
    }
    EXPECT_EQ(trace.rfind("ItemPicture tag duplicate: 4\n", 0), 0u) << trace;
    // C++ does not run the destructor of an object whose constructor threw, so this checks that no
    // pointer to the half-built screen is left behind.
    EXPECT_EQ(cSuperProject::getInstance(), nullptr);
}

// The demo's village as the story is won level by level in order: on every
// world's page each win keeps every piece shown before, but one it replaces
// by a piece of its own; nothing is taken down.
TEST(SuperProjectModel, TheDemoVillagesOnlyGrowAsTheStoryIsWon) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    isStoryMode = true;
    cLevels::getInstance()->loadXML();
    const UInt levels = static_cast<UInt>(cLevels::getInstance()->records.size());
    for (UInt i = 0; i < levels; ++i) cProfile::setInt(modeKey(u"Level" + intToWString(static_cast<Int>(i))), -1);
    {
        cSuperProject screen(nullptr);
        const auto visible = [&](Int _world) {
            screen.setCurrentWorld(_world);
            screen.loadLevelsStatus();
            TAGS tags;
            screen.calcVisibleItemsTags(tags);
            return tags;
        };
        std::vector<TAGS> before;
        before.reserve(cSuperProject::WORLDS);
        for (Int world = 0; world < cSuperProject::WORLDS; ++world) before.push_back(visible(world));
        EXPECT_FALSE(before[0].empty());
        size_t grown = 0;
        for (UInt level = 0; level < levels; ++level) {
            cProfile::setInt(modeKey(u"Level" + intToWString(static_cast<Int>(level))), 1);
            // Null when the layout has fewer nodes than the catalogue has levels; such a level
            // cannot excuse a vanished piece.
            const cSuperProject::sNodeInfo* node = level < screen.getNodes().size() ? &screen.getNodes()[level] : nullptr;
            for (Int world = 0; world < cSuperProject::WORLDS; ++world) {
                SCOPED_TRACE("level " + std::to_string(level) + " won, world " + std::to_string(world));
                const TAGS after = visible(world);
                // Together with the loop below this allows a swap but no loss: {1, 2} may become
                // {2, 3} if the level shows something, while {2} alone fails.
                EXPECT_GE(after.size(), before[static_cast<size_t>(world)].size());
                for (Int tag : before[static_cast<size_t>(world)]) {
                    if (after.count(tag)) continue;
                    EXPECT_TRUE(node && !node->ShowTags.empty()) << "piece " << tag << " taken down, nothing in its place";
                }
                if (after.size() > before[static_cast<size_t>(world)].size()) ++grown;
                // The baseline moves on with every win, so each level is compared with the state
                // just before it and not with the empty start.
                before[static_cast<size_t>(world)] = after;
            }
        }
        // The first world's levels add to its village.
        EXPECT_GE(grown, 2u);
    }
    isStoryMode = false;
}

}  // namespace
