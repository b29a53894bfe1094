#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "support/GameFolders.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// A stand-in for the kinds whose classes plug in later: it records what was
// built, destroyed and reset.
struct sTestLog {
    std::vector<String> built;
    std::vector<String> destroyed;
    std::vector<String> preUpdated;
};
sTestLog* g_log = nullptr;
// Resources are built on several threads at once in some tests.
std::mutex g_logLock;

class cTestResource : public iResource {
public:
    cTestResource(const String& path, Int kind) : iResource(path), m_path(path), m_kind(kind) {
        if (path.find("broken") != String::npos) throw String("Bad file " + path);
        const std::lock_guard<std::mutex> hold(g_logLock);
        g_log->built.push_back(path);
    }
    ~cTestResource() override {
        const std::lock_guard<std::mutex> hold(g_logLock);
        g_log->destroyed.push_back(m_path);
    }
    [[nodiscard]] Int getType() const override { return m_kind; }
    void preUpdate() override { g_log->preUpdated.push_back(m_path); }

private:
    String m_path;
    Int m_kind;
};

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
        m_manager.reset();
        for (Int kind : {RESOURCE_TEXTURE, RESOURCE_FONT, RESOURCE_SOUND}) cResourceManager::setCreator(kind, nullptr);
        g_log = nullptr;
        clearErrorTrace();
    }
    [[nodiscard]] std::set<String> names() const {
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
    const Case cases[] = {
        {"a.dds", RESOURCE_TEXTURE},     {"a.JNG", RESOURCE_TEXTURE},
        {"a.png", RESOURCE_TEXTURE},     {"a.jpg", RESOURCE_TEXTURE},
        {"a.tga", RESOURCE_TEXTURE},     {"a.Bmp", RESOURCE_TEXTURE},
        {"a.xml", RESOURCE_XML},         {"a.fnt", RESOURCE_FONT},
        {"a.vsh", RESOURCE_SHADER},      {"a.ogg", RESOURCE_SOUND},
        {"a.WAV", RESOURCE_SOUND},       {"a.mesh", RESOURCE_MESH},
        {"a.anim", RESOURCE_ANIMATION},  {"a.txt", RESOURCE_UNKNOWN},
        {"readme", RESOURCE_UNKNOWN},    {"dir.png/file", RESOURCE_UNKNOWN},
        {"a.png.bak", RESOURCE_UNKNOWN}, {"", RESOURCE_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(cResourceManager::getExtensionType(c.path), c.kind) << c.path;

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
        EXPECT_EQ(e.rfind("Wrong resource type.\n", 0), 0u) << e;
    }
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
    EXPECT_FALSE(tex->release());
    EXPECT_TRUE(tex->release());  // 0: reported, not deleted
    EXPECT_FALSE(tex->isUsed());

    // Released to 0 but not cleared: the next request gets it back.
    EXPECT_EQ(m_manager->getTexture("a.png"), tex);
    EXPECT_EQ(tex->getCount(), 1);

    m_manager->unloadUselessResource("A.PNG");  // exact path only
    EXPECT_EQ(tex->getCount(), 1);
    m_manager->unloadUselessResource("a.png");
    EXPECT_EQ(tex->getCount(), 0);

    m_manager->clearUseless();
    EXPECT_EQ(m_log.destroyed, (std::vector<String>{"a.png"}));
    EXPECT_EQ(names(), (std::set<String>{"b.png"}));
    EXPECT_EQ(kept->getCount(), 1);

    // Cleared: the next request reads the file again.
    m_manager->getTexture("a.png");
    EXPECT_EQ(m_log.built, (std::vector<String>{"a.png", "b.png", "a.png"}));
}

// Free memory goes back to the system when something was freed: a clearing
// that deletes a resource, or freed pieces that add up to kGiveBackBytes since
// the last return, whoever made it. A clearing that deletes nothing returns
// none.
TEST_F(ResourceManagerTest, FreeMemoryGoesBackOnlyWhenEnoughWasFreed) {
    const auto returns = [](const std::function<void()>& _work) {
        cResourceManager::giveBackFreeMemory();  // counts from a return on
        const unsigned long long before = cResourceManager::getGiveBackCount();
        _work();
        return cResourceManager::getGiveBackCount() - before;
    };
    EXPECT_EQ(returns([&] { m_manager->clearUseless(); }), 0u) << "an empty cache";
    iResourcePtr held = m_manager->getTexture("held.png");
    EXPECT_EQ(returns([&] { m_manager->clearUseless(); }), 0u) << "nothing useless";
    held->release();
    EXPECT_EQ(returns([&] { m_manager->clearUseless(); }), 1u) << "one resource deleted";

    const unsigned long long amount = cResourceManager::kGiveBackBytes, sixteenth = amount / 16;
    const struct {
        const char* name;
        std::vector<unsigned long long> pieces;
        unsigned long long returns;
    } cases[] = {
        {"the amount less a byte", {amount - 1}, 0},
        {"the amount in one piece", {amount}, 1},
        {"sixteen sixteenths", std::vector<unsigned long long>(16, sixteenth), 1},
        {"forty sixteenths", std::vector<unsigned long long>(40, sixteenth), 2},
        {"three times the amount in one piece", {3 * amount}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(returns([&] {
                      for (unsigned long long bytes : c.pieces) cResourceManager::giveBackFreed(bytes);
                  }),
                  c.returns)
            << c.name;
    }
    // A return made meanwhile starts the count again.
    EXPECT_EQ(returns([&] {
                  cResourceManager::giveBackFreed(amount / 2);
                  cResourceManager::giveBackFreeMemory();
                  cResourceManager::giveBackFreed(amount / 2);
              }),
              1u);
}

TEST_F(ResourceManagerTest, ForgettingAPathKeepsTheHolderAndLeaksNothing) {
    iResourcePtr old = m_manager->getTexture("saved.png");
    m_manager->releaseResource(String("SAVED.PNG"));  // cached keys are lower case
    EXPECT_EQ(names().size(), 1u);

    m_manager->releaseResource(String("saved.png"));
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(old->getCount(), 1);  // the holder keeps it
    try {
        old->getName();
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e.rfind("Unknown resource.\n", 0), 0u) << e;
    }

    iResourcePtr fresh = m_manager->getTexture("saved.png");
    EXPECT_NE(fresh, old);
    m_manager->clearUseless();  // still held: stays
    EXPECT_TRUE(m_log.destroyed.empty());
    old->release();
    m_manager->clearUseless();  // nobody holds it now
    EXPECT_EQ(m_log.destroyed, (std::vector<String>{"saved.png"}));
}

TEST_F(ResourceManagerTest, DeviceSetHoldsTexturesOnly) {
    m_manager->getTexture("t.png");
    m_manager->getFont("f.fnt");
    m_manager->getSound("s.ogg");
    m_manager->preResetGraphics();
    EXPECT_EQ(m_log.preUpdated, (std::vector<String>{"t.png"}));
    m_log.preUpdated.clear();
    m_manager->refresh();
    EXPECT_EQ(m_log.preUpdated, (std::vector<String>{"t.png"}));
}

TEST_F(ResourceManagerTest, EndDeletesEverythingWhateverItsCount) {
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
    std::atomic<bool> go{false};
    std::vector<iResourcePtr> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            got[i] = m_manager->getResource(i % 2 ? "Shared.PNG" : "shared.png");
        });
    go = true;
    for (auto& t : threads) t.join();
    for (iResourcePtr r : got) EXPECT_EQ(r, got[0]);
    EXPECT_EQ(got[0]->getCount(), 8);
    EXPECT_EQ(m_log.built.size(), 1u);
}

namespace {

// A font that takes its page texture from the manager while it is being
// built, and gives it back when it goes, as the real font class does.
class cTestFont : public cTestResource {
public:
    explicit cTestFont(const String& path)
        : cTestResource(path, RESOURCE_FONT), m_page(iResourceManager::getInstance()->getTexture(path + ".png")) {}
    ~cTestFont() override { m_page->release(); }

private:
    iResourcePtr m_page;
};

}  // namespace

// Building a resource may ask the manager for others (the lock is not held
// while a creator runs), deleting one unregisters it, and a path that needs
// itself fails instead of waiting for ever.
TEST_F(ResourceManagerTest, CreatorsMayAskForOtherResources) {
    cResourceManager::setCreator(RESOURCE_FONT,
                                 [](const String& _path) -> iResourcePtr { return new cTestFont(_path); });
    std::vector<iResourcePtr> fonts(6);
    std::vector<std::thread> threads;
    // Fonts and their pages asked for at once from several threads.
    for (size_t i = 0; i < fonts.size(); ++i)
        threads.emplace_back([&, i] {
            fonts[i] = i % 2 ? m_manager->getFont("f" + intToString(Int(i / 2)) + ".fnt")
                             : m_manager->getTexture("f" + intToString(Int(i / 2)) + ".fnt.png");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(m_manager->getResourceCount(), 6u);
    for (size_t i = 0; i < fonts.size(); i += 2) {
        EXPECT_EQ(fonts[i]->getCount(), 2) << i;  // the page: its getter and its font
        fonts[i]->release();
        fonts[i + 1]->release();
    }
    // The fonts go first; their pages then hold nothing and go next time.
    m_manager->clearUseless();
    EXPECT_EQ(m_manager->getResourceCount(), 3u);
    m_manager->clearUseless();
    EXPECT_EQ(m_manager->getResourceCount(), 0u);

    cResourceManager::setCreator(RESOURCE_FONT, [](const String& _path) -> iResourcePtr {
        return iResourceManager::getInstance()->getFont(_path);
    });
    EXPECT_THROW(m_manager->getFont("loop.fnt"), String);
    clearErrorTrace();
    EXPECT_EQ(m_manager->getResourceCount(), 0u);
}

namespace {

// The manager over a real data folder: XML documents and "atlases.xml".
class ResourceFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &m_log;
        cResourceManager::setCreator(RESOURCE_TEXTURE, createTest<RESOURCE_TEXTURE>);
    }
    void TearDown() override {
        m_folders.stop();
        cResourceManager::setCreator(RESOURCE_TEXTURE, nullptr);
        g_log = nullptr;
        clearErrorTrace();
    }
    [[nodiscard]] std::set<String> names() const {
        std::set<String> out;
        cResourceManager::getInstance()->getResourceNames(out);
        return out;
    }

    sTestLog m_log;
    qvtest::cGameFolders m_folders;
};

}  // namespace

TEST_F(ResourceFilesTest, XmlDocumentsStayCached) {
    m_folders.data("Menu/Main.xml", "<r><b>5</b></r>");
    m_folders.start();
    cResourceManager& manager = *cResourceManager::getInstance();

    iXML* doc = manager.getXML("Menu/Main.xml");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager.getXML("menu/main.XML"), doc);
        EXPECT_TRUE(doc->release());
    }
    EXPECT_TRUE(doc->release());
    iResourcePtr res = manager.getResource("MENU/main.xml");
    EXPECT_EQ(dynamic_cast<iXML*>(res), doc);
    EXPECT_EQ(res->getType(), RESOURCE_XML);
    EXPECT_EQ(res->getName(), "menu/main.xml");

    manager.unloadUselessResource("menu/main.xml");  // no effect on documents
    manager.clearUseless();
    EXPECT_EQ(manager.getXML("menu/main.xml"), doc);
    Int value = 0;
    EXPECT_TRUE(doc->getNode("b", value));
    EXPECT_EQ(value, 5);

    try {
        manager.getTexture("menu/main.xml");
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e.rfind("Wrong resource type.\n", 0), 0u) << e;
    }

    // Forgotten by path (the file was rewritten): the next request reads it again.
    manager.releaseResource(String("menu/main.xml"));
    EXPECT_NE(manager.getXML("menu/main.xml"), nullptr);
    EXPECT_THROW(manager.getXML("menu/missing.xml"), String);
    EXPECT_EQ(names(), (std::set<String>{"menu/main.xml"}));
}

TEST_F(ResourceFilesTest, AtlasSubImagesResolveToTheirAtlasOnce) {
    m_folders.data("atlases.xml",
                   "<Atlases>"
                   "<a><Path>Atlas\\Big.PNG</Path><Map>atlas/big_map.xml</Map></a>"
                   "<b><Path>atlas/self.png</Path><Map>Atlas/Self_Map.xml</Map></b>"
                   "</Atlases>");
    m_folders.data("atlas/big_map.xml",
                   "<m>"
                   "<i><Name>Pics\\Tree.png</Name><Pos>10 20</Pos><Size>30 40</Size></i>"
                   "<i><Name>pics/bush.png</Name><Pos>50 60</Pos></i>"
                   "<i><Name>PICS/TREE.PNG</Name><Pos>1 1</Pos><Size>1 1</Size></i>"
                   "</m>");
    // An atlas that names atlas textures, itself included.
    m_folders.data("atlas/self_map.xml",
                   "<m>"
                   "<i><Name>atlas/self.png</Name><Pos>0 0</Pos><Size>8 8</Size></i>"
                   "<i><Name>atlas/big.png</Name><Pos>2 2</Pos><Size>4 4</Size></i>"
                   "</m>");
    m_folders.start();
    cResourceManager& manager = *cResourceManager::getInstance();

    iResourcePtr tree = manager.getTexture("Pics/Tree.PNG");
    EXPECT_EQ(tree->getName(), "atlas/big.png");
    EXPECT_TRUE(manager.isAtlasImage(tree));
    const sAtlasInfo& info = manager.getAtlasInfo("pics/tree.png");
    EXPECT_EQ(info.index, 0);
    EXPECT_EQ(info.Pos, Vector2(10, 20));  // the first entry of a name counts
    EXPECT_EQ(info.Size, Vector2(30, 40));
    const sAtlasInfo& bush = manager.getAtlasInfo("PICS/Bush.png");
    EXPECT_EQ(bush.Pos, Vector2(50, 60));
    EXPECT_EQ(bush.Size, Vector2(30, 40));  // carried over from the entry before

    EXPECT_EQ(manager.getTexture("pics/bush.png"), tree);
    EXPECT_EQ(tree->getCount(), 2);

    // Atlas textures named as sub-images resolve one step, no further.
    iResourcePtr self = manager.getTexture("atlas/self.png");
    EXPECT_EQ(self->getName(), "atlas/self.png");
    EXPECT_TRUE(manager.isAtlasImage(self));
    EXPECT_EQ(manager.getAtlasInfo("atlas/self.png").index, 1);
    EXPECT_EQ(manager.getTexture("atlas/big.png")->getName(), "atlas/self.png");

    EXPECT_TRUE(manager.isAtlas("atlas/big.png"));
    EXPECT_FALSE(manager.isAtlas("Atlas/Big.png"));  // compared exactly
    EXPECT_TRUE(manager.isInAtlas("Pics/Bush.PNG"));
    EXPECT_TRUE(manager.isInAtlasResource(self));

    iResourcePtr plain = manager.getTexture("pics/plain.png");
    EXPECT_FALSE(manager.isAtlasImage(plain));
    EXPECT_EQ(names(), (std::set<String>{"atlas/big.png", "atlas/big_map.xml", "atlas/self.png", "atlas/self_map.xml",
                                         "atlases.xml", "pics/plain.png"}));
    EXPECT_EQ(m_log.built, (std::vector<String>{"atlas/big.png", "atlas/self.png", "pics/plain.png"}));
}

namespace {

// How the next builds of a texture fail: `refusals` of them for want of
// memory, then the rest as the stand-in builds (damage for "broken" paths).
std::atomic<int> g_refusals{0};
std::atomic<int> g_textureTries{0};

iResourcePtr createRefusedTexture(const String& _path) {
    ++g_textureTries;
    if (g_refusals.load() > 0) {
        --g_refusals;
        throw cNoMemoryTrace("Can't decode the image: PNG: out of memory");
    }
    return createTest<RESOURCE_TEXTURE>(_path);
}

// A font whose page is built for it, as a font's texture is.
iResourcePtr createFontWithPage(const String& _path) {
    iResourcePtr page = iResourceManager::getInstance()->getTexture(_path + ".png");
    page->release();
    return createTest<RESOURCE_FONT>(_path);
}

}  // namespace

// Memory the system refuses to a build for a while says nothing of the
// file: the build is tried again after each pause of the game's wait for a
// shortage, and the resource comes once memory is back (a page refused
// while a font is built: the font is built again, the page's own build does
// not wait a second time). A damaged file is not tried again, and a refusal
// that outlasts the wait fails with the refusal's trace.
TEST_F(ResourceFilesTest, MemoryRefusedForAWhileIsWaitedOutDamageIsNot) {
    m_folders.start();
    cFileManager::getInstance()->setShortageWait(std::chrono::milliseconds(1000));
    auto owned = std::make_unique<platform::cManualClock>();
    platform::cManualClock& clock = *owned;
    platform::setClock(std::move(owned));
    cResourceManager::setCreator(RESOURCE_TEXTURE, createRefusedTexture);
    cResourceManager::setCreator(RESOURCE_FONT, createFontWithPage);
    cResourceManager& manager = *cResourceManager::getInstance();
    const struct {
        const char* path;
        int refusals;
        int tries;  // builds of a texture asked for
        bool built;
    } cases[] = {
        {"pics/a.png", 3, 4, true},
        {"fonts/a.fnt", 2, 3, true},
        {"pics/broken.png", 0, 1, false},
        {"pics/b.png", 1000000, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        g_refusals = c.refusals;
        g_textureTries = 0;
        const std::uint32_t before = clock.milliseconds();
        iResourcePtr made = nullptr;
        try {
            made = manager.getResource(c.path);
        } catch (const cNoMemoryTrace& refused) {
            EXPECT_EQ(refused.rfind("Can't decode the image: PNG: out of memory", 0), 0u) << refused;
            EXPECT_GE(clock.milliseconds() - before, 1000u) << "given up before the wait was over";
        } catch (const String& damaged) {
            EXPECT_EQ(damaged.rfind("Bad file", 0), 0u) << damaged;
            EXPECT_EQ(clock.milliseconds(), before) << "damage is not waited out";
        }
        clearErrorTrace();
        EXPECT_EQ(made != nullptr, c.built);
        if (c.tries >= 0) {
            EXPECT_EQ(g_textureTries.load(), c.tries);
        }
        if (made) made->release();
    }
    g_refusals = 0;
    cResourceManager::setCreator(RESOURCE_FONT, nullptr);
    platform::setClock(nullptr);
}
