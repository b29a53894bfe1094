/*
 * Tests the resource manager's cache with small fake resources in place of real loaders. Creator
 * functions registered per kind build the fakes, which write what happens to them into a log that
 * the fixture owns and a global pointer exposes. Requests through the manager raise a resource's
 * count, release lowers it, and deletion waits for a clearing call or the manager's end. The tests
 * compare the log, the counts and the cached names after each step. The log must be set before a
 * resource is built and must outlive the manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/ResourceManager.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

// A stand-in for the kinds whose classes plug in later: it records what was
// built, destroyed and reset.
struct sTestLog {
    std::vector<String> built;
    std::vector<String> destroyed;
    std::vector<String> preUpdated;
};
// The creators are plain functions that receive just a path, so the fakes reach the current test's
// log through this pointer.
sTestLog* g_log = nullptr;

class cTestResource : public iResource {
public:
    cTestResource(const String& path, Int kind) : iResource(path), m_path(path), m_kind(kind) {
        // Throws before anything is logged, so a failed build appears neither as built nor, since
        // the destructor then doesn't run, as destroyed.
        if (path.find("broken") != String::npos) throw String("Bad file " + path);
        g_log->built.push_back(path);
    }
    // Uses its own copy of the path, because getName throws once the manager has forgotten the
    // resource.
    ~cTestResource() override { g_log->destroyed.push_back(m_path); }
    Int getType() const override { return m_kind; }
    void preUpdate() override { g_log->preUpdated.push_back(m_path); }

private:
    String m_path;
    Int m_kind;
};

// The kind is a template argument because the creator's signature has no room for it; each
// instantiation is a separate function to register.
template <Int Kind>
iResourcePtr createTest(const String& path) {
    return new cTestResource(path, Kind);
}

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &m_log;
        cResourceManager::setCreator(RESOURCE_TEXTURE, createTest<RESOURCE_TEXTURE>);
        cResourceManager::setCreator(RESOURCE_FONT, createTest<RESOURCE_FONT>);
        cResourceManager::setCreator(RESOURCE_SOUND, createTest<RESOURCE_SOUND>);
        m_manager = std::make_unique<cResourceManager>();
    }
    void TearDown() override {
        // The manager goes first: its end deletes the resources, and their destructors still write
        // to g_log. The creators are static and would otherwise stay registered for later tests.
        m_manager.reset();
        for (Int kind : {RESOURCE_TEXTURE, RESOURCE_FONT, RESOURCE_SOUND})
            cResourceManager::setCreator(kind, nullptr);
        g_log = nullptr;
        clearErrorTrace();
    }
    std::set<String> names() const {
        // The set starts with a foreign entry, so the exact comparisons also prove that
        // getResourceNames replaces the contents instead of adding to them.
        std::set<String> out{"stale entry"};
        m_manager->getResourceNames(out);
        return out;
    }

    sTestLog m_log;
    std::unique_ptr<cResourceManager> m_manager;
};

}  // namespace

TEST_F(ResourceManagerTest, SamePathUnderTwoSpellingsIsOneResource) {
    iResourcePtr first = m_manager->getTexture("Pics/Tree.PNG");
    iResourcePtr second = m_manager->getTexture("pics/tree.png");
    EXPECT_EQ(first, second);
    // Each request counts as a holder, even when it is answered from the cache.
    EXPECT_EQ(first->getCount(), 2);
    EXPECT_EQ(first->getName(), "pics/tree.png");
    EXPECT_EQ(m_log.built.size(), 1u);
    EXPECT_EQ(names(), (std::set<String>{"pics/tree.png"}));
}

TEST_F(ResourceManagerTest, ExtensionPicksTheKind) {
    struct Case {
        const char* path;
        Int kind;
    };
    // Case is ignored and only the ending after the last dot counts, so "a.png.bak" is unknown. A
    // dot in a folder name, as in "dir.png/file", isn't taken for an extension.
    const Case cases[] = {
        {"a.dds", RESOURCE_TEXTURE}, {"a.JNG", RESOURCE_TEXTURE}, {"a.png", RESOURCE_TEXTURE},
        {"a.jpg", RESOURCE_TEXTURE}, {"a.tga", RESOURCE_TEXTURE}, {"a.Bmp", RESOURCE_TEXTURE},
        {"a.xml", RESOURCE_XML},     {"a.fnt", RESOURCE_FONT},    {"a.vsh", RESOURCE_SHADER},
        {"a.ogg", RESOURCE_SOUND},   {"a.WAV", RESOURCE_SOUND},   {"a.mesh", RESOURCE_MESH},
        {"a.anim", RESOURCE_ANIMATION}, {"a.txt", RESOURCE_UNKNOWN}, {"readme", RESOURCE_UNKNOWN},
        {"dir.png/file", RESOURCE_UNKNOWN}, {"a.png.bak", RESOURCE_UNKNOWN}, {"", RESOURCE_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cResourceManager::getExtensionType(c.path), c.kind) << c.path;

    // Unknown extensions load nothing and register nothing.
    for (const char* path : {"notes.txt", "readme", "dir.png/file"})
        EXPECT_EQ(m_manager->getResource(path), nullptr) << path;
    EXPECT_TRUE(names().empty());

    iResourcePtr font = m_manager->getResource("Fonts/Big.FNT");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getType(), RESOURCE_FONT);
    EXPECT_EQ(m_manager->getResource("sounds/click.wav")->getType(), RESOURCE_SOUND);
}

TEST_F(ResourceManagerTest, WrongKindThrowsAndLeavesTheCacheAlone) {
    iResourcePtr font = m_manager->getFont("fonts/main.fnt");
    try {
        m_manager->getTexture("Fonts/Main.fnt");
        FAIL();
    } catch (const String& e) {
        // rfind with position 0 can match at the start only, so this tests the prefix and accepts
        // the trace lines after it.
        EXPECT_EQ(e.rfind("Wrong resource type.\n", 0), 0u) << e;
    }
    // The refused request must not count as a holder, so the count is still the 1 from getFont.
    EXPECT_EQ(font->getCount(), 1);
    EXPECT_EQ(m_manager->getFont("fonts/main.fnt"), font);
}

TEST_F(ResourceManagerTest, MissingLoaderAndFailingFileRegisterNothing) {
    EXPECT_THROW(m_manager->getAnimation("walk.anim"), String);  // no class plugged in yet
    EXPECT_THROW(m_manager->getTexture("broken.png"), String);
    EXPECT_TRUE(names().empty());
}

TEST_F(ResourceManagerTest, CountsAfterReleaseAndClearUseless) {
    m_manager->clearUseless();  // empty cache: nothing happens

    iResourcePtr tex = m_manager->getTexture("a.png");
    m_manager->getTexture("a.png");
    iResourcePtr kept = m_manager->getTexture("b.png");
    // Two requests made the count 2. The first release leaves 1 and returns false, the second
    // reaches 0 and returns true.
    EXPECT_FALSE(tex->release());
    EXPECT_TRUE(tex->release());  // 0: reported, not deleted
    EXPECT_FALSE(tex->isUsed());

    // Released to 0 but not cleared: the next request gets it back.
    EXPECT_EQ(m_manager->getTexture("a.png"), tex);
    EXPECT_EQ(tex->getCount(), 1);

    m_manager->unloadUselessResource("A.PNG");  // exact path only
    EXPECT_EQ(tex->getCount(), 1);
    // Lowers the count from 1 to 0 but deletes nothing; the object lives until clearUseless runs.
    m_manager->unloadUselessResource("a.png");
    EXPECT_EQ(tex->getCount(), 0);

    m_manager->clearUseless();
    EXPECT_EQ(m_log.destroyed, (std::vector<String>{"a.png"}));
    EXPECT_EQ(names(), (std::set<String>{"b.png"}));
    EXPECT_EQ(kept->getCount(), 1);

    // Cleared: the next request reads the file again.
    m_manager->getTexture("a.png");
    // Five requests led to three builds: the repeated ones for "a.png" came from the cache until
    // it was cleared.
    EXPECT_EQ(m_log.built, (std::vector<String>{"a.png", "b.png", "a.png"}));
}

TEST_F(ResourceManagerTest, ForgettingAPathKeepsTheHolderAndLeaksNothing) {
    iResourcePtr old = m_manager->getTexture("saved.png");
    m_manager->releaseResource(String("SAVED.PNG"));  // cached keys are lower case
    EXPECT_EQ(names().size(), 1u);

    // Removes the name from the cache without touching the count, so the object lives on but can
    // no longer be found by path.
    m_manager->releaseResource(String("saved.png"));
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(old->getCount(), 1);  // the holder keeps it
    try {
        old->getName();
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e.rfind("Unknown resource.\n", 0), 0u) << e;
    }

    // With the name gone this builds a second object for the same path, and both exist side by
    // side.
    iResourcePtr fresh = m_manager->getTexture("saved.png");
    EXPECT_NE(fresh, old);
    m_manager->clearUseless();  // still held: stays
    EXPECT_TRUE(m_log.destroyed.empty());
    old->release();
    m_manager->clearUseless();  // nobody holds it now
    // Both objects log the same path. The single entry is the old one, whose count fell to 0,
    // while the fresh one is still held once.
    EXPECT_EQ(m_log.destroyed, (std::vector<String>{"saved.png"}));
}

TEST_F(ResourceManagerTest, DeviceSetHoldsTexturesOnly) {
    m_manager->getTexture("t.png");
    m_manager->getFont("f.fnt");
    m_manager->getSound("s.ogg");
    m_manager->preResetGraphics();
    // All three resources were asked for, but the font and the sound get no preUpdate. The same
    // holds for refresh below.
    EXPECT_EQ(m_log.preUpdated, (std::vector<String>{"t.png"}));
    m_log.preUpdated.clear();
    m_manager->refresh();
    EXPECT_EQ(m_log.preUpdated, (std::vector<String>{"t.png"}));
}

TEST_F(ResourceManagerTest, EndDeletesEverythingWhateverItsCount) {
    // The request and the extra addRef make the count 2, and the manager's end must delete the
    // texture regardless.
    m_manager->getTexture("held.png")->addRef();
    m_manager->getFont("f.fnt");
    m_manager.reset();
    EXPECT_EQ(m_log.destroyed.size(), 2u);
}

TEST_F(ResourceManagerTest, NoAtlasGivesTheEmptyEntry) {
    const sAtlasInfo& info = m_manager->getAtlasInfo("pics/none.png");
    EXPECT_EQ(info.index, 0);
    EXPECT_EQ(info.Pos.x, 0);
    EXPECT_EQ(info.Size.y, 0);
    EXPECT_FALSE(m_manager->isInAtlas("pics/none.png"));
    EXPECT_FALSE(m_manager->isAtlasImage(nullptr));
}

TEST_F(ResourceManagerTest, ConcurrentRequestsBuildOnce) {
    // Holds the threads back until all eight exist, so that their requests overlap as far as
    // possible.
    std::atomic<bool> go{false};
    std::vector<iResourcePtr> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            got[i] = m_manager->getResource(i % 2 ? "Shared.PNG" : "shared.png");
        });
    go = true;
    // Joining first makes the results readable here without a lock; each thread wrote only its own
    // element of a vector that never changes size.
    for (auto& t : threads) t.join();
    for (iResourcePtr r : got) EXPECT_EQ(r, got[0]);
    // Eight requests in two spellings give one object held eight times, so no increment was lost.
    EXPECT_EQ(got[0]->getCount(), 8);
    EXPECT_EQ(m_log.built.size(), 1u);
}
