// Walks follow the order the program made things in, never the heap; a
// reference kept across frames never takes a newcomer for the object it
// named; a draw depth that is no finite number is refused at load.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Storage.h"
#include "Ui/View.h"
#include "Ui/ViewHandle.h"
#include "support/TestFiles.h"
#include "support/Thrown.h"
#include "system/ErrorTrace.h"
#include "system/OrderedSet.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Room for one view at an address the test chooses.
template <class T>
struct tSlot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T* make() { return new (bytes) T(nullptr); }
};

class Sheep : public cView {
public:
    using cView::cView;
};

struct sPlain {
    int value = 0;
};

}  // namespace

// Views made from the highest address down are walked in the order they
// were made, by the registries, the process pass and the children of a view.
TEST(WalkOrder, FollowsCreationNotAddresses) {
    std::vector<tSlot<cStorage<Sheep>>> slots(4);
    std::vector<Sheep*> made;
    for (size_t i = slots.size(); i-- > 0;) made.push_back(slots[i].make());
    ASSERT_LT(static_cast<void*>(made.back()), static_cast<void*>(made.front()));
    std::vector<Sheep*> walked(cRegistry<Sheep>::storage.begin(), cRegistry<Sheep>::storage.end());
    EXPECT_EQ(walked, made);

    cView root(nullptr);
    for (Sheep* sheep : made) {
        sheep->setParent(&root);
        UI::addToProcess(sheep);
    }
    std::vector<cView*> children(root.getChildren().begin(), root.getChildren().end());
    EXPECT_EQ(children, std::vector<cView*>(made.begin(), made.end()));
    std::vector<cView*> processed;
    for (cView* view : UI::getProcessViews())
        for (Sheep* sheep : made)
            if (view == sheep) processed.push_back(view);
    EXPECT_EQ(processed, std::vector<cView*>(made.begin(), made.end()));

    // Left and joined again: a view keeps its place by its creation.
    UI::removeFromProcess(made[1]);
    UI::addToProcess(made[1]);
    processed.clear();
    for (cView* view : UI::getProcessViews())
        for (Sheep* sheep : made)
            if (view == sheep) processed.push_back(view);
    EXPECT_EQ(processed, std::vector<cView*>(made.begin(), made.end()));
    for (Sheep* sheep : made) sheep->~Sheep();
    EXPECT_TRUE(cRegistry<Sheep>::storage.empty());
}

// Types without a creation serial keep the order of insertion; lookups and
// removals go by address and never read the object.
TEST(WalkOrder, PlainObjectsKeepTheOrderOfInsertion) {
    sPlain objects[4];
    tOrderedSet<sPlain*> set;
    for (int i : {3, 0, 2, 1}) EXPECT_TRUE(set.insert(&objects[i]).second);
    EXPECT_FALSE(set.insert(&objects[0]).second) << "held already: keeps its place";
    EXPECT_EQ(std::vector<sPlain*>(set.begin(), set.end()),
              (std::vector<sPlain*>{&objects[3], &objects[0], &objects[2], &objects[1]}));
    EXPECT_EQ(set.erase(&objects[2]), 1u);
    EXPECT_EQ(set.erase(&objects[2]), 0u);
    EXPECT_EQ(set.count(&objects[0]), 1u);
    EXPECT_EQ(set.find(&objects[2]), set.end());
    auto next = set.erase(set.find(&objects[3]));
    ASSERT_NE(next, set.end());
    EXPECT_EQ(*next, &objects[0]);
    EXPECT_EQ(set.size(), 2u);
    set.insert(&objects[2]);
    EXPECT_EQ(std::vector<sPlain*>(set.begin(), set.end()),
              (std::vector<sPlain*>{&objects[0], &objects[1], &objects[2]}));
}

// The flat set of the process registries walks the same elements in the same
// order as the tree set through any run of insertions and erasures: appends,
// insertions before the last key, holes left by erasures and filled by the
// same element again, and holes squeezed out.
TEST(WalkOrder, TheFlatSetWalksAsTheTreeSetThroughInsertionsAndErasures) {
    std::vector<std::unique_ptr<Sheep>> flock;
    flock.reserve(48);
    for (int i = 0; i < 48; ++i) flock.push_back(std::make_unique<Sheep>(nullptr));
    int strangerBytes[8][16] = {};  // addresses of no live view
    std::vector<Sheep*> all;
    all.reserve(flock.size() + std::size(strangerBytes));
    for (auto& sheep : flock) all.push_back(sheep.get());
    for (auto& bytes : strangerBytes) all.push_back(reinterpret_cast<Sheep*>(bytes));

    tOrderedSet<Sheep*> tree;
    tFlatOrderedSet<Sheep*> flat;
    std::uint32_t state = 1;
    auto next = [&state] {
        state = state * 214013 + 2531011;
        return (state >> 16) & 0x7FFF;
    };
    // Phases of mostly insertions and of mostly erasures, so the set fills
    // up and empties out again.
    for (int step = 0; step < 3000; ++step) {
        Sheep* sheep = all[next() % all.size()];
        const bool filling = (step / 250) % 2 == 0;
        const bool insert = next() % 5 != 0 ? filling : !filling;
        if (insert)
            ASSERT_EQ(flat.insert(sheep), tree.insert(sheep).second) << "step " << step;
        else
            ASSERT_EQ(flat.erase(sheep), tree.erase(sheep)) << "step " << step;
        ASSERT_EQ(flat.size(), tree.size()) << "step " << step;
        ASSERT_EQ(flat.empty(), tree.empty()) << "step " << step;
        ASSERT_EQ(std::vector<Sheep*>(flat.begin(), flat.end()), std::vector<Sheep*>(tree.begin(), tree.end()))
            << "step " << step;
        ASSERT_EQ(flat.count(sheep), tree.count(sheep)) << "step " << step;
    }
    flat.clear();
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(flat.begin(), flat.end());
    EXPECT_TRUE(flat.insert(all[3]));
    EXPECT_EQ(std::vector<Sheep*>(flat.begin(), flat.end()), std::vector<Sheep*>{all[3]});
}

// A set of views never reads what its pointers point at: a pointer that is
// no live view (one already gone, a stranger's address) goes in without being
// read and walks after the live views, in the order it came.
TEST(WalkOrder, PointersThatAreNoLiveViewGoInUnreadAndWalkLast) {
    tSlot<Sheep> goneSlot;
    Sheep* gone = goneSlot.make();
    gone->~Sheep();
    int strangerBytes[64] = {};
    auto* stranger = reinterpret_cast<Sheep*>(strangerBytes);
    Sheep first(nullptr);
    Sheep second(nullptr);
    tOrderedSet<Sheep*> set;
    for (Sheep* sheep : {gone, &second, stranger, &first}) EXPECT_TRUE(set.insert(sheep).second);
    EXPECT_EQ(std::vector<Sheep*>(set.begin(), set.end()), (std::vector<Sheep*>{&first, &second, gone, stranger}));
    EXPECT_EQ(set.erase(stranger), 1u);
    EXPECT_EQ(set.erase(gone), 1u);
    EXPECT_EQ(std::vector<Sheep*>(set.begin(), set.end()), (std::vector<Sheep*>{&first, &second}));
}

// A handle names one view: after that view is gone, a view made at the same
// address is not it.
TEST(ViewHandle, AViewMadeAtTheAddressOfAGoneOneIsAStranger) {
    tSlot<Sheep> slot;
    Sheep* first = slot.make();
    const tViewHandle<Sheep> handle(first);
    EXPECT_EQ(handle.get(), first);
    EXPECT_TRUE(handle.is(first));
    first->~Sheep();
    EXPECT_EQ(handle.get(), nullptr);
    Sheep* stranger = slot.make();
    ASSERT_EQ(static_cast<void*>(stranger), static_cast<void*>(first));
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_FALSE(handle.is(stranger));
    EXPECT_FALSE(handle);
    const tViewHandle<Sheep> fresh(stranger);
    EXPECT_EQ(fresh.get(), stranger);
    stranger->~Sheep();
    EXPECT_EQ(tViewHandle<Sheep>().get(), nullptr);
}

// A ticket (a view named in a callback's argument) names its view while it
// lives; a view made later at its address, a view of another type and no
// view at all give nothing.
TEST(ViewHandle, ATicketNamesItsViewOnlyWhileItLives) {
    tSlot<Sheep> slot;
    Sheep* first = slot.make();
    void* ticket = viewTicket(first);
    EXPECT_EQ(viewFromTicket<Sheep>(ticket), first);
    EXPECT_EQ(viewFromTicket<cView>(ticket), first);
    cView plain(nullptr);
    EXPECT_EQ(viewFromTicket<Sheep>(viewTicket(&plain)), nullptr);
    first->~Sheep();
    EXPECT_EQ(viewFromTicket<Sheep>(ticket), nullptr);
    Sheep* stranger = slot.make();
    ASSERT_EQ(static_cast<void*>(stranger), static_cast<void*>(first));
    EXPECT_EQ(viewFromTicket<Sheep>(ticket), nullptr);
    EXPECT_EQ(cView::findLive(stranger->getCreationSerial()), stranger);
    stranger->~Sheep();
    EXPECT_EQ(viewTicket(nullptr), nullptr);
    EXPECT_EQ(viewFromTicket<Sheep>(nullptr), nullptr);
}

// A draw depth that is no finite number would leave the draw order
// undefined: the file is refused, naming the file and the element.
TEST(DepthFromData, ANonFiniteDepthIsRefusedWithFileAndElement) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<r><Panel><Pic deep='nan'/></Panel></r>",
         "The depth deep=\"nan\" of element Panel/Pic in file \"Game/Bad.xml\" is not a finite number."},
        {"<r><Pic bottom_deep='inf'/></r>",
         "The depth bottom_deep=\"inf\" of element Pic in file \"Game/Bad.xml\" is not a finite number."},
        {"<r deep='1e999'/>",
         "The depth deep=\"1e999\" of element (root) in file \"Game/Bad.xml\" is not a finite number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        qvtest::TestFiles files({{"Game/Bad.xml", c.text}});
        EXPECT_EQ(qvtest::thrownText([] { cXML doc(String("Game/Bad.xml")); }),
                  std::string(c.error) + "\ncXML::cXML(const String& file_name)");
        clearErrorTrace();
    }
    qvtest::TestFiles files({{"Game/Good.xml", "<r deep='-3.5'><Pic bottom_deep='0'/><Pic deep=''/></r>"}});
    EXPECT_NO_THROW(cXML doc(String("Game/Good.xml")));
}
