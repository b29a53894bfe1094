#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/particles/ParticleTestDevice.h"

using namespace platform;
using qvtest::cRecordingParticleDevice;
using qvtest::oneLayerEffect;

namespace {

// A library with a recording device, one loaded effect with its textures and
// its first emitter.
struct sRig {
    explicit sRig(const std::string& text) {
        library->init(&device);
        effect = qvtest::loadEffect(*library, text);
        if (!effect) return;
        (void)effect->createResources();
        emitter = effect->createEmitter(effect->emitterDefinition(0)->name());
    }
    // Moves the emitter the way the effect control does: sub-steps of `step`
    // seconds, each prepared first.
    void run(float seconds, float step = 0.05f) {
        const long steps = std::lround(seconds / step);
        for (long i = 0; i < steps; ++i) {
            emitter->prepare(time, step);
            emitter->move(time, step, at[0], at[1], at[2], true);
            time += step;
        }
    }
    std::vector<sParticleQuad> quads() {
        device.draws.clear();
        emitter->render();
        std::vector<sParticleQuad> out;
        for (const auto& d : device.draws) out.insert(out.end(), d.quads.begin(), d.quads.end());
        return out;
    }

    cRecordingParticleDevice device;
    std::unique_ptr<iParticleLibrary> library = createRealParticleLibrary();
    std::unique_ptr<iParticleEffectFile> effect;
    std::unique_ptr<iParticleEmitter> emitter;
    float time = 0;
    float at[3] = {0, 0, 0};  // the emitter's point in effect space
};

float centreX(const sParticleQuad& q) { return (q.corner[0].x + q.corner[3].x) / 2; }
float centreY(const sParticleQuad& q) { return (q.corner[0].y + q.corner[3].y) / 2; }

bool sameQuads(const std::vector<sParticleQuad>& a, const std::vector<sParticleQuad>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            const auto& p = a[i].corner[c];
            const auto& q = b[i].corner[c];
            if (p.x != q.x || p.y != q.y || p.z != q.z || p.colour != q.colour || p.u != q.u || p.v != q.v)
                return false;
        }
    }
    return true;
}

}  // namespace

TEST(ParticleEmitter, LoopingLayerKeepsEmitting) {
    sRig rig(oneLayerEffect(R"(rate="10" duration="1" loop="1" life="0.5")"));
    ASSERT_TRUE(rig.emitter);
    for (int second = 0; second < 10; ++second) {
        rig.run(1);
        EXPECT_FALSE(rig.emitter->isFinished());
        EXPECT_TRUE(rig.emitter->isAlive());
        EXPECT_EQ(rig.quads().size(), 5u) << "after " << second + 1 << " s";  // born in the last half second
    }
}

TEST(ParticleEmitter, FiniteLayerFinishesThenDies) {
    sRig rig(oneLayerEffect(R"(rate="10" duration="0.5" loop="0" life="0.3")"));
    ASSERT_TRUE(rig.emitter);
    rig.run(0.45f);
    EXPECT_FALSE(rig.emitter->isFinished());
    rig.run(0.05f);  // the cycle ends: no more emission, particles still fly
    EXPECT_TRUE(rig.emitter->isFinished());
    EXPECT_TRUE(rig.emitter->isAlive());
    EXPECT_EQ(rig.quads().size(), 2u);  // born at 0.3 and 0.4
    rig.run(0.25f);
    EXPECT_FALSE(rig.emitter->isAlive());
    EXPECT_TRUE(rig.quads().empty());
    rig.run(5);
    EXPECT_TRUE(rig.quads().empty());
}

TEST(ParticleEmitter, EmissionFollowsTheSchedule) {
    struct sCase {
        const char* attributes;
        float seconds;
        std::size_t live;
    };
    const sCase cases[] = {
        // Burst at the start of the cycle, then one every 1/rate s, the first
        // at once: 0, 0.1, ... 1.0.
        {R"(rate="10" burst="3" duration="2" life="10")", 1.0f, 14},
        // Cycles of 0.5 s: two whole ones and the start of a third at 1.0.
        {R"(rate="10" burst="2" duration="0.5" loop="1" life="10")", 1.0f, 17},
        {R"(rate="10" burst="2" duration="0.5" loop="0" life="10")", 1.0f, 7},
        // A burst per cycle; the first one has died by then.
        {R"(rate="0" burst="4" duration="1" life="0.5")", 1.2f, 4},
        // Emissions beyond the limit are dropped.
        {R"(rate="0" burst="10" max_particles="5" life="10")", 0.5f, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        sRig rig(oneLayerEffect(c.attributes));
        ASSERT_TRUE(rig.emitter);
        rig.run(c.seconds);
        EXPECT_EQ(rig.quads().size(), c.live);
    }
}

TEST(ParticleEmitter, LongFrameEqualsShortFrames) {
    // Random spreads, gravity, cycles with bursts and a reached limit: the
    // picture after 1.5 s is the same however the time is split.
    const std::string text = oneLayerEffect(
        R"(rate="120" burst="7" duration="0.4" loop="1" max_particles="40" life="0.5" life_spread="0.3"
           speed="80" speed_spread="40" spread="120" gravity_y="150" width="20" height="6")",
        R"(<Size time="0" value="3"/><Size time="0.7" value="9"/><Color time="0.2" value="FF00FF00"/>
           <Color time="1" value="00FFFFFF"/>)");
    sRig longFrames(text), shortFrames(text), ragged(text), warm(text);
    ASSERT_TRUE(longFrames.emitter && shortFrames.emitter && ragged.emitter && warm.emitter);
    for (sRig* rig : {&longFrames, &shortFrames, &ragged, &warm}) {
        rig->at[0] = 30;
        rig->at[1] = -12;
    }
    longFrames.run(1.5f, 0.5f);
    shortFrames.run(1.5f, 0.01f);
    for (float step : {0.12f, 0.05f, 0.05f, 0.02f, 0.3f, 0.46f, 0.5f}) ragged.run(step, step);
    warm.emitter->move(0, 0, 30, -12, 0, true);  // placed, then warmed up to the same time
    warm.emitter->prepare(1.5f, 0.05f);

    const auto expected = shortFrames.quads();
    EXPECT_GT(expected.size(), 20u);
    EXPECT_TRUE(sameQuads(longFrames.quads(), expected));
    EXPECT_TRUE(sameQuads(ragged.quads(), expected));
    EXPECT_TRUE(sameQuads(warm.quads(), expected));
}

TEST(ParticleEmitter, QuadsWrittenInTheDevicesRoomEqualThoseHandedOver) {
    // The sparks after 1.3 s (the one-shot layer long gone, so no draw of
    // it): the room holds the same quads in the same order, with the room's
    // texture coordinates.
    const std::string text = qvtest::kExampleEffect;
    sRig handed(text), written(text);
    ASSERT_TRUE(handed.emitter && written.emitter);
    written.device.giveRoom = true;
    for (sRig* rig : {&handed, &written}) rig->run(1.3f);
    const auto expected = handed.quads();
    const auto got = written.quads();
    ASSERT_EQ(handed.device.draws.size(), written.device.draws.size());
    for (std::size_t d = 0; d < handed.device.draws.size(); ++d) {
        EXPECT_EQ(handed.device.draws[d].texture, written.device.draws[d].texture);
        EXPECT_EQ(handed.device.draws[d].blend, written.device.draws[d].blend);
    }
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_GT(got.size(), 10u);
    const float* uv = written.device.roomUV;
    for (std::size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            const auto& p = got[i].corner[c];
            const auto& q = expected[i].corner[c];
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && p.colour == q.colour) << i << "/" << c;
            EXPECT_EQ(p.u, q.u == 0 ? uv[0] : uv[2]) << i << "/" << c;
            EXPECT_EQ(p.v, q.v == 0 ? uv[1] : uv[3]) << i << "/" << c;
        }
}

TEST(ParticleEmitter, EachEmitterHasItsOwnSequence) {
    const std::string text = oneLayerEffect(R"(rate="50" spread="180" speed_spread="20")");
    sRig rig(text);
    ASSERT_TRUE(rig.emitter);
    auto second = rig.effect->createEmitter("E");
    rig.run(0.5f);
    for (int i = 0; i < 10; ++i) second->move(0.05f * static_cast<float>(i), 0.05f, 0, 0, 0, true);
    const auto first = rig.quads();
    rig.device.draws.clear();
    second->render();
    ASSERT_EQ(rig.device.draws.size(), 1u);
    EXPECT_EQ(rig.device.draws[0].quads.size(), first.size());
    EXPECT_FALSE(sameQuads(rig.device.draws[0].quads, first));

    // The same creation order in a new library repeats the first one exactly.
    sRig again(text);
    again.run(0.5f);
    EXPECT_TRUE(sameQuads(again.quads(), first));
}

TEST(ParticleEmitter, MotionFollowsSpeedDirectionAndGravity) {
    struct sCase {
        const char* attributes;
        float x, y;  // centre after 0.5 s
    };
    const sCase cases[] = {
        {R"(speed="100" direction="0")", 50, 0},
        {R"(speed="100" direction="90")", 0, 50},  // y grows downwards
        {R"(speed="100")", 0, -50},                // upwards by default
        {R"(speed="-100" direction="0")", -50, 0},
        {R"(speed="0" gravity_x="40" gravity_y="100")", 5, 12.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        sRig rig(oneLayerEffect(std::string(c.attributes) + R"( rate="0" burst="1" life="2")",
                                R"(<Size time="0" value="10"/>)"));
        ASSERT_TRUE(rig.emitter);
        rig.run(0.5f);
        const auto q = rig.quads();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_NEAR(centreX(q[0]), c.x, 1e-3);
        EXPECT_NEAR(centreY(q[0]), c.y, 1e-3);
    }
}

TEST(ParticleEmitter, ScaleAndPositionPlaceTheQuads) {
    sRig rig(oneLayerEffect(R"(blend="additive" rate="0" burst="1" life="1" speed="100" direction="0")",
                            R"(<Size time="0" value="10"/><Color time="0" value="FF0000FF"/>
                               <Color time="1" value="00FF0000"/>)"));
    ASSERT_TRUE(rig.emitter);
    rig.run(0.5f);
    rig.emitter->setPosition(100, 200, 0.25f);
    rig.emitter->setScale(2);
    rig.device.draws.clear();
    rig.emitter->render();
    ASSERT_EQ(rig.device.draws.size(), 1u);
    const auto& draw = rig.device.draws[0];
    EXPECT_EQ(draw.blend, eParticleBlend::Additive);
    EXPECT_EQ(rig.device.live.at(draw.texture), "t.png");
    ASSERT_EQ(draw.quads.size(), 1u);
    // Local centre (50, 0) and side 10, doubled and moved to (100, 200).
    const float x[4] = {190, 210, 190, 210}, y[4] = {190, 190, 210, 210};
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const auto& p = draw.quads[0].corner[c];
        EXPECT_FLOAT_EQ(p.x, x[c]);
        EXPECT_FLOAT_EQ(p.y, y[c]);
        EXPECT_FLOAT_EQ(p.z, 0.25f);
        EXPECT_EQ(p.u, u[c]);
        EXPECT_EQ(p.v, v[c]);
        EXPECT_EQ(p.colour, 0x80800080u);  // half way from FF0000FF to 00FF0000
    }

    // Values that are not numbers leave the placement as it was.
    rig.emitter->setScale(NAN);
    rig.emitter->setPosition(INFINITY, 0, 0);
    const auto again = rig.quads();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FLOAT_EQ(again[0].corner[0].x, 190);
}

TEST(ParticleEmitter, RendererMappingPutsTheEmitterOnItsScreenPoint) {
    // The renderer places an emitter that moves at (400, 300) of the effect
    // space on screen point S with position := S - scale * (400, 300).
    struct sCase {
        float scale, sx, sy;
    };
    for (const sCase c : {sCase{1, 400, 300}, sCase{2, 1040, 600}, sCase{0.5f, 100, 100}}) {
        SCOPED_TRACE(c.scale);
        sRig rig(oneLayerEffect(R"(rate="0" burst="1" life="1" speed="100" direction="0" gravity_y="0")",
                                R"(<Size time="0" value="10"/>)"));
        ASSERT_TRUE(rig.emitter);
        rig.at[0] = 400;
        rig.at[1] = 300;
        rig.at[2] = 1;
        rig.run(0.5f);
        rig.emitter->setScale(c.scale);
        rig.emitter->setPosition(c.sx - c.scale * 400, c.sy - c.scale * 300, 0.5f - c.scale * 1);
        const auto q = rig.quads();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_FLOAT_EQ(centreX(q[0]), c.sx + c.scale * 50);  // 50 units travelled, scaled
        EXPECT_FLOAT_EQ(centreY(q[0]), c.sy);
        EXPECT_FLOAT_EQ(q[0].corner[0].z, 0.5f);
        EXPECT_FLOAT_EQ(q[0].corner[3].x - q[0].corner[0].x, 10 * c.scale);
    }
}

TEST(ParticleEmitter, MovingEmitterLeavesATrail) {
    sRig rig(oneLayerEffect(R"(rate="10" speed="0" life="10")", R"(<Size time="0" value="2"/>)"));
    ASSERT_TRUE(rig.emitter);
    rig.emitter->move(0, 0.5f, 0, 0, 0, true);
    // Travelling to x = 100 during the next half second: births at 0.6 ..
    // 1.0 start along the way, earlier particles stay where they were born.
    rig.emitter->move(0.5f, 0.5f, 100, 50, 0, true);
    std::vector<std::pair<float, float>> centres;
    for (const auto& q : rig.quads()) centres.emplace_back(centreX(q), centreY(q));
    const std::vector<std::pair<float, float>> expected = {{0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},
                                                           {20, 10}, {40, 20}, {60, 30}, {80, 40}, {100, 50}};
    ASSERT_EQ(centres.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(centres[i].first, expected[i].first, 1e-3) << i;
        EXPECT_NEAR(centres[i].second, expected[i].second, 1e-3) << i;
    }
}

TEST(ParticleEmitter, SizeAndColourKeysHoldOutsideTheirRange) {
    sRig rig(oneLayerEffect(R"(rate="0" burst="1" life="1" speed="0")",
                            R"(<Size time="0.5" value="4"/><Size time="0.75" value="8"/>
                               <Color time="0.5" value="10203040"/>)"));
    ASSERT_TRUE(rig.emitter);
    struct sCase {
        float at;  // seconds of the particle's one-second life
        float side;
    };
    for (const sCase c : {sCase{0.25f, 4}, sCase{0.6f, 5.6f}, sCase{0.9f, 8}}) {
        rig.run(c.at - rig.time);
        const auto q = rig.quads();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_NEAR(q[0].corner[3].x - q[0].corner[0].x, c.side, 1e-4) << c.at;
        EXPECT_EQ(q[0].corner[0].colour, 0x10203040u);
    }
}

TEST(ParticleEmitter, RestartStartsEmissionOver) {
    sRig rig(oneLayerEffect(R"(rate="0" burst="3" duration="0.5" loop="0" life="0.2")"));
    ASSERT_TRUE(rig.emitter);
    rig.run(1);
    EXPECT_TRUE(rig.emitter->isFinished());
    EXPECT_FALSE(rig.emitter->isAlive());
    rig.emitter->restart();
    EXPECT_FALSE(rig.emitter->isFinished());
    EXPECT_TRUE(rig.emitter->isAlive());
    rig.run(0.05f);
    EXPECT_EQ(rig.quads().size(), 3u);

    // A caller that restarts its own clock at 0 is followed without a jump.
    rig.emitter->restart();
    rig.time = 0;
    rig.run(0.05f);
    EXPECT_EQ(rig.quads().size(), 6u);
}

TEST(ParticleEmitter, MoveWithoutEmittingOnlyAges) {
    sRig rig(oneLayerEffect(R"(rate="10" life="10")"));
    ASSERT_TRUE(rig.emitter);
    rig.emitter->move(0, 0.5f, 0, 0, 0, false);
    EXPECT_TRUE(rig.quads().empty());
    rig.emitter->move(0.5f, 0.2f, 0, 0, 0, true);
    EXPECT_EQ(rig.quads().size(), 2u);  // 0.6 and 0.7: the skipped ones are not owed
}

TEST(ParticleEmitter, AbsurdTimesStayBounded) {
    sRig rig(oneLayerEffect(R"(rate="10" life="1")"));
    ASSERT_TRUE(rig.emitter);
    rig.emitter->move(0, NAN, 0, 0, 0, true);
    rig.emitter->move(0, -1, 0, 0, 0, true);
    rig.emitter->prepare(NAN, 0.05f);
    EXPECT_TRUE(rig.quads().empty());
    // A huge warm-up runs a bounded time and leaves a working emitter.
    rig.emitter->prepare(1e30f, 0.05f);
    EXPECT_EQ(rig.quads().size(), 10u);
    rig.emitter->move(1e30f, 1e30f, 0, 0, 0, true);
    EXPECT_EQ(rig.quads().size(), 10u);
}

TEST(ParticleEmitter, DeviceResourcesFollowTheLifeCycle) {
    const std::string twoTextures = R"(<ParticleEffect version="1"><Emitter name="E">
        <Layer texture="a.png" burst="1" rate="0" life="10"/><Layer texture="b.png" burst="2" rate="0" life="10"/>
        </Emitter></ParticleEffect>)";
    {
        // Without resources nothing is drawn; a texture that cannot be made
        // hides its layer only.
        cRecordingParticleDevice device;
        auto library = createRealParticleLibrary();
        device.refuse = {"b.png"};
        library->init(&device);
        auto effect = qvtest::loadEffect(*library, twoTextures);
        auto emitter = effect->createEmitter("E");
        emitter->move(0, 0.1f, 0, 0, 0, true);
        emitter->render();
        EXPECT_TRUE(device.draws.empty());
        EXPECT_FALSE(effect->createResources());
        emitter->render();
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_EQ(device.live.at(device.draws[0].texture), "a.png");
        // Dropping resources: no draws, and each texture released once.
        effect->destroyResources();
        device.draws.clear();
        emitter->render();
        EXPECT_TRUE(device.draws.empty());
        EXPECT_TRUE(device.live.empty());
        // An emitter outliving its effect file keeps working and draws nothing.
        EXPECT_FALSE(effect->createResources());  // a.png made again, b.png still refused
        effect.reset();
        EXPECT_TRUE(device.live.empty());
        emitter->move(0.1f, 0.1f, 0, 0, 0, true);
        emitter->render();
        EXPECT_TRUE(device.draws.empty());
        EXPECT_TRUE(emitter->isAlive());
    }
    {
        // Shutdown releases what live effect files hold and forgets the
        // device, which may then go before the effect file does.
        auto library = createRealParticleLibrary();
        auto device = std::make_unique<cRecordingParticleDevice>();
        library->init(device.get());
        auto effect = qvtest::loadEffect(*library, twoTextures);
        auto emitter = effect->createEmitter("E");
        EXPECT_TRUE(effect->createResources());
        EXPECT_EQ(device->live.size(), 2u);
        library->shutdown();
        EXPECT_TRUE(device->live.empty());
        EXPECT_EQ(device->released.size(), 2u);
        EXPECT_FALSE(effect->createResources());
        device.reset();
        emitter->move(0, 0.1f, 0, 0, 0, true);
        emitter->render();
        library.reset();
        effect->destroyResources();
        effect.reset();
    }
    {
        // A new device replaces the old one; the old one's textures go back to it.
        cRecordingParticleDevice first, second;
        auto library = createRealParticleLibrary();
        library->init(&first);
        auto effect = qvtest::loadEffect(*library, twoTextures);
        EXPECT_TRUE(effect->createResources());
        library->init(&second);
        EXPECT_TRUE(first.live.empty());
        EXPECT_TRUE(effect->createResources());
        EXPECT_EQ(second.live.size(), 2u);
        effect.reset();
        EXPECT_TRUE(second.live.empty());
    }
}
