// Disk files and pack entries through iFile.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/filesystem/FileSystem.h"
#include "support/TempDir.h"
#include "support/Thrown.h"
#include "support/ZipWriter.h"
#include "system/File.h"
#include "system/ZipFile.h"

using namespace Engine;
using Op = platform::cFaultyFileSystem::eOp;

namespace {

using qvtest::thrownText;

String pathOf(const std::filesystem::path& p) { return String(p.string()); }

// Installs a fault-injecting file system for one test.
struct FaultyDisk {
    // Borrowed pointer. The object itself is moved into setFileSystem, so the address is taken
    // before the move; tests use it to arm faults and read call counts.
    platform::cFaultyFileSystem* fs;
    FaultyDisk() {
        auto owned = std::make_unique<platform::cFaultyFileSystem>();
        fs = owned.get();
        platform::setFileSystem(std::move(owned));
    }
    // Runs however the test ends, so faults still armed here cannot reach the next test. Tests
    // declare the disk after their TempDir, so it is uninstalled before the directory is cleaned
    // up.
    ~FaultyDisk() { platform::setFileSystem(nullptr); }
};

}  // namespace

TEST(RealFile, SeekReadAndSizeOnAHundredBytes) {
    qvtest::TempDir dir;
    dir.write("f.bin", std::string(100, 'x'));
    cRealFile f(pathOf(dir.path() / "f.bin"), GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(f.getSize(), 100u);
    // Four bytes before the end of 100 is 96, and the new position is the return value.
    EXPECT_EQ(f.seek(-4, SEEK_FROM_END), 96u);
    EXPECT_EQ(f.getSize(), 100u);
    EXPECT_EQ(f.seek(0, SEEK_FROM_CURRENT), 96u) << "getSize keeps the position";
    EXPECT_EQ(f.seek(10, SEEK_FROM_CURRENT), 106u) << "beyond the end is allowed";
    char buf[8];
    // Position 106 lies past the 100 bytes, so there is nothing to read and the count is 0 rather
    // than an error value.
    EXPECT_EQ(f.read(buf, 8), 0u);
    // 106 - 200 would be negative. Such a seek returns 0xFFFFFFFF, a value callers must tell apart
    // from a position.
    EXPECT_EQ(f.seek(-200, SEEK_FROM_CURRENT), 0xFFFFFFFFu);
    EXPECT_EQ(f.seek(0, SEEK_FROM_CURRENT), 106u) << "a failed seek keeps the position";
    EXPECT_EQ(f.seek(5, eSeekFrom(7)), 5u) << "an unknown origin counts from the beginning";
}

TEST(RealFile, AccessAndCreationTable) {
    struct Case {
        const char* what;
        ULong access;
        ULong creating;
        bool exists;
        bool opens;
        // True when a three-byte read returns all three bytes. It is therefore false for a file
        // that CREATE_ALWAYS has emptied, even though read access was requested.
        bool canRead;
        bool canWrite;
        // Content on disk after the close. "NEW" is as long as "old", so an overwrite from the
        // start leaves no old bytes behind.
        std::string after;
    };
    const Case cases[] = {
        {"read only", GENERIC_READ, OPEN_EXISTING, true, true, true, false, "old"},
        {"no bits read only", 0, OPEN_EXISTING, true, true, true, false, "old"},
        {"write only", GENERIC_WRITE, OPEN_EXISTING, true, true, false, true, "NEW"},
        {"both", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, true, true, true, true, "NEW"},
        {"create empties", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, true, true, false, true, "NEW"},
        {"create new", GENERIC_WRITE, CREATE_ALWAYS, false, true, false, true, "NEW"},
        {"missing", GENERIC_READ, OPEN_EXISTING, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        qvtest::TempDir dir;
        if (c.exists) dir.write("f.txt", "old");
        const String name = pathOf(dir.path() / "f.txt");
        if (!c.opens) {
            // The message has two lines: the quoted file name, then the constructor's signature.
            // Both are compared exactly, so changing either text breaks this row.
            EXPECT_EQ(thrownText([&] { cRealFile f(name, c.access, c.creating); }),
                      "Can't open file \"" + name +
                          "\".\n"
                          "cRealFile::cRealFile(const String& file_name, const ULong access, const ULong creating)")
                << c.what;
            continue;
        }
        cRealFile f(name, c.access, c.creating);
        char buf[3];
        EXPECT_EQ(f.read(buf, 3) == 3, c.canRead) << c.what;
        // A successful read has moved the position to 3. Without the rewind the "both" row would
        // end as "oldNEW".
        f.seek(0, SEEK_FROM_BEGIN);
        EXPECT_EQ(f.write("NEW", 3) == 3, c.canWrite) << c.what;
        // Closed before the directory is read back, so the check sees what reached the disk.
        f.close();
        EXPECT_EQ(dir.read("f.txt"), c.after) << c.what;
    }
}

TEST(RealFile, WideNameIsOpenedAsUtf8AndNarrowedInErrors) {
    qvtest::TempDir dir;
    // The bytes C3 A9 are the UTF-8 form of U+00E9, which is how the wide name opened below has to
    // be encoded to find this file.
    dir.write("caf\xC3\xA9.txt", "ok");
    const WString folder = String(dir.path().string() + "/").widen();
    cRealFile f(folder + u"caf\u00E9.txt", GENERIC_READ, OPEN_EXISTING);
    char buf[2];
    EXPECT_EQ(f.read(buf, 2), 2u);
    // The narrow form names the same file: bytes widen to U+0000-U+00FF.
    cRealFile g(pathOf(dir.path()) + "/caf\xE9.txt", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(g.getSize(), 2u);
    const std::string text = thrownText([&] { cRealFile h(folder + u"\u00E9t\u00E9", GENERIC_READ, OPEN_EXISTING); });
    // Compares the first line only, without the signature. Each U+00E9 must appear as the single
    // byte E9, not as the UTF-8 pair used on disk.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Can't open file \"" + pathOf(dir.path()) + "/\xE9t\xE9\".");
}

TEST(RealFile, CloseTwiceAndUseAfterClose) {
    qvtest::TempDir dir;
    dir.write("f.txt", "abc");
    FaultyDisk disk;
    {
        // The inner scope makes the destructor run before the calls are counted. Two explicit
        // closes and the destructor together may close the descriptor just once.
        cRealFile f(pathOf(dir.path() / "f.txt"), GENERIC_READ, OPEN_EXISTING);
        f.close();
        f.close();
        char c;
        // After close, reading, asking for the size and seeking all report 0 instead of failing
        // loudly.
        EXPECT_EQ(f.read(&c, 1), 0u);
        EXPECT_EQ(f.getSize(), 0u);
        EXPECT_EQ(f.seek(0, SEEK_FROM_END), 0u);
    }
    EXPECT_EQ(disk.fs->calls(Op::Close), 1);
}

TEST(RealFile, TransientErrorsAreRetriedABoundedNumberOfTimes) {
    qvtest::TempDir dir;
    dir.write("f.txt", "abcdef");
    const String name = pathOf(dir.path() / "f.txt");
    FaultyDisk disk;

    // Three interrupted attempts and a fourth that succeeds: four Open calls, which is the 4 in
    // the bound below.
    disk.fs->failNext(Op::Open, EINTR, 3);
    EXPECT_NO_THROW(cRealFile(name, GENERIC_READ, OPEN_EXISTING));

    // Far more failures than the retry limit, so the constructor has to give up and throw a
    // String.
    disk.fs->failNext(Op::Open, EAGAIN, 1000);
    EXPECT_THROW(cRealFile(name, GENERIC_READ, OPEN_EXISTING), String);
    EXPECT_LE(disk.fs->calls(Op::Open), 4 + kRetryLimit);
    // A count of 0 disarms what is left of the 1000 failures. Otherwise the next open would still
    // meet EAGAIN.
    disk.fs->failNext(Op::Open, 0, 0);

    // One failure only: a retry would succeed, so the exception shows that EACCES is not treated
    // as transient.
    disk.fs->failNext(Op::Open, EACCES, 1);
    EXPECT_THROW(cRealFile(name, GENERIC_READ, OPEN_EXISTING), String);

    cRealFile f(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    char buf[6];
    disk.fs->failNext(Op::Read, EINTR, 2);
    EXPECT_EQ(f.read(buf, 6), 6u);
    // Back to the start, because at the end of the file the next read would return 0 even without
    // the injected errors.
    f.seek(0, SEEK_FROM_BEGIN);
    disk.fs->failNext(Op::Read, EINTR, 1000);
    EXPECT_EQ(f.read(buf, 6), 0u) << "a descriptor that keeps failing ends the loop";
    disk.fs->failNext(Op::Read, 0, 0);

    // Short writes continue until everything is written.
    f.seek(0, SEEK_FROM_BEGIN);
    // At two bytes a write, the six bytes need three rounds, yet the caller sees a single count of
    // 6.
    disk.fs->limitWrites(2);
    EXPECT_EQ(f.write("UVWXYZ", 6), 6u);
    // EIO is not retried either. The position is 6 by now, so a retry would have appended "12" and
    // the final content would differ.
    disk.fs->failNext(Op::Write, EIO, 1);
    EXPECT_EQ(f.write("12", 2), 0u);
    f.close();
    EXPECT_EQ(dir.read("f.txt"), "UVWXYZ");
}

// A seek the disk fails leaves the size or the position unknown, which is
// no end of the file: it counts as the file's read error, so that its reader
// holds the file for a trouble that passes instead of judging short bytes.
TEST(RealFile, AFailedSeekIsTheFilesReadError) {
    qvtest::TempDir dir;
    dir.write("f.txt", "abcdef");
    FaultyDisk disk;
    {
        // Baseline with no fault armed: neither opening nor a successful getSize may leave an
        // error behind.
        cRealFile f(pathOf(dir.path() / "f.txt"), GENERIC_READ, OPEN_EXISTING);
        EXPECT_EQ(f.readError(), 0);
        EXPECT_EQ(f.getSize(), 6u);
        EXPECT_EQ(f.readError(), 0);
    }
    // The last argument of failNext is how many calls pass before the failure. With 0 the first
    // seek of getSize fails, with 1 the second, and either must be recorded. A new file is opened
    // each round so that an earlier EIO cannot satisfy the check.
    for (const int after : {0, 1}) {
        cRealFile f(pathOf(dir.path() / "f.txt"), GENERIC_READ, OPEN_EXISTING);
        disk.fs->failNext(Op::Seek, EIO, 1, after);
        (void)f.getSize();
        EXPECT_EQ(f.readError(), EIO) << "the size's seek number " << after;
    }
    cRealFile f(pathOf(dir.path() / "f.txt"), GENERIC_READ, OPEN_EXISTING);
    // Armed after the constructor, so the failure falls on the explicit seek, which returns the
    // error value and records EIO as well.
    disk.fs->failNext(Op::Seek, EIO, 1);
    EXPECT_EQ(f.seek(2, SEEK_FROM_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(f.readError(), EIO);
}

// ---------------------------------------------------------------------------

namespace {

// Writes a fresh pack for each test that declares one: a short entry with mixed case, a long one,
// an empty one and a folder. The order matters, since the search test expects the names in the
// order written here.
struct PackFixture {
    qvtest::TempDir dir;
    WString pack;
    std::string bytes;
    PackFixture() {
        std::string big;
        for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
        bytes = qvtest::writeZip(dir.path() / "t\xC3\xA9st.pack", {{"Textures/Tree.PNG", "0123456789", false},
                                                                   {"big.txt", big, true},
                                                                   {"empty.txt", "", true},
                                                                   {"folder/", "", false}});
        // The same path as the one written above, in wide form: U+00E9 here, the bytes C3 A9 on
        // disk.
        pack = String(dir.path().string() + "/").widen() + u"t\u00E9st.pack";
    }
};

}  // namespace

TEST(ZipFile, EntryLookupIgnoresAsciiCaseAndSizeIsUncompressed) {
    PackFixture p;
    for (const char* name : {"Textures/Tree.PNG", "textures/tree.png", "TEXTURES/TREE.png"}) {
        cZipFile f(p.pack, String(name));
        EXPECT_EQ(f.getSize(), 10u) << name;
        char buf[16] = {};
        // Asks for 16 bytes of a 10-byte entry; the count returned is what was there.
        EXPECT_EQ(f.read(buf, 16), 10u);
        EXPECT_EQ(std::string(buf, 10), "0123456789");
    }
    cZipFile big(p.pack, String("BIG.TXT"));
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "line " + std::to_string(i) + "\n";
    // 5000 lines with numbers of one to four digits: 70 + 720 + 8100 + 40000 = 48890 bytes.
    EXPECT_EQ(big.getSize(), expected.size());
    std::string got(expected.size(), '\0');
    EXPECT_EQ(big.read(got.data(), ULong(got.size())), expected.size());
    EXPECT_EQ(got, expected);
}

TEST(ZipFile, SeekWithinAnEntryBothWays) {
    PackFixture p;
    cZipFile f(p.pack, String("big.txt"));
    const ULong size = f.getSize();
    char buf[16];
    // Entries cannot be written through cZipFile; the count is 0 and nothing is thrown.
    EXPECT_EQ(f.write("x", 1), 0u);
    EXPECT_EQ(f.seek(0, SEEK_FROM_END), size);
    EXPECT_EQ(f.read(buf, 16), 0u);
    EXPECT_EQ(f.seek(-6, SEEK_FROM_END), size - 6);
    EXPECT_EQ(f.read(buf, 16), 6u);
    EXPECT_EQ(std::string(buf, 6), " 4999\n");
    EXPECT_EQ(f.seek(5, SEEK_FROM_BEGIN), 5u);  // backwards: the entry is read again
    EXPECT_EQ(f.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "0\n");
    EXPECT_EQ(f.seek(12, SEEK_FROM_CURRENT), 19u);  // forwards: skipped
    EXPECT_EQ(f.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "2\n");
    // A target before the start is refused and the position stays at 21, the same rule as for
    // cRealFile.
    EXPECT_EQ(f.seek(-100, SEEK_FROM_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(f.seek(0, SEEK_FROM_CURRENT), 21u);
    EXPECT_EQ(f.seek(10, SEEK_FROM_END), size + 10);
    EXPECT_EQ(f.read(buf, 2), 0u);
    f.close();
    f.close();
    // Differs from cRealFile, whose size reads 0 once closed.
    EXPECT_EQ(f.getSize(), size) << "the size is kept after close";
    EXPECT_EQ(f.read(buf, 2), 0u);
    EXPECT_EQ(f.seek(0, SEEK_FROM_BEGIN), 0u);
}

TEST(ZipFile, ErrorTexts) {
    PackFixture p;
    // Pack paths appear in these messages as UTF-8, whereas cRealFile narrows its names to one
    // byte per character.
    const String utf8 = p.dir.path().string() + "/t\xC3\xA9st.pack";
    const String name = "cZipFile::cZipFile(const cZipWrapper::ZIP_DIR& zip_dir, const String& file_name)";
    EXPECT_EQ(thrownText([&] { cZipFile f(p.pack, String("nope.txt")); }),
              "Cant't find file 'nope.txt' in the '" + utf8 + "' pack.\n" + name);
    EXPECT_EQ(thrownText([&] { cZipFile f(p.pack + u"x", String("big.txt")); }),
              "Cant't open pack file '" + utf8 + "x'\n" + name);
    // A name of 300 characters must come back whole in the message, not cut to some buffer size.
    EXPECT_EQ(thrownText([&] { cZipFile f(p.pack, String(std::string(300, 'a'))); }),
              "Cant't find file '" + std::string(300, 'a') + "' in the '" + utf8 + "' pack.\n" + name);
}

TEST(ZipFile, PackSearchWalksEveryEntry) {
    PackFixture p;
    cZipFile::ZIP_FILE zip = cZipFile::findOpenW(p.pack);
    std::vector<std::string> names;
    String name;
    // findFirstFile has to come first and findNextFile continues from it; each fills name when it
    // returns true, and false ends the walk.
    for (Bool more = cZipFile::findFirstFile(zip, name); more; more = cZipFile::findNextFile(zip, name))
        names.push_back(name);
    cZipFile::findClose(zip);
    EXPECT_EQ(names, (std::vector<std::string>{"Textures/Tree.PNG", "big.txt", "empty.txt", "folder/"}));
    // A null handle is reported by throwing a String, not ignored.
    EXPECT_THROW(cZipFile::findClose(nullptr), String);

    qvtest::TempDir dir;
    qvtest::writeZip(dir.path() / "empty.pack", {});
    zip = cZipFile::findOpen(String(dir.path().string() + "/empty.pack"));
    // A pack without entries still opens; the search ends at its first call, and the handle needs
    // closing all the same.
    EXPECT_FALSE(cZipFile::findFirstFile(zip, name));
    cZipFile::findClose(zip);
}
