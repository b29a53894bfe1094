// What the player is told of a failed save: the notice given once per kind,
// and the words of a save whose failure costs the player, which no earlier
// notice hides.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/messagebox/MessageBox.h"
#include "system/PlayerNotice.h"

using namespace Engine;

namespace {

class PlayerNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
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

}  // namespace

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
    // At the game's end the end's own words say it.
    setGameEnding(true);
    EXPECT_FALSE(saveOrTellLoss("The new best time", [] { noteWriteFailure(ENOSPC, "/data/game/besttimes.xml"); }));
    setGameEnding(false);
    EXPECT_EQ(boxes().size(), 1u);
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
