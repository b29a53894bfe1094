/*
 * Runs the null particle library through the same interfaces as a real one and checks the call log
 * it fills. The log is handed in with a set of options, either to a factory behind
 * createParticleLibrary() or straight to a library object. Library, effect file and emitter write
 * into that one log, so entries can be compared in order even after the objects are gone. The
 * options fix the emitter's name and state and make chosen calls fail.
 */
#include <gtest/gtest.h>

#include "tests/platform/particles/ParticleTestDevice.h"

using namespace platform;

namespace {

// Restores our own library after each test.
class NullParticleLibrary : public ::testing::Test {
protected:
    // The factory is process-wide, and gtest runs this even when an ASSERT ends the test body
    // early, so later tests do not inherit the null library.
    void TearDown() override { setParticleLibraryFactory(nullptr); }
    // gtest builds a new fixture for each test, so entry counts start from zero.
    std::shared_ptr<cParticleCallLog> log = std::make_shared<cParticleCallLog>();
};

// A file adapter on no file, as the engine's adapter behaves without one.
class cEmptyFile : public iParticleFile {
public:
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int32_t Seek(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t Reserved() override { return 0; }
};

}  // namespace

TEST_F(NullParticleLibrary, RecordsTheLifeCycle) {
    setParticleLibraryFactory(nullParticleLibraryFactory(log, {.emitterName = "Goal"}));
    qvtest::cRecordingParticleDevice device;
    auto library = createParticleLibrary();
    library->init(&device);
    cMemoryParticleFile file("0123456789");
    std::string error;
    auto effect = library->loadEffectFile(file, error);
    ASSERT_TRUE(effect);
    (void)effect->createResources();
    const std::string name = effect->emitterDefinition(0)->name();
    EXPECT_EQ(name, "Goal");
    auto emitter = effect->createEmitter(name);
    ASSERT_TRUE(emitter);
    emitter->prepare(0, 0.05f);
    emitter->move(0, 0.05f, 400, 300, 0, true);
    emitter->restart();
    emitter->setScale(2);
    emitter->setPosition(10, 20, 0);
    emitter->render();
    EXPECT_TRUE(emitter->isAlive());
    EXPECT_FALSE(emitter->isFinished());
    // Released from the inside out, emitter first, because the destroy entries are checked at
    // exact places in the list below.
    emitter.reset();
    effect->destroyResources();
    effect.reset();
    library->shutdown();
    library.reset();

    // The isAlive() and isFinished() queries above leave no entry, so polling them does not
    // disturb the sequence.
    EXPECT_EQ(log->ops(),
              (std::vector<std::string>{"createLibrary", "init", "loadEffectFile", "createResources",
                                        "emitterDefinition", "createEmitter", "prepare", "move", "restart", "setScale",
                                        "setPosition", "render", "destroyEmitter", "destroyResources",
                                        "destroyEffectFile", "shutdown", "destroyLibrary"}));
    EXPECT_EQ(log->calls("init")[0].args, std::vector<double>{1});
    // The ten bytes of "0123456789".
    EXPECT_EQ(log->calls("loadEffectFile")[0].args, std::vector<double>{10});
    EXPECT_EQ(log->calls("createEmitter")[0].text, "Goal");
    // The true flag is logged as 1. The step is written 0.05f here too: widened to double it
    // differs from 0.05, and the comparison is exact.
    EXPECT_EQ(log->calls("move")[0].args, (std::vector<double>{0, 0.05f, 400, 300, 0, 1}));
    EXPECT_EQ(log->calls("setPosition")[0].args, (std::vector<double>{10, 20, 0}));
    EXPECT_EQ(device.draws.size(), 0u);
    // The emitter's calls carry its id, different from its effect file's.
    EXPECT_EQ(log->calls("move")[0].object, log->calls("destroyEmitter")[0].object);
    EXPECT_NE(log->calls("move")[0].object, log->calls("createResources")[0].object);
}

TEST_F(NullParticleLibrary, FailuresCanBeInjected) {
    cEmptyFile file;
    std::string error;
    {
        cNullParticleLibrary library(log, {.failLoad = true});
        EXPECT_FALSE(library.loadEffectFile(file, error));
        EXPECT_FALSE(error.empty());
    }
    {
        cNullParticleLibrary library(log, {.failCreateEmitter = true});
        auto effect = library.loadEffectFile(file, error);
        ASSERT_TRUE(effect);
        // "Emitter" is the name that succeeds under the options of the next block, so the null
        // here comes from the option and not from an unknown name.
        EXPECT_FALSE(effect->createEmitter("Emitter"));
    }
    {
        cNullParticleLibrary library(log, {.alive = false, .finished = true});
        auto effect = library.loadEffectFile(file, error);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->emitterDefinitionCount(), 1u);
        // With one definition, index 1 is the first past the end and gives null.
        EXPECT_EQ(effect->emitterDefinition(1), nullptr);
        EXPECT_FALSE(effect->createEmitter("Other"));
        auto emitter = effect->createEmitter("Emitter");
        ASSERT_TRUE(emitter);
        EXPECT_FALSE(emitter->isAlive());
        EXPECT_TRUE(emitter->isFinished());
    }
    // An adapter on no file reads nothing and still gives an effect.
    EXPECT_EQ(log->calls("loadEffectFile").back().args, std::vector<double>{0});
}

TEST_F(NullParticleLibrary, FactoryFallsBackToOurLibrary) {
    setParticleLibraryFactory(nullParticleLibraryFactory(log));
    // The returned library is dropped at the end of the statement, which puts its destroy entry in
    // the log at once.
    createParticleLibrary();
    EXPECT_EQ(log->ops(), (std::vector<std::string>{"createLibrary", "destroyLibrary"}));
    setParticleLibraryFactory(nullptr);
    auto library = createParticleLibrary();
    cMemoryParticleFile file("not an effect");
    std::string error;
    EXPECT_FALSE(library->loadEffectFile(file, error));  // ours reads the bytes
    // Still the two entries from before the switch: the library made after it does not write to
    // this log.
    EXPECT_EQ(log->ops().size(), 2u);
}
