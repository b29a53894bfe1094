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
                                   keptUntilLaterWords());
    // At the game's end the end's own words say it.
    setGameEnding(true);
    EXPECT_FALSE(saveOrTellLoss("The new best time", [] { noteWriteFailure(ENOSPC, "/data/game/besttimes.xml"); }));
    setGameEnding(false);
    EXPECT_EQ(boxes().size(), 1u);
}
