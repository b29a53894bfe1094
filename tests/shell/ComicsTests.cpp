// The comics: reading and checking "Comics/Comics.xml", playing a comic page
// by page over the fake video library, continue and Escape, the pulsing
// continue button, the comic's music, the comics screen and the schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "Game/level/Levels.h"
#include "Sound/Channel.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/Video.h"
#include "input/Input.h"
#include "platform/input/DikCodes.h"
#include "platform/input/FakeInput.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/video/Video.h"
#include "shell/ComicsLoop.h"
#include "shell/ComicsManager.h"
#include "shell/Protection.h"
#include "shell/Screens.h"
#include "support/GameFolders.h"
#include "support/SoundFixtures.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace {

// Two comics over clips of 8 frames a second. Comic 1: page 1 plays frames
// F1 (0-1 s, captions A at 0 and B at 0.5 s) and F2 (1-2 s, caption C at its
// start), page 2 plays F3 (2-4 s, caption D at 1 s after its start), with
// music. Comic 2: page 2 alone, without music, due after level 3.
const char* const kComics = R"(<?xml version="1.0" encoding="UTF-8"?>
<Comics Visible="0" Enable="0" Speed="2" AlphaTime="0.4">
  <ContinueButton Visible="1" Enable="1" position="700 550" size="160 48" RenderType="3">
    <ScaleEffect max_scale="1.5 1.2" period="1"/>
  </ContinueButton>
  <Text Visible="0" Enable="1" position="400 520" size="600 80" Localized="0"/>
  <FrameList>
    <F From="0" To="1"><Texts><T Index="1"/><T Index="2"/></Texts></F>
    <F From="1" To="2"><Texts><T Index="3"/></Texts></F>
    <F From="2" To="4"><Texts><T Index="4"/></Texts></F>
  </FrameList>
  <PageList>
    <P><Frames><F Index="1"/><F Index="2"/></Frames></P>
    <P><Frames><F Index="3"/></Frames></P>
  </PageList>
  <TextList>
    <T Time="0" ShowTime="0.3"><Text>A</Text></T>
    <T Time="0.5" ShowTime="2"><Text>B</Text></T>
    <T Time="0" ShowTime="0.5"><Text>C</Text></T>
    <T Time="1" ShowTime="0.5"><Text>D</Text></T>
  </TextList>
  <ComicsList>
    <C showAfter="0" Audio="Music/comics.wav">
      <Video Video="Comics/story.fake" Visible="0" Enable="0" position="400 260" size="320 240"/>
      <Pages><P Index="1"/><P Index="2"/></Pages>
    </C>
    <C showAfter="3" Audio="">
      <Video Video="Comics/second.fake" Visible="0" Enable="0"/>
      <Pages><P Index="2"/></Pages>
    </C>
  </ComicsList>
</Comics>
)";

// The same file with one piece replaced.
std::string comicsWith(const std::string& from, const std::string& to) {
    std::string text = kComics;
    // The first match is the one replaced, so `from` must be long enough to pick its place.
    // `<Pages><P Index="2"/></Pages>` hits comic 2, because in comic 1 another P stands between
    // `<Pages>` and that index.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A piece that is not found has already failed the check above; the test then goes on with the
    // unchanged file, as replace() at npos would throw.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// startComics takes a plain function, which cannot carry a test's own state, so the ends are
// counted at file level and cleared in SetUp.
int g_ended = 0;
void countEnd() { ++g_ended; }

// SetUp installs the fake platform services and writes the clips and the music; a test then calls
// start() with the comics file it wants, which brings up the engine's managers. The helpers below
// step the comic and work on whichever cComicsManager is alive, whether the test or a comics
// screen made it.
class ComicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ended = 0;
        isStoryMode = false;
        // Profile values, the comics schedule and the story flag are static and outlive a test, so
        // they are cleared both here and in TearDown.
        cProfile::clearProps();
        cComicsLoop::resetSchedule();
        auto video = std::make_unique<platform::cFakeVideoLibrary>();
        // The log is shared and is fetched before the library is moved away, so the test can still
        // read the seeks made later.
        videoLog = video->log();
        platform::setVideo(std::move(video));
        platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
        cSound::registerCreator();
        auto inputSystem = std::make_unique<platform::cFakeInputSystem>();
        // A borrowed pointer: the platform owns the input system from the next line on, and
        // TearDown destroys it. SetUp renews the pointer.
        keys = inputSystem.get();
        platform::setInputSystem(std::move(inputSystem));
        // 32 pictures at 8 a second are 4 s, numbered 0 to 31. A time of 2 s is picture 16, while
        // F3's end at 4 s would be picture 32, one past the clip.
        folders.data("Comics/story.fake", "FAKEVIDEO 8 4 8 32");
        folders.data("Comics/second.fake", "FAKEVIDEO 8 4 8 32");
        folders.data("Music/comics.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(2205, 1, 22050, 440, 8000)));
    }
    void TearDown() override {
        // The screen goes first, then a manager that a test made without a screen. The services
        // they use follow, and the platform libraries under those services come last.
        loop.reset();
        delete cComicsManager::getInstance();
        cScavenger::freeAll();
        levels.reset();
        audio.reset();
        input.reset();
        sound.reset();
        folders.stop();
        platform::setInputSystem(nullptr);
        platform::setSoundLibrary(nullptr);
        cResourceManager::setCreator(RESOURCE_SOUND, nullptr);
        platform::setVideo(nullptr);
        cComicsLoop::resetSchedule();
        cProfile::clearProps();
        isStoryMode = false;
        clearErrorTrace();
    }

    // Kept apart from SetUp so that a test can pass its own version of the comics file. The file
    // is written before the folders start and before a manager or the schedule reads it.
    void start(const std::string& comics = kComics) {
        folders.data("Comics/Comics.xml", comics);
        folders.start();
        sound = std::make_unique<cSoundManager>();
        input = std::make_unique<cInput>(context);
        input->acquireDevices();
        audio = std::make_unique<cAudio>();
        levels = std::make_unique<cLevels>();
    }
    cComicsManager* manager() { return cComicsManager::getInstance(); }
    // Looks the control up afresh on each call, so it stays right after a test deletes one manager
    // and makes another. A manager must be alive.
    cVideoControl* video(Int comics = 0) { return manager()->getComics()[static_cast<size_t>(comics)].Video; }

    // One frame of the process pass at 8 frames a second, noting every
    // caption that became visible.
    void frames(int n) {
        // 0.125 s is one picture at 8 a second. The first pass after a start shows picture 0, so
        // frames(6) ends on picture 5.
        timer.setDt(0.125f);
        for (int i = 0; i < n; ++i) {
            UI::runProcessPass();
            cMultilineText* text = manager()->getTextView();
            // A hidden caption counts as an empty one. That way a caption which hides and later
            // shows again is noted a second time, while one that stays up is noted once.
            const WString shown = text->isOwnVisible() ? text->getText() : WString();
            if (!shown.empty() && shown != lastCaption) captions.push_back(shown.narrow());
            lastCaption = shown;
        }
    }
    // Frames until the page has played (the button pulses), at most `limit`.
    int playPage(int limit = 100) {
        // Returns the number of passes run: 0 if the button is already active, `limit` if the page
        // did not end. Callers check the comic's state afterwards instead of this number.
        int n = 0;
        while (!manager()->getContinueButton()->isActive() && n < limit) {
            frames(1);
            ++n;
        }
        return n;
    }
    void pressEscape() {
        // Press and release are both queued before one process() call, so the comic reacts at
        // once, with no UI pass and no time going by.
        keys->key(platform::dik::Escape, true);
        keys->key(platform::dik::Escape, false);
        input->process();
    }

    qvtest::cGameFolders folders;
    qvtest::ManualTimer timer;
    sContext context;
    platform::cFakeInputSystem* keys = nullptr;
    std::shared_ptr<platform::cFakeVideoLibrary::sLog> videoLog;
    std::unique_ptr<cSoundManager> sound;
    std::unique_ptr<cInput> input;
    std::unique_ptr<cAudio> audio;
    std::unique_ptr<cLevels> levels;
    std::unique_ptr<cComicsLoop> loop;
    std::vector<std::string> captions;
    WString lastCaption;
};

// The file counts frames, pages and captions from 1 and the manager from 0: the captions
// `Index="1"` and `Index="2"` of F1 are read as 0 and 1.
TEST_F(ComicsTest, ReadsTheFileCountingFromZero) {
    start();
    auto* comics = new cComicsManager(nullptr);
    // Frees the manager at the end of the test, also after a failed ASSERT. TearDown then finds no
    // instance and deletes nothing.
    std::unique_ptr<cComicsManager> owner(comics);
    EXPECT_EQ(comics->getSpeed(), 2.0f);
    EXPECT_EQ(comics->getAlphaTime(), 0.4f);
    ASSERT_EQ(comics->getFrames().size(), 3u);
    EXPECT_EQ(comics->getFrames()[0].Texts, (std::vector<Int>{0, 1}));
    EXPECT_EQ(comics->getFrames()[2].From, 2.0f);
    EXPECT_EQ(comics->getFrames()[2].To, 4.0f);
    EXPECT_EQ(comics->getPages(), (std::vector<cComicsManager::PAGE>{{0, 1}, {2}}));
    ASSERT_EQ(comics->getTexts().size(), 4u);
    EXPECT_EQ(comics->getTexts()[1].Time, 0.5f);
    EXPECT_EQ(comics->getTexts()[1].ShowTime, 2.0f);
    EXPECT_EQ(comics->getTexts()[3].Text, WString(u"D"));
    ASSERT_EQ(comics->getComics().size(), 2u);
    EXPECT_EQ(comics->getComics()[0].Pages, (std::vector<Int>{0, 1}));
    EXPECT_EQ(comics->getComics()[0].Audio, "Music/comics.wav");
    EXPECT_EQ(comics->getComics()[1].showAfter, 3);
    EXPECT_EQ(comics->getComics()[1].Video->getVideoPath(), "Comics/second.fake");
    EXPECT_EQ(comics->getContinueButton()->getBaseSize(), Vector2(160, 48));
    EXPECT_EQ(comics->getContinueButton()->getMaxScale(), Vector2(1.5f, 1.2f));
    EXPECT_EQ(comics->getContinueButton()->getMinScale(), Vector2(0.8f, 0.8f));  // default
    EXPECT_EQ(comics->getContinueButton()->getPeriod(), 1.0f);
    EXPECT_FALSE(comics->isVisible());
    // One manager may live at a time; the constructor throws a String while another exists. Tests
    // that build several have to delete the old one first.
    EXPECT_THROW(cComicsManager second(nullptr), String);
}

// Breaks the good file in one place per case and follows the error from the constructor to the
// text in the message box. The problem is the first line of the trace, with the functions it
// passed through after it.
TEST_F(ComicsTest, BrokenFilesGiveACrashReportNamingTheProblem) {
    struct Case {
        const char* what;
        std::string from, to;
        const char* problem;
    };
    // The messages count from 1 as the file does, so the second frame entry of the first page is
    // "frame 2 of page 1".
    const Case cases[] = {
        {"zero frame index", R"(<F Index="2"/></Frames>)", R"(<F Index="0"/></Frames>)",
         "Comics/Comics.xml: frame 2 of page 1 has Index 0, not 1 to 3 of the FrameList."},
        {"page without Frames", R"(<P><Frames><F Index="3"/></Frames></P>)", "<P/>",
         "Comics/Comics.xml: page 2 has no frames."},
        {"page with empty Frames", R"(<P><Frames><F Index="3"/></Frames></P>)", "<P><Frames/></P>",
         "Comics/Comics.xml: page 2 has no frames."},
        {"caption past the list", R"(<T Index="3"/>)", R"(<T Index="5"/>)",
         "Comics/Comics.xml: caption 1 of frame 2 has Index 5, not 1 to 4 of the TextList."},
        {"page index missing", R"(<Pages><P Index="2"/></Pages>)", R"(<Pages><P/></Pages>)",
         "Comics/Comics.xml: page 1 of comic 2 has no Index."},
        {"comic without Pages", R"(<Pages><P Index="2"/></Pages>)", "", "Comics/Comics.xml: comic 2 has no pages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case needs a fresh fixture, as start() may run once per SetUp. The first TearDown
        // undoes the SetUp that gtest ran, and gtest's own TearDown undoes the last SetUp here.
        TearDown();
        SetUp();
        start(comicsWith(c.from, c.to));
        // The screen switcher builds the comics screen; what it throws ends
        // in the crash report.
        String trace;
        try {
            // Held by a unique_ptr so that a screen which is built against expectation is freed
            // before the next case.
            std::unique_ptr<iLoop> screen(createScreen(LOOP_COMICS));
            ADD_FAILURE() << "no error";
        } catch (const String& text) {
            trace = text;
        }
        EXPECT_EQ(trace.substr(0, trace.find('\n')), c.problem);
        EXPECT_NE(trace.find("\nvoid cComicsManager::loadXML( iXML* _xml )\n"), String::npos) << trace;
        EXPECT_NE(trace.find("cComicsLoop::cComicsLoop"), String::npos) << trace;
        // A failed constructor must leave no instance behind, or the next case would fail with the
        // error for a second manager.
        EXPECT_EQ(cComicsManager::getInstance(), nullptr);
        EXPECT_EQ(cComicsLoop::getInstance(), nullptr);

        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        // Borrowed before the move; it is valid until setMessageBox(nullptr) at the end of the
        // case.
        platform::cRecordingMessageBox* shown = boxes.get();
        platform::setMessageBox(std::move(boxes));
        // The test caught the text itself, so it stores it by hand where showError() finds it.
        errorTrace() = trace;
        cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
        protection.showError();
        ASSERT_EQ(shown->boxes().size(), 1u);
        EXPECT_EQ(shown->boxes()[0].caption, "Error");
        // rfind from position 0 gives 0 just when the text begins with the problem.
        EXPECT_EQ(shown->boxes()[0].text.rfind(c.problem, 0), 0u) << shown->boxes()[0].text;
        EXPECT_NE(shown->boxes()[0].text.find("Restart the game please."), std::string::npos);
        platform::setMessageBox(nullptr);
    }
}

TEST_F(ComicsTest, PagesPlayTheirFramesWithCaptionsAndTheButtonPulsesBetweenThem) {
    start();
    new cComicsManager(nullptr);
    manager()->startComics(0, &countEnd);
    EXPECT_TRUE(manager()->isVisible());
    EXPECT_EQ(manager()->getCurrentPage(), 0);
    EXPECT_EQ(manager()->getCurrentFrame(), 0);
    EXPECT_TRUE(video()->isPlaying());
    EXPECT_TRUE(video()->isVisible());

    // Page 1: F1 and F2, 16 pictures; the video stops on F2's end.
    playPage();
    // F2 ends at 2 s, and 2 * 8 is picture 16.
    EXPECT_EQ(video()->getCurrentFrame(), 16);
    EXPECT_FALSE(video()->isPlaying());
    EXPECT_EQ(captions, (std::vector<std::string>{"A", "B", "C"}));
    // Between pages no page is current (-1) and the pending page holds the index that continue
    // will start.
    EXPECT_EQ(manager()->getCurrentPage(), -1);
    EXPECT_EQ(manager()->getPendingPage(), 1);
    EXPECT_TRUE(manager()->getContinueButton()->isActive());
    // While active the button adds the bit 0x80 to the file's RenderType: 3 becomes 0x83. Turning
    // the page must take the bit off again and restore the size, as checked below.
    EXPECT_EQ(manager()->getContinueButton()->getRenderType(), 3u | 0x80u);
    // Nothing more happens until the player turns the page.
    frames(10);
    EXPECT_EQ(video()->getCurrentFrame(), 16);
    EXPECT_EQ(g_ended, 0);

    cComicsManager::onContinue(manager()->getContinueButton());
    EXPECT_EQ(manager()->getCurrentPage(), 1);
    EXPECT_EQ(manager()->getPendingPage(), -1);
    EXPECT_FALSE(manager()->getContinueButton()->isActive());
    EXPECT_EQ(manager()->getContinueButton()->getSize(), Vector2(160, 48));
    EXPECT_EQ(manager()->getContinueButton()->getRenderType(), 3u);
    // Page 2 goes on from where the video stopped, to its last frame (the
    // frame's end lies past the clip: the last picture ends it).
    playPage();
    EXPECT_EQ(video()->getCurrentFrame(), 31);
    EXPECT_EQ(captions, (std::vector<std::string>{"A", "B", "C", "D"}));
    // No pending page after the last one: this is how the next continue knows to end the comic
    // instead of starting a page.
    EXPECT_EQ(manager()->getPendingPage(), -1);
    EXPECT_EQ(g_ended, 0);

    // Continue after the last page ends the comic, once.
    cComicsManager::onContinue(manager()->getContinueButton());
    EXPECT_EQ(g_ended, 1);
    EXPECT_FALSE(manager()->isVisible());
    // After the end both ways to continue must do nothing, or the screen would be told twice that
    // the comic is over.
    cComicsManager::onContinue(manager()->getContinueButton());
    pressEscape();
    EXPECT_EQ(g_ended, 1);
    delete manager();
}

TEST_F(ComicsTest, CaptionsHideAfterTheirShowTimeOrGiveWayToTheNext) {
    start();
    new cComicsManager(nullptr);
    manager()->startComics(0, &countEnd);
    cMultilineText* text = manager()->getTextView();
    frames(1);  // picture 0: caption A for 0.3 s
    EXPECT_TRUE(text->isOwnVisible());
    EXPECT_EQ(text->getText(), WString(u"A"));
    EXPECT_EQ(manager()->getCurrentText(), 0);
    frames(3);  // 0.375 s later it is gone
    // Three more passes are 0.375 s, past A's 0.3 s.
    EXPECT_FALSE(text->isOwnVisible());
    EXPECT_EQ(manager()->getCurrentText(), -1);
    frames(1);  // picture 4: caption B for 2 s
    EXPECT_EQ(text->getText(), WString(u"B"));
    // B starts on picture 4 (0.5 s * 8) with 2 s, and at most one pass of 0.125 s may have been
    // taken off yet.
    EXPECT_GE(manager()->getTextTimeLeft(), 1.875f);
    frames(4);  // picture 8 ends F1
    EXPECT_EQ(text->getText(), WString(u"B"));
    frames(1);  // picture 9 starts F2: its caption C replaces B, for its own time
    EXPECT_EQ(text->getText(), WString(u"C"));
    EXPECT_TRUE(text->isOwnVisible());
    // The index counts within the current frame's captions and not in the TextList: C is the third
    // text of the file but the first of F2, so 0.
    EXPECT_EQ(manager()->getCurrentText(), 0);
    // B would still have more than a second left here, so a value between 0.375 and 0.5 shows that
    // C brought its own time.
    EXPECT_LE(manager()->getTextTimeLeft(), 0.5f);
    EXPECT_GE(manager()->getTextTimeLeft(), 0.375f);
    delete manager();
}

// Leaving page 1 early must seek the video, hide the caption and drop the frame events of page 1
// that have not fired yet.
TEST_F(ComicsTest, ASkipMidPageStartsTheNextPageAtItsBeginningWithoutStaleEvents) {
    start();
    new cComicsManager(nullptr);
    manager()->startComics(0, &countEnd);
    frames(6);  // pictures 0-5 of F1: caption B shows
    ASSERT_EQ(manager()->getCurrentText(), 1);
    ASSERT_EQ(video()->getCurrentFrame(), 5);

    pressEscape();  // Escape is continue
    EXPECT_EQ(manager()->getCurrentPage(), 1);
    EXPECT_EQ(manager()->getCurrentText(), -1);
    EXPECT_FALSE(manager()->getTextView()->isOwnVisible());
    ASSERT_FALSE(videoLog->seeks.empty());
    EXPECT_EQ(videoLog->seeks.back().first, 16u);  // F3 starts at 2 s
    // Only F3's events remain: its caption index 0, its end.
    for (const auto& entry : video()->getFrameEvents()) EXPECT_GE(entry.m_frame, 16u);

    captions.clear();
    frames(1);
    // The first pass after the seek shows the picture it went to, not the one after it.
    EXPECT_EQ(video()->getCurrentFrame(), 16);
    playPage();
    // No end of F1 at picture 8 and no caption of page 1 on the way.
    EXPECT_EQ(video()->getCurrentFrame(), 31);
    // D comes 1 s after F3's start at 2 s, on picture 24.
    EXPECT_EQ(captions, (std::vector<std::string>{"D"}));
    EXPECT_EQ(manager()->getPendingPage(), -1);
    EXPECT_EQ(g_ended, 0);
    // On the last page continue ends the comic at once.
    pressEscape();
    EXPECT_EQ(g_ended, 1);
    delete manager();
}

// Comic 2 has a single page, so continue ends it even though the page is still playing and the
// button is not active.
TEST_F(ComicsTest, SkippingTheLastPageEndsTheComic) {
    start();
    new cComicsManager(nullptr);
    manager()->startComics(1, &countEnd);
    frames(3);
    cComicsManager::onContinue(manager()->getContinueButton());
    EXPECT_EQ(g_ended, 1);
    EXPECT_FALSE(manager()->isVisible());
    delete manager();
}

TEST_F(ComicsTest, MusicPlaysForTheComicAndIsReleasedAtItsEnd) {
    start();
    iResourcePtr ambient = cResourceManager::getInstance()->getSound("Music/comics.wav");
    audio->playAmbientMusic(ambient, false);
    ASSERT_NE(audio->getChannel(), nullptr);
    // Taken while the ambient music plays, so it includes both the test's own reference and the
    // one that playing holds.
    const Int before = ambient->getCount();

    new cComicsManager(nullptr);
    manager()->startComics(0, &countEnd);
    EXPECT_EQ(audio->getChannel(), nullptr);  // the ambient music stops
    ASSERT_NE(manager()->getMusicChannel(), nullptr);
    EXPECT_EQ(manager()->getMusic(), ambient);
    // The comic holds one reference and its channel another.
    EXPECT_EQ(ambient->getCount(), before - 1 + 2);
    cComicsManager::onContinue(nullptr);  // skip page 1
    cComicsManager::onContinue(nullptr);  // skip page 2: the end
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(manager()->getMusicChannel(), nullptr);
    EXPECT_EQ(manager()->getMusic(), nullptr);
    // Both references of the comic are gone, and the ambient music has not been taken up again.
    EXPECT_EQ(ambient->getCount(), before - 1);
    delete manager();

    // An empty Audio is a comic without music.
    new cComicsManager(nullptr);
    manager()->startComics(1, &countEnd);
    EXPECT_EQ(manager()->getMusic(), nullptr);
    EXPECT_EQ(manager()->getMusicChannel(), nullptr);
    delete manager();
    // Gives back the test's own reference from getSound() while the resource manager is still
    // there.
    ambient->release();
}

TEST_F(ComicsTest, TheContinueButtonPulsesAroundItsSize) {
    start();
    cContinueButton button(nullptr);
    auto xml = qvtest::parseXML(R"(<b size="100 50" RenderType="1"><ScaleEffect period="0.5"/></b>)");
    button.loadXML(xml.get());
    button.setActive(false);  // as a comic's start does: the file's values stay
    EXPECT_EQ(button.getRenderType(), 1u);
    button.setActive(true);
    EXPECT_EQ(button.getRenderType(), 0x81u);
    timer.setDt(0.125f);
    // Twice a second from 1.0, growing first, between 0.8 and 1.2.
    const float expected[] = {1.2f, 1.0f, 0.8f, 1.0f, 1.2f, 1.0f, 0.8f};
    for (float scale : expected) {
        button.process();
        EXPECT_NEAR(button.getSize().x, 100 * scale, 1e-3);
        EXPECT_NEAR(button.getSize().y, 50 * scale, 1e-3);
    }
    timer.setDt(0.0625f);
    button.process();
    // An eighth of a period further the sine of 7/4 pi is about -0.707. The scale is 1 - 0.2 *
    // 0.707 = 0.859, a width of about 85.9.
    EXPECT_NEAR(button.getSize().x, 100 * (1 + 0.2f * std::sin(3.14159265f / 4 * 7)), 1e-3);
    button.setActive(true);  // again: the saved render type stays the file's
    button.setActive(false);
    EXPECT_EQ(button.getSize(), Vector2(100, 50));
    EXPECT_EQ(button.getRenderType(), 1u);
}

TEST_F(ComicsTest, TheScreenFinishesWhenTheComicEndsAndRecordsIt) {
    start();
    // The screen takes its comic from this index, which isComicsDue() sets in the game; here the
    // test sets it directly.
    levels->comicsIndex = 1;
    loop.reset(static_cast<cComicsLoop*>(createScreen(LOOP_COMICS)));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getComics(), 1);
    EXPECT_EQ(manager()->getCurrentComics(), 1);
    EXPECT_FALSE(loop->isLoopFinished());
    EXPECT_TRUE(loop->isIdle());
    playPage();
    pressEscape();
    EXPECT_TRUE(loop->isLoopFinished());
    EXPECT_EQ(loop->getLoopResult(), 1);
    EXPECT_TRUE(cProfile::getBool(u"ComicsShowed1"));
    EXPECT_FALSE(cProfile::getBool(u"ComicsShowed0"));

    // While any view fades, the finished screen is not idle.
    {
        cView fading(nullptr);
        fading.show();
        fading.setTransparency(1);
        // Starts the fade without a pass to finish it. The view is destroyed at the end of the
        // block, which makes the screen idle again.
        fading.hideTransparently();
        EXPECT_FALSE(loop->isIdle());
    }
    EXPECT_TRUE(loop->isIdle());
}

// The schedule over given profile values: which comic is due.
TEST_F(ComicsTest, ScheduleDueComicForProfileValues) {
    // The third comic is appended with a lower showAfter than the second, so file order and level
    // order differ.
    const std::string three = comicsWith(R"(  </ComicsList>)", R"(    <C showAfter="2">
      <Video Video="Comics/second.fake"/>
      <Pages><P Index="1"/></Pages>
    </C>
  </ComicsList>)");
    start(three);
    struct Case {
        const char* what;
        bool story;
        std::vector<std::pair<const char16_t*, Int>> ints;
        std::vector<const char16_t*> shown;
        bool due;
        UInt comics;
    };
    // A comic is due when enough levels are completed and it is not recorded as shown; the first
    // such comic in file order wins. With level 3 completed, both comic 1 (after 3) and comic 2
    // (after 2) qualify, and 1 is chosen. The story game uses the same keys with an "s_" prefix.
    const Case cases[] = {
        {"a new player: the comic after 0 levels", false, {}, {}, true, 0},
        {"shown, no level completed", false, {}, {u"ComicsShowed0"}, false, 0},
        {"level 2 completed", false, {{u"Level1", 0}}, {u"ComicsShowed0"}, true, 2},
        {"level 3 completed first is enough for both", false, {{u"Level2", 3}}, {u"ComicsShowed0"}, true, 1},
        {"the story game keeps its own records", true, {{u"Level2", 1}}, {u"ComicsShowed0"}, true, 0},
        {"story: shown and completed under s_", true, {{u"s_Level1", 0}}, {u"s_ComicsShowed0"}, true, 2},
        {"all shown", false, {{u"Level2", 0}}, {u"ComicsShowed0", u"ComicsShowed1", u"ComicsShowed2"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cProfile::clearProps();
        for (Int n = 0; n < 5; ++n) {
            // -1 stands for a level not completed; 0 already counts as completed. Level keys count
            // from 0, so Level2 is level 3.
            cProfile::setInt(u"Level" + intToWString(n), -1);
            cProfile::setInt(u"s_Level" + intToWString(n), -1);
        }
        for (const auto& [key, value] : c.ints) cProfile::setInt(key, value);
        for (const char16_t* key : c.shown) cProfile::setBool(key, true);
        isStoryMode = c.story;
        // Reset so that an index left by the previous case cannot pass for this one's; where no
        // comic is due it is expected to stay 0.
        levels->comicsIndex = 0;
        EXPECT_EQ(isComicsDue(), c.due);
        EXPECT_EQ(levels->comicsIndex, c.comics);
    }
    // The schedule keeps the showAfter values in file order, unsorted, so that a position in it is
    // the comic's index.
    EXPECT_EQ(cComicsLoop::getSchedule(), (std::vector<Int>{0, 3, 2}));
}

TEST_F(ComicsTest, TwoDueComicsPlayOneAfterTheOther) {
    start();
    cProfile::setInt(u"Level2", 0);  // level 3 done: comic 2 is due after comic 1
    std::vector<Int> played;
    // isComicsDue() both answers and stores the comic's index for the screen. The loop ends
    // because a finished screen records its comic as shown.
    while (isComicsDue()) {
        // Stops the test if a comic is not recorded and would be due forever.
        ASSERT_LT(played.size(), 3u);
        loop.reset(static_cast<cComicsLoop*>(createScreen(LOOP_COMICS)));
        played.push_back(loop->getComics());
        // Three rounds are one more than the longest comic here has pages.
        for (int page = 0; page < 3 && !loop->isLoopFinished(); ++page) {
            playPage();
            pressEscape();
        }
        ASSERT_TRUE(loop->isLoopFinished());
        ASSERT_TRUE(loop->isIdle());
        // The old screen must go before the next is built: reset(createScreen(...)) would
        // construct the new one first, and a second manager throws while the old one lives.
        loop.reset();
    }
    EXPECT_EQ(played, (std::vector<Int>{0, 1}));
    EXPECT_TRUE(cProfile::getBool(u"ComicsShowed0"));
    EXPECT_TRUE(cProfile::getBool(u"ComicsShowed1"));
}

}  // namespace
