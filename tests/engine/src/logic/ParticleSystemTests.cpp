/*
 * Drives cParticleSystem with a hand-set frame time and checks how many particles it emits, when
 * it retires them and when it discards itself. PuffSystem makes the particles and counts the
 * requests, while a flag on each Puff, read through the destroy function, decides when it is done.
 * The fixture's frames() runs a process pass and then empties the scavenger's queue. Tests that
 * inspect the queue call the pass alone, because freeAll would delete the entries and the views
 * with them. Most cases use a frequency of 8, a period of 0.125 s, with frame times that are also
 * powers of two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Storage.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "logic/ParticleSystem.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

class Puff : public cPicture {
public:
    explicit Puff(cView* parent) : cPicture(parent) {}
    // Set by a test to end this particle; puffFinished reports it to the system at the next pass.
    bool finished = false;
};

Bool puffFinished(Puff* p) { return p->finished; }
// Retires a particle in the very pass that made it.
Bool puffAlwaysFinished(Puff*) { return true; }

// Makes every particle as a shown, enabled child, as the game's effects do;
// can hand out nothing instead.
class PuffSystem : public cParticleSystem<Puff> {
public:
    // The generator callback is null because generateParticle is overridden below. The destroy
    // function stays a parameter so that a test can pass another one, or none.
    PuffSystem(cView* parent, Float frequency, DESTROY_FUNC destroy = puffFinished)
        : cParticleSystem<Puff>(parent, nullptr, destroy, frequency) {}

    Puff* generateParticle() override {
        // Counted before the null answer, so requests and particles received can be compared.
        ++asked;
        if (giveNothing) return nullptr;
        // The system is the parent, which lets a destroy function find it through getParent().
        auto* p = new Puff(this);
        p->show();
        p->enable();
        return p;
    }
    // Count mode is not reachable through activate.
    void startCounting(UInt n) {
        setParticlesNum(n);
        m_mode = MODE_COUNT;
        m_active = true;
        // One full period is owed from the start, so the first particle comes in the first frame
        // instead of one period later.
        m_owedTime = m_period;
    }
    void finishAll() {
        for (Puff* p : getParticles()) p->finished = true;
    }

    int asked = 0;
    bool giveNothing = false;
};

class ParticleSystemTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A system that discarded itself may still be queued. Emptying the queue first lets the
        // validity check see whether it is gone, so it is not deleted twice. The last call takes
        // whatever the deletion itself queued.
        cScavenger::freeAll();
        if (cView::isValid(system)) delete system;
        cScavenger::freeAll();
    }
    PuffSystem* make(Float frequency, PuffSystem::DESTROY_FUNC destroy = puffFinished) {
        // Overwrites the pointer without deleting, so a test that makes several systems must
        // delete the previous one first.
        system = new PuffSystem(nullptr, frequency, destroy);
        system->show();
        system->enable();
        return system;
    }
    // One frame of the tree: the process pass, then the deferred deletion.
    void frames(int n, Float dt) {
        timer.setDt(dt);
        for (int i = 0; i < n; ++i) {
            // Runs the pass directly, without the frame driver, so emission depends only on the
            // time step set above.
            UI::runProcessPass();
            cScavenger::freeAll();
        }
    }
    qvtest::ManualTimer timer;
    PuffSystem* system = nullptr;
};

}  // namespace

TEST_F(ParticleSystemTest, EmissionCountsByPeriodAndActivationTime) {
    // Powers of two keep the sums exact.
    struct Case {
        const char* name;
        Float frequency;
        Float activation;
        Float dt;
        int frames;
        int emitted;
        bool activeAfter;
    };
    const Float inf = std::numeric_limits<Float>::infinity();
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    // The first period is owed at once, so the endless row has 0.125 + 16 * 0.0625 = 1.125 s to
    // spend, nine periods of 0.125. The single 0.5 s frame has 0.625 s, five periods. In the 0.5 s
    // row the period that falls due just as the time runs out brings no particle, hence four. With
    // a frequency of 1e30, taking a period of 1e-30 from 0.1 leaves a Float unchanged, so a
    // countdown would never end.
    const Case cases[] = {
        {"endless: one at once, then one per period", 8, 0, 0.0625f, 16, 9, true},
        {"time mode ends after the activation time", 8, 0.5f, 0.0625f, 16, 4, false},
        {"emissions add up past a partial period", 8, 0.3f, 0.0625f, 16, 3, false},
        {"a long frame emits several at once", 8, 1, 0.5f, 1, 5, true},
        {"the owed periods of the last frame are spent", 8, 0.25f, 1, 1, 9, false},
        {"period 0.1, time 0.25, short frames", 10, 0.25f, 0.04f, 20, 3, false},
        {"zero frequency, time mode", 0, 1, 0.1f, 20, 0, true},
        {"zero frequency, endless", 0, 0, 0.1f, 20, 0, true},
        {"negative frequency", -5, 1, 0.1f, 20, 0, true},
        {"negative frequency, endless", -5, 0, 0.1f, 20, 0, true},
        {"infinite frequency", inf, 1, 0.1f, 5, 0, true},
        {"frequency not a number", nan, 0, 0.1f, 5, 0, true},
        {"period too short to count down", 1e30f, 0, 0.1f, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.frequency);
        system->activate(c.activation);
        frames(c.frames, c.dt);
        EXPECT_EQ(system->asked, c.emitted);
        // No Puff is marked finished here, so the list still holds every particle emitted.
        EXPECT_EQ(system->getParticles().size(), size_t(c.emitted));
        // With an unusable frequency the system stays active even in time mode: 20 frames of 0.1 s
        // pass an activation time of 1 s without ending it.
        EXPECT_EQ(system->isActive(), c.activeAfter);
        EXPECT_EQ(system->isEndless(), c.activation == 0);
        // Deleted by hand because make() in the next round replaces the pointer.
        delete system;
        system = nullptr;
    }
}

TEST_F(ParticleSystemTest, CountModeAndNullParticlesSpendTheirPeriod) {
    make(8);
    system->startCounting(3);
    frames(1, 0.5f);  // five periods owed, three particles wanted
    // 0.125 + 0.5 s owed would pay for five, but the wanted number stops emission inside the frame
    // and ends the activity.
    EXPECT_EQ(system->asked, 3);
    EXPECT_EQ(system->getEmittedCount(), 3u);
    EXPECT_FALSE(system->isActive());

    struct Case {
        const char* name;
        Float activation;
        bool count;
    };
    for (const Case& c : {Case{"time", 1, false}, Case{"endless", 0, false}, Case{"count", 0, true}}) {
        SCOPED_TRACE(c.name);
        delete system;
        make(8);
        system->giveNothing = true;
        if (c.count) {
            system->startCounting(2);
        } else {
            system->activate(c.activation);
        }
        frames(8, 0.0625f);  // 1 + 4 periods
        // A null answer uses up its period but does not count as emitted: in count mode five
        // requests are made although only two particles are wanted.
        EXPECT_EQ(system->asked, 5);
        EXPECT_TRUE(system->getParticles().empty());
        // Less than one period is left, so the null answers pile up no debt that a later frame
        // would try to work off.
        EXPECT_LT(system->getOwedTime(), system->getPeriod());
        EXPECT_FALSE(cScavenger::isQueued(system));  // never held a particle: stays
    }
}

TEST_F(ParticleSystemTest, InactiveSystemOnlyRetiresAndStaysWhileParticlesLive) {
    make(8);
    system->activate(0.25f);
    frames(4, 0.0625f);
    ASSERT_EQ(system->getParticles().size(), 2u);
    EXPECT_FALSE(system->isActive());
    Puff* first = system->getParticles().front();

    first->finished = true;
    timer.setDt(0.0625f);
    // The pass runs without freeAll, so the queue can be examined before the particle is deleted.
    UI::runProcessPass();
    EXPECT_EQ(system->asked, 2);
    // The queue maps each view to the text given when it was discarded; this one belongs to a
    // retired particle, and a different one below to the system itself.
    EXPECT_EQ(cScavenger::getQueue().at(first), ".\\logic\\ParticleSystem134");
    // The system is no longer active, but its second particle is alive, so it has to stay.
    EXPECT_FALSE(cScavenger::isQueued(system));
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(first));
    EXPECT_EQ(system->getParticles().size(), 1u);
}

namespace {
// Notes, for every finished particle, whether its system was queued already.
std::vector<bool> g_systemQueuedAtCheck;
// Runs inside the system's own pass, so it records the state of the queue at the moment each
// particle is judged.
Bool finishedNotingTheSystem(Puff* p) {
    if (p->finished) g_systemQueuedAtCheck.push_back(cScavenger::isQueued(p->getParent()));
    return p->finished;
}
}  // namespace

TEST_F(ParticleSystemTest, LastTwoParticlesFinishingInOneFrameDiscardTheSystemOnce) {
    g_systemQueuedAtCheck.clear();
    make(8, finishedNotingTheSystem);
    system->activate(0.25f);
    frames(4, 0.0625f);
    ASSERT_EQ(system->getParticles().size(), 2u);
    // Copied beforehand, because the pass removes finished particles from the system's list.
    std::vector<Puff*> puffs(system->getParticles().begin(), system->getParticles().end());

    system->finishAll();
    UI::runProcessPass();
    // Both particles go first; the system follows the second.
    EXPECT_EQ(g_systemQueuedAtCheck, (std::vector<bool>{false, false}));
    // Two particles and one system. The system enters only after the list has become empty, not
    // once per particle.
    EXPECT_EQ(cScavenger::getQueue().size(), 3u);
    EXPECT_EQ(cScavenger::getQueue().at(puffs[1]), ".\\logic\\ParticleSystem134");
    EXPECT_EQ(cScavenger::getQueue().at(system), ".\\logic\\ParticleSystem137");
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(system));
    EXPECT_FALSE(cView::isValid(puffs[0]));
    EXPECT_FALSE(cView::isValid(puffs[1]));
    system = nullptr;
}

TEST_F(ParticleSystemTest, TwoFinishingTogetherWhileEmittingFaster) {
    // Particles that finish at once: the first removal that empties the list
    // ends the system even while it is still active.
    make(8, puffAlwaysFinished);
    system->activate(0);
    // The period owed at the start plus 0.125 s makes two.
    timer.setDt(0.125f);  // two particles in this frame, both done at once
    UI::runProcessPass();
    EXPECT_EQ(system->asked, 2);
    // Discarding the system does not clear its active flag; an empty list after a removal is
    // enough to end it.
    EXPECT_TRUE(system->isActive());
    EXPECT_TRUE(system->getParticles().empty());
    EXPECT_EQ(cScavenger::getQueue().size(), 3u);
    EXPECT_EQ(cScavenger::getQueue().at(system), ".\\logic\\ParticleSystem137");
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(system));
    system = nullptr;
}

TEST_F(ParticleSystemTest, MissingDestroyFunctionFailsEveryFrame) {
    make(8, nullptr);
    // The first round runs with the system inactive, the second with it active; the missing
    // function is an error in both.
    for (int activated = 0; activated < 2; ++activated) {
        if (activated) system->activate(0);
        timer.setDt(0.0625f);
        try {
            // Called directly, so the message holds just this method's trace line and can be
            // compared as a whole.
            system->process();
            FAIL();
        } catch (const String& e) {
            EXPECT_EQ(e, "Not set destroy verification function.\nvoid cParticleSystem<_Particle>::process()");
        }
    }
    // Only the active round asks: 0.125 + 0.0625 s owed covers one period.
    EXPECT_EQ(system->asked, 1);  // emission ran before the failure
}

TEST_F(ParticleSystemTest, ActivateAgainRestartsTimeMode) {
    make(8);
    system->activate(0.125f);
    // Twice the activation time. The one particle never finishes, so the idle system is not
    // discarded and can be started again.
    frames(4, 0.0625f);
    EXPECT_EQ(system->asked, 1);
    EXPECT_FALSE(system->isActive());
    system->activate(0.25f);
    // The old elapsed time would already exceed most of the new 0.25 s, so it has to start from
    // zero.
    EXPECT_EQ(system->getElapsedTime(), 0);
    frames(1, 0.0625f);
    EXPECT_EQ(system->asked, 2);  // one at once
    frames(3, 0.0625f);
    EXPECT_EQ(system->asked, 3);
}

TEST_F(ParticleSystemTest, DefaultGenerationAsksTheCallbackWithTheEmitterPosition) {
    // Statics let the lambda do without captures, as the constructor takes a plain function. The
    // owner can be filled in after construction because the generator first runs during a pass.
    static Vector2 seen;
    static cView* owner = nullptr;
    auto generate = [](Vector2* position) -> Puff* {
        seen = *position;
        return new Puff(owner);
    };
    auto* plain = new cParticleSystem<Puff>(nullptr, generate, puffFinished, 8);
    owner = plain;
    plain->setEmitterPosition(Vector2(3, 4));
    plain->show();
    plain->enable();
    plain->activate(0);
    frames(1, 0.0625f);
    // The generator receives the position set on the system, not a default one.
    EXPECT_EQ(seen, Vector2(3, 4));
    EXPECT_EQ(plain->getParticles().size(), 1u);

    // Without a callback nothing comes.
    cParticleSystem<Puff> empty(nullptr, nullptr, puffFinished, 8);
    EXPECT_EQ(empty.generateParticle(), nullptr);

    // The copy takes period, callbacks, mode and the active flag, not the
    // particles or the times.
    cParticleSystem<Puff> copy(*plain);
    EXPECT_EQ(copy.getPeriod(), plain->getPeriod());
    EXPECT_TRUE(copy.isActive());
    // Endless is not a mode of its own: the source was started with activate(0) and its copied
    // mode is MODE_TIME. The copy does not take over that it was endless.
    EXPECT_FALSE(copy.isEndless());
    EXPECT_EQ(copy.getMode(), cParticleSystem<Puff>::MODE_TIME);
    EXPECT_TRUE(copy.getParticles().empty());
    EXPECT_EQ(copy.getOwedTime(), 0);

    // Deleting a system with live particles hands them over and ends them.
    Puff* live = plain->getParticles().front();
    delete plain;
    EXPECT_FALSE(cView::isValid(live));
    // The particles are not left waiting in the queue; they are gone when the delete returns.
    EXPECT_TRUE(cScavenger::getQueue().empty());
}

TEST_F(ParticleSystemTest, RegisteredSystemsEndWithTheirRegistry) {
    typedef cStorage<PuffSystem> Registered;
    // The storage wrapper passes its arguments on to PuffSystem, whose destroy function keeps its
    // default.
    auto* a = new Registered(nullptr, 8.0f);
    a->show();
    a->enable();
    a->activate(0);
    frames(2, 0.0625f);
    // 0.125 + 2 * 0.0625 s makes two periods.
    ASSERT_EQ(a->getParticles().size(), 2u);
    Puff* particle = a->getParticles().front();
    Registered::destroyAll(true);
    EXPECT_TRUE(Registered::storage.empty());
    // The registry empties at once, but the views are only queued: the particle lives until
    // freeAll, which then removes the system and its particles together.
    EXPECT_TRUE(cView::isValid(particle));
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(a));
    EXPECT_FALSE(cView::isValid(particle));
}
