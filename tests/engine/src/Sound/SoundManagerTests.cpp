// The sound manager, its channels and the sound resource over the recording
// null library, with sound files read through a real file manager.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Sound/Channel.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "platform/sound/SoundLibrary.h"
#include "support/GameFolders.h"
#include "support/SoundFixtures.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

// Gives the same bytes on each call, which FileCallbacksAnswerCodesInsteadOfThrowing relies on
// when it compares the size of a fresh copy with the size read through the callbacks.
std::string smallWav() { return qvtest::makeWav(1, 16, 22050, qvtest::sineWave(200, 1, 22050, 440.0, 8000)); }

// Gives each test a recording library, the sound creator and a folder tree with two sounds, but no
// manager. A test calls start() when it is ready, so it can first force library results, which the
// opening of the device would otherwise run past. Tests then use the manager and read what arrived
// in m_lib.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto library = std::make_unique<platform::cNullSoundLibrary>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty.
        m_lib = library.get();
        platform::setSoundLibrary(std::move(library));
        cSound::registerCreator();
        m_folders = std::make_unique<qvtest::cGameFolders>();
        m_folders->data("Sounds/click.wav", smallWav());
        m_folders->data("Music/theme.wav", smallWav());
    }
    // The order matters. Held sounds go first, while the manager and library they may unload
    // through still exist. The manager goes before the folders because its end writes the volumes
    // to the settings, and before the library because its end calls stop and shutdown there.
    void TearDown() override {
        for (iResourcePtr sound : m_held) sound->release();
        m_held.clear();
        m_manager.reset();
        m_folders.reset();
        platform::setSoundLibrary(nullptr);
        cResourceManager::setCreator(RESOURCE_SOUND, nullptr);
        clearErrorTrace();
    }

    // The folders with (when given) a settings file, then the manager.
    void start(std::optional<std::string> settings = std::nullopt) {
        // The settings file has to exist before the folders start, and the manager comes last
        // because its first volumes are taken from those settings.
        if (settings) m_folders->data("sys/settings.xml", *settings);
        m_folders->start(false, settings.has_value());
        m_manager = std::make_unique<cSoundManager>();
    }
    // Keeps one entry per getSound call, so a path asked for twice is listed twice and released
    // twice, matching its references. If getSound throws, nothing is added.
    iResourcePtr sound(const String& path) {
        iResourcePtr res = cResourceManager::getInstance()->getSound(path);
        m_held.push_back(res);
        return res;
    }
    // The volume the library was last given for a group.
    [[nodiscard]] std::int64_t libraryGroupVolume(std::int64_t group) const {
        // Walks the record in order and lets later matches overwrite earlier ones. The answer
        // stays -1 if the group was never set, which cannot be mistaken for a real volume of 0.
        std::int64_t last = -1;
        for (const auto& call : m_lib->calls("groupSetVolume"))
            if (call.args[0] == group) last = call.args[1];
        return last;
    }

    // Not owned: the library belongs to the platform once SetUp has handed it over. It dangles
    // when another library is installed, so the slow device test points it at each new one.
    platform::cNullSoundLibrary* m_lib = nullptr;
    std::unique_ptr<qvtest::cGameFolders> m_folders;
    // Empty until start(). Tests reset it early to see what the manager's end writes and calls.
    std::unique_ptr<cSoundManager> m_manager;
    std::vector<iResourcePtr> m_held;
};

// Reads a volume from the settings, not from the manager. The starting 12345 lies outside 0 to
// 100, so a read that leaves the variable alone cannot pass for a stored volume.
UInt storedVolume(const char16_t* key) {
    UInt value = 12345;
    iSettings::getInstance()->getPropertyT(u"Sound", key, value);
    return value;
}

}  // namespace

TEST_F(SoundTest, StartsTheLibraryWithTheFixedRecord) {
    start();
    // This comes before any look at the record: the device opens beside the caller, and isDisabled
    // waits until that has ended. Reading the calls sooner could find init not yet made.
    EXPECT_FALSE(m_manager->isDisabled());
    const auto init = m_lib->calls("init");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].args, (std::vector<std::int64_t>{0, 0, 44100, 16, 16, 0, 0, 3, 200, 0, 1000, 1, 1000}));
    EXPECT_EQ(m_lib->count("setFileCallbacks"), 1u);
    ASSERT_EQ(m_lib->calls("setEnvironmentPreset").size(), 1u);
    EXPECT_EQ(m_lib->calls("setEnvironmentPreset")[0].args[0], 3);
    // No settings: both volumes 100.
    EXPECT_EQ(libraryGroupVolume(1), 100);
    EXPECT_EQ(libraryGroupVolume(2), 100);
}

// The group volume is about ten times the square root of the setting, cut to a whole number: 50
// gives 70.7, so 70. The results for 1, 4, 9, 64 and 81 are one below the exact root (9, 19, 29,
// 79, 89), while 25 and 100 hit it. A tidier formula would change these values.
TEST_F(SoundTest, GroupVolumesFollowTheCurveOfTheSettings) {
    struct Case {
        const char* music;
        const char* sound;
        UInt musicVolume, soundVolume;  // what the manager holds (and writes back)
        Int musicGroup, soundGroup;     // what the library gets
    };
    const Case cases[] = {
        {"0", "50", 0, 50, 0, 70},
        {"1", "4", 1, 4, 9, 19},
        {"9", "25", 9, 25, 29, 50},
        {"64", "81", 64, 81, 79, 89},
        {"100", "100", 100, 100, 100, 100},
        {"150", "4000000000", 100, 100, 100, 100},  // above 100: clamped, and stored clamped
        {"-1", "abc", 100, 100, 100, 100},          // "-1" reads as the largest value; "abc" keeps 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.music) + " / " + c.sound);
        m_manager.reset();
        // The old folders go first: each one restores the environment it found.
        m_folders.reset();
        m_folders = std::make_unique<qvtest::cGameFolders>();
        // The library is shared by all cases, so its record is emptied. Otherwise
        // libraryGroupVolume could answer with a value from the case before.
        m_lib->clearCalls();
        start(std::string("<main><Sound Music=\"") + c.music + "\" Sound=\"" + c.sound + "\"/></main>");
        EXPECT_EQ(m_manager->getMusicVolume(), c.musicVolume);
        EXPECT_EQ(m_manager->getSoundVolume(), c.soundVolume);
        EXPECT_EQ(m_manager->getMusicGroupVolume(), c.musicGroup);
        EXPECT_EQ(m_manager->getSoundGroupVolume(), c.soundGroup);
        EXPECT_EQ(libraryGroupVolume(2), c.musicGroup);
        EXPECT_EQ(libraryGroupVolume(1), c.soundGroup);
        // The volumes are written back when the manager ends, so it has to go before the settings
        // are read. For "150" the settings then hold 100, not the text they began with.
        m_manager.reset();
        EXPECT_EQ(storedVolume(u"Music"), c.musicVolume);
        EXPECT_EQ(storedVolume(u"Sound"), c.soundVolume);
    }
}

TEST_F(SoundTest, VolumeSettersClampAndApply) {
    start();
    // Pairs of the volume asked for and the group volume the library should get. 101 and the
    // largest UInt check that clamping to 100 happens before the curve is applied.
    const std::pair<UInt, Int> curve[] = {{0, 0},   {1, 9},   {4, 19},    {9, 29},    {25, 50},          {50, 70},
                                          {64, 79}, {81, 89}, {100, 100}, {101, 100}, {0xFFFFFFFFu, 100}};
    for (const auto& [volume, group] : curve) {
        SCOPED_TRACE(volume);
        m_manager->setSoundVolume(volume);
        m_manager->setMusicVolume(volume);
        EXPECT_EQ(m_manager->getSoundVolume(), std::min<UInt>(volume, 100));
        EXPECT_EQ(m_manager->getMusicVolume(), std::min<UInt>(volume, 100));
        EXPECT_EQ(libraryGroupVolume(1), group);
        EXPECT_EQ(libraryGroupVolume(2), group);
    }
}

// The manager compares the wanted state with its own flag and calls the library only on a
// difference, so repeated requests cost nothing.
TEST_F(SoundTest, PauseReachesTheLibraryOncePerChange) {
    start();
    iResourcePtr click = sound("Sounds/click.wav");
    m_manager->pause(true);
    m_manager->pause(true);
    EXPECT_EQ(m_lib->count("pause"), 1u);
    EXPECT_TRUE(m_manager->isPaused());
    EXPECT_TRUE(m_lib->paused());

    // Nothing new starts while paused.
    EXPECT_EQ(m_manager->playSound(click, false, true), nullptr);
    EXPECT_EQ(m_manager->playMusic(click, true, true), nullptr);
    m_manager->playSoundImmediately(click);
    EXPECT_EQ(m_lib->count("samplePlayEx"), 0u);

    m_manager->pause(false);
    m_manager->pause(false);
    // Two calls in all, one for pausing and one for resuming: the library takes both directions
    // through the same function.
    EXPECT_EQ(m_lib->count("pause"), 2u);
    // The returned channel belongs to the caller, hence the unique_ptr. The earlier refusals while
    // paused were null, so callers have to check.
    std::unique_ptr<cChannel> channel(m_manager->playSound(click, false, true));
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isPlaying());
    m_manager->playSoundImmediately(click);
    EXPECT_EQ(m_lib->count("samplePlayEx"), 2u);
}

TEST_F(SoundTest, PlayPassesGroupVolumeFrequencyAndStart) {
    // The plays below carry 22050 because the manager asks the library for the sample's own
    // frequency and passes it on.
    m_lib->setSampleFrequency(22050);
    start();
    m_manager->setSoundVolume(25);  // group volume 50
    m_manager->setMusicVolume(81);  // group volume 89
    iResourcePtr click = sound("Sounds/click.wav");
    const Int sample = static_cast<cSound*>(click)->getHandle();
    ASSERT_GT(sample, 0);
    // Counts are compared with this value, since the resource manager and the fixture may already
    // hold references of their own.
    const Int countBefore = click->getCount();

    std::unique_ptr<cChannel> looped(m_manager->playSound(click, true, true));
    std::unique_ptr<cChannel> held(m_manager->playSound(click, false, false));
    std::unique_ptr<cChannel> music(m_manager->playMusic(click, true, false));
    m_manager->playSoundImmediately(click);
    const auto plays = m_lib->calls("samplePlayEx");
    ASSERT_EQ(plays.size(), 4u);
    // sample, loop, group, start, priority, volume, frequency, pan
    EXPECT_EQ(plays[0].args, (std::vector<std::int64_t>{sample, 1, 1, 1, 0, 50, 22050, 50}));
    // Differs from the first play in two places only: loop is 0, and start is 0 because the sound
    // was asked for without starting.
    EXPECT_EQ(plays[1].args, (std::vector<std::int64_t>{sample, 0, 1, 0, 0, 50, 22050, 50}));
    EXPECT_EQ(plays[2].args, (std::vector<std::int64_t>{sample, 1, 2, 0, 0, 89, 22050, 50}));
    // playSoundImmediately uses the sound group, does not loop and starts at once. It hands no
    // channel back.
    EXPECT_EQ(plays[3].args, (std::vector<std::int64_t>{sample, 0, 1, 1, 0, 50, 22050, 50}));

    EXPECT_EQ(looped->getGroup(), 1);
    EXPECT_EQ(music->getGroup(), 2);
    EXPECT_EQ(looped->getSound(), click);
    // Four plays add only three references: each channel object holds one, and
    // playSoundImmediately makes no channel object.
    EXPECT_EQ(click->getCount(), countBefore + 3);
    // A sound asked for without start is created held and answers paused; it
    // was never started, so nothing of it was heard.
    EXPECT_TRUE(held->isPaused());
    EXPECT_FALSE(held->isPlaying());
    EXPECT_EQ(m_lib->count("channelStart"), 0u);
    // Music without start is created and left stopped.
    EXPECT_FALSE(music->isPaused());
    EXPECT_FALSE(music->isPlaying());

    // Deleting a channel stops it and gives the reference back.
    const Int id = looped->getId();
    looped.reset();
    ASSERT_EQ(m_lib->calls("channelStop").size(), 1u);
    EXPECT_EQ(m_lib->calls("channelStop")[0].args[0], id);
    EXPECT_EQ(click->getCount(), countBefore + 2);
}

// play() picks its way by the channel's state: a paused channel is resumed where it stood, a
// stopped one is started anew through channelStart. The count of channelStart tells the two apart.
TEST_F(SoundTest, ChannelPausesResumesAndRestarts) {
    start();
    iResourcePtr click = sound("Sounds/click.wav");
    std::unique_ptr<cChannel> channel(m_manager->playSound(click, false, true));
    ASSERT_TRUE(channel->isPlaying());
    channel->pause();
    EXPECT_TRUE(channel->isPaused());
    channel->play();
    EXPECT_TRUE(channel->isPlaying());
    EXPECT_EQ(m_lib->count("channelStart"), 0u);  // resumed, not started again

    // A finished channel is neither playing nor paused; play starts it again.
    m_lib->setChannelStatus(channel->getId(), platform::kChannelStopped);
    EXPECT_FALSE(channel->isPlaying());
    EXPECT_FALSE(channel->isPaused());
    channel->play();
    EXPECT_EQ(m_lib->count("channelStart"), 1u);
    EXPECT_TRUE(channel->isPlaying());

    channel->setPan(20);
    EXPECT_EQ(channel->getPan(), 20);
    channel->setPlayPosition(300);
    EXPECT_EQ(channel->getPlayPosition(), 300);
    EXPECT_EQ(channel->getLength(), 1000);
}

// A channel's volume is given as a share of its group: setVolume multiplies by the group volume
// before calling the library, and getVolume divides by it again.
TEST_F(SoundTest, ChannelVolumeIsRelativeToItsGroup) {
    start();
    iResourcePtr click = sound("Sounds/click.wav");
    m_manager->setSoundVolume(50);
    m_manager->setMusicVolume(0);
    std::unique_ptr<cChannel> effect(m_manager->playSound(click, false, true));
    std::unique_ptr<cChannel> music(m_manager->playMusic(click, true, true));
    // This is the manager's setting divided by 100, so 50 gives 0.5. The curve is not used here;
    // it would give 0.7.
    EXPECT_FLOAT_EQ(effect->getGroupVolume(), 0.5f);
    EXPECT_FLOAT_EQ(music->getGroupVolume(), 0.0f);

    effect->setVolume(100);
    music->setVolume(80);
    const auto sets = m_lib->calls("channelSetVolume");
    ASSERT_EQ(sets.size(), 2u);
    // 100 times 0.5 reaches the library as 50. For the music, 80 times 0 is 0.
    EXPECT_EQ(sets[0].args, (std::vector<std::int64_t>{effect->getId(), 50}));
    EXPECT_EQ(sets[1].args, (std::vector<std::int64_t>{music->getId(), 0}));
    EXPECT_EQ(effect->getVolume(), 100);
    // With a group volume of 0 there is nothing to divide by, so the answer is 0 and the 80 set
    // above cannot be read back.
    EXPECT_EQ(music->getVolume(), 0);

    // A channel outside both groups has no group volume.
    cChannel loose(effect->getId(), click);
    EXPECT_FLOAT_EQ(loose.getGroupVolume(), 0.0f);
    EXPECT_EQ(loose.getVolume(), 0);
    // Once in the sound group, the same library volume of 50 is divided by 0.5 and reads as 100.
    loose.setGroup(1);
    EXPECT_EQ(loose.getVolume(), 100);
}

// A negative id marks a channel the library does not know. Its getters answer 0 or false and its
// setters do nothing, but it still holds its sound, so owners need no special case.
TEST_F(SoundTest, ChannelWithoutIdAnswersNeutrally) {
    start();
    iResourcePtr click = sound("Sounds/click.wav");
    const Int countBefore = click->getCount();
    // Loading the sound has already waited for the device, so start-up calls cannot arrive late in
    // the emptied record.
    m_lib->clearCalls();
    {
        cChannel channel(-10, click);
        // Put in a group on purpose, so that the volume of 0 below comes from the missing id and
        // not from the missing group.
        channel.setGroup(1);
        EXPECT_EQ(click->getCount(), countBefore + 1);
        EXPECT_FALSE(channel.isPaused());
        EXPECT_FALSE(channel.isPlaying());
        EXPECT_EQ(channel.getLength(), 0);
        EXPECT_EQ(channel.getPlayPosition(), 0);
        EXPECT_EQ(channel.getPan(), 0);
        EXPECT_EQ(channel.getVolume(), 0);
        channel.setPlayPosition(5);
        channel.setPan(5);
        channel.setVolume(5);
        channel.pause();
        channel.play();
    }
    EXPECT_EQ(click->getCount(), countBefore);
    // Checked after the block, so it covers the destructor too: without an id there is no
    // channelStop.
    EXPECT_TRUE(m_lib->calls().empty());

    // The library had no free channel: the play answers such a channel.
    m_lib->forceResult("samplePlayEx", platform::kSoundNoFreeChannel);
    std::unique_ptr<cChannel> full(m_manager->playSound(click, false, false));
    ASSERT_NE(full, nullptr);
    // The caller gets an object even when the play failed, and the negative id is the only sign of
    // it.
    EXPECT_LT(full->getId(), 0);
    // A sound asked for without start normally answers paused, as the held channel in
    // PlayPassesGroupVolumeFrequencyAndStart does. Without an id it does not.
    EXPECT_FALSE(full->isPaused());
}

// Paths are brought to lower case on the way to the library, so spellings that differ only in case
// name one resource.
TEST_F(SoundTest, SoundsLoadThroughTheFileManagerAndUnload) {
    start();
    iResourcePtr click = sound("Sounds/CLICK.wav");
    iResourcePtr theme = sound("music/theme.wav");
    EXPECT_EQ(click->getType(), RESOURCE_SOUND);
    const auto samples = m_lib->samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples.at(static_cast<cSound*>(click)->getHandle()), "sounds/click.wav");
    EXPECT_EQ(samples.at(static_cast<cSound*>(theme)->getHandle()), "music/theme.wav");
    EXPECT_EQ(m_manager->getOpenFileCount(), 0u);  // every file the load opened is closed

    // The same path again is the same resource: loaded once.
    EXPECT_EQ(sound("sounds/click.wav"), click);
    EXPECT_EQ(m_lib->count("sampleLoadFile"), 2u);

    // Every reference is given back, twice for click, which was asked for twice. clearUseless can
    // then drop both sounds, and clearing the list keeps TearDown from releasing them again.
    for (iResourcePtr res : m_held) res->release();
    m_held.clear();
    cResourceManager::getInstance()->clearUseless();
    EXPECT_TRUE(m_lib->samples().empty());
    EXPECT_EQ(m_lib->count("sampleUnload"), 2u);
}

// The file callback cannot throw through the library, so it leaves its error in the trace and
// returns a code. loadResource sees the failed load, adds its own lines and throws the whole text.
TEST_F(SoundTest, MissingFileReachesTheTraceWithTheLoadStatement) {
    start();
    try {
        sound("Sounds/Missing.ogg");
        FAIL() << "no error";
    } catch (const String& trace) {
        // The lines run from the innermost failure outwards. Only the beginning of the trace is
        // compared, so callers further out may add lines.
        const std::string expected =
            "File \"sounds/missing.ogg\" not found.\n"
            "cFileManager::open\n"
            "unsigned int cSoundManager::fileOpen (const char* Name)\n"
            "id = platform::soundLibrary().sampleLoadFile(_name.c_str(), 1) \"Sound\\SoundManagerWin\" 89\n"
            "int cSoundManager::loadResource(const String& _name)\n"
            "cSound::cSound(const String& name)\n";
        EXPECT_EQ(trace.substr(0, expected.size()), expected) << trace;
    }
    m_held.clear();
    EXPECT_EQ(m_manager->getOpenFileCount(), 0u);
    // The failure does not stick to the next load.
    clearErrorTrace();
    EXPECT_NO_THROW(sound("Sounds/click.wav"));
}

TEST_F(SoundTest, UndecodableSampleIsALoadError) {
    start();
    // A forced result serves one call and is then used up. Several forced for one function are
    // handed out in turn, as the memory test does.
    m_lib->forceResult("sampleLoadFile", platform::kSoundBadSample);
    try {
        // Calls the manager directly, without the resource manager. The path therefore keeps its
        // capitals in the message, and no cSound line follows.
        m_manager->loadResource("Sounds/click.wav");
        FAIL() << "no error";
    } catch (const String& trace) {
        EXPECT_EQ(trace,
                  "Error loading sound file \"Sounds/click.wav\": not a WAV or Ogg Vorbis sound the game plays "
                  "(damaged or cut short)\n"
                  "int cSoundManager::loadResource(const String& _name)");
    }
}

// Memory the system refuses for a moment says nothing of the file: the load
// is tried again until the memory is there, and the sound plays; a sound
// larger than any the game plays stays a load error, at once.
TEST_F(SoundTest, MemoryRefusedWhileASoundLoadsIsWaitedOutNotTakenForDamage) {
    start();
    m_lib->forceResult("sampleLoadFile", platform::kSoundOutOfMemory);
    m_lib->forceResult("sampleLoadFile", platform::kSoundOutOfMemory);
    iResourcePtr click = nullptr;
    ASSERT_NO_THROW(click = sound("Sounds/click.wav")) << errorTrace();
    ASSERT_NE(click, nullptr);
    // Two refused tries and the one that succeeded.
    EXPECT_EQ(m_lib->count("sampleLoadFile"), 3u);
    EXPECT_EQ(m_lib->samples().size(), 1u);

    m_lib->forceResult("sampleLoadFile", platform::kSoundTooLarge);
    try {
        m_manager->loadResource("Sounds/click.wav");
        FAIL() << "no error";
    } catch (const String& trace) {
        // No system error is noted for a sound that is too large, which sets it apart from a
        // passing lack of memory.
        EXPECT_EQ(caughtSystemError(), 0);
        EXPECT_NE(trace.find("the sound is too large"), std::string::npos) << trace;
    }
    // Only one call more than before: this result is not tried again.
    EXPECT_EQ(m_lib->count("sampleLoadFile"), 4u);
}

// The library calls these functions through plain pointers, so an exception must not leave them.
// Failures come back as negative numbers, or as kSoundInvalidFile from fileOpen.
TEST_F(SoundTest, FileCallbacksAnswerCodesInsteadOfThrowing) {
    start();
    EXPECT_LT(cSoundManager::fileSeek(0x7FFFFFF0u, 0, 2), 0);
    // The handle is checked before the buffer is touched, so the null pointer does no harm here.
    EXPECT_LT(cSoundManager::fileRead(0x7FFFFFF0u, nullptr, 4), 0);
    EXPECT_LT(cSoundManager::fileClose(0x7FFFFFF0u), 0);
    EXPECT_EQ(cSoundManager::fileOpen("Sounds/nothing.wav"), platform::kSoundInvalidFile);

    // A file opened through them: the size, reads from the start, close.
    const UInt handle = cSoundManager::fileOpen("Sounds/click.wav");
    ASSERT_NE(handle, platform::kSoundInvalidFile);
    // Handles start at 2, so 1 can serve below as a handle that is not valid.
    EXPECT_GE(handle, 2u);
    EXPECT_EQ(m_manager->getOpenFileCount(), 1u);
    // Seeking with mode 2 answers the file's size, while mode 0 answers 0 for success.
    const Int size = cSoundManager::fileSeek(handle, 0, 2);
    EXPECT_EQ(size, static_cast<Int>(smallWav().size()));
    EXPECT_EQ(cSoundManager::fileSeek(handle, 10, 0), 0);
    char head[4] = {};
    // The read yields the first bytes, RIFF, although a seek to 10 came just before: neither seek
    // moves the place where reading goes on.
    EXPECT_EQ(cSoundManager::fileRead(handle, head, 4), 4);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(cSoundManager::fileClose(handle), 0);
    EXPECT_EQ(m_manager->getOpenFileCount(), 0u);
    EXPECT_LT(cSoundManager::fileClose(handle), 0);  // closed handles are not reused
    const UInt next = cSoundManager::fileOpen("Sounds/click.wav");
    // Numbers only go up, so a stale handle cannot come to mean a file opened later.
    EXPECT_GT(next, handle);
    EXPECT_EQ(cSoundManager::fileClose(next), 0);

    // An invalid handle leaves the callback's name in the trace, which a load
    // would then report.
    clearErrorTrace();
    cSoundManager::fileSeek(1, 0, 2);
    EXPECT_NE(errorTrace().find("int cSoundManager::fileSeek (unsigned int Handle, int Position, int SeekMode)"),
              std::string::npos);
    clearErrorTrace();
    EXPECT_GT(m_manager->loadResource("Sounds/click.wav"), 0);
}

TEST_F(SoundTest, LoadsOnSeveralThreadsShareTheFileTable) {
    start();
    std::vector<std::thread> threads;
    threads.reserve(4);
    // One counter per thread. Each thread writes only its own element, so no lock is needed, and
    // the values are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                try {
                    if (m_manager->loadResource(i % 2 ? "Sounds/click.wav" : "Music/theme.wav") <= 0) ++failures[t];
                } catch (...) {
                    // An exception that left the thread's function would end the whole program, so
                    // it is counted as a failure instead.
                    ++failures[t];
                }
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // Four threads times 25 loads. loadResource makes a new sample each time; sharing one per path
    // is the resource manager's work, which is bypassed here.
    EXPECT_EQ(m_lib->samples().size(), 100u);
    EXPECT_EQ(m_manager->getOpenFileCount(), 0u);
}

// Without a device the manager stays usable: plays answer null, setters only change its own
// values, and the user's settings are left as they were.
TEST_F(SoundTest, DisabledManagerDoesNothing) {
    // Forced before start(), because the manager begins opening the device as soon as it is made.
    m_lib->forceResult("init", platform::kSoundNoDevice);
    start("<main><Sound Music=\"0\" Sound=\"20\"/></main>");
    EXPECT_TRUE(m_manager->isDisabled());
    EXPECT_EQ(m_lib->count("shutdown"), 1u);
    // The settings say 0 and 20, but a manager without a device keeps its starting 100 for both.
    EXPECT_EQ(m_manager->getMusicVolume(), 100u);
    EXPECT_EQ(m_manager->getSoundVolume(), 100u);

    iResourcePtr click = sound("Sounds/click.wav");
    // A handle of 0 means the sound has no sample. The resource itself still loads.
    EXPECT_EQ(static_cast<cSound*>(click)->getHandle(), 0);
    EXPECT_EQ(m_manager->playSound(click, false, true), nullptr);
    EXPECT_EQ(m_manager->playMusic(click, false, true), nullptr);
    m_manager->playSoundImmediately(click);
    m_manager->pause(true);
    EXPECT_TRUE(m_manager->isPaused());
    m_manager->setSoundVolume(30);
    EXPECT_EQ(m_manager->getSoundVolume(), 30u);

    // A channel answers paused, so that owners call play, which does nothing.
    cChannel channel(4, click);
    channel.setGroup(1);
    EXPECT_TRUE(channel.isPaused());
    EXPECT_FALSE(channel.isPlaying());
    EXPECT_EQ(channel.getLength(), 0);
    EXPECT_EQ(channel.getVolume(), 0);
    channel.play();
    channel.pause();
    channel.setVolume(50);
    // Only the start-up attempt reached the library.
    EXPECT_EQ(m_lib->calls().size(), 2u);

    m_manager.reset();
    // The manager held 100 and 30 at its end but wrote neither, so one run without a device does
    // not lose the stored volumes.
    EXPECT_EQ(storedVolume(u"Music"), 0u);
    EXPECT_EQ(storedVolume(u"Sound"), 20u);
}

// Sounds and channels look the manager up when they need it and cope with finding none. The empty
// record at the end includes the channel's destructor.
TEST_F(SoundTest, WithoutAManagerSoundsAndChannelsAreNeutral) {
    m_folders->start();
    iResourcePtr click = sound("Sounds/click.wav");
    EXPECT_EQ(static_cast<cSound*>(click)->getHandle(), 0);
    {
        cChannel channel(3, click);
        channel.setGroup(2);
        EXPECT_TRUE(channel.isPaused());
        EXPECT_FALSE(channel.isPlaying());
        EXPECT_EQ(channel.getPan(), 0);
        EXPECT_FLOAT_EQ(channel.getGroupVolume(), 0.0f);
        channel.play();
        channel.setVolume(10);
    }
    EXPECT_TRUE(m_lib->calls().empty());
}

TEST_F(SoundTest, ChannelOutlivingTheManagerStaysQuiet) {
    start();
    iResourcePtr click = sound("Sounds/click.wav");
    std::unique_ptr<cChannel> channel(m_manager->playSound(click, true, true));
    m_manager.reset();
    // Drops the stop and shutdown calls of the manager's end, so that only what the channel does
    // afterwards is counted.
    m_lib->clearCalls();
    EXPECT_FALSE(channel->isPlaying());
    // Deleting a channel normally calls channelStop. With the manager gone it leaves the library
    // alone.
    channel.reset();
    EXPECT_TRUE(m_lib->calls().empty());
}

TEST_F(SoundTest, EndingStopsTheLibraryAndClosesFiles) {
    // Settings without a Sound entry: both volumes begin at 100, and the end of the manager writes
    // them even where nothing was stored before.
    start("<main/>");
    const UInt handle = cSoundManager::fileOpen("Sounds/click.wav");  // a load cut short
    ASSERT_NE(handle, platform::kSoundInvalidFile);
    m_manager->setMusicVolume(40);
    m_manager.reset();
    EXPECT_EQ(m_lib->count("stop"), 1u);
    EXPECT_EQ(m_lib->count("shutdown"), 1u);
    EXPECT_FALSE(m_lib->initialised());
    EXPECT_EQ(storedVolume(u"Music"), 40u);
    EXPECT_EQ(storedVolume(u"Sound"), 100u);
    // A second manager may start afterwards.
    EXPECT_NO_THROW(m_manager = std::make_unique<cSoundManager>());
}

TEST_F(SoundTest, FailedCallbackSetUpIsAnErrorAtTheFirstUse) {
    m_lib->forceResult("setFileCallbacks", platform::kSoundInvalidParameter);
    m_folders->start();
    {
        // The constructor does not throw, since the opening runs beside it. The error is kept and
        // thrown to the first caller that waits for the device.
        cSoundManager manager;
        EXPECT_THROW(manager.isDisabled(), String);
        EXPECT_FALSE(m_lib->initialised());
    }
    // Even a manager whose start failed takes itself out of getInstance when it is destroyed.
    EXPECT_EQ(cSoundManager::getInstance(), nullptr);
}

// A device that takes its time to open: the manager is made at once, and
// every use of it made while the device is still opening waits for it, then
// acts on the opened device (the volumes of the settings applied, the library
// started). The device is held until the use has answered or a moment has
// passed: a use that answers before the opening ended did not wait. The main
// thread's pause flag and the file table answer at once, device or none.
TEST_F(SoundTest, TheDeviceOpensBesideTheCallerAndEveryUseWaitsForIt) {
    struct cSlowLibrary final : platform::cNullSoundLibrary {
        std::promise<void> entered;
        std::shared_future<void> opening = entered.get_future().share();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The opening thread's last word (open() ends with it).
        std::atomic<bool> ended{false};
        // Runs on the opening thread: it reports that the opening has begun, then blocks until the
        // test lets it go. A promise can be set only once, so each case needs a new library.
        std::int32_t init(const platform::sSoundInit& _init) override {
            entered.set_value();
            released.wait();
            return cNullSoundLibrary::init(_init);
        }
        void threadDone() override { ended = true; }
    };
    // What a use answered, for its check.
    UInt volume = 0;
    Int handle = 0;
    Bool flag = false;
    std::unique_ptr<cChannel> channel;
    iResourcePtr quiet = nullptr;  // a sound made before the manager: no sample of its own
    // groupVolume needs no manager, so the expected values can be worked out beforehand: 64 gives
    // 79 and 25 gives 50.
    const Int musicGroup = cSoundManager::groupVolume(64), soundGroup = cSoundManager::groupVolume(25);
    // The library's calls of one operation, each made on the opened device.
    const auto calledOpen = [&](const char* _name) {
        // A call made too early would be recorded with kSoundNotInitialised, so this catches a use
        // that did not wait even if its answer looks right.
        auto calls = m_lib->calls(_name);
        for (const auto& call : calls) EXPECT_NE(call.result, platform::kSoundNotInitialised) << _name;
        return calls;
    };
    const auto expectPlayed = [&](std::int64_t _group, std::int64_t _volume) {
        const auto plays = calledOpen("samplePlayEx");
        // ASSERT leaves only this lambda, not the test, so the remaining cases still run.
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].args[2], _group);
        EXPECT_EQ(plays[0].args[5], _volume);
    };
    // call is made while the device is held back. check runs after the device has opened, so it
    // may read the library's record freely.
    struct Case {
        const char* use;
        bool waits;
        bool missingDevice;  // the device turns out to be missing
        std::function<void()> call;
        std::function<void()> check;
    };
    // The lambdas reach m_manager, m_lib and the answers above by reference, so each works on the
    // objects its own pass has set up.
    const Case cases[] = {
        {"isDisabled, the device missing", true, true, [&] { flag = m_manager->isDisabled(); },
         [&] { EXPECT_TRUE(flag); }},
        {"isDisabled", true, false, [&] { flag = m_manager->isDisabled(); }, [&] { EXPECT_FALSE(flag); }},
        {"getSoundVolume", true, false, [&] { volume = m_manager->getSoundVolume(); },
         [&] { EXPECT_EQ(volume, 25u); }},
        {"getMusicVolume", true, false, [&] { volume = m_manager->getMusicVolume(); },
         [&] { EXPECT_EQ(volume, 64u); }},
        {"getSoundGroupVolume", true, false, [&] { handle = m_manager->getSoundGroupVolume(); },
         [&] { EXPECT_EQ(handle, soundGroup); }},
        {"getMusicGroupVolume", true, false, [&] { handle = m_manager->getMusicGroupVolume(); },
         [&] { EXPECT_EQ(handle, musicGroup); }},
        {"setSoundVolume", true, false, [&] { m_manager->setSoundVolume(81); },
         [&] {
             calledOpen("groupSetVolume");
             EXPECT_EQ(libraryGroupVolume(cSoundManager::SOUND_GROUP), cSoundManager::groupVolume(81));
             EXPECT_EQ(libraryGroupVolume(cSoundManager::MUSIC_GROUP), musicGroup);
             EXPECT_EQ(m_manager->getSoundVolume(), 81u);
         }},
        {"setMusicVolume", true, false, [&] { m_manager->setMusicVolume(9); },
         [&] {
             calledOpen("groupSetVolume");
             EXPECT_EQ(libraryGroupVolume(cSoundManager::MUSIC_GROUP), cSoundManager::groupVolume(9));
             EXPECT_EQ(libraryGroupVolume(cSoundManager::SOUND_GROUP), soundGroup);
             EXPECT_EQ(m_manager->getMusicVolume(), 9u);
         }},
        {"storeVolumes", true, false,
         [&] {
             // 1 and 2 differ from the manager's 64 and 25, so finding the latter afterwards
             // proves that storeVolumes wrote them.
             iSettings::getInstance()->setPropertyT(u"Sound", u"Music", UInt{1});
             iSettings::getInstance()->setPropertyT(u"Sound", u"Sound", UInt{2});
             m_manager->storeVolumes();
         },
         [&] {
             EXPECT_EQ(storedVolume(u"Music"), 64u);
             EXPECT_EQ(storedVolume(u"Sound"), 25u);
         }},
        {"pause", true, false, [&] { m_manager->pause(true); },
         [&] {
             EXPECT_EQ(calledOpen("pause").size(), 1u);
             EXPECT_TRUE(m_lib->paused());
             EXPECT_TRUE(m_manager->isPaused());
         }},
        {"playSound", true, false, [&] { channel.reset(m_manager->playSound(quiet, false, true)); },
         [&] {
             EXPECT_NE(channel, nullptr);
             expectPlayed(cSoundManager::SOUND_GROUP, soundGroup);
         }},
        {"playSoundImmediately", true, false, [&] { m_manager->playSoundImmediately(quiet); },
         [&] { expectPlayed(cSoundManager::SOUND_GROUP, soundGroup); }},
        {"playMusic", true, false, [&] { channel.reset(m_manager->playMusic(quiet, true, true)); },
         [&] {
             EXPECT_NE(channel, nullptr);
             expectPlayed(cSoundManager::MUSIC_GROUP, musicGroup);
         }},
        {"loadResource", true, false, [&] { handle = m_manager->loadResource("Sounds/click.wav"); },
         [&] {
             EXPECT_GT(handle, 0);
             EXPECT_EQ(m_lib->samples().count(handle), 1u);
             EXPECT_EQ(calledOpen("sampleLoadFile").size(), 1u);
         }},
        {"releaseSound", true, false, [&] { m_manager->releaseSound(7); },
         [&] {
             const auto unloads = calledOpen("sampleUnload");
             ASSERT_EQ(unloads.size(), 1u);
             EXPECT_EQ(unloads[0].args[0], 7);
         }},
        {"the manager's end", true, false, [&] { m_manager.reset(); },
         [&] {
             EXPECT_EQ(calledOpen("stop").size(), 1u);
             EXPECT_EQ(m_lib->count("shutdown"), 1u);
             EXPECT_FALSE(m_lib->initialised());
             EXPECT_EQ(storedVolume(u"Music"), 64u);
             EXPECT_EQ(storedVolume(u"Sound"), 25u);
         }},
        {"isPaused", false, false, [&] { flag = m_manager->isPaused(); }, [&] { EXPECT_FALSE(flag); }},
        {"pause, unchanged", false, false, [&] { m_manager->pause(false); },
         [&] { EXPECT_EQ(m_lib->count("pause"), 0u); }},
        {"getOpenFileCount", false, false, [&] { handle = static_cast<Int>(m_manager->getOpenFileCount()); },
         [&] { EXPECT_EQ(handle, 0); }},
        {"the library's file callbacks", false, false,
         [&] {
             const UInt file = cSoundManager::fileOpen("Sounds/click.wav");
             // 0 only if the file was both opened and closed; a failed open gives -1.
             handle = file == platform::kSoundInvalidFile ? -1 : cSoundManager::fileClose(file);
         },
         [&] { EXPECT_EQ(handle, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        // A fresh manager over a fresh slow device, the volumes in the settings.
        channel.reset();
        for (iResourcePtr sound : m_held) sound->release();
        m_held.clear();
        // The old manager ends before its library is replaced, because its end still calls that
        // library.
        m_manager.reset();
        m_folders.reset();
        auto library = std::make_unique<cSlowLibrary>();
        cSlowLibrary* slow = library.get();
        platform::setSoundLibrary(std::move(library));
        m_lib = slow;
        // Has to be set before the manager is made, since the opening thread may call init at any
        // time after that.
        if (c.missingDevice) slow->forceResult("init", platform::kSoundNoDevice);
        m_folders = std::make_unique<qvtest::cGameFolders>();
        m_folders->data("Sounds/click.wav", smallWav());
        m_folders->data("sys/settings.xml", "<main><Sound Music=\"64\" Sound=\"25\"/></main>");
        m_folders->start(false, true);
        // Loaded while there is no manager. With one, the load would itself wait for the device
        // and hang, as nothing lets the device go yet.
        quiet = sound("Sounds/click.wav");
        m_manager = std::make_unique<cSoundManager>();
        // Made, while the device is still opening.
        EXPECT_EQ(slow->count("setFileCallbacks"), 0u);
        EXPECT_FALSE(slow->ended);

        // The device is let go once the use has answered, or (a use that
        // waits) a moment after the opening began.
        std::promise<void> answer;
        // Lets the device go from a second thread, because a use that waits blocks this one and
        // could not do it.
        std::thread releaser([slow, waits = c.waits, answered = answer.get_future()] {
            const auto limit = std::chrono::seconds(30);
            if (slow->opening.wait_for(limit) == std::future_status::ready)
                answered.wait_for(waits ? std::chrono::milliseconds(100) : std::chrono::milliseconds(limit));
            // Reached on every path, so a waiting use cannot block the test for good.
            slow->release.set_value();
        });
        try {
            c.call();
        } catch (const String& trace) {
            ADD_FAILURE() << trace;
        }
        // Read before the answer is given, because the answer may release the device. Read later,
        // ended could be true even for a use that did not wait.
        const bool openedFirst = slow->ended;
        answer.set_value();
        // The releaser uses the slow library, which the next pass destroys, so it has to finish
        // first.
        releaser.join();
        if (c.waits) {
            EXPECT_TRUE(openedFirst) << "answered while the device was still opening";
        } else {
            EXPECT_FALSE(openedFirst) << "waited for the device";
        }
        // Whatever did not wait: the device opens all the same.
        if (m_manager) {
            EXPECT_EQ(m_manager->isDisabled(), c.missingDevice);
        }
        c.check();
    }
}

TEST(SquallErrorText, CodesAndUnknownCodes) {
    // Two codes may share one text.
    EXPECT_EQ(getSquallErrorText(-11), getSquallErrorText(-12));
    EXPECT_EQ(getSquallErrorText(-1), WString(u"в системе нет звукового устройства"));
    EXPECT_EQ(getSquallErrorText(-16), WString(u"ошибка 3D алгоритм не поддерживаеться "));
    EXPECT_EQ(getSquallErrorText(-28), WString(u"ошибка получения параметров микшера"));
    // The last code here with a text of its own. -29 and 0 have none and come back as the number
    // itself.
    EXPECT_EQ(getSquallErrorText(-29), WString(u"-29"));
    EXPECT_EQ(getSquallErrorText(0), WString(u"0"));
}
