/*
 * Checks the life of a particle effect control: loading, starting, advancing in the process pass,
 * drawing, ending, copying and destruction. Except in the last test, the library underneath is a
 * null one that writes its calls to a shared log, so the tests read the order and arguments of
 * calls. Time comes from a manual timer. The frames helper does not drain the scavenger queue, so
 * an effect that discarded itself can still be examined. The library has to outlive the effects,
 * because destroying an effect calls into it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "support/GameFolders.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// The null library logs the byte count of this text, and the real one reads the emitter name
// Sparks from it, so edits here reach both kinds of test.
const char* const kEffectFile = R"(<ParticleEffect version="1"><Emitter name="Sparks">
<Layer texture="pyro/spark.png" rate="40" life="1"/></Emitter></ParticleEffect>)";

// LiveTime and PyroScale differ from the defaults 0 and 1, so a test can tell whether the
// attributes were applied or the load gave up before them.
const char* const kLayout =
    "<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' position='10 20' LiveTime='2' TimeDelta='0.03' "
    "TimeOffset='0.5' PyroScale='2' UseOffset='1'/>";

// Serves both as the call counter and, by its address, as the user data that start must hand back
// to the callback unchanged.
int g_finished = 0;
Bool countFinish(void* data) {
    ++g_finished;
    EXPECT_EQ(data, &g_finished);
    return true;
}

// The draw step of the frame, as the renderer's caller runs it: particle
// data of the active effects, in the draw order of the shown controls.
std::vector<cPyroEffect*> g_drawn;
// The type check has to come before the cast, since the walk over shown controls can meet other
// kinds. An effect without an emitter refuses to start, so it is not active and its null pointer
// is not reached here.
void drawStep(cControl* control) {
    if (control->getType() != 5) return;
    auto* effect = static_cast<cPyroEffect*>(control);
    if (!effect->isActive()) return;
    g_drawn.push_back(effect);
    effect->getPyroData().m_emitter->render();
}

class PyroEffectTest : public ::testing::Test {
protected:
    // The globals outlive a fixture, so they are reset here; otherwise g_drawn would still hold
    // pointers to the previous test's deleted effects.
    void SetUp() override {
        g_finished = 0;
        g_drawn.clear();
        folders.data("pyro/spark.pyro", kEffectFile);
        folders.data("ui/effect.xml", "<Effect Visible='1' Enable='1' pyro_file='pyro/spark.pyro' LiveTime='3'/>");
        folders.start();
        useLibrary({});
    }
    // Effects release their emitter, resources and effect file through the library, so they must
    // be gone before it is unset. The global pointer is cleared before the fixture destroys the
    // library it points to.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        setPyroLibrary(nullptr);
    }

    // The fixture owns the library; setPyroLibrary gets only a raw pointer. Every library made
    // here writes to the same log, so calls add up across a swap until a test clears the log.
    void useLibrary(const platform::sNullParticleOptions& options) {
        library = std::make_unique<platform::cNullParticleLibrary>(log, options);
        setPyroLibrary(library.get());
    }
    // Without a parent the test owns the effect, with one the parent does. Ownership is settled
    // before loadXML, so an effect whose load throws is still freed in TearDown.
    cPyroEffect* make(const std::string& xml, cView* parent = nullptr) {
        auto* effect = new cPyroEffect(parent);
        if (!parent) roots.emplace_back(effect);
        auto doc = qvtest::parseXML(xml);
        effect->loadXML(doc.get());
        return effect;
    }
    // One frame's process pass (deferred deletion is left to the test).
    void frames(int n, Float dt) {
        timer.setDt(dt);
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }
    // The time handed to the emitter so far, and the steps it came in.
    [[nodiscard]] double movedTime() const {
        double sum = 0;
        // In a move call args[0] is the emitter time at which the step begins and args[1] its
        // length. The sum covers the calls since the log was last cleared.
        for (const auto& call : log->calls("move")) sum += call.args[1];
        return sum;
    }

    std::shared_ptr<platform::cParticleCallLog> log = std::make_shared<platform::cParticleCallLog>();
    std::unique_ptr<platform::iParticleLibrary> library;
    qvtest::cGameFolders folders;
    qvtest::ManualTimer timer;
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

TEST_F(PyroEffectTest, LoadsTheEffectAndEndsItInOrder) {
    cPyroEffect* effect = make(kLayout);
    EXPECT_EQ(effect->getType(), 5);
    EXPECT_EQ(effect->getEffectPath(), "pyro/spark.pyro");
    EXPECT_EQ(log->ops(), (std::vector<std::string>{"createLibrary", "loadEffectFile", "createResources",
                                                    "emitterDefinition", "createEmitter"}));
    // The logged size equals the whole text, so the file reached the library uncut.
    EXPECT_EQ(log->calls("loadEffectFile")[0].args[0], double(std::string(kEffectFile).size()));
    EXPECT_EQ(log->calls("createEmitter")[0].text, "Emitter");
    EXPECT_EQ(effect->getLiveTime(), 2);
    EXPECT_FLOAT_EQ(effect->getTimeDelta(), 0.03f);
    EXPECT_EQ(effect->getTimeOffset(), 0.5f);
    const sPyroData& data = effect->getPyroData();
    EXPECT_EQ(data.m_x, 10);
    EXPECT_EQ(data.m_y, 20);
    EXPECT_EQ(data.m_scale, 2);
    EXPECT_TRUE(data.m_useOffset);
    // The flag is up after loading, so the renderer takes over the first placement without any
    // later change.
    EXPECT_TRUE(data.m_dirty);
    EXPECT_EQ(data.m_emitter, effect->getEmitter());
    ASSERT_NE(data.m_emitter, nullptr);
    EXPECT_FALSE(effect->isStarted());

    // With the log emptied, only the calls made by destruction remain. They undo loading
    // backwards: the emitter goes before the resources, and the effect file last.
    log->clear();
    roots.clear();
    EXPECT_EQ(log->ops(), (std::vector<std::string>{"destroyEmitter", "destroyResources", "destroyEffectFile"}));
}

TEST_F(PyroEffectTest, ConstructorLoadsALayoutDocument) {
    // The effect is a local, destroyed at the end of the test body and so before TearDown unsets
    // the library.
    auto effect = std::make_unique<cPyroEffect>(nullptr, "ui/effect.xml");
    EXPECT_EQ(effect->getLiveTime(), 3);
    EXPECT_TRUE(effect->isVisible());
    EXPECT_NE(effect->getEmitter(), nullptr);
}

TEST_F(PyroEffectTest, LoadFailures) {
    // An error text grows on its way up: each function it passes through appends its own
    // signature, innermost first. Both failures below pass through the same two functions.
    const std::string trace =
        "\nvoid Engine::cPyroEffect::createFromFile()\nvoid Engine::cPyroEffect::loadXML( iXML* xml_doc )";
    try {
        make("<e pyro_file='pyro/none.pyro'/>");
        FAIL();
    } catch (const String& e) {
        // The file manager's own line stands between the message and the common trace, because
        // this error starts one level deeper than the missing library.
        EXPECT_EQ(e, "File \"pyro/none.pyro\" not found.\ncFileManager::open" + trace);
    }
    setPyroLibrary(nullptr);
    try {
        make(kLayout);
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "Particle library not created." + trace);
    }

    // A file the library refuses, or one without its emitter: the control
    // stays, keeps its timing defaults and never starts.
    struct Case {
        const char* name;
        platform::sNullParticleOptions options;
    };
    platform::sNullParticleOptions refused;
    refused.failLoad = true;
    platform::sNullParticleOptions noEmitter;
    noEmitter.failCreateEmitter = true;
    for (const Case& c : {Case{"refused", refused}, Case{"no emitter", noEmitter}}) {
        SCOPED_TRACE(c.name);
        useLibrary(c.options);
        cPyroEffect* effect = make(kLayout);
        EXPECT_EQ(effect->getEmitter(), nullptr);
        EXPECT_EQ(effect->getLiveTime(), 0);
        EXPECT_EQ(effect->getPyroData().m_scale, 1);
        // start must be ignored as a whole: no started state and no stored callback. The five
        // frames of 1 second run well past the requested 2, so a life that was counting anyway
        // would show up as a callback or a queued effect.
        effect->start(true, 2, countFinish, &g_finished);
        EXPECT_FALSE(effect->isStarted());
        EXPECT_EQ(effect->getFinishCallback(), nullptr);
        frames(5, 1);
        EXPECT_EQ(g_finished, 0);
        EXPECT_FALSE(cScavenger::isQueued(effect));
    }
}

TEST_F(PyroEffectTest, LongFrameIsHandedOverInSubSteps) {
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' position='7 8'/>");
    effect->start(false, 0);
    // Drops the calls made by loading, so that the order check below sees only the frame's own
    // calls.
    log->clear();
    frames(1, 0.12f);
    const auto moves = log->calls("move");
    const auto prepares = log->calls("prepare");
    ASSERT_EQ(moves.size(), 3u);
    ASSERT_EQ(prepares.size(), 3u);
    // A step is at most 0.05 long, so 0.12 splits into 0.05, 0.05 and a rest of 0.02. The start
    // times are the sums of the steps before: 0, 0.05 and 0.1.
    const double times[] = {0, 0.05, 0.1};
    const double steps[] = {0.05, 0.05, 0.02};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(prepares[i].args[0], times[i], 1e-6);
        EXPECT_NEAR(prepares[i].args[1], steps[i], 1e-6);
        EXPECT_EQ(moves[i].args[0], prepares[i].args[0]);
        EXPECT_EQ(moves[i].args[1], prepares[i].args[1]);
        EXPECT_EQ(moves[i].args[2], 7);
        EXPECT_EQ(moves[i].args[3], 8);
        EXPECT_EQ(moves[i].args[4], 0);
        EXPECT_EQ(moves[i].args[5], 1);
    }
    // Prepare comes before move in every sub-step.
    EXPECT_EQ(log->ops(), (std::vector<std::string>{"prepare", "move", "prepare", "move", "prepare", "move"}));
    EXPECT_FLOAT_EQ(effect->getPyroData().m_emitterTime, 0.12f);

    // A frame below TimeDelta leaves the time owed; the next hands both over.
    log->clear();
    frames(1, 0.01f);
    EXPECT_TRUE(log->calls("move").empty());
    EXPECT_FLOAT_EQ(effect->getOwedTime(), 0.01f);
    frames(1, 0.01f);
    ASSERT_EQ(log->calls("move").size(), 1u);
    EXPECT_NEAR(log->calls("move")[0].args[0], 0.12, 1e-6);
    EXPECT_NEAR(log->calls("move")[0].args[1], 0.02, 1e-6);

    // LiveTime 0 and no time: no end.
    frames(200, 0.1f);
    EXPECT_TRUE(effect->isStarted());
    EXPECT_TRUE(effect->isActive());
}

TEST_F(PyroEffectTest, FiniteEffectCallsItsCallbackOnceAndDiscardsItself) {
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro'/>");
    static_cast<void>(roots.back().release());  // the scavenger deletes it
    effect->start(true, 2, countFinish, &g_finished);
    // 0.5 has an exact binary form, so the sums carry no rounding: three frames reach 1.5 of 2 and
    // the fourth ends the life exactly.
    frames(3, 0.5f);
    EXPECT_EQ(g_finished, 0);
    frames(1, 0.5f);
    EXPECT_EQ(g_finished, 1);
    EXPECT_FALSE(effect->isStarted());
    // at throws if the effect is not in the queue, which fails the test too. The text has to match
    // exactly, digits included.
    EXPECT_EQ(cScavenger::getQueue().at(effect), ".\\UI\\PyroEffect234");
    frames(2, 0.5f);  // still alive until the end of the frame: no second call
    EXPECT_EQ(g_finished, 1);
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(effect));
    EXPECT_EQ(log->count("destroyEmitter"), 1u);
}

TEST_F(PyroEffectTest, EndOfLifeHandsTheOwedTimeOnce) {
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' TimeDelta='1' anim_loop='0'/>");
    // The life of 0.375 ends long before the owed time could reach TimeDelta 1, so only the end of
    // life can hand it over. It arrives in several sub-steps, which is why movedTime adds them up.
    effect->start(false, 0.375f);
    frames(2, 0.125f);
    EXPECT_TRUE(log->calls("move").empty());  // below TimeDelta so far
    frames(1, 0.125f);
    EXPECT_NEAR(movedTime(), 0.375, 1e-5);
    EXPECT_NEAR(effect->getPyroData().m_emitterTime, 0.375, 1e-5);
    EXPECT_EQ(effect->getOwedTime(), 0);
    // anim_loop 0: stopped, kept, undrawn.
    EXPECT_FALSE(effect->isStarted());
    EXPECT_FALSE(effect->isActive());
    EXPECT_FALSE(cScavenger::isQueued(effect));
    frames(5, 0.125f);
    EXPECT_NEAR(movedTime(), 0.375, 1e-5);
}

TEST_F(PyroEffectTest, LoopingEffectRestartsEveryLiveTime) {
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' LiveTime='1'/>");
    // A time of 0 falls back to the LiveTime of the layout. Four frames of 0.25 fill it, and at
    // that point the life and the emitter time start over; a direct call of restart resets neither
    // the emitter time nor the changed flag.
    effect->start(false, 0);
    EXPECT_EQ(effect->getLifeTime(), 1);
    frames(4, 0.25f);
    EXPECT_EQ(log->count("restart"), 1u);
    EXPECT_TRUE(effect->isStarted());
    EXPECT_EQ(effect->getLifeTime(), 1);
    EXPECT_EQ(effect->getPyroData().m_emitterTime, 0);
    EXPECT_TRUE(effect->getPyroData().m_dirty);
    frames(4, 0.25f);
    EXPECT_EQ(log->count("restart"), 2u);
    EXPECT_EQ(g_finished, 0);
}

TEST_F(PyroEffectTest, StartWithoutACallbackClearsAnOlderOne) {
    struct Case {
        const char* name;
        Bool discardAtEnd;
        Float time;
        cPyroEffect::FINISH_CALLBACK finish;
    };
    // A callback is kept only if the effect discards itself at the end, a callback is given and
    // there is a finite life. Each row breaks one of these; in the last one the layout has no
    // LiveTime to fall back on.
    const Case cases[] = {
        {"no discard at end", false, 1, countFinish},
        {"discard at end without callback", true, 1, nullptr},
        {"no life time", true, 0, countFinish},
    };
    // Effects that discard themselves must not be owned by the test.
    cView holder(nullptr);
    holder.show();
    holder.enable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro'/>", &holder);
        // Stores a callback first, so that the second start has an older one to clear.
        effect->start(true, 5, countFinish, &g_finished);
        EXPECT_EQ(effect->getFinishCallback(), countFinish);
        effect->start(c.discardAtEnd, c.time, c.finish, &g_finished);
        EXPECT_EQ(effect->getFinishCallback(), nullptr);
        // Twelve frames of 0.5 make 6 seconds, longer than both the first start's 5 and the second
        // one's 1, so a callback left over from either would fire.
        frames(12, 0.5f);
        EXPECT_EQ(g_finished, 0);
        cScavenger::freeAll();
    }
}

TEST_F(PyroEffectTest, TimeOffsetPreRollsAndShortensTheLife) {
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' LiveTime='3' TimeOffset='1'/>");
    static_cast<void>(roots.back().release());
    effect->start(true, 0, countFinish, &g_finished);
    // The offset of 1 is run through inside start, in 1 / 0.05 = 20 sub-steps, before any frame.
    // It counts toward the life, so 3 - 1 = 2 remain, and four frames of 0.5 use them up.
    EXPECT_EQ(log->count("move"), 20u);
    EXPECT_FLOAT_EQ(effect->getPyroData().m_emitterTime, 1);
    EXPECT_FLOAT_EQ(effect->getLifeTime(), 2);
    frames(3, 0.5f);
    EXPECT_EQ(g_finished, 0);
    frames(1, 0.5f);
    EXPECT_EQ(g_finished, 1);
    EXPECT_NEAR(effect->getPyroData().m_emitterTime, 3, 1e-5);
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(effect));
}

TEST_F(PyroEffectTest, OnlyActiveEffectsAreDrawnInDepthOrder) {
    const std::string xml = "<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro'/>";
    cPyroEffect* top = make(xml);
    cPyroEffect* bottom = make(xml);
    cPyroEffect* notStarted = make(xml);
    cPyroEffect* disabled = make(xml);
    cPyroEffect* stopped = make(xml);
    top->setDeep(2);
    bottom->setDeep(1);
    // notStarted is left out on purpose. Disabling an effect or clearing its started state
    // afterwards takes it out of the active ones, though a disabled effect still counts as shown.
    for (cPyroEffect* e : {top, bottom, disabled, stopped}) e->start(false, 0);
    disabled->disable();
    stopped->setStarted(false);
    EXPECT_TRUE(disabled->isShown());
    EXPECT_FALSE(disabled->isActive());
    EXPECT_FALSE(notStarted->isActive());

    UI::forEachShownControl(drawStep);
    EXPECT_EQ(g_drawn, (std::vector<cPyroEffect*>{bottom, top}));
    EXPECT_EQ(log->count("render"), 2u);

    // A stopped effect is not advanced either; starting it again goes on.
    log->clear();
    frames(1, 0.1f);
    EXPECT_EQ(log->count("move"), 4u);  // top and bottom, two steps each
    stopped->setStarted(true);
    frames(1, 0.1f);
    // The count goes on from 4: three running effects with two sub-steps each add 6. The disabled
    // effect still gets no steps.
    EXPECT_EQ(log->count("move"), 10u);
}

TEST_F(PyroEffectTest, PlacementChangesRaiseTheChangedFlag) {
    cPicture parent(nullptr);
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' position='10 20'/>", &parent);
    sPyroData& data = effect->getPyroData();

    struct Case {
        const char* name;
        void (*change)(cPicture&, cPyroEffect&);
        Float x, y, offsetX, offsetY, scale;
    };
    // The rows build on each other, so their order matters: the parent's move of (5, -5) turns
    // (30, 40) into (35, 35). The offset is kept in its own fields and not added to the position.
    const Case cases[] = {
        {"own position", [](cPicture&, cPyroEffect& e) { e.setPosition(Vector2(30, 40)); }, 30, 40, 0, 0, 1},
        {"parent moved", [](cPicture& p, cPyroEffect&) { p.setPosition(Vector2(5, -5)); }, 35, 35, 0, 0, 1},
        {"offset", [](cPicture&, cPyroEffect& e) { e.setOffset(Vector2(3, 4)); }, 35, 35, 3, 4, 1},
        {"scale", [](cPicture&, cPyroEffect& e) { e.setPyroScale(0.5f); }, 35, 35, 3, 4, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lowered before each change, since a flag left up by the row before would hide a setter
        // that does not raise it.
        data.m_dirty = false;  // as the renderer leaves it
        c.change(parent, *effect);
        EXPECT_TRUE(data.m_dirty);
        EXPECT_EQ(data.m_x, c.x);
        EXPECT_EQ(data.m_y, c.y);
        EXPECT_EQ(data.m_offsetX, c.offsetX);
        EXPECT_EQ(data.m_offsetY, c.offsetY);
        EXPECT_EQ(data.m_scale, c.scale);
    }

    // Restart touches the emitter only.
    effect->start(false, 0);
    frames(1, 0.1f);
    data.m_dirty = false;
    const Float time = data.m_emitterTime;
    // Unlike the restart at the end of a loop, a direct call keeps the emitter time and leaves the
    // flag down.
    effect->restart();
    EXPECT_EQ(log->count("restart"), 1u);
    EXPECT_FALSE(data.m_dirty);
    EXPECT_EQ(data.m_emitterTime, time);
    EXPECT_TRUE(effect->isStarted());
}

TEST_F(PyroEffectTest, CopyLoadsTheFileAnewAndTakesThePlacement) {
    cPyroEffect* proto = make(kLayout);
    proto->setOffset(Vector2(3, 4));
    proto->start(false, 0);
    // The copy must have an emitter of its own, because each effect destroys its emitter.
    // Placement, timing and visibility are carried over, but the started state is not: the
    // prototype runs and the copy waits for its own start.
    auto copy = std::make_unique<cPyroEffect>(*proto);
    EXPECT_EQ(log->count("loadEffectFile"), 2u);
    EXPECT_NE(copy->getEmitter(), nullptr);
    EXPECT_NE(copy->getEmitter(), proto->getEmitter());
    EXPECT_EQ(copy->getPyroData().m_emitter, copy->getEmitter());
    EXPECT_EQ(copy->getLiveTime(), 2);
    EXPECT_EQ(copy->getTimeOffset(), 0.5f);
    EXPECT_EQ(copy->getPyroData().m_x, 10);
    EXPECT_EQ(copy->getPyroData().m_offsetY, 4);
    EXPECT_EQ(copy->getPyroData().m_scale, 2);
    EXPECT_TRUE(copy->getPyroData().m_useOffset);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(copy->isShown());
    EXPECT_FALSE(copy->isStarted());

    proto->hide();
    cPyroEffect hiddenCopy(*proto);
    EXPECT_FALSE(hiddenCopy.isVisible());
    EXPECT_FALSE(hiddenCopy.isShown());
}

TEST_F(PyroEffectTest, RealLibraryRunsAnEffectFromTheDataFolder) {
    // Replaces the null library before any effect exists, so nothing made by the old one is left
    // behind.
    library = platform::createRealParticleLibrary();
    setPyroLibrary(library.get());
    cPyroEffect* effect = make("<e Visible='1' Enable='1' pyro_file='pyro/spark.pyro' LiveTime='1'/>");
    ASSERT_NE(effect->getEmitter(), nullptr);
    EXPECT_EQ(effect->getEmitter()->name(), "Sparks");
    effect->start(false, 0);
    // Ten frames of 0.05 come to 0.5, half of LiveTime, so the effect is still in its first run
    // when the emitter is asked.
    frames(10, 0.05f);
    EXPECT_TRUE(effect->getEmitter()->isAlive());
    roots.clear();
}
