// The keeper of the per-user folder's files says what a read came to: the
// file as it stands, its last good copy, the game's own file beneath, a hold
// for a trouble that passes, or nothing; and whether a file of the player
// is there at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameFolders.h"
#include "support/TempDir.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/keeper/UserFileKeeper.h"

using namespace Engine;
using Op = platform::cFaultyFileSystem::eOp;

namespace {

const std::string kTimes = "<BestTimes><Story/><Normal><level time='61' name='Ann'/></Normal></BestTimes>";
const std::string kTimesBefore = "<BestTimes><Story/><Normal><level time='75' name='Ann'/></Normal></BestTimes>";
const std::string kGameTimes = "<BestTimes><Story/><Normal/></BestTimes>";
const std::string kDamaged = "<BestTimes><Story>";

class UserFileKeeper : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_logs.path());
        iLogManager::getInstance()->closeAll();
        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        platform::setMessageBox(std::move(boxes));
        resetPlayerNotices();
    }
    void TearDown() override {
        platform::setFileSystem(nullptr);
        platform::setMessageBox(nullptr);
        resetPlayerNotices();
        iLogManager::getInstance()->closeAll();
        std::filesystem::current_path(m_previous);
        clearErrorTrace();
    }

    qvtest::TempDir m_logs;
    std::filesystem::path m_previous;
};

// The text a document holds of its Normal list's first level, or empty.
std::string firstTime(const cXML& _doc) {
    iXML* normal = nullptr;
    iXML* level = nullptr;
    if (!_doc.get("Normal", normal) || !normal || !normal->get("level", level) || !level) return std::string();
    return (*level)[u"time"].narrow();
}

}  // namespace

// Each state of the file on disk, with what the keeper reads and says.
TEST_F(UserFileKeeper, EveryReadSaysWhatItCameTo) {
    const char* const kFile = "BestTimes.xml";
    const struct {
        const char* what;
        // The file's name on disk: as the game writes it when there was
        // none, or with the letters of a file the player brought from
        // elsewhere (the game's own copy beside it then has them too).
        const char* disk;
        const char* file;     // null: none
        const char* last;     // null: none
        const char* beneath;  // the game's own file; null: none
        int passing;          // an error of every open of the file, or 0
        bool there;
        eKeptRead outcome;
        const char* time;  // of the document read
        bool asItStands;
        bool setAside;
        // What the file's record says after the read.
        eFileState state;
    } cases[] = {
        {"whole", "besttimes.xml", kTimes.c_str(), kTimesBefore.c_str(), nullptr, 0, true, eKeptRead::Read, "61", true,
         false, eFileState::Whole},
        {"damaged, with its copy", "besttimes.xml", kDamaged.c_str(), kTimesBefore.c_str(), nullptr, 0, true,
         eKeptRead::ReadFromCopy, "75", false, true, eFileState::CopyPutBack},
        {"its copy alone", "besttimes.xml", nullptr, kTimesBefore.c_str(), nullptr, 0, true, eKeptRead::ReadFromCopy,
         "75", true, false, eFileState::CopyPutBack},
        {"damaged, the game's file beneath", "besttimes.xml", kDamaged.c_str(), nullptr, kGameTimes.c_str(), 0, true,
         eKeptRead::ReadDefaults, "", false, true, eFileState::SetAside},
        {"damaged, nothing else", "besttimes.xml", kDamaged.c_str(), nullptr, nullptr, 0, true, eKeptRead::Lost, "",
         false, true, eFileState::SetAside},
        {"too many open files", "besttimes.xml", kTimes.c_str(), kTimesBefore.c_str(), nullptr, EMFILE, true,
         eKeptRead::HeldUnread, "", false, false, eFileState::Held},
        {"none, the game's file", "besttimes.xml", nullptr, nullptr, kGameTimes.c_str(), 0, false, eKeptRead::Read, "",
         false, false, eFileState::Unknown},
        {"damaged, with its copy, letters of elsewhere", "BestTimes.xml", kDamaged.c_str(), kTimesBefore.c_str(),
         nullptr, 0, true, eKeptRead::ReadFromCopy, "75", false, true, eFileState::CopyPutBack},
        {"its copy alone, letters of elsewhere", "BestTimes.xml", nullptr, kTimesBefore.c_str(), nullptr, 0, true,
         eKeptRead::ReadFromCopy, "75", true, false, eFileState::CopyPutBack},
        {"none at all", "besttimes.xml", nullptr, nullptr, nullptr, 0, false, eKeptRead::Lost, "", false, false,
         eFileState::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        qvtest::cGameFolders folders;
        if (c.file) folders.common(c.disk, c.file);
        if (c.last) folders.common(std::string(c.disk) + ".last", c.last);
        if (c.beneath) folders.data(kFile, c.beneath);
        folders.start(true);
        EXPECT_EQ(cUserFileKeeper::isThere(kFile), c.there);
        if (c.passing) {
            auto faulty = std::make_unique<platform::cFaultyFileSystem>();
            faulty->failNext(Op::Open, c.passing, 1000);
            platform::setFileSystem(std::move(faulty));
        }
        const sKeptRead kept = cUserFileKeeper::read(eUserFile::BestTimes, kFile);
        platform::setFileSystem(nullptr);
        EXPECT_EQ(kept.outcome, c.outcome);
        EXPECT_EQ(kept.read(), c.outcome != eKeptRead::HeldUnread && c.outcome != eKeptRead::Lost);
        if (kept.read()) {
            EXPECT_EQ(firstTime(*kept.doc), c.time);
            EXPECT_EQ(kept.doc->isCommonCopyAsItStands(), c.asItStands);
            EXPECT_TRUE(kept.words.empty()) << kept.words;
        } else {
            EXPECT_NE(kept.words.find(kFile), std::string::npos) << kept.words;
        }
        EXPECT_EQ(kept.error, c.passing);
        const sFileRecord record = cUserFileKeeper::recordOf(kFile);
        EXPECT_EQ(record.state, c.state) << fileStateName(record.state);
        EXPECT_EQ(record.error, c.passing);
        EXPECT_EQ(folders.commonExists(std::string(c.disk) + ".broken"), c.setAside);
        // A hold keeps the file as it is, and no trace is left behind.
        if (c.passing) {
            EXPECT_EQ(folders.readCommon(c.disk), c.file);
        }
        EXPECT_TRUE(errorTrace().empty()) << errorTrace();
    }
}

namespace {

std::vector<Byte> bytesOf(const std::string& _text) { return std::vector<Byte>(_text.begin(), _text.end()); }

}  // namespace

// One record per file, whatever letters or slashes its callers write: a
// hold made under one spelling keeps the file manager from writing or
// setting it aside under another, a write that goes through ends it. A new
// file manager (a new start) knows nothing of the last one's files on disk,
// but what the disk did not take stays to be written.
TEST_F(UserFileKeeper, EachFileHasOneRecordWhateverItsSpelling) {
    const std::string kFile = "profiles/00000004.xml";
    qvtest::cGameFolders folders;
    folders.common(kFile, kTimes);
    folders.start(true);
    iFileManager* files = iFileManager::getInstance();
    cUserFileKeeper::holdUnreadNow("Profiles\\00000004.XML", EMFILE);
    EXPECT_TRUE(cUserFileKeeper::isHeldUnread(kFile));
    EXPECT_EQ(cUserFileKeeper::recordOf("PROFILES/00000004.xml").error, EMFILE);
    EXPECT_THROW(files->writeFile("profiles/00000004.XML", kTimesBefore.data(), static_cast<ULong>(kTimesBefore.size())),
                 String);
    clearErrorTrace();
    EXPECT_FALSE(files->setAsideBroken(kFile));
    EXPECT_EQ(folders.readCommon(kFile), kTimes) << "a held file stays as it is";

    // Read whole under another spelling, it may be written; what is written
    // is the generation the next write keeps as the last good copy.
    cUserFileKeeper::noteAccepted("PROFILES/00000004.XML", contentDigest(kTimes.data(), kTimes.size()));
    EXPECT_FALSE(cUserFileKeeper::isHeldUnread(kFile));
    files->writeFile(kFile, kTimesBefore.data(), static_cast<ULong>(kTimesBefore.size()));
    EXPECT_EQ(cUserFileKeeper::recordOf(kFile).state, eFileState::Whole);
    EXPECT_EQ(folders.readCommon(kFile + ".last"), kTimes);

    cUserFileKeeper::holdUnreadNow(kFile);
    cUserFileKeeper::keepUnwritten(kFile, bytesOf(kTimes), "The players' progress");
    folders.stop();
    folders.start(true);
    EXPECT_FALSE(cUserFileKeeper::isHeldUnread(kFile)) << "a hold of the last start";
    EXPECT_TRUE(cUserFileKeeper::isKeptUnwritten(kFile));
    EXPECT_TRUE(cUserFileKeeper::writeUnwritten());
    EXPECT_EQ(folders.readCommon(kFile), kTimes);
    EXPECT_FALSE(cUserFileKeeper::isKeptUnwritten(kFile));
    EXPECT_TRUE(errorTrace().empty()) << errorTrace();
}

// What the disk did not take of a file is the file while it is kept: every
// read meets it, a write of the file that goes through or its deletion makes
// it stale, and the next chance writes it; a disk that still refuses it
// keeps it, and bytes that do not read back give way to the disk's.
TEST_F(UserFileKeeper, WhatTheDiskDidNotTakeIsTheFileUntilItIsWritten) {
    const char* const kFile = "BestTimes.xml";
    const std::string kNewer = "<BestTimes><Story/><Normal><level time='50' name='Ann'/></Normal></BestTimes>";
    enum class eThen { Nothing, Written, Deleted, NextChance, NextChanceRefused };
    const struct {
        const char* what;
        const char* onDisk;  // null: none
        const char* kept;
        eThen then;
        bool keptAfter;
        bool there;        // a file of the player is there for a reader
        const char* time;  // what a read then finds; null: nothing
        const char* diskAfter;
    } cases[] = {
        {"beside an older file", kTimesBefore.c_str(), kTimes.c_str(), eThen::Nothing, true, true, "61",
         kTimesBefore.c_str()},
        {"with no file on disk", nullptr, kTimes.c_str(), eThen::Nothing, true, true, "61", nullptr},
        {"then a newer write went through", kTimesBefore.c_str(), kTimes.c_str(), eThen::Written, false, true, "50",
         kNewer.c_str()},
        {"then the file was deleted", kTimesBefore.c_str(), kTimes.c_str(), eThen::Deleted, false, false, nullptr,
         nullptr},
        {"then the next chance", kTimesBefore.c_str(), kTimes.c_str(), eThen::NextChance, false, true, "61",
         kTimes.c_str()},
        {"then the next chance, the disk still full", kTimesBefore.c_str(), kTimes.c_str(), eThen::NextChanceRefused,
         true, true, "61", kTimesBefore.c_str()},
        {"bytes that do not read back", kTimesBefore.c_str(), kDamaged.c_str(), eThen::Nothing, false, true, "75",
         kTimesBefore.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        qvtest::cGameFolders folders;
        if (c.onDisk) folders.common("besttimes.xml", c.onDisk);
        folders.start(true);
        cUserFileKeeper::keepUnwritten(kFile, bytesOf(c.kept), "The list of best times");
        EXPECT_TRUE(cUserFileKeeper::isKeptUnwritten("besttimes.xml")) << "one file, whatever its letters";
        iFileManager* files = iFileManager::getInstance();
        switch (c.then) {
            case eThen::Nothing: break;
            case eThen::Written: files->writeFile(kFile, kNewer.data(), static_cast<ULong>(kNewer.size())); break;
            case eThen::Deleted: EXPECT_TRUE(files->deleteFile(kFile)); break;
            case eThen::NextChance: EXPECT_TRUE(cUserFileKeeper::writeUnwritten()); break;
            case eThen::NextChanceRefused: {
                auto full = std::make_unique<platform::cFaultyFileSystem>();
                full->failCreates(ENOSPC);
                platform::setFileSystem(std::move(full));
                EXPECT_FALSE(cUserFileKeeper::writeUnwritten());
                platform::setFileSystem(nullptr);
                break;
            }
        }
        EXPECT_EQ(cUserFileKeeper::isThere(kFile), c.there);
        const sKeptRead kept = cUserFileKeeper::read(eUserFile::BestTimes, kFile);
        ASSERT_EQ(kept.read(), c.time != nullptr) << kept.words;
        if (kept.read()) {
            EXPECT_EQ(kept.outcome, eKeptRead::Read);
            EXPECT_EQ(firstTime(*kept.doc), c.time);
        }
        EXPECT_EQ(cUserFileKeeper::isKeptUnwritten(kFile), c.keptAfter);
        EXPECT_EQ(cUserFileKeeper::hasUnwritten(), c.keptAfter);
        EXPECT_EQ(folders.commonExists("besttimes.xml"), c.diskAfter != nullptr);
        if (c.diskAfter) {
            EXPECT_EQ(folders.readCommon("besttimes.xml"), c.diskAfter);
        }
        EXPECT_FALSE(folders.commonExists("besttimes.xml.broken")) << "nothing the disk holds was to blame";
        EXPECT_TRUE(errorTrace().empty()) << errorTrace();
        cUserFileKeeper::forgetAllUnwritten();
    }
}

// Bytes a read refused are never judged again in the run: the same bytes,
// back at the path or as the copy, are refused unread, and the record keeps
// what the run read of the file; a new run judges them anew.
TEST_F(UserFileKeeper, BytesRefusedOnceAreRefusedUnreadForTheRun) {
    const std::string kFile = "profiles/00000004.save";
    qvtest::cGameFolders folders;
    folders.common(kFile, "bad");
    folders.start(true);
    int judged = 0;
    const cUserFileKeeper::BYTES_CHECK check = [&judged](const std::vector<Byte>& _bytes, bool) -> String {
        ++judged;
        return std::string(_bytes.begin(), _bytes.end()) == "bad" ? String("it is bad") : String();
    };
    sKeptRead kept = cUserFileKeeper::readBytes(kFile, check, "The test file");
    EXPECT_EQ(kept.outcome, eKeptRead::Lost);
    EXPECT_EQ(judged, 1);
    EXPECT_TRUE(folders.commonExists(kFile + ".broken"));
    EXPECT_EQ(cUserFileKeeper::recordOf(kFile).state, eFileState::SetAside);

    // The same bytes again, under their copy's name: refused unread, and set
    // aside as the file's.
    folders.common(kFile + ".last", "bad");
    kept = cUserFileKeeper::readBytes(kFile, check, "The test file");
    EXPECT_EQ(kept.outcome, eKeptRead::Lost);
    EXPECT_EQ(judged, 1) << "judged again";
    EXPECT_TRUE(cUserFileKeeper::recordOf(kFile).copyRead);
    EXPECT_FALSE(cUserFileKeeper::recordOf(kFile).fileRead);

    iFileManager* files = iFileManager::getInstance();
    files->writeFile(kFile, "good", 4);
    kept = cUserFileKeeper::readBytes(kFile, check, "The test file");
    EXPECT_EQ(kept.outcome, eKeptRead::Read);
    EXPECT_EQ(std::string(kept.bytes.begin(), kept.bytes.end()), "good");
    EXPECT_EQ(judged, 2);
    EXPECT_TRUE(cUserFileKeeper::recordOf(kFile).fileRead);

    cUserFileKeeper::forgetRefusals();
    files->writeFile(kFile, "bad", 3);
    kept = cUserFileKeeper::readBytes(kFile, check, "The test file");
    EXPECT_EQ(judged, 4) << "a new run judges the bytes anew, then their copy";
    EXPECT_EQ(kept.outcome, eKeptRead::ReadFromCopy);
    EXPECT_TRUE(errorTrace().empty()) << errorTrace();
}

// The game's end asks the keeper what it still has to write, each thing
// once, in the order it was first kept; a next chance may write one thing
// only, or all but the file its caller writes itself.
TEST_F(UserFileKeeper, WhatIsKeptIsAskedForByWhatItIs) {
    qvtest::cGameFolders folders;
    folders.start(true);
    const char* const kProgress = "The players' progress";
    const char* const kLevel = "The unfinished level";
    cUserFileKeeper::keepUnwritten("profiles/00000004.xml", bytesOf(kTimes), kProgress);
    cUserFileKeeper::keepUnwritten("profiles/00000004.save", bytesOf("level"), kLevel);
    cUserFileKeeper::keepUnwritten("profiles/00000003.xml", bytesOf(kTimesBefore), kProgress);
    const std::vector<const char*> subjects = cUserFileKeeper::unwrittenSubjects();
    ASSERT_EQ(subjects.size(), 2u);
    EXPECT_STREQ(subjects[0], kProgress);
    EXPECT_STREQ(subjects[1], kLevel);

    EXPECT_TRUE(cUserFileKeeper::writeUnwritten(kLevel));
    EXPECT_EQ(folders.readCommon("profiles/00000004.save"), "level");
    EXPECT_FALSE(folders.commonExists("profiles/00000004.xml"));
    EXPECT_TRUE(cUserFileKeeper::writeUnwritten(kProgress, "profiles/00000004.xml"));
    EXPECT_EQ(folders.readCommon("profiles/00000003.xml"), kTimesBefore);
    EXPECT_FALSE(folders.commonExists("profiles/00000004.xml")) << "its caller writes it";
    const std::vector<const char*> left = cUserFileKeeper::unwrittenSubjects();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0], kProgress);
    cUserFileKeeper::forgetAllUnwritten();
    EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
}
