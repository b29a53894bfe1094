// The file manager over a small data tree: loose files, two data packs (one
// with mixed-case entry names), an extra folder, a hidden folder and a common
// folder with a loose copy and a pack of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/clock/Clock.h"
#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "support/OverDisk.h"
#include "support/TempDir.h"
#include "support/Thrown.h"
#include "support/ZipWriter.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"

using namespace Engine;

namespace {

using qvtest::thrownText;

const char* kConstants = "<main><game window_title='Quorvin Test' app_directory='Quorvin\\Test'/></main>";

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A program folder holding Data/ and Extra/, and a separate root for the
// per-user folders.
class FileTree : public ::testing::Test {
protected:
    qvtest::TempDir exe;
    qvtest::TempDir user;
    sContext context;
    const char* extras[2] = {"Extra", nullptr};
    std::unique_ptr<cFileManager> files;

    [[nodiscard]] std::filesystem::path common() const { return user.path() / "Quorvin" / "Test"; }

    void SetUp() override {
        platform::setPaths(
            std::make_unique<platform::cFixedPaths>(exe.path().string() + "/", user.path().string() + "/"));
        context.m_dataFolder = "Data";
        context.m_extraFolders = extras;

        exe.write("Data/sys/constants.xml", kConstants);
        exe.write("Data/p1.txt", "D");
        exe.write("Data/p5.txt", "D");
        exe.write("Data/Mixed/Case.TXT", "mixed");
        exe.write("Data/Gr\xC3\xBC\xC3\x9F/K\xC3\xA4se.txt", "cheese");  // UTF-8 on the disk
        exe.write("Data/fonts/a.fnt", "a");
        exe.write("Data/fonts/sub/b.fnt", "b");
        exe.write("Data/fontsbig/c.fnt", "c");
        exe.write("Data/fonts.xml", "x");
        exe.write("Data/.x/hidden.txt", "hidden");
        exe.write("Data/.dot.txt", "hidden");
        exe.write("Data/profiles/one.xml", "data one");
        qvtest::writeZip(exe.path() / "Data/Two.PACK", {{"p1.txt", "DP2"}, {"two.txt", "two", false}});
        qvtest::writeZip(exe.path() / "Data/packs/one.pack", {{"p1.txt", "DP"},
                                                              {"p2.txt", "DP"},
                                                              {"Textures/Tree.PNG", "tree", false},
                                                              {"dir/", ""},
                                                              {"../evil.txt", "evil"},
                                                              {"/abs.txt", "evil"},
                                                              {"a//b.txt", "evil"},
                                                              {"a/./b.txt", "evil"}});
        exe.write("Extra/p2.txt", "E");
        exe.write("Extra/p3.txt", "E");
        exe.write("Extra/only.pack", "not even a zip: extra folders' packs are never opened");
        std::filesystem::create_directories(common());
        qvtest::writeZip(common() / "c.pack", {{"p3.txt", "CP"}, {"P4.txt", "CP"}});
        user.write("Quorvin/Test/p4.txt", "C");
        user.write("Quorvin/Test/Saved/Game.SAV", "saved");
    }

    void TearDown() override {
        files.reset();
        platform::setPaths(nullptr);
        platform::setMessageBox(nullptr);
        platform::setFileSystem(nullptr);
    }

    void build(Bool (*filter)(const String&) = nullptr) {
        files.reset();
        files = std::make_unique<cFileManager>(context, String(exe.path().string() + "/").widen(), "PACK", filter);
    }

    std::string content(const String& path) {
        std::unique_ptr<iFile> f(files->open(path));
        std::string bytes(f->getSize(), '\0');
        f->read(bytes.data(), ULong(bytes.size()));
        return bytes;
    }
};

}  // namespace

TEST_F(FileTree, PrecedenceAndLookupTable) {
    build();
    struct Case {
        const char* path;
        const char* expected;  // null: not in the index
    };
    const Case cases[] = {
        {"p1.txt", "DP"},  // a data pack hides a loose data file; of two packs the later one counts
        {"p2.txt", "E"},   // an extra folder hides a data pack
        {"p3.txt", "CP"},  // a common-folder pack hides an extra folder
        {"p4.txt", "C"},   // a loose common file hides everything
        {"p5.txt", "D"},
        {"two.txt", "two"},
        {"P1.TXT", "DP"},
        {"textures/tree.png", "tree"},  // mixed-case entry names
        {"TEXTURES/Tree.png", "tree"},
        {"mixed/case.txt", "mixed"},                      // the disk name keeps its case
        {"gr\xFC\xDF/K\xE4se.txt", "cheese"},             // beyond ASCII: the narrow form of the game's names
        {"Gr\xC3\xBC\xC3\x9F/K\xC3\xA4se.txt", nullptr},  // not the name's UTF-8 bytes
        {"saved/game.sav", "saved"},
        {"sys/constants.xml", kConstants},
        {"textures\\tree.png", nullptr},  // a backslash never matches
        {"mixed\\case.txt", nullptr},
        {".x/hidden.txt", nullptr},
        {".dot.txt", nullptr},
        {"Two.PACK", nullptr},  // packs themselves are not files of the index
        {"packs/one.pack", nullptr},
        {"c.pack", nullptr},
        {"dir/", nullptr},  // folder entries
        {"../evil.txt", nullptr},
        {"/abs.txt", nullptr},
        {"abs.txt", nullptr},
        {"a//b.txt", nullptr},
        {"a/./b.txt", nullptr},
        {"a/b.txt", nullptr},
        {"only.pack", nullptr},
    };
    for (const auto& c : cases) {
        const String path = c.path;
        EXPECT_EQ(files->isExist(path), c.expected != nullptr) << c.path;
        if (c.expected) {
            EXPECT_EQ(content(path), c.expected) << c.path;
            std::vector<Byte> data;
            EXPECT_EQ(files->readFile(path, data), std::string(c.expected).size()) << c.path;
            EXPECT_EQ(std::string(data.begin(), data.end()), c.expected) << c.path;
        } else {
            EXPECT_EQ(thrownText([&] { (void)files->open(path); }),
                      "File \"" + path + "\" not found.\ncFileManager::open");
            std::vector<Byte> data;
            EXPECT_EQ(thrownText([&] { files->readFile(path, data); }), "File \"" + path + "\" not found.");
        }
    }
    EXPECT_TRUE(files->isCommonExist("P4.txt"));
    EXPECT_FALSE(files->isCommonExist("p3.txt")) << "a common pack's entry is no loose common file";
    EXPECT_FALSE(files->isCommonExist("p1.txt"));
    EXPECT_EQ(files->getDataDir(), String(exe.path().string() + "/Data/").widen());
    EXPECT_EQ(files->getCommonDir(), String(common().string() + "/").widen());
}

TEST_F(FileTree, PackFilterLeavesPacksOut) {
    struct Case {
        Bool (*filter)(const String&);
        const char* p1;
        bool two;
        bool p3FromCommonPack;
    };
    const Case cases[] = {
        {nullptr, "DP", true, true},
        {[](const String& pack) -> Bool { return pack != "packs/one.pack"; }, "DP2", true, true},
        {[](const String& pack) -> Bool { return pack != "Two.PACK"; }, "DP", false, true},
        {[](const String&) -> Bool { return false; }, "D", false, false},
    };
    for (const auto& c : cases) {
        build(c.filter);
        EXPECT_EQ(content("p1.txt"), c.p1);
        EXPECT_EQ(files->isExist("two.txt"), c.two);
        EXPECT_EQ(content("p3.txt"), c.p3FromCommonPack ? "CP" : "E");
    }
}

TEST_F(FileTree, CommonFolderIsPrivate) {
    std::filesystem::remove_all(user.path() / "Quorvin");
    build();
    for (const auto& dir : {user.path() / "Quorvin", common()}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    // Made and closed at once.
    std::unique_ptr<iFile>{files->create("new.txt", true)}.reset();
    struct stat st {};
    ASSERT_EQ(::stat((common() / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// The loader's worker reads through the index while the main thread saves:
// every lookup finds either the file beneath or the new common file, never a
// half-changed index (the ThreadSanitizer run of `make test` runs this too).
TEST_F(FileTree, ReadsOnAnotherThreadWhileTheMainThreadWrites) {
    build();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::string wrong;
    std::thread reader([&] {
        try {
            while (!done.load()) {
                const std::string p5 = content("p5.txt");
                if (p5 != "D" && p5 != "C5") wrong = "p5.txt: " + p5;
                if (content("two.txt") != "two") wrong = "two.txt";
                if (content("p3.txt") != "CP") wrong = "p3.txt";
                if (!files->isExist("mixed/case.txt")) wrong = "mixed/case.txt";
                FILE_LIST fonts;
                files->getIndexedFilenames("fonts/", fonts, true);
                if (fonts.size() != 2) wrong = "fonts/: " + std::to_string(fonts.size());
                ++reads;
            }
        } catch (const std::string& _text) {
            wrong = _text;
        }
        clearErrorTrace();
    });
    int kept = 0;
    for (int i = 0; i < 200; ++i) {
        // The first write hides the data folder's file; the reader may meet
        // either, never a missing one.
        files->writeFile("p5.txt", "C5", 2);
        const String save = "saves/s" + intToString(i) + ".xml";
        std::unique_ptr<iFile>(files->create(save, true))->write("s", 1);
        const String player = "profiles/p" + intToString(i % 7) + ".xml";
        files->writeFile(player, "p", 1);
        if (i % 3 == 0) {
            EXPECT_TRUE(files->deleteFile(save));
        } else {
            ++kept;
        }
        if (i % 5 == 0) {
            EXPECT_TRUE(files->setAsideBroken(player));
        }
    }
    // The reader has had its turn, however the threads were scheduled.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reads.load() < 10 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(wrong, "");
    EXPECT_GE(reads.load(), 10);
    FILE_LIST saves;
    files->getIndexedFilenames("saves/", saves, true);
    EXPECT_EQ(saves.size(), size_t(kept));
}

TEST_F(FileTree, CreateHidesAndDeleteRestores) {
    build();
    {
        std::unique_ptr<iFile> f(files->create("Profiles\\One.xml", true));
        f->write("common one", 10);
    }
    EXPECT_EQ(user.read("Quorvin/Test/profiles/one.xml"), "common one");
    EXPECT_TRUE(files->isCommonExist("profiles/one.xml"));
    EXPECT_EQ(content("PROFILES/ONE.XML"), "common one");

    // Deleting (in any spelling) brings the data folder's file back.
    EXPECT_TRUE(files->deleteFile("Profiles/ONE.xml"));
    EXPECT_FALSE(std::filesystem::exists(common() / "profiles/one.xml"));
    EXPECT_EQ(content("profiles/one.xml"), "data one");
    EXPECT_FALSE(files->isCommonExist("profiles/one.xml"));

    // A pack's file comes back the same way; a path with nothing beneath goes.
    std::unique_ptr<iFile>(files->create("textures/tree.png", true))->write("new", 3);
    std::unique_ptr<iFile>(files->create("fresh.txt", true))->write("new", 3);
    EXPECT_EQ(content("textures/tree.png"), "new");
    EXPECT_TRUE(files->deleteFile("textures/tree.png"));
    EXPECT_EQ(content("textures/tree.png"), "tree");
    EXPECT_TRUE(files->deleteFile("FRESH.TXT"));
    EXPECT_FALSE(files->isExist("fresh.txt"));

    // A common file found at start-up keeps its disk spelling for the delete,
    // and the common pack's entry comes back.
    EXPECT_TRUE(files->deleteFile("P4.TXT"));
    EXPECT_EQ(content("p4.txt"), "CP");

    // Nothing to delete: false, index untouched.
    EXPECT_FALSE(files->deleteFile("p1.txt"));
    EXPECT_EQ(content("p1.txt"), "DP");
    EXPECT_FALSE(files->deleteFile("never.txt"));

    // create without truncate needs an existing file and leaves the index alone otherwise.
    EXPECT_THROW((void)files->create("missing.txt", false), String);
    EXPECT_FALSE(files->isExist("missing.txt"));
    // A common file found at start-up in another letter case is the one written.
    {
        std::unique_ptr<iFile> again(files->create("saved/game.sav", false));
        EXPECT_EQ(again->getSize(), 5u);
    }
    files->writeFile("SAVED/game.sav", "over", 4);
    EXPECT_EQ(user.read("Quorvin/Test/Saved/Game.SAV"), "over");
    EXPECT_FALSE(std::filesystem::exists(common() / "saved"));
}

TEST_F(FileTree, WritePathsRefuseUnsafeNames) {
    build();
    const String bad[] = {"",       ".",   "..",       "a/../b.txt", "../x.txt", "a\\..\\b.txt",
                          "/etc/x", "\\x", "a//b.txt", "a/./b.txt",  "dir/",     String("a\0b", 3)};
    for (const String& path : bad) {
        EXPECT_EQ(firstLine(thrownText([&] { (void)files->create(path, true); })).rfind("Invalid path \"", 0), 0u)
            << path;
        EXPECT_THROW((void)files->deleteFile(path), String) << path;
        EXPECT_THROW((void)files->createUnindexed(path, true), String) << path;
        EXPECT_THROW(files->moveFile("x.txt", path), String) << path;
        EXPECT_THROW(files->moveFile(path, "x.txt"), String) << path;
        EXPECT_THROW(files->writeFile(path, "x", 1), String) << path;
        EXPECT_FALSE(files->setAsideBroken(path)) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(user.path() / "Quorvin" / "x.txt"));
    EXPECT_THROW(files->getFilesNames("../", *std::make_unique<FILE_LIST>()), String);
}

TEST_F(FileTree, ListingsRecursiveAndNot) {
    build();
    struct Case {
        const char* folder;
        bool recursive;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"fonts", false, {"fonts/a.fnt"}},
        {"Fonts/", false, {"fonts/a.fnt"}},
        {"fonts", true, {"fonts.xml", "fonts/a.fnt", "fonts/sub/b.fnt", "fontsbig/c.fnt"}},
        {"fonts/", true, {"fonts/a.fnt", "fonts/sub/b.fnt"}},
        {"textures/", false, {"textures/tree.png"}},
        {"nothing", true, {}},
    };
    for (const auto& c : cases) {
        FILE_LIST list = {"kept"};
        files->getIndexedFilenames(c.folder, list, c.recursive);
        std::vector<std::string> got(++list.begin(), list.end());
        EXPECT_EQ(list.front(), "kept");
        EXPECT_EQ(got, c.expected) << c.folder << (c.recursive ? " recursive" : "");
    }
    // The whole index, in key order, for the non-recursive root.
    FILE_LIST root;
    files->getIndexedFilenames("", root, false);
    EXPECT_EQ(std::vector<std::string>(root.begin(), root.end()), (std::vector<std::string>{}))
        << "a key without \"/\" never qualifies without recursion";

    // Common-folder files directly in a folder, packs left out.
    user.write("Quorvin/Test/profiles/00000001.xml", "1");
    user.write("Quorvin/Test/profiles/00000001.save", "1");
    user.write("Quorvin/Test/profiles/old.pack", "not listed");
    user.write("Quorvin/Test/profiles/deeper/x.xml", "not listed");
    FILE_LIST names;
    files->getFilesNames("profiles/", names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"00000001.save", "00000001.xml"}));
    FILE_LIST slashed;
    files->getFilesNames("profiles", slashed);
    EXPECT_EQ(slashed.front(), "/00000001.save");
}

TEST_F(FileTree, CommonFolderNameFromConstants) {
    struct Case {
        const char* constants;
        const char* folder;  // null: construction fails with that text
        const char* error;
    };
    const Case cases[] = {
        {"<main><game app_directory='A\\B' window_title='T'/></main>", "A/B", nullptr},
        {"<main><game window_title='Title Only'/></main>", "Title Only", nullptr},
        {"<main><game app_directory='' window_title='T'/></main>", "T", nullptr},
        {"<main><game other='1'/></main>", nullptr, "app_directory not defined."},
        {"<main><other app_directory='A'/></main>", nullptr, "app_directory not defined."},
        {"<main><game app_directory='../../escape'/></main>", nullptr, "Invalid path \"../../escape\"."},
    };
    for (const auto& c : cases) {
        exe.write("Data/sys/constants.xml", c.constants);
        if (c.folder) {
            build();
            EXPECT_EQ(files->getCommonDir(), String(user.path().string() + "/" + c.folder + "/").widen());
        } else {
            files.reset();
            EXPECT_EQ(thrownText([&] { build(); }), std::string(c.error) + "\ncFileManager::cFileManager");
            EXPECT_EQ(iFileManager::getInstance(), nullptr);
        }
    }
    // The constants never come from the common folder.
    exe.write("Data/sys/constants.xml", kConstants);
    user.write("Quorvin/Test/sys/constants.xml", "<main><game app_directory='Elsewhere'/></main>");
    build();
    EXPECT_EQ(files->getCommonDir(), String(common().string() + "/").widen());
    EXPECT_TRUE(files->isCommonExist("sys/constants.xml"));
}

// An unreadable pack is one report, the fatal error, with its reason; no
// dialog of its own.
TEST_F(FileTree, UnreadablePackStopsWithItsReason) {
    exe.write("Data/broken.pack", "this is no zip archive at all");
    auto boxes = std::make_unique<platform::cRecordingMessageBox>();
    auto* recorded = boxes.get();
    platform::setMessageBox(std::move(boxes));
    const std::string pack = exe.path().string() + "/Data/broken.pack";
    EXPECT_EQ(thrownText([&] { build(); }), pack +
                                                " cannot be opened: not a pack (zip) archive, or damaged or cut short."
                                                "\ncZipFile::findOpenW\ncFileManager::cFileManager");
    EXPECT_TRUE(recorded->boxes().empty());
}

TEST_F(FileTree, DamagedPacksFailCleanly) {
    std::string good = qvtest::writeZip(
        exe.path() / "Data/d.pack",
        {{"stored.txt", std::string(300, 's'), false}, {"deflated.txt", std::string(3000, 'd') + "tail", true}});
    const qvtest::ZipLayout layout = qvtest::zipLayout(good);
    auto patch = [&](size_t at, const std::string& bytes) {
        std::string damaged = good;
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    const std::string pack = exe.path().string() + "/Data/d.pack";
    platform::setMessageBox(std::make_unique<platform::cRecordingMessageBox>());

    struct Case {
        const char* what;
        std::string bytes;
        const char* buildError;  // first line of the construction error, or null
        const char* path;        // read after a successful build
        std::string readError;   // first line of the read error
    };
    const std::string storedDamaged = "File 'stored.txt' in the '" + pack + "' pack is damaged.";
    const std::string deflatedDamaged = "File 'deflated.txt' in the '" + pack + "' pack is damaged.";
    // Central header fields: +16 CRC, +20 compressed size, +24 uncompressed size.
    const size_t firstCentral = layout.centralDirectory;
    const Case cases[] = {
        {"truncated central directory", good.substr(0, layout.endRecord - 10),
         "cannot be opened: not a pack (zip) archive, or damaged or cut short.", nullptr, ""},
        {"end record cut off", good.substr(0, good.size() - 5),
         "cannot be opened: not a pack (zip) archive, or damaged or cut short.", nullptr, ""},
        {"central header signature broken", patch(firstCentral, "XX"),
         "Pack finder raise error during begin of search.", nullptr, ""},
        {"more entries than headers", patch(layout.endRecord + 8, std::string("\x03\x00\x03\x00", 4)),
         "Pack finder raise error during search.", nullptr, ""},
        {"flipped byte in a stored entry", patch(good.find(std::string(300, 's')) + 100, "S"), nullptr, "stored.txt",
         storedDamaged},
        {"flipped byte in a deflated entry", patch(good.find("deflated.txt") + 12 + 3, "\xFF"), nullptr, "deflated.txt",
         deflatedDamaged},
        {"size differing from the local header", patch(firstCentral + 24, std::string("\xFF\xFF\xFF\x7F", 4)), nullptr,
         "stored.txt", "Cant't open file 'stored.txt' in the '" + pack + "' pack."},
        // Refused by what it declares, before a byte of it is read.
        {"huge size in both headers",
         patch(firstCentral + 24, std::string("\xFF\xFF\xFF\x7F", 4)).replace(22, 4, "\xFF\xFF\xFF\x7F"), nullptr,
         "stored.txt",
         "File 'stored.txt' in the '" + pack + "' pack declares 2147483647 bytes: more than any file the game reads."},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(pack, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        files.reset();
        if (c.buildError) {
            const std::string text = thrownText([&] { build(); });
            EXPECT_NE(firstLine(text).find(c.buildError), std::string::npos) << c.what << ": " << text;
            continue;
        }
        ASSERT_NO_THROW(build()) << c.what;
        std::vector<Byte> data;
        EXPECT_EQ(firstLine(thrownText([&] { files->readFile(c.path, data); })), c.readError) << c.what;
    }
}

TEST_F(FileTree, UnindexedOperationsAndMoves) {
    build();
    qvtest::TempDir work;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    struct Restore {
        std::filesystem::path dir;
        ~Restore() { std::filesystem::current_path(dir); }
    } restore{cwd};

    work.write("src.txt", "moved bytes");
    work.write("folder/x.txt", "");
    EXPECT_TRUE(files->isExistUnindexed("src.txt"));
    EXPECT_TRUE(files->isExistUnindexedW(u"src.txt"));
    EXPECT_FALSE(files->isExistUnindexed("folder")) << "a folder is no file";
    EXPECT_FALSE(files->isExistUnindexed("nope.txt"));

    {
        std::unique_ptr<iFile> f(files->createUnindexed("Made\\Deep\\New.TXT", true));
        f->write("n", 1);
    }
    EXPECT_EQ(work.read("made/deep/new.txt"), "n");
    EXPECT_FALSE(files->isExist("made/deep/new.txt")) << "the index is not touched";
    std::unique_ptr<iFile>{files->createUnindexedW(u"W/One.txt", true)}.reset();
    EXPECT_TRUE(std::filesystem::exists(work.path() / "w/one.txt"));

    work.write("out/target.txt", "old target");
    files->moveFile("src.txt", "Out/Target.TXT");
    EXPECT_EQ(work.read("out/target.txt"), "moved bytes");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "src.txt"));
    EXPECT_TRUE(files->isCommonExist("out/target.txt"));

    // When the rename fails (another device), the bytes are copied through a
    // temporary file; the source stays.
    work.write("src2.txt", std::string(300000, 'z'));
    auto faulty = std::make_unique<platform::cFaultyFileSystem>();
    auto* fs = faulty.get();
    platform::setFileSystem(std::move(faulty));
    fs->failNext(platform::cFaultyFileSystem::eOp::Rename, EXDEV, 1);
    files->moveFileW(u"src2.txt", u"out/copy.txt");
    EXPECT_EQ(work.read("out/copy.txt"), std::string(300000, 'z'));
    EXPECT_TRUE(std::filesystem::exists(work.path() / "src2.txt"));

    // A copy that cannot be completed leaves the old target and no temporary file.
    fs->failNext(platform::cFaultyFileSystem::eOp::Rename, EXDEV, 1);
    fs->limitWrites(0);
    fs->failNext(platform::cFaultyFileSystem::eOp::Write, ENOSPC, 1);
    const std::string text = thrownText([&] { files->moveFile("src2.txt", "out/target.txt"); });
    EXPECT_EQ(firstLine(text), "File \"src2.txt\" can't be moved into \"out/target.txt\".");
    EXPECT_EQ(work.read("out/target.txt"), "moved bytes");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "out/.target.txt.tmp"));

    // A source that stops delivering bytes ends the copy with the same error.
    fs->failNext(platform::cFaultyFileSystem::eOp::Rename, EXDEV, 1);
    fs->failNext(platform::cFaultyFileSystem::eOp::Read, EIO, 1);
    EXPECT_EQ(firstLine(thrownText([&] { files->moveFile("src2.txt", "out/target.txt"); })),
              "File \"src2.txt\" can't be moved into \"out/target.txt\".");
    EXPECT_EQ(work.read("out/target.txt"), "moved bytes");
}

TEST_F(FileTree, WholeFileWritesAreSafe) {
    build();
    files->writeFile("Saved/New.xml", "first", 5);
    EXPECT_EQ(user.read("Quorvin/Test/saved/new.xml"), "first");
    EXPECT_TRUE(files->isCommonExist("saved/new.xml"));
    EXPECT_EQ(content("saved/new.xml"), "first");

    auto faulty = std::make_unique<platform::cFaultyFileSystem>();
    auto* fs = faulty.get();
    platform::setFileSystem(std::move(faulty));
    using Op = platform::cFaultyFileSystem::eOp;
    struct Case {
        const char* what;
        Op op;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"write fails", Op::Write, ENOSPC, "No space left on device"},
        {"sync fails", Op::Sync, EIO, "Input/output error"},
        {"rename fails", Op::Rename, EACCES, "Permission denied"},
        {"open fails", Op::Open, EROFS, "Read-only file system"},
        {"folder sync fails", Op::SyncFolder, EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        // Every open of the write fails (the old version's, for its last good
        // copy, and the temporary file's); of the other steps the file's own
        // (the last good copy's comes first and would stop nothing).
        if (c.op == Op::Open)
            fs->failNext(c.op, c.error, 2);
        else
            fs->failNext(c.op, c.error, 1, 1);
        // The file as the caller names it (never the temporary one), and why.
        EXPECT_EQ(firstLine(thrownText([&] { files->writeFile("saved/new.xml", "second", 6); })),
                  "Can't write file \"saved/new.xml\": " + std::string(c.reason) + ".")
            << c.what;
        // Only the folder's sync comes after the rename: the new file is in
        // place, but not known to last.
        EXPECT_EQ(user.read("Quorvin/Test/saved/new.xml"), c.op == Op::SyncFolder ? "second" : "first") << c.what;
        EXPECT_FALSE(std::filesystem::exists(common() / "saved/.new.xml.tmp")) << c.what;
    }
    files->writeFile("saved/new.xml", "second", 6);
    EXPECT_EQ(user.read("Quorvin/Test/saved/new.xml"), "second");

    // A file set aside as broken lets the path lead to the file beneath.
    EXPECT_TRUE(files->setAsideBroken("P4.txt"));
    EXPECT_EQ(user.read("Quorvin/Test/p4.txt.broken"), "C");
    EXPECT_EQ(content("p4.txt"), "CP");
    EXPECT_FALSE(files->setAsideBroken("p4.txt")) << "no longer a common-folder file";
    EXPECT_FALSE(files->setAsideBroken("p1.txt"));
}

TEST_F(FileTree, NameHelpers) {
    struct Case {
        const char* path;
        const char* ext;
        const char* name;
    };
    const Case cases[] = {
        {"archive.PACK", "pack", "archive.pack"}, {"readme", "", "readme"}, {"a.b/c", "b/c", "c"},
        {"Dir/Name.TXT", "txt", "name.txt"},      {"dir/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cFileManager::getFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(cFileManager::getFileExtW(String(c.path).widen()), String(c.ext).widen()) << c.path;
        EXPECT_EQ(cFileManager::getFileName(c.path), c.name) << c.path;
    }
    EXPECT_EQ(cFileManager::getFileNameW(u"Name.TXT"), u"Name.TXT");
    EXPECT_EQ(cFileManager::getFileNameW(u"Dir/Name.TXT"), u"name.txt");
    EXPECT_EQ(cFileManager::getFileName("Name.TXT"), "name.txt");
}

TEST_F(FileTree, SecondInstanceIsRefused) {
    build();
    EXPECT_EQ(firstLine(thrownText(
                  [&] { cFileManager second(context, String(exe.path().string() + "/").widen(), "pack", nullptr); })),
              "Object already exist.");
    EXPECT_EQ(iFileManager::getInstance(), files.get());
}

namespace {

std::vector<std::string> g_logged;
void keepLogged(const String& text) { g_logged.push_back(text); }

// A disk whose folder listings fail with a reason, and its opens too when
// asked.
class cUnlistableDisk : public qvtest::cOverDisk {
public:
    int error = 0;
    bool opensFail = false;
    bool list(const std::string& folder, std::vector<platform::sDirEntry>& entries) override {
        if (error == 0) return cOverDisk::list(folder, entries);
        errno = error;
        return false;
    }
    int open(const std::string& path, unsigned flags) override {
        if (!opensFail) return cOverDisk::open(path, flags);
        errno = error;
        return -1;
    }
};

}  // namespace

// The game's own files wait out a shortage the system has now (descriptors,
// memory) for a while, rather than end the game: the screen asking for them
// shows a still frame instead. Other refusals fail at once, and so does a
// file of the player, which its reader holds for later instead.
TEST_F(FileTree, TheGamesOwnFilesWaitOutAShortageThatPasses) {
    using eOp = platform::cFaultyFileSystem::eOp;
    build();
    files->setShortageWait(std::chrono::milliseconds(400));
    const ErrorLogHook previous = setErrorLogHook(&keepLogged);
    struct Case {
        const char* name;
        const char* path;  // a loose data file, a file in a data pack, a file of the per-user folder
        int error;
        int times;
        const char* got;  // the content read, or the first line of what is thrown
    };
    const Case cases[] = {
        {"a data file, too many open files twice", "p5.txt", EMFILE, 2, "D"},
        {"a data file, the system's table full", "p5.txt", ENFILE, 3, "D"},
        {"a data file, no memory", "p5.txt", ENOMEM, 1, "D"},
        {"a file of a data pack, too many open files", "two.txt", EMFILE, 2, "two"},
        {"a data file, the shortage outlasts the wait", "p5.txt", EMFILE, 1000,
         "Can't open file \"" /* path follows */},
        {"a data file, permission denied", "p5.txt", EACCES, 1, "Can't open file \""},
        {"a file of the per-user folder", "p4.txt", EMFILE, 1, "Can't open file \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto faulty = std::make_unique<platform::cFaultyFileSystem>();
        faulty->failNext(eOp::Open, c.error, c.times);
        platform::setFileSystem(std::move(faulty));
        g_logged.clear();
        std::string got;
        try {
            got = content(c.path);
        } catch (const String& e) {
            got = firstLine(e);
            clearErrorTrace();
        }
        platform::setFileSystem(nullptr);
        const bool waited = c.got[0] != 'C' || c.times == 1000;
        if (c.got[0] == 'C') {
            EXPECT_EQ(got.rfind(c.got, 0), 0u) << got;
        } else {
            EXPECT_EQ(got, c.got);
        }
        std::string log;
        for (const std::string& line : g_logged) log += line + "\n";
        EXPECT_EQ(log.find("the game waits for the system to spare it") != std::string::npos, waited) << log;
    }
    setErrorLogHook(previous);
}

// An open or a read of a file that fails throws its trace with the system's
// error, from a loose file and from an entry of a pack alike: the reader that
// catches it tells a failure that passes (an I/O error) from one that does
// not (permission denied) by that error alone.
TEST_F(FileTree, AFailedOpenOrReadThrowsItsError) {
    using eOp = platform::cFaultyFileSystem::eOp;
    build();
    struct Case {
        const char* name;
        const char* path;
        eOp op;
        int error;
    };
    const Case cases[] = {
        {"a data file that cannot be opened", "p5.txt", eOp::Open, EACCES},
        {"a data file whose read fails", "p5.txt", eOp::Read, EIO},
        {"a file of a data pack that cannot be opened", "two.txt", eOp::Open, EACCES},
        {"a file of a data pack whose read fails", "two.txt", eOp::Read, EIO},
        {"a file of the per-user folder whose read fails", "p4.txt", eOp::Read, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto faulty = std::make_unique<platform::cFaultyFileSystem>();
        faulty->failNext(c.op, c.error);
        platform::setFileSystem(std::move(faulty));
        std::vector<Byte> bytes;
        int caught = 0;
        try {
            files->readFile(c.path, bytes);
        } catch (const String&) {
            caught = caughtSystemError();
        }
        clearErrorTrace();
        platform::setFileSystem(nullptr);
        EXPECT_EQ(caught, c.error);
        EXPECT_EQ(isPassingError(caught), c.error == EIO);
        EXPECT_TRUE(bytes.empty());
    }
}

namespace {

// A disk short of descriptors while the predicate holds: every open fails
// with too many open files.
class cShortDisk : public qvtest::cOverDisk {
public:
    explicit cShortDisk(std::function<bool()> _short) : m_short(std::move(_short)) {}
    int open(const std::string& path, unsigned flags) override {
        if (!m_short()) return cOverDisk::open(path, flags);
        errno = EMFILE;
        return -1;
    }

private:
    std::function<bool()> m_short;
};

}  // namespace

// A shortage that passes by the end of the wait is seen through, and one
// that outlasts it is given up on at its end, never with a pause past it:
// for the start's reads of the player's files (waitOutShortage) and for the
// opens of the game's own files alike, across the clock's wrap too.
TEST_F(FileTree, AShortageIsWaitedOutToTheEndOfTheWaitAndNoLonger) {
    build();
    files->setShortageWait(std::chrono::milliseconds(400));
    struct Case {
        const char* name;
        bool open;              // an open of a data file; else a read through waitOutShortage
        std::uint32_t start;    // the clock as the shortage begins
        std::uint32_t lasting;  // milliseconds
        bool passes;
    };
    const Case cases[] = {
        {"a read, the shortage passes just before the wait ends", false, 1000, 399, true},
        {"a read, the shortage passes as the wait ends", false, 1000, 400, true},
        {"a read, the shortage outlasts the wait a little", false, 1000, 401, false},
        {"a read across the clock's wrap", false, 0xFFFFFF00u, 399, true},
        {"an open, the shortage passes just before the wait ends", true, 1000, 399, true},
        {"an open, the shortage outlasts the wait a little", true, 1000, 401, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<platform::cManualClock>(c.start);
        platform::cManualClock* clock = owned.get();
        platform::setClock(std::move(owned));
        const auto shortNow = [&] { return clock->milliseconds() - c.start < c.lasting; };
        bool passed = false;
        std::string thrown;
        if (c.open) {
            platform::setFileSystem(std::make_unique<cShortDisk>(shortNow));
            try {
                passed = content("p5.txt") == "D";
            } catch (const String& e) {
                thrown = firstLine(e);
                clearErrorTrace();
            }
            platform::setFileSystem(nullptr);
        } else {
            passed = files->waitOutShortage([&] { return !shortNow(); });
        }
        std::uint32_t slept = 0;
        for (const std::uint32_t ms : clock->sleeps()) slept += ms;
        platform::setClock(nullptr);
        EXPECT_EQ(passed, c.passes);
        EXPECT_LE(slept, 400u);
        // An open given up on fails as any refused open.
        if (c.open && !c.passes) {
            EXPECT_EQ(thrown.rfind("Can't open file \"", 0), 0u) << thrown;
        }
    }
}

// A folder of the per-user folder that cannot be listed now (too many open
// files) is no folder the player cannot read: nothing is said of it, and the
// open of a file in it that meets the same trouble throws its error, which
// passes.
TEST_F(FileTree, AFolderThatCannotBeListedNowIsNoTrouble) {
    user.write("Quorvin/Test/kept/one.xml", "<one/>");
    build();
    auto disk = std::make_unique<cUnlistableDisk>();
    cUnlistableDisk* fs = disk.get();
    platform::setFileSystem(std::move(disk));
    for (const int error : {EMFILE, ENFILE, ENOMEM, EACCES}) {
        SCOPED_TRACE(error);
        fs->error = error;
        const std::string folder = files->commonTrouble("kept/");
        const std::string missing = files->commonTrouble("kept/none.xml");
        if (error == EACCES) {
            EXPECT_EQ(folder, "it cannot be read: permission denied");
            EXPECT_EQ(missing, "its folder cannot be read: permission denied");
        } else {
            EXPECT_EQ(folder, "");
            EXPECT_EQ(missing, "");
            fs->opensFail = true;
            int caught = 0;
            try {
                std::unique_ptr<iFile> file(files->open("kept/one.xml"));
            } catch (const String&) {
                caught = caughtSystemError();
            }
            clearErrorTrace();
            fs->opensFail = false;
            EXPECT_EQ(caught, error);
            EXPECT_TRUE(isPassingError(caught));
        }
    }
    fs->error = 0;
    EXPECT_EQ(files->commonTrouble("kept/"), "");
}
