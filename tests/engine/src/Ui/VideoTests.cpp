// The video control over the fake video library (pacing, events, seeking,
// looping, the frame texture) and over the real one (a clip in a pack).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Scavenger.h"
#include "Ui/Video.h"
#include "graphics/DynamicTexture.h"
#include "platform/video/Video.h"
#include "support/TestFiles.h"
#include "support/UiSupport.h"
#include "support/VideoFixtures.h"
#include "support/ZipWriter.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

// A timer whose game time may stand still while real time runs.
class SplitTimer : public qvtest::ManualTimer {
public:
    Float scaled = -1;  // below 0: the same as the real time
    Float getDt() override { return scaled < 0 ? ManualTimer::getDt() : scaled; }
};

// What the frame events saw: (tag, current frame) in call order.
std::vector<std::pair<std::string, Int>> g_calls;
// Reads the frame at the moment of the call, so a test sees which picture was current. The data
// must be a C string; an event with null data may not fire with this callback.
void record(cVideoControl* video, void* data) {
    g_calls.emplace_back(static_cast<const char*>(data), video->getCurrentFrame());
}
// Pauses the clip and drops every event, as a segment's end does.
void pauseAndClear(cVideoControl* video, void* data) {
    record(video, data);
    video->pause();
    // This empties the control's event list while the control is still working through one of its
    // frames, so the dispatch must not rely on the list staying as it was.
    video->clearFrameEvents();
}

// Controls made by make() belong to roots; the returned pointers are good until roots is cleared.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        auto fake = std::make_unique<platform::cFakeVideoLibrary>();
        // The library is handed over on the next line, so the shared log has to be fetched first;
        // through it a test can still see what was opened and sought.
        log = fake->log();
        platform::setVideo(std::move(fake));
        // Width, height, pictures a second, picture count: 48 at 16 a second make the 3 seconds
        // expected of getDuration(). The extra 0 in Uncounted.fake makes that clip report no
        // count, though it holds 20 pictures.
        files.writeData("Comics/Clip16.fake", "FAKEVIDEO 8 4 16 48");
        files.writeData("Comics/Clip25.fake", "FAKEVIDEO 8 4 25 100");
        files.writeData("Comics/Uncounted.fake", "FAKEVIDEO 8 4 10 20 0");
        files.writeData("Comics/Broken.fake", "not a clip");
        files.rebuild();
    }
    void TearDown() override {
        // The controls go first, while the library that opened their clips is still in place.
        roots.clear();
        cScavenger::freeAll();
        platform::setVideo(nullptr);
        clearErrorTrace();
    }

    cVideoControl* make(const std::string& attributes) {
        auto* video = new cVideoControl(nullptr);
        roots.emplace_back(video);
        // Visible and Enable are set for every control, since a process pass reaches only shown
        // and enabled views.
        auto doc = qvtest::parseXML("<v Visible='1' Enable='1' " + attributes + "/>");
        video->loadXML(doc.get());
        return video;
    }
    // A dt of 0 still runs the control, which is how the tests ask for a picture that is due at
    // once.
    void frames(int n, Float dt) {
        timer.setDt(dt);
        for (int i = 0; i < n; ++i) UI::runProcessPass();
    }
    // The colour the frame texture shows.
    static UInt shown(cVideoControl* video) {
        auto* texture = dynamic_cast<cMemoryTexture*>(video->getPicture());
        return texture ? texture->getPixel(1, 1) : 0;
    }

    qvtest::TestFiles files;
    SplitTimer timer;
    std::shared_ptr<platform::cFakeVideoLibrary::sLog> log;
    std::vector<std::unique_ptr<cView>> roots;
};

TEST_F(VideoTest, ReadsItsAttributesAndOpensOnlyWhenPlayed) {
    // The seek factor is the largest 32-bit value, which play() replaces by the clip's own
    // key-frame distance; the 10 in the seek test is kept.
    cVideoControl* video = make("Video='Comics/Clip16.fake tail' Loop='1' SeekFactor='4294967295'");
    EXPECT_EQ(video->getType(), 6);
    EXPECT_EQ(video->getVideoPath(), "Comics/Clip16.fake");  // cut at the blank
    EXPECT_TRUE(video->getLoop());
    EXPECT_FALSE(video->isOpened());
    EXPECT_EQ(log->opened, 0);
    EXPECT_EQ(video->getVideoSize(), Vector2(0, 0));
    EXPECT_EQ(video->timeToFrame(1), 0u);

    video->play();
    EXPECT_TRUE(video->isOpened());
    EXPECT_TRUE(video->isPlaying());
    EXPECT_EQ(video->getFramesCount(), 48u);
    EXPECT_EQ(video->getVideoSize(), Vector2(8, 4));
    EXPECT_EQ(video->getSeekFactor(), 12u);  // the clip's key-frame distance
    EXPECT_EQ(video->timeToFrame(1.0f), 16u);
    // 0.99 s * 16 = 15.84, cut down to picture 15 and not rounded to 16.
    EXPECT_EQ(video->timeToFrame(0.99f), 15u);
    EXPECT_EQ(video->getDuration(), 3.0f);
    // The bytes came through the engine's file; the name is the data
    // folder's path plus the clip's.
    EXPECT_EQ(log->lastBytes, "FAKEVIDEO 8 4 16 48");
    ASSERT_EQ(log->names.size(), 1u);
    EXPECT_EQ(log->names[0], (files.dataFolder() / "Comics/Clip16.fake").string());
}

TEST_F(VideoTest, PacingFollowsRealTimeWithAtMostOnePicturePerFrame) {
    struct Case {
        const char* clip;
        Float gameFps;
        int gameFrames;
        int minDecoded, maxDecoded;
    };
    // Each case covers one second of real time, as the pass count equals the rate. With 15 passes
    // against 25 pictures, one picture a pass is the limit: 15 are shown and the rest wait, not
    // skipped.
    const Case cases[] = {
        {"Comics/Clip16.fake", 64, 64, 16, 16},  // one picture every fourth frame
        {"Comics/Clip25.fake", 60, 60, 24, 25},  // every second or third frame
        {"Comics/Clip25.fake", 15, 15, 15, 15},  // slow game: the clip slows down
        {"Comics/Clip16.fake", 8, 8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip << " at " << c.gameFps << " frames a second");
        roots.clear();
        cVideoControl* video = make(std::string("Video='") + c.clip + "'");
        video->play();
        int decoded = 0, longestGap = 0, gap = 0;
        Int last = video->getCurrentFrame();
        for (int i = 0; i < c.gameFrames; ++i) {
            frames(1, 1 / c.gameFps);
            const Int now = video->getCurrentFrame();
            EXPECT_LE(now - last, 1);
            if (now != last) {
                ++decoded;
                // Gaps between pictures, after the first one that comes at once.
                if (decoded > 2) longestGap = std::max(longestGap, gap);
                gap = 0;
            } else {
                ++gap;
            }
            last = now;
        }
        EXPECT_GE(decoded, c.minDecoded);
        EXPECT_LE(decoded, c.maxDecoded);
        EXPECT_EQ(shown(video), platform::cFakeVideoLibrary::pixelOf(static_cast<UInt>(last)));
        // 60 passes for 25 pictures is 2.4 passes a picture, so between two pictures at most two
        // passes go by without a new one.
        if (c.gameFps == 60) {
            EXPECT_LE(longestGap, 2);
        }
    }
}

TEST_F(VideoTest, StoppedGameTimeDoesNotStopTheClip) {
    cVideoControl* video = make("Video='Comics/Clip16.fake'");
    // getDt() now gives 0 on every pass, yet 16 passes of 1/16 s must bring pictures 0 to 15: the
    // pacing may not depend on the scaled time.
    timer.scaled = 0;
    video->play();
    frames(16, 1.0f / 16);
    EXPECT_EQ(video->getCurrentFrame(), 15);
}

TEST_F(VideoTest, EventsFireOnTheirFrameInTheOrderAdded) {
    cVideoControl* video = make("Video='Comics/Clip16.fake'");
    // The frames come in as 3, 0, 3, 5: the calls must follow the playing order, and the two on
    // frame 3 keep the order in which they were added.
    video->addFrameEvent(3, &record, const_cast<char*>("b1"));
    video->addFrameEvent(0, &record, const_cast<char*>("a"));
    video->addFrameEvent(3, &record, const_cast<char*>("b2"));
    video->addFrameEvent(5, &record, const_cast<char*>("c"));
    video->play();
    frames(1, 0);  // the first picture comes at once
    EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, Int>>{{"a", 0}}));
    frames(8, 1.0f / 16);
    EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, Int>>{{"a", 0}, {"b1", 3}, {"b2", 3}, {"c", 5}}));
    // Removing the (callback, no data) pair of a frame leaves the others.
    video->addFrameEvent(20, &record, nullptr);
    video->addFrameEvent(20, &record, const_cast<char*>("d"));
    video->removeFrameEvent(20, &record);
    // Events are grouped by frame and ordered by it, so the last group is that of frame 20, the
    // highest; only the call with data is left in it.
    ASSERT_EQ(video->getFrameEvents().back().m_calls.size(), 1u);
    EXPECT_EQ(video->getFrameEvents().back().m_calls[0].second, static_cast<void*>(const_cast<char*>("d")));
}

TEST_F(VideoTest, ACallbackThatPausesAndClearsLetsTheOthersRunAndNewEventsFire) {
    cVideoControl* video = make("Video='Comics/Clip16.fake'");
    video->addFrameEvent(4, &pauseAndClear, const_cast<char*>("end"));
    video->addFrameEvent(4, &record, const_cast<char*>("same frame"));
    video->addFrameEvent(6, &record, const_cast<char*>("dropped"));
    video->play();
    frames(20, 1.0f / 16);
    EXPECT_FALSE(video->isPlaying());
    EXPECT_EQ(video->getCurrentFrame(), 4);
    EXPECT_TRUE(video->getFrameEvents().empty());
    // The next segment's events, added while paused, fire normally.
    video->addFrameEvent(7, &record, const_cast<char*>("next"));
    video->play();
    frames(20, 1.0f / 16);
    EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, Int>>{{"end", 4}, {"same frame", 4}, {"next", 7}}));
}

TEST_F(VideoTest, AnEventAddedForAFramePlayedAlreadyDoesNotHideTheNextOne) {
    cVideoControl* video = make("Video='Comics/Clip16.fake'");
    video->addFrameEvent(6, &record, const_cast<char*>("six"));
    video->play();
    frames(5, 1.0f / 16);  // frames 0..4
    ASSERT_EQ(video->getCurrentFrame(), 4);
    // Frame 2 is behind the current picture 4, so this event sorts in front of those still due and
    // must not run. The control has to keep its place: next come 5, then 6.
    video->addFrameEvent(2, &record, const_cast<char*>("past"));
    video->addFrameEvent(5, &record, const_cast<char*>("five"));
    frames(3, 1.0f / 16);
    EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, Int>>{{"five", 5}, {"six", 6}}));
}

TEST_F(VideoTest, SeekLimitsToTheLastFrameAndShowsTheTargetNext) {
    cVideoControl* video = make("Video='Comics/Clip25.fake' SeekFactor='10'");
    video->seek(5);  // not open yet: nothing
    EXPECT_TRUE(log->seeks.empty());
    video->play();
    frames(3, 1.0f / 25);
    video->addFrameEvent(99, &record, const_cast<char*>("last"));
    video->seek(1000);
    ASSERT_EQ(log->seeks.size(), 1u);
    // The log holds the target and the seek factor. 1000 is cut to the last of 100 pictures, 99,
    // and the 10 comes from the attribute.
    EXPECT_EQ(log->seeks[0], std::make_pair(99u, 10u));
    frames(1, 0);
    EXPECT_EQ(video->getCurrentFrame(), 99);
    EXPECT_EQ(shown(video), platform::cFakeVideoLibrary::pixelOf(99));
    EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, Int>>{{"last", 99}}));
    // Near the start the decoder lands no earlier than frame 0.
    video->seek(3);
    // The factor is cut to the target's own number: 10 pictures back from 3 would lie before the
    // start.
    EXPECT_EQ(log->seeks.back(), std::make_pair(3u, 3u));
    frames(1, 0);
    EXPECT_EQ(shown(video), platform::cFakeVideoLibrary::pixelOf(3));
}

TEST_F(VideoTest, TheEndStopsOrKeepsALoopingClipOnItsLastPictureAndPlayStartsOver) {
    for (const Bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        roots.clear();
        g_calls.clear();
        cVideoControl* video = make(std::string("Video='Comics/Clip16.fake' Loop='") + (loop ? "1" : "0") + "'");
        video->addFrameEvent(0, &record, const_cast<char*>("start"));
        video->play();
        // The 48 pictures end well before 60 passes; the remaining passes must neither move the
        // picture nor start a looping clip again by themselves.
        frames(60, 1.0f / 16);
        EXPECT_EQ(video->isPlaying(), loop);
        EXPECT_TRUE(video->isEnded());
        EXPECT_EQ(video->getCurrentFrame(), 47);
        EXPECT_EQ(shown(video), platform::cFakeVideoLibrary::pixelOf(47));
        // A looping clip still counts as playing at its end, so the pause brings both cases to the
        // same state before play() rewinds them.
        video->pause();
        video->play();
        frames(1, 0);
        EXPECT_EQ(video->getCurrentFrame(), 0);
        EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, Int>>{{"start", 0}, {"start", 0}}));
    }
}

TEST_F(VideoTest, AClipThatCountsNoFramesStillSeeksAndStartsOver) {
    cVideoControl* video = make("Video='Comics/Uncounted.fake'");
    video->play();
    EXPECT_EQ(video->getFramesCount(), 0u);
    // With a count of 0 there is no last frame to limit the target to, so 7 has to go through as
    // it is.
    video->seek(7);
    frames(1, 0);
    EXPECT_EQ(video->getCurrentFrame(), 7);
    // From 7 it takes 12 passes to picture 19; the end is noticed when the pictures run out, not
    // from the count.
    frames(30, 0.1f);
    EXPECT_FALSE(video->isPlaying());
    EXPECT_EQ(video->getCurrentFrame(), 19);
    video->play();
    frames(1, 0);
    EXPECT_EQ(video->getCurrentFrame(), 0);
}

TEST_F(VideoTest, PauseKeepsThePictureAndEveryNewPictureFillsTheTextureOnce) {
    cVideoControl* video = make("Video='Comics/Clip16.fake'");
    EXPECT_EQ(video->getPicture(), nullptr);
    video->play();
    frames(1, 1.0f / 16);
    auto* texture = dynamic_cast<cMemoryTexture*>(video->getPicture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTextureWidth(), 8u);
    EXPECT_EQ(texture->getTextureHeight(), 4u);
    frames(3, 1.0f / 16);
    // One picture from the first pass and three from these give four locks, all on the texture
    // fetched after the first picture: it is refilled, not replaced.
    EXPECT_EQ(texture->getLockCount(), 4u);
    video->pause();
    frames(5, 1.0f / 16);
    EXPECT_EQ(texture->getLockCount(), 4u);
    EXPECT_EQ(video->getCurrentFrame(), 3);
    EXPECT_EQ(texture->getPixel(7, 3), platform::cFakeVideoLibrary::pixelOf(3));
}

TEST_F(VideoTest, AMissingFileThrowsAndAnUnknownFormatPlaysNothing) {
    cVideoControl* missing = make("Video='Comics/None.fake'");
    try {
        missing->play();
        FAIL() << "no error";
    } catch (const String& text) {
        EXPECT_NE(text.find("File \"Comics/None.fake\" not found."), String::npos) << text;
        EXPECT_NE(text.find("cVideoControl::play"), String::npos) << text;
    }
    cVideoControl* broken = make("Video='Comics/Broken.fake'");
    testing::internal::CaptureStdout();
    // A file that exists but is no clip does not throw: play() prints one line and leaves the
    // control closed.
    broken->play();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Unknown input format\n");
    EXPECT_FALSE(broken->isOpened());
    EXPECT_FALSE(broken->isPlaying());
    frames(2, 0.1f);
    EXPECT_EQ(broken->getPicture(), nullptr);
}

// The real library reads a clip out of a pack, found by a name in another
// letter case.
TEST(VideoPack, AClipNamedInMixedCaseInsideAPackPlays) {
    // Null selects the real library. There is no fixture here, so the test sets up and cleans up
    // by itself.
    platform::setVideo(nullptr);
    qvtest::TestFiles files;
    qvtest::ClipShape shape;
    shape.frames = 20;
    shape.fps = 10;
    qvtest::writeZip(files.dataFolder() / "clips.pack", {{"comics/farm_story.avi", qvtest::makeClip(shape)}});
    files.rebuild();
    qvtest::ManualTimer timer;
    {
        cVideoControl video(nullptr);
        video.setVideoPath("Comics/Farm_Story.AVI");
        video.play();
        ASSERT_TRUE(video.isOpened());
        EXPECT_EQ(video.getFramesCount(), 20u);
        timer.setDt(0.1f);
        for (int i = 0; i < 12; ++i) video.process();
        ASSERT_EQ(video.getCurrentFrame(), 11);
        auto* texture = dynamic_cast<cMemoryTexture*>(video.getPicture());
        ASSERT_NE(texture, nullptr);
        // The number is read back from the pixels themselves, so a right frame counter over a
        // wrong picture would fail.
        EXPECT_EQ(qvtest::stripeNumber(texture->getPixels().data(), texture->getTextureWidth() * 4,
                                       static_cast<int>(texture->getTextureWidth()),
                                       static_cast<int>(texture->getTextureHeight())),
                  11);
        video.seek(4);
        // The step is still 0.1 s, one picture long, yet the target itself must show, not the one
        // after it.
        video.process();
        EXPECT_EQ(qvtest::stripeNumber(texture->getPixels().data(), texture->getTextureWidth() * 4,
                                       static_cast<int>(texture->getTextureWidth()),
                                       static_cast<int>(texture->getTextureHeight())),
                  4);
    }
    cScavenger::freeAll();
}

}  // namespace
