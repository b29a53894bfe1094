// The real library on SDL's dummy audio driver (the suite sets
// SDL_AUDIODRIVER=dummy). Most tests hold the device and drive the mixer
// directly, so what they read is exactly what the mixer produced.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "SoundFilesFixture.h"
#include "platform/sound/SdlSoundLibrary.h"
#include "support/SdlTestSupport.h"
#include "support/SoundFixtures.h"

using namespace platform;
namespace files = qvtest::sound;

namespace {

// Root mean square of one side of interleaved stereo output: side 0 is left, 1 is right. `from`
// counts frames, so from 2048 on the right side the first index is 4097. With no frames left it
// answers 0 instead of dividing by zero.
double rms(const std::vector<std::int16_t>& out, int side, std::size_t from = 0) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from * 2 + static_cast<std::size_t>(side); i < out.size(); i += 2, ++n)
        sum += double(out[i]) * out[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Gives each test an initialised library that reads from the in-memory file table and whose device
// is held. Sound then advances only when the test calls mix(), which makes positions and levels
// exact. Tests that want the device running release it themselves.
class SdlSoundLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        files::reset();
        // Has to come before init, which is where the library starts up.
        qvtest::avoidSessionBusAutolaunch();
        ASSERT_EQ(lib.init(sSoundInit{}), 0);
        ASSERT_EQ(lib.setFileCallbacks(files::callbacks()), 0);
        lib.holdDevice(true);
    }
    void TearDown() override {
        // The library goes down first, while the file table behind its callbacks is still filled.
        lib.shutdown();
        files::reset();
    }
    // A loaded sample of `pcm`, as wav (`bits` 8 or 16) or, with bits 0, as ogg.
    std::int32_t load(const std::string& name, int channels, int rate, const std::vector<std::int16_t>& pcm,
                      int bits = 16) {
        // The bytes must be in the table before the load, since the library fetches them by name
        // through the callbacks. The answer is a sample id from 1 up, or an error code.
        files::add(name, bits ? qvtest::makeWav(channels, bits, rate, pcm) : qvtest::makeOgg(channels, rate, pcm));
        return lib.sampleLoadFile(name.c_str(), 1);
    }
    std::int32_t play(std::int32_t sample, std::int32_t volume = 100, std::int32_t pan = 50, bool loop = false,
                      std::int32_t group = 1, bool start = true) {
        // Passes the file's own rate as the playing frequency, so the pitch is unchanged. The
        // order differs from this helper's: volume, then frequency, then pan.
        return lib.samplePlayEx(sample, loop, group, start, 0, volume, lib.sampleGetFileFrequency(sample), pan);
    }

    cSdlSoundLibrary lib;
};

}  // namespace

TEST_F(SdlSoundLibrary, WavPlaysAtTheVolumeGiven) {
    const auto pcm = qvtest::sineWave(4410, 1, 44100, 441.0, 16000);
    const std::int32_t s = load("tone.wav", 1, 44100, pcm);
    ASSERT_GE(s, 1);
    EXPECT_EQ(lib.sampleGetFileFrequency(s), 44100);
    const std::int32_t ch = play(s, 50);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(lib.channelGetLength(ch), 4410);

    // mix() counts in frames and returns two values for each, left then right.
    const auto out = lib.mix(4410);
    // Volume 50 halves each value, so 16000 comes out as 8000. A mono file at centre pan reaches
    // both sides at the same level; the tolerance of 1 covers rounding.
    for (std::size_t f = 0; f < 4410; ++f) {
        EXPECT_NEAR(out[2 * f], pcm[f] * 0.5, 1.0) << f;
        EXPECT_NEAR(out[2 * f + 1], pcm[f] * 0.5, 1.0) << f;
    }
    // A sine's rms is its peak divided by the square root of 2, here 8000 / 1.414, about 5657.
    EXPECT_NEAR(rms(out, 0), 16000 * 0.5 / std::sqrt(2.0), 60.0);
    // Finished: stopped, and silence after.
    EXPECT_EQ(lib.channelStatus(ch), kChannelStopped);
    EXPECT_EQ(rms(lib.mix(512), 0), 0.0);
}

TEST_F(SdlSoundLibrary, OggPlaysAtTheExpectedLevel) {
    const auto pcm = qvtest::sineWave(44100, 2, 44100, 440.0, 16000);
    const std::int32_t s = load("music.ogg", 2, 44100, pcm, 0);
    ASSERT_GE(s, 1);
    const double full = 16000 / std::sqrt(2.0);
    const struct {
        std::int32_t channelVolume, groupVolume;
        // Channel and group volume multiply: 50 and 50 give 0.5 * 0.5 = 0.25 of full level.
        double level;
    } cases[] = {{100, 100, 1.0}, {25, 100, 0.25}, {100, 50, 0.5}, {50, 50, 0.25}, {0, 100, 0.0}};
    for (const auto& c : cases) {
        ASSERT_EQ(lib.groupSetVolume(2, c.groupVolume), 0);
        const std::int32_t ch = play(s, c.channelVolume, 50, false, 2);
        const auto out = lib.mix(22050);
        // The measure starts at frame 2048 and allows 3% of full level, as Vorbis does not give
        // back the exact samples.
        EXPECT_NEAR(rms(out, 0, 2048), full * c.level, full * 0.03 + 1) << c.channelVolume << "/" << c.groupVolume;
        EXPECT_NEAR(rms(out, 1, 2048), full * c.level, full * 0.03 + 1) << c.channelVolume << "/" << c.groupVolume;
        // Only half of the 44100 frames have been played, so without the stop this channel would
        // sound on into the next case.
        EXPECT_EQ(lib.channelStop(ch), 0);
    }
}

TEST_F(SdlSoundLibrary, PanAndStereoSides) {
    const auto mono = qvtest::sineWave(2000, 1, 22050, 300.0, 20000);
    const std::int32_t m = load("m.wav", 1, 22050, mono);
    // Pan 50 leaves both sides full, and moving away from it lowers only the opposite side, in a
    // straight line: 25 gives the right 25 / 50 = 0.5, 75 gives the left (100 - 75) / 50 = 0.5.
    const struct {
        std::int32_t pan;
        double left, right;
    } cases[] = {{0, 1.0, 0.0}, {25, 1.0, 0.5}, {50, 1.0, 1.0}, {75, 0.5, 1.0}, {100, 0.0, 1.0}};
    const double full = 20000 / std::sqrt(2.0);
    for (const auto& c : cases) {
        const std::int32_t ch = play(m, 100, c.pan);
        EXPECT_EQ(lib.channelGetPan(ch), c.pan);
        // 2000 frames at 22050 Hz fill 4000 output frames, so 3000 stay inside the wave and the
        // rms is not thinned by silence. The rest is why the channel is stopped below.
        const auto out = lib.mix(3000);
        EXPECT_NEAR(rms(out, 0), full * c.left, full * 0.05 + 1) << c.pan;
        EXPECT_NEAR(rms(out, 1), full * c.right, full * 0.05 + 1) << c.pan;
        lib.channelStop(ch);
    }

    // An 8-bit stereo file with sound on its left side only.
    const auto leftOnly = qvtest::sineWave(2000, 2, 44100, 300.0, 20000, 0);
    const std::int32_t st = load("left.wav", 2, 44100, leftOnly, 8);
    play(st);
    const auto out = lib.mix(2000);
    EXPECT_GT(rms(out, 0), full * 0.9);
    // Exactly zero: the silent side of an 8-bit file must decode to 0, with no offset left from
    // the unsigned bytes.
    EXPECT_EQ(rms(out, 1), 0.0);
}

TEST_F(SdlSoundLibrary, FrequencyLoopAndFinish) {
    // A 22050 Hz file at its own frequency lasts twice as many output frames.
    const std::int32_t s = load("half.wav", 1, 22050, qvtest::sineWave(1000, 1, 22050, 200.0, 8000));
    const std::int32_t once = play(s);
    // 1990 output frames advance the file by 995 of its 1000 frames, just short of the end. The 20
    // mixed next cross it, after which the position reads 0 again.
    lib.mix(1990);
    EXPECT_EQ(lib.channelStatus(once), kChannelPlaying);
    EXPECT_NEAR(lib.channelGetPlayPosition(once), 995, 1);
    lib.mix(20);
    EXPECT_EQ(lib.channelStatus(once), kChannelStopped);
    EXPECT_EQ(lib.channelGetPlayPosition(once), 0);
    // Starting a finished channel plays it again from the start.
    EXPECT_EQ(lib.channelStart(once), 0);
    EXPECT_EQ(lib.channelStatus(once), kChannelPlaying);
    EXPECT_GT(rms(lib.mix(500), 0), 1000.0);
    lib.channelStop(once);

    const std::int32_t looped = play(s, 100, 50, true);
    lib.mix(7000);
    EXPECT_EQ(lib.channelStatus(looped), kChannelPlaying);
    EXPECT_NEAR(lib.channelGetPlayPosition(looped), 500, 1);  // 3500 frames of the file, 3.5 rounds

    // Playing at double the file's frequency halves the time.
    const std::int32_t fast = lib.samplePlayEx(s, 0, 1, 1, 0, 100, 44100, 50);
    // At 44100 each output frame takes one file step of the 22050 Hz data, so all 1000 frames are
    // done within 1001.
    lib.mix(1001);
    EXPECT_EQ(lib.channelStatus(fast), kChannelStopped);
}

TEST_F(SdlSoundLibrary, PauseResumeAndStartPaused) {
    const std::int32_t s = load("p.wav", 1, 44100, qvtest::sineWave(10000, 1, 44100, 441.0, 10000));
    const std::int32_t ch = play(s);
    lib.mix(1000);
    // File and output rates are equal here, so positions match the mixed frames one to one.
    EXPECT_EQ(lib.channelGetPlayPosition(ch), 1000);

    // One channel held: silent and not moving; resumed where it was.
    EXPECT_EQ(lib.channelPause(ch, 1), 0);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPaused);
    EXPECT_EQ(rms(lib.mix(1000), 0), 0.0);
    EXPECT_EQ(lib.channelGetPlayPosition(ch), 1000);
    EXPECT_EQ(lib.channelPause(ch, 0), 0);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPlaying);
    lib.mix(500);
    EXPECT_EQ(lib.channelGetPlayPosition(ch), 1500);

    // Everything held: the same, and the channel keeps its status.
    EXPECT_EQ(lib.pause(1), 0);
    EXPECT_EQ(rms(lib.mix(1000), 0), 0.0);
    EXPECT_EQ(lib.channelGetPlayPosition(ch), 1500);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPlaying);
    EXPECT_EQ(lib.pause(0), 0);
    EXPECT_GT(rms(lib.mix(1000), 0), 1000.0);

    // Created without starting: silent until started; pausing it first makes
    // a channel that a later resume starts (no sound in between).
    const std::int32_t held = play(s, 100, 50, false, 1, false);
    // A channel created without starting reports stopped, not paused; it takes channelPause to
    // make it paused.
    EXPECT_EQ(lib.channelStatus(held), kChannelStopped);
    EXPECT_EQ(lib.channelPause(held, 1), 0);
    EXPECT_EQ(lib.channelStatus(held), kChannelPaused);
    // With the first channel gone, `held` is the only one left, so the silence below can only be
    // its own.
    lib.channelStop(ch);
    EXPECT_EQ(rms(lib.mix(1000), 0), 0.0);
    EXPECT_EQ(lib.channelGetPlayPosition(held), 0);
    EXPECT_EQ(lib.channelPause(held, 0), 0);
    EXPECT_EQ(lib.channelStatus(held), kChannelPlaying);
    EXPECT_GT(rms(lib.mix(1000), 0), 1000.0);
}

TEST_F(SdlSoundLibrary, ChannelValuesAndErrors) {
    const std::int32_t s = load("v.wav", 1, 44100, qvtest::sineWave(100, 1, 44100, 441.0, 100));
    // Volume 120 and pan -5 are out of range and are clamped to 100 and 0 rather than refused.
    const std::int32_t ch = play(s, 120, -5);
    EXPECT_EQ(lib.channelGetVolume(ch), 100);
    EXPECT_EQ(lib.channelGetPan(ch), 0);
    EXPECT_EQ(lib.channelSetVolume(ch, 30), 0);
    EXPECT_EQ(lib.channelGetVolume(ch), 30);
    // The sample has 100 frames, so 99 is the last valid position. Unlike volume and pan, a
    // position outside 0 to 99 is an error, not clamped.
    EXPECT_EQ(lib.channelSetPlayPosition(ch, 99), 0);
    EXPECT_EQ(lib.channelGetPlayPosition(ch), 99);
    EXPECT_EQ(lib.channelSetPlayPosition(ch, 100), kSoundInvalidParameter);
    EXPECT_EQ(lib.channelSetPlayPosition(ch, -1), kSoundInvalidParameter);
    EXPECT_EQ(lib.groupSetVolume(1, 250), 0);
    EXPECT_EQ(lib.groupGetVolume(1), 100);

    const std::int32_t none = ch + 1000;
    // The calls run while this table is built, with the sample still loaded and `ch` still known,
    // so each entry fails through its own bad argument alone. kSoundGroups itself is already out
    // of range as a group number.
    const struct {
        const char* what;
        std::int32_t result;
    } invalid[] = {
        {"status", lib.channelStatus(none)},
        {"stop", lib.channelStop(none)},
        {"negative id", lib.channelStatus(-1)},
        {"pause", lib.channelPause(none, 1)},
        {"start", lib.channelStart(none)},
        {"volume", lib.channelSetVolume(none, 1)},
        {"group", lib.groupSetVolume(kSoundGroups, 1)},
        {"group below", lib.groupGetVolume(-1)},
        {"sample", lib.samplePlayEx(s + 100, 0, 1, 1, 0, 50, 44100, 50)},
        {"play group", lib.samplePlayEx(s, 0, kSoundGroups, 1, 0, 50, 44100, 50)},
        {"frequency", lib.samplePlayEx(s, 0, 1, 1, 0, 50, 0, 50)},
        {"file frequency", lib.sampleGetFileFrequency(s + 100)},
        {"unload", lib.sampleUnload(s + 100)},
    };
    for (const auto& c : invalid) EXPECT_EQ(c.result, kSoundInvalidParameter) << c.what;

    // A file that can't be opened and one that can't be decoded answer different codes.
    EXPECT_EQ(lib.sampleLoadFile("missing.wav", 1), kSoundSampleInit);
    files::add("noise.wav", "not a sound file");
    EXPECT_EQ(lib.sampleLoadFile("noise.wav", 1), kSoundBadSample);

    // Unloading a sample stops its channels.
    EXPECT_EQ(lib.sampleUnload(s), 0);
    // The id is forgotten, so it answers an error rather than kChannelStopped.
    EXPECT_EQ(lib.channelStatus(ch), kSoundInvalidParameter);

    // After shutdown everything answers "not initialised"; init works again.
    lib.shutdown();
    EXPECT_EQ(lib.channelStatus(ch), kSoundNotInitialised);
    EXPECT_EQ(lib.sampleLoadFile("v.wav", 1), kSoundNotInitialised);
    EXPECT_EQ(lib.pause(1), kSoundNotInitialised);
    ASSERT_EQ(lib.init(sSoundInit{}), 0);
    // A second init without a shutdown between is refused.
    EXPECT_EQ(lib.init(sSoundInit{}), kSoundInvalidParameter);
    lib.holdDevice(true);
}

TEST_F(SdlSoundLibrary, ChannelTableFullAndStopAll) {
    const std::int32_t s = load("c.wav", 1, 44100, qvtest::sineWave(100, 1, 44100, 441.0, 100));
    std::vector<std::int32_t> ids;
    // Looping keeps these channels from ever counting as finished, so none can be reused and the
    // next play has to fail.
    for (std::size_t i = 0; i < kSoundMaxChannels; ++i) ids.push_back(play(s, 1, 50, true));
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), kSoundMaxChannels);
    EXPECT_EQ(play(s), kSoundNoFreeChannel);
    // An explicit stop frees the slot at once, unlike a channel that runs out by itself, which
    // stays in the table as stopped.
    EXPECT_EQ(lib.channelStop(ids[8]), 0);
    const std::int32_t room = play(s, 1, 50, true);
    EXPECT_GE(room, 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), room), 0);  // ids are not handed out again

    EXPECT_EQ(lib.stop(), 0);
    EXPECT_EQ(lib.channelStatus(ids[0]), kSoundInvalidParameter);
    EXPECT_EQ(lib.channelStatus(room), kSoundInvalidParameter);

    // A full table of finished channels: the oldest finished one makes room.
    ids.clear();
    for (std::size_t i = 0; i < kSoundMaxChannels; ++i) ids.push_back(play(s));
    // One frame more than the sample's 100, so the channels have all finished but still fill the
    // table.
    lib.mix(101);
    const std::int32_t next = play(s);
    EXPECT_GE(next, 0);
    EXPECT_EQ(lib.channelStatus(ids[0]), kSoundInvalidParameter);
    // Only one channel is given up for each new one; the second oldest keeps its id and status.
    EXPECT_EQ(lib.channelStatus(ids[1]), kChannelStopped);
}

TEST_F(SdlSoundLibrary, PlaysThroughTheDevice) {
    const std::int32_t s = load("short.wav", 1, 44100, qvtest::sineWave(4410, 1, 44100, 441.0, 10000));
    const std::int32_t ch = play(s);
    // From here the device pulls the sound itself; this test never calls mix().
    lib.holdDevice(false);
    // The sound lasts a tenth of a second. The limit of 5 seconds turns a device that never runs
    // into a failed check instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (lib.channelStatus(ch) == kChannelPlaying && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(lib.channelStatus(ch), kChannelStopped);
    EXPECT_EQ(lib.outputRate(), 44100);
}

TEST_F(SdlSoundLibrary, LoadsOnAnotherThreadWhilePlaying) {
    files::add("w.wav", qvtest::makeWav(1, 16, 44100, qvtest::sineWave(3000, 1, 44100, 441.0, 5000)));
    files::add("o.ogg", qvtest::makeOgg(1, 22050, qvtest::sineWave(3000, 1, 22050, 441.0, 5000)));
    const std::int32_t first = lib.sampleLoadFile("w.wav", 1);
    ASSERT_GE(first, 1);
    // With the device running, its playback, the loader and this thread's calls all use the
    // library at the same time.
    lib.holdDevice(false);

    std::atomic<int> loaded{0};
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            const std::int32_t id = lib.sampleLoadFile(i % 2 ? "o.ogg" : "w.wav", 1);
            if (id > 0) ++loaded;
            // Unloads 7 of the 20 (i = 0, 3, ... 18), so samples are removed as well as added
            // during playback. The count above is taken before that.
            if (i % 3 == 0) lib.sampleUnload(id);
        }
    });
    // Pan runs from 0 to 98 and every second channel is stopped, which keeps the channel table
    // changing while the loader works.
    for (int i = 0; i < 50; ++i) {
        const std::int32_t ch = play(first, 50, i * 2);
        lib.mix(256);
        lib.channelSetVolume(ch, i);
        if (i % 2) lib.channelStop(ch);
    }
    // The join has to come first: the checks below read the file table without its mutex.
    loader.join();
    EXPECT_EQ(loaded.load(), 20);
    // The callbacks ran on the loading threads only.
    EXPECT_EQ(files::files().callers.size(), 2u);
    EXPECT_EQ(files::files().opens, files::files().closes);
}
