/*
 * Covers the sound code that needs no device: error texts, reading a whole file through callbacks,
 * the recording null library and the swap of the current library. The null library keeps samples
 * and channels and checks ids, but plays nothing, so a test sets a channel's end by hand. It logs
 * calls with arguments and results, and can be told what to answer next.
 */
#include <gtest/gtest.h>

#include "platform/sound/SoundLibrary.h"
#include "SoundFilesFixture.h"

using namespace platform;
namespace files = qvtest::sound;

TEST(SoundErrorText, KnownCodesAndTheRest) {
    const struct {
        std::int32_t code;
        std::u16string text;
    } cases[] = {
        {-1, u"в системе нет звукового устройства"},
        {-4, u"ошибка параметры не годяться"},
        {-10, u"ошибка нет свободного канала для воспроизведения"},
        {-11, u"ошибка создания 3х мерного звукового буфера"},
        {-12, u"ошибка создания 3х мерного звукового буфера"},
        {-16, u"ошибка 3D алгоритм не поддерживаеться "},
        {-26, u"плохой семпл"},
        {-28, u"ошибка получения параметров микшера"},
        {-29, u"-29"},
        {0, u"0"},
        {7, u"7"},
    };
    // Texts are compared to the letter, spelling and trailing space included. Codes without a
    // text, such as -29, 0 and 7, come back as plain digits.
    for (const auto& c : cases) EXPECT_EQ(soundErrorText(c.code), c.text) << c.code;
    // A code without a text would start with its minus sign, so this shows that -1 to -28 all have
    // one.
    for (std::int32_t code = -1; code >= -28; --code) EXPECT_NE(soundErrorText(code)[0], u'-') << code;
}

// Resets the table on both sides of a test, since the behaviour switches would otherwise carry
// over into the next one.
class ReadSoundFile : public ::testing::Test {
protected:
    void SetUp() override { files::reset(); }
    void TearDown() override { files::reset(); }
};

TEST_F(ReadSoundFile, ReadsWholeFileWhateverTheSeekAndReadSizes) {
    std::string bytes(200000, '\0');
    // The pattern repeats every 256 bytes. Neither read limit, 1000 or 333, is a multiple of that,
    // so a piece skipped or read twice would shift the pattern and show up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    files::add("a.wav", bytes);
    const struct {
        bool movingSeek;
        std::int32_t readLimit;
    } cases[] = {{false, 0}, {true, 0}, {false, 1000}, {true, 333}};
    for (const auto& c : cases) {
        files::files().movingSeek = c.movingSeek;
        files::files().readLimit = c.readLimit;
        std::vector<std::uint8_t> out;
        // At 333 bytes a read the file takes 601 reads with data, so a short read must not be
        // taken for the end.
        EXPECT_EQ(readSoundFile(files::callbacks(), "a.wav", out), 0);
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes) << c.movingSeek << " " << c.readLimit;
    }
    EXPECT_EQ(files::files().opens, files::files().closes);
}

TEST_F(ReadSoundFile, FailuresAnswerCodesAndAlwaysClose) {
    files::add("a.wav", std::string(5000, 'x'));
    std::vector<std::uint8_t> out;
    EXPECT_EQ(readSoundFile(files::callbacks(), "missing.wav", out), kSoundSampleInit);

    files::files().failRead = true;
    EXPECT_EQ(readSoundFile(files::callbacks(), "a.wav", out), kSoundSampleInit);
    EXPECT_TRUE(out.empty());
    files::files().failRead = false;

    files::files().failClose = true;
    // All bytes arrived, yet a failing close still makes the whole read fail.
    EXPECT_EQ(readSoundFile(files::callbacks(), "a.wav", out), kSoundSampleInit);
    files::files().failClose = false;

    // A size far beyond what the file holds allocates nothing for it: the
    // read stops where the bytes end.
    files::files().sizeOverride = 100000000;
    EXPECT_EQ(readSoundFile(files::callbacks(), "a.wav", out), 0);
    EXPECT_EQ(out.size(), 5000u);
    // The largest 32-bit size is refused outright, while the 100000000 above was only a claim that
    // the read corrected.
    files::files().sizeOverride = 0x7FFFFFFF;
    EXPECT_EQ(readSoundFile(files::callbacks(), "a.wav", out), kSoundTooLarge);

    EXPECT_EQ(readSoundFile(sSoundFileCallbacks{}, "a.wav", out), kSoundInvalidParameter);
    // Failed opens aren't counted, so equal numbers mean that each file opened above was closed,
    // on the failing paths too.
    EXPECT_EQ(files::files().opens, files::files().closes);
}

class NullSoundLibrary : public ::testing::Test {
protected:
    void SetUp() override { files::reset(); }
    void TearDown() override { files::reset(); }
    cNullSoundLibrary lib;
};

TEST_F(NullSoundLibrary, RecordsCallsWithArgumentsAndResults) {
    sSoundInit init;
    init.field9 = 200;
    init.field11 = 1.0f;
    ASSERT_EQ(lib.init(init), 0);
    ASSERT_EQ(lib.setFileCallbacks(files::callbacks()), 0);
    EXPECT_EQ(lib.setEnvironmentPreset(3), 0);
    EXPECT_EQ(lib.groupSetVolume(2, 70), 0);
    files::add("Sounds/click.wav", "RIFF");
    const std::int32_t s = lib.sampleLoadFile("Sounds/click.wav", 1);
    ASSERT_GE(s, 1);
    // The frequency call is an argument here, so it runs, and is logged, before samplePlayEx.
    const std::int32_t ch = lib.samplePlayEx(s, 1, 2, 0, 0, 70, lib.sampleGetFileFrequency(s), 50);
    ASSERT_GE(ch, 0);

    const auto calls = lib.calls();
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const auto& c : calls) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"init", "setFileCallbacks", "setEnvironmentPreset", "groupSetVolume",
                                               "sampleLoadFile", "sampleGetFileFrequency", "samplePlayEx"}));
    // The log holds integers, so a float is stored in thousandths: field11's 1.0 is the 1000 in
    // eleventh place, and field9's 200 is the ninth.
    EXPECT_EQ(calls[0].args, (std::vector<std::int64_t>{0, 0, 44100, 16, 0, 0, 0, 0, 200, 0, 1000, 0, 0}));
    EXPECT_EQ(calls[4].text, "Sounds/click.wav");
    EXPECT_EQ(calls[4].result, s);
    // The 22050 is the null library's own answer; the file held just "RIFF", with no rate to read.
    EXPECT_EQ(calls[6].args, (std::vector<std::int64_t>{s, 1, 2, 0, 0, 70, 22050, 50}));
    EXPECT_EQ(lib.count("samplePlayEx"), 1u);
    EXPECT_EQ(files::files().opens, 1);
    EXPECT_EQ(files::files().closes, 1);
}

TEST_F(NullSoundLibrary, ChannelsKeepWhatWasSet) {
    ASSERT_EQ(lib.init({}), 0);
    const std::int32_t s = lib.sampleLoadFile("x.ogg", 1);  // no callbacks: nothing is read
    const std::int32_t ch = lib.samplePlayEx(s, 0, 1, 1, 0, 150, 22050, 50);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPlaying);
    EXPECT_EQ(lib.channelGetVolume(ch), 100);  // clamped
    EXPECT_EQ(lib.channelSetVolume(ch, 40), 0);
    EXPECT_EQ(lib.channelGetVolume(ch), 40);
    EXPECT_EQ(lib.channelSetPan(ch, 10), 0);
    EXPECT_EQ(lib.channelGetPan(ch), 10);
    EXPECT_EQ(lib.channelGetLength(ch), 1000);
    // The length is 1000 frames, so 999 is the last position accepted.
    EXPECT_EQ(lib.channelSetPlayPosition(ch, 999), 0);
    EXPECT_EQ(lib.channelSetPlayPosition(ch, 1000), kSoundInvalidParameter);
    EXPECT_EQ(lib.channelGetPlayPosition(ch), 999);

    EXPECT_EQ(lib.channelPause(ch, 1), 0);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPaused);
    EXPECT_EQ(lib.channelPause(ch, 0), 0);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPlaying);
    // Stands in for a sound running out, which never happens by itself here.
    lib.setChannelStatus(ch, kChannelStopped);
    EXPECT_EQ(lib.channelStart(ch), 0);
    EXPECT_EQ(lib.channelStatus(ch), kChannelPlaying);

    EXPECT_EQ(lib.channelStop(ch), 0);
    // Stopping forgets the id, whereas the status set by hand above left the channel there to be
    // started again.
    EXPECT_EQ(lib.channelStatus(ch), kSoundInvalidParameter);
    EXPECT_EQ(lib.channelStatus(-1), kSoundInvalidParameter);
    EXPECT_EQ(lib.samplePlayEx(s + 1, 0, 1, 1, 0, 50, 22050, 50), kSoundInvalidParameter);
    EXPECT_EQ(lib.samplePlayEx(s, 0, kSoundGroups, 1, 0, 50, 22050, 50), kSoundInvalidParameter);
}

TEST_F(NullSoundLibrary, ForcedResultsAndNotInitialised) {
    EXPECT_EQ(lib.setFileCallbacks(files::callbacks()), kSoundNotInitialised);
    EXPECT_EQ(lib.sampleLoadFile("x.wav", 1), kSoundNotInitialised);
    // A forced result is used up by one call: this init fails and leaves the library
    // uninitialised, the next one works.
    lib.forceResult("init", kSoundNoDevice);
    EXPECT_EQ(lib.init({}), kSoundNoDevice);
    EXPECT_FALSE(lib.initialised());
    EXPECT_EQ(lib.init({}), 0);

    // Forced results for one name queue up and are handed out in the order given; the third play
    // gets an ordinary id.
    lib.forceResult("samplePlayEx", kSoundNoFreeChannel);
    lib.forceResult("samplePlayEx", 42);
    const std::int32_t s = lib.sampleLoadFile("x.wav", 1);
    EXPECT_EQ(lib.samplePlayEx(s, 0, 1, 1, 0, 50, 22050, 50), kSoundNoFreeChannel);
    EXPECT_EQ(lib.samplePlayEx(s, 0, 1, 1, 0, 50, 22050, 50), 42);
    EXPECT_GE(lib.samplePlayEx(s, 0, 1, 1, 0, 50, 22050, 50), 0);
}

TEST_F(NullSoundLibrary, LoadReadsThroughCallbacksAndReportsTheirFailure) {
    ASSERT_EQ(lib.init({}), 0);
    ASSERT_EQ(lib.setFileCallbacks(files::callbacks()), 0);
    EXPECT_EQ(lib.sampleLoadFile("missing.ogg", 1), kSoundSampleInit);
    // The failed load must not leave a sample entry behind.
    EXPECT_TRUE(lib.samples().empty());
    files::add("a.ogg", "OggS");
    // The four bytes are read but not decoded, so they are enough for a valid id.
    const std::int32_t s = lib.sampleLoadFile("a.ogg", 1);
    EXPECT_GE(s, 1);
    EXPECT_EQ(lib.samples().at(s), "a.ogg");
    EXPECT_EQ(lib.sampleUnload(s), 0);
    EXPECT_EQ(lib.sampleUnload(s), kSoundInvalidParameter);
}

TEST(SoundLibraryBackend, CurrentCanBeReplacedAndRestored) {
    auto null = std::make_unique<cNullSoundLibrary>();
    // Kept to compare addresses once ownership has moved to setSoundLibrary.
    auto* raw = null.get();
    setSoundLibrary(std::move(null));
    EXPECT_EQ(&soundLibrary(), raw);
    setSoundLibrary(nullptr);
    // Passing nullptr brings back a default library, which must be of another type than the null
    // one.
    EXPECT_EQ(dynamic_cast<cNullSoundLibrary*>(&soundLibrary()), nullptr);
}
