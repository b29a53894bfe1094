#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Storage.h"
#include "Ui/Scavenger.h"
#include "Ui/View.h"

using namespace Engine;

namespace {

std::vector<std::string> g_events;

// A view that notes whether its registry held it while its own constructor
// and destructor ran.
class Tuft : public cView {
public:
    Tuft(cView* parent, std::string name) : cView(parent), m_name(std::move(name)) {
        seenInConstructor = cRegistry<Tuft>::isAlive(this);
    }
    ~Tuft() override {
        g_events.push_back(m_name + " deleted" + (cRegistry<Tuft>::isAlive(this) ? " (registered)" : ""));
        // A test object: a failed allocation here ends the run anyway.
        if (spawnOnDelete) new cStorage<Tuft>(nullptr, m_name + "'");  // NOLINT(bugprone-unhandled-exception-at-new)
    }

    std::string m_name;
    bool seenInConstructor = true;
    bool spawnOnDelete = false;
};
typedef cStorage<Tuft> WrappedTuft;

// A building kind: in the registry of every house through the wrapper, and
// in a registry of its own kind.
class House : public cView {
public:
    explicit House(cView* parent) : cView(parent) {}
};
class ProductionHouse : public cStorage<House> {
public:
    explicit ProductionHouse(cView* parent) : cStorage<House>(parent) { cRegistry<ProductionHouse>::add(this); }
    ~ProductionHouse() override { cRegistry<ProductionHouse>::remove(this); }
};

// A mixin registry whose members are views through their concrete class.
class Catchable {
public:
    virtual ~Catchable() = default;
};
class Cat : public cView, public cStorage<Catchable> {
public:
    explicit Cat(cView* parent) : cView(parent) {}
};
class NotAView : public cStorage<Catchable> {};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    void TearDown() override {
        cScavenger::freeAll();
        WrappedTuft::destroyAll(false);
        cStorage<House>::destroyAll(false);
        cStorage<Catchable>::destroyAll(false);
        EXPECT_TRUE(cRegistry<ProductionHouse>::storage.empty());
    }
};

}  // namespace

TEST_F(StorageTest, ConstructionAndDestructionRegister) {
    EXPECT_NO_THROW(WrappedTuft::destroyAll(false));  // empty: nothing happens
    EXPECT_NO_THROW(WrappedTuft::destroyAll(true));

    auto* a = new WrappedTuft(nullptr, "a");
    auto* b = new WrappedTuft(nullptr, "b");
    EXPECT_FALSE(a->seenInConstructor);
    EXPECT_EQ(WrappedTuft::storage.size(), 2u);
    EXPECT_TRUE(WrappedTuft::storage.count(a));
    EXPECT_TRUE(WrappedTuft::isAlive(b));

    // Walks run in the order the objects were made, whatever their addresses.
    std::vector<Tuft*> walked(WrappedTuft::storage.begin(), WrappedTuft::storage.end());
    EXPECT_EQ(walked, (std::vector<Tuft*>{a, b}));

    // The object is gone from its registry before its own destructor runs.
    delete a;
    EXPECT_EQ(g_events, std::vector<std::string>{"a deleted"});
    EXPECT_EQ(WrappedTuft::storage.size(), 1u);

    // add and remove by hand tolerate repeats.
    WrappedTuft::add(b);
    EXPECT_EQ(WrappedTuft::storage.size(), 1u);
    WrappedTuft::remove(b);
    WrappedTuft::remove(b);
    EXPECT_TRUE(WrappedTuft::storage.empty());
    delete b;  // nothing left to remove; still fine
}

TEST_F(StorageTest, DeferredDestroyAllEmptiesAtOnceAndDeletesAtTheEndOfTheFrame) {
    cView root(nullptr);
    auto* a = new WrappedTuft(&root, "a");
    auto* b = new WrappedTuft(&root, "b");

    WrappedTuft::destroyAll(true);
    EXPECT_TRUE(WrappedTuft::storage.empty());
    EXPECT_FALSE(WrappedTuft::isAlive(a));
    EXPECT_TRUE(cView::isValid(a));
    EXPECT_TRUE(cView::isValid(b));
    EXPECT_TRUE(g_events.empty());
    ASSERT_EQ(cScavenger::getQueue().size(), 2u);
    EXPECT_EQ(cScavenger::getQueue().at(a), ".\\Storage72");

    // One of them ends earlier through its owner: that is harmless.
    delete b;
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(a));
    EXPECT_TRUE(root.getChildren().empty());
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(StorageTest, ImmediateDestroyAllRunsDestructorsOnAnEmptyRegistry) {
    cView root(nullptr);
    auto* a = new WrappedTuft(&root, "a");
    a->spawnOnDelete = true;
    new WrappedTuft(&root, "b");

    WrappedTuft::destroyAll(false);
    // Neither destructor saw its object registered; the object made by a
    // destructor meanwhile is registered afresh and survives.
    EXPECT_EQ(g_events.size(), 2u);
    for (const auto& e : g_events) EXPECT_EQ(e.find("registered"), std::string::npos) << e;
    ASSERT_EQ(WrappedTuft::storage.size(), 1u);
    EXPECT_EQ((*WrappedTuft::storage.begin())->m_name, "a'");
    EXPECT_TRUE(root.getChildren().empty());
}

TEST_F(StorageTest, AnObjectInTwoRegistries) {
    cView root(nullptr);
    auto* house = new ProductionHouse(&root);
    House* asHouse = house;
    EXPECT_TRUE(cStorage<House>::storage.count(asHouse));
    EXPECT_TRUE(cRegistry<ProductionHouse>::storage.count(house));

    // Ending every house of the level leaves the kind's own registry alone
    // until the object really goes.
    cStorage<House>::destroyAll(true);
    EXPECT_TRUE(cStorage<House>::storage.empty());
    EXPECT_TRUE(cRegistry<ProductionHouse>::storage.count(house));
    cScavenger::freeAll();
    EXPECT_TRUE(cRegistry<ProductionHouse>::storage.empty());

    auto* second = new ProductionHouse(&root);
    delete second;
    EXPECT_TRUE(cStorage<House>::storage.empty());
    EXPECT_TRUE(cRegistry<ProductionHouse>::storage.empty());
}

TEST_F(StorageTest, MixinRegistryDiscardsTheViewsOfItsObjects) {
    auto* cat = new Cat(nullptr);
    EXPECT_EQ(cStorage<Catchable>::storage.size(), 1u);
    cStorage<Catchable>::destroyAll(true);
    EXPECT_TRUE(cScavenger::isQueued(cat));
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(cat));

    // A member that is no view cannot wait for the end of the frame.
    auto* plain = new NotAView;
    try {
        cStorage<Catchable>::destroyAll(true);
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "discard\nvoid discard(_Inherited *instance)\nvoid cStorage::destroyAll(Bool _deferred)");
    }
    delete plain;
}
