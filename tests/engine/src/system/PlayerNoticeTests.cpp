// What the player is told of a failed save: the notice given once per kind,
// and the words of a save whose failure costs the player, which no earlier
// notice hides; a notice whose box cannot be made now is kept and shown when
// it can be.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/messagebox/MessageBox.h"
#include "system/ErrorLog.h"
#include "system/PlayerNotice.h"

using namespace Engine;

namespace {

class PlayerNoticeTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new recording backend, and nothing told yet.
    void fresh() {
        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        m_boxes = boxes.get();
        platform::setMessageBox(std::move(boxes));
        resetPlayerNotices();
    }
    void TearDown() override {
        platform::setMessageBox(nullptr);
        resetPlayerNotices();
    }
    [[nodiscard]] const std::vector<platform::sMessageBox>& boxes() const { return m_boxes->boxes(); }

    platform::cRecordingMessageBox* m_boxes = nullptr;
};

// The lines handed to the "error" log while it lives.
class cLogLines {
public:
    cLogLines() : m_previous(setErrorLogHook(&keep)) { lines().clear(); }
    ~cLogLines() { setErrorLogHook(m_previous); }
    cLogLines(const cLogLines&) = delete;
    cLogLines& operator=(const cLogLines&) = delete;
    // How many lines hold the words.
    static size_t count(const std::string& _words) {
        size_t found = 0;
        for (const std::string& line : lines()) found += line.find(_words) != std::string::npos ? 1 : 0;
        return found;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static void keep(const String& _text) { lines().push_back(_text); }
    ErrorLogHook m_previous;
};

// The game's notices are told three ways (once per kind, once per file, and
// every time for a loss): a box the system refuses now is kept, whichever
// way told it, and the ones told after it wait behind it.
class KeptNoticeTest : public PlayerNoticeTest {
protected:
    void SetUp() override {
        PlayerNoticeTest::SetUp();
        freshClock();
    }
    void freshClock() {
        auto clock = std::make_unique<platform::cManualClock>(5000);
        m_clock = clock.get();
        platform::setClock(std::move(clock));
    }
    void TearDown() override {
        platform::setClock(nullptr);
        PlayerNoticeTest::TearDown();
    }
    // Tells the three notices, one each way, in this order.
    static void tellThree() {
        tellPlayerOnce(ePlayerNotice::UnreadableNow, String("/d/profiles.xml"), String("first"));
        tellPlayerOnce(ePlayerNotice::SaveFailed, String("second"));
        tellPlayerOfLoss("third");
    }
    [[nodiscard]] std::vector<std::string> texts() const {
        std::vector<std::string> shown;
        for (const platform::sMessageBox& box : boxes()) shown.push_back(box.text);
        return shown;
    }

    platform::cManualClock* m_clock = nullptr;
};

const std::vector<std::string> kThree{"first", "second", "third"};

}  // namespace

// Refused any number of times (descriptors out for a while), the notices
// come up once a box can be made: each once, in the order told; the log has
// each, and says once, as the first is refused, that it is shown later. The
// main loop's tries come once a second, never every frame.
TEST_F(KeptNoticeTest, ANoticeRefusedABoxIsShownOnceOneCanBeMade) {
    for (const int refusals : {1, 2, 3, 7}) {
        SCOPED_TRACE(std::to_string(refusals) + " refusals");
        fresh();
        freshClock();
        const cLogLines log;
        m_boxes->refuse(refusals);
        tellThree();
        // Each notice told tries the ones kept before it first.
        EXPECT_EQ(m_boxes->refused(), refusals < 3 ? refusals : 3);
        EXPECT_EQ(log.count("could not be made now (a pipe could not be made: too many open files): it is shown as "
                            "soon as one can be"),
                  1u);
        for (const std::string& text : kThree) EXPECT_EQ(log.count("Told the player: " + text), 1u) << text;
        // Frames within a second of a refusal try nothing.
        showKeptNotices();
        m_clock->advance(999);
        showKeptNotices();
        if (refusals >= 3) {
            EXPECT_EQ(m_boxes->refused(), 3);
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(keptNotices(), 3u);
        }
        for (int second = 0; second < 20 && keptNotices() > 0; ++second) {
            m_clock->advance(1000);
            showKeptNotices();
        }
        EXPECT_EQ(m_boxes->refused(), refusals);
        EXPECT_EQ(keptNotices(), 0u);
        EXPECT_EQ(texts(), kThree);
        // One refusal: the third, told once the first two were shown, was never kept.
        EXPECT_EQ(log.count("Told the player now, kept since no box could be made when it was told"),
                  refusals == 1 ? 2u : 3u);
        // Nothing is shown twice.
        m_clock->advance(5000);
        showKeptNotices();
        tellPlayerOfLoss("fourth");
        EXPECT_EQ(boxes().size(), 4u);
    }
}

// The end of the game writes the notices still kept out (standard error)
// in their order, and waits for no box; one told during the end that
// cannot be shown is written out at once. A loss told during play ("third")
// is not: the end saves it again and its own words tell what stays lost,
// so that no "not saved" stands after an end that saved it.
TEST_F(KeptNoticeTest, TheEndWritesOutTheNoticesStillKept) {
    m_boxes->refuse(100);
    tellThree();
    ASSERT_EQ(keptNotices(), 3u);
    const cLogLines log;
    setGameEnding(true);
    EXPECT_EQ(keptNotices(), 0u);
    EXPECT_EQ(log.count("Not told in a box, none could be made before the game ended"), 2u);
    EXPECT_EQ(log.count("Not told, the end tells what stays unsaved: third"), 1u);
    tellPlayerOfLoss("at the end");
    EXPECT_EQ(keptNotices(), 0u);
    setGameEnding(false);
    std::vector<std::string> written;
    for (const platform::sMessageBox& box : m_boxes->writtenOut()) written.push_back(box.text);
    EXPECT_EQ(written, (std::vector<std::string>{"first", "second", "at the end"}));
    EXPECT_TRUE(boxes().empty());
    m_clock->advance(5000);
    showKeptNotices();
    EXPECT_EQ(m_boxes->writtenOut().size(), 3u);
}

// The end's news of a loss offers a box that the player closes before the
// game tries once more; when no box can be made, the words written out ask
// nothing of a box, and the end knows it.
TEST_F(KeptNoticeTest, TheEndsNewsAsksNothingOfABoxThatCouldNotBeMade) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "no box" : "a box");
        fresh();
        if (refused) m_boxes->refuse(100);
        setGameEnding(true);
        const bool shown = tellPlayerOfLossInBox("lost unless... before you close this box", "lost.");
        setGameEnding(false);
        EXPECT_EQ(shown, !refused);
        std::vector<std::string> told;
        for (const platform::sMessageBox& box : refused ? m_boxes->writtenOut() : boxes()) told.push_back(box.text);
        EXPECT_EQ(told, std::vector<std::string>{refused ? "lost." : "lost unless... before you close this box"});
    }
}

// Once the once-per-kind notice was shown, a failure that costs the player
// is still told, each time; a failed save inside a costly one is left to the
// caller's words and does not use up the notice given once.
TEST_F(PlayerNoticeTest, AFailureThatCostsThePlayerIsToldWhateverWasToldBefore) {
    tellPlayerOnce(ePlayerNotice::SaveFailed, String("first"));
    tellPlayerOnce(ePlayerNotice::SaveFailed, String("second"));
    ASSERT_EQ(boxes().size(), 1u);
    tellPlayerOfLoss("lost once");
    tellPlayerOfLoss("lost twice");
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[1].caption, "Not saved");
    EXPECT_EQ(boxes()[2].text, "lost twice");

    resetPlayerNotices();
    {
        const cCostlySave costly;
        tellPlayerOnce(ePlayerNotice::SaveFailed, String("inside"));
    }
    EXPECT_EQ(boxes().size(), 3u);
    tellPlayerOnce(ePlayerNotice::SaveFailed, String("after"));
    ASSERT_EQ(boxes().size(), 4u);
    EXPECT_EQ(boxes()[3].text, "after");
}

// The words name what was not saved, the folder and the reason.
TEST_F(PlayerNoticeTest, TheWordsOfALossNameTheFolderAndTheReason) {
    struct Case {
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk is full"},
        {EROFS, "its folder is read-only"},
        {EACCES, "its folder may not be written (permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        sWriteFailure failure;
        failure.error = c.error;
        failure.path = "/home/ann/.local/share/Game/profiles/00000001.save";
        EXPECT_EQ(notSavedWords("The unfinished level", failure, "After."),
                  std::string("The unfinished level was not saved in the folder "
                              "\"/home/ann/.local/share/Game/profiles/\": ") +
                      c.reason + ". After.");
        EXPECT_EQ(notSavedWords("The unfinished level", failure, String()).back(), '.');
    }
}

// A save made through saveOrTellLoss: nothing is said when it is written;
// a write the disk refused is told with the words of what was not saved.
TEST_F(PlayerNoticeTest, ASaveThatFailsIsToldByItsCaller) {
    EXPECT_TRUE(saveOrTellLoss("The new best time", [] {}));
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(saveOrTellLoss("The new best time", [] {
        noteWriteFailure(ENOSPC, "/data/game/besttimes.xml");
        throw String("Can't write file.");
    }));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "The new best time was not saved in the folder \"/data/game/\": the disk is full. " +
                                   keptUntilLaterWords(ENOSPC));
    // A file that could not be read is not written over: the read's trouble
    // is named as such, and nothing is promised for later.
    EXPECT_FALSE(saveOrTellLoss("The players' progress",
                                [] { noteWriteFailure(EMFILE, "/data/game/profiles/00000001.xml", true); }));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].text,
              "The players' progress was not saved in the folder \"/data/game/profiles/\": its file could not be read "
              "in this run (too many files are open), and what it holds is not written over. The file keeps what it "
              "held.");
    // The next refused write is no unread file's.
    EXPECT_FALSE(saveOrTellLoss("The new best time", [] { noteWriteFailure(ENOSPC, "/data/game/besttimes.xml"); }));
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[2].text.find("could not be read"), std::string::npos) << boxes()[2].text;
    // At the game's end the end's own words say it.
    setGameEnding(true);
    EXPECT_FALSE(saveOrTellLoss("The new best time", [] { noteWriteFailure(ENOSPC, "/data/game/besttimes.xml"); }));
    setGameEnding(false);
    EXPECT_EQ(boxes().size(), 3u);
}

// Each notice says what to do for its cause: space only for a full disk,
// and nothing is said to be kept where nothing will be.
TEST_F(PlayerNoticeTest, TheWordsOfANoticeFitItsCause) {
    const struct {
        int error;
        const char* remedy;      // what lets the write through later
        const char* unreadWhy;   // why a folder could not be read
        const char* unreadToDo;  // what the player does about it
        bool full;               // a full disk: the only cause that asks for space
    } cases[] = {
        {ENOSPC, "space is made there", "no space left on device", "Start the game again", true},
        {EDQUOT, "space is made there", "disk quota exceeded", "Start the game again", true},
        {EMFILE, "other programs are closed", "too many files are open", "Close other programs", false},
        {ENFILE, "other programs are closed", "too many files are open", "Close other programs", false},
        {ENOMEM, "other programs are closed", "there is not enough memory", "Close other programs", false},
        {EACCES, "the folder may be written", "permission denied", "Make it yours again", false},
        {EROFS, "the folder may be written", "read-only file system", "Start the game again", false},
        {EIO, "it can be written", "input/output error", "Start the game again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remedy + std::string(" / errno ") + std::to_string(c.error));
        const bool full = c.full;
        const std::string later = keptUntilLaterWords(c.error);
        EXPECT_NE(later.find(std::string("unless ") + c.remedy + " by then, it is lost."), std::string::npos) << later;
        const std::string toDo = lossRemedyWords(c.error);
        EXPECT_EQ(toDo.find("space") != std::string::npos, full) << toDo;
        EXPECT_EQ(later.find("space") != std::string::npos, full) << later;

        const std::string unread = unreadFolderWords("/home/ann/.local/share/Game/", c.error, true);
        EXPECT_NE(unread.find("\"/home/ann/.local/share/Game/\" cannot be read: " + std::string(c.unreadWhy)),
                  std::string::npos)
            << unread;
        EXPECT_NE(unread.find(c.unreadToDo), std::string::npos) << unread;
        EXPECT_EQ(unread.find("Make space"), std::string::npos) << unread;
        EXPECT_EQ(unread.find("Restart"), std::string::npos) << unread;

        // A save refused while the game runs keeps what memory holds; at
        // the end nothing is kept.
        EXPECT_NE(saveFailureWords(c.error, "/x/besttimes.xml").find("is kept while the game runs"), std::string::npos);
        setGameEnding(true);
        const std::string ending = saveFailureWords(c.error, "/x/besttimes.xml");
        setGameEnding(false);
        EXPECT_EQ(ending.find("kept"), std::string::npos) << ending;
        EXPECT_NE(ending.find("what was not saved is lost"), std::string::npos) << ending;
    }
}

// "Kept beside it" only of a file that was set aside.
TEST_F(PlayerNoticeTest, AFileIsSaidToBeKeptBesideOnlyOnceItWasSetAside) {
    const struct {
        const char* unreadable;  // why it could not be read; empty: damaged
        bool setAside;
        const char* words;
    } cases[] = {
        {"", true, "The damaged copy is kept beside it."},
        {"permission denied", true, "What stood there is kept beside it as it was."},
        {"permission denied", false, "It is left where it is, as it was."},
        {"", false, "It is left where it is, as it was."},
    };
    for (const auto& c : cases) {
        resetPlayerNotices();
        noteFileTrouble("besttimes.xml", c.unreadable);
        if (c.setAside) noteSetAside("BestTimes.xml");
        EXPECT_EQ(keptBesideWords("besttimes.xml"), c.words) << c.unreadable << " " << c.setAside;
    }
}
