#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/filesystem/FileSystem.h"
#include "support/TempDir.h"

using platform::eFileKind;
using platform::iFileSystem;

namespace {

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

}  // namespace

TEST(FileSystem, ReadWriteSeekOnOneDescriptor) {
    qvtest::TempDir dir;
    iFileSystem& fs = platform::fileSystem();
    const std::string path = (dir.path() / "a.bin").string();

    const int fd = fs.open(path, platform::kOpenRead | platform::kOpenWrite | platform::kOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs.write(fd, "hello world", 11), 11);
    EXPECT_EQ(fs.seek(fd, -5, 2), 6);
    char buf[16] = {};
    EXPECT_EQ(fs.read(fd, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(fs.read(fd, buf, sizeof buf), 0);  // end of file
    EXPECT_EQ(fs.seek(fd, 2, 0), 2);
    EXPECT_EQ(fs.seek(fd, 1, 1), 3);
    EXPECT_EQ(fs.seek(fd, -10, 1), -1);  // before the beginning
    EXPECT_EQ(fs.sync(fd), 0);
    EXPECT_EQ(fs.close(fd), 0);
    EXPECT_EQ(modeOf(path) & 077, 0u) << "files are private to the user";
}

TEST(FileSystem, OpenFlagsTable) {
    qvtest::TempDir dir;
    iFileSystem& fs = platform::fileSystem();
    dir.write("exists.txt", "abc");
    struct Case {
        const char* name;
        unsigned flags;
        bool opens;
        std::string contentAfter;  // "-" when the file must not exist afterwards
    };
    const Case cases[] = {
        {"exists.txt", platform::kOpenRead, true, "abc"},
        {"missing.txt", platform::kOpenRead, false, "-"},
        {"exists.txt", platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate, true, ""},
        {"new.txt", platform::kOpenWrite | platform::kOpenCreate, true, ""},
        {"new2.txt", platform::kOpenWrite, false, "-"},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "exists.txt") dir.write("exists.txt", "abc");
        const std::string path = (dir.path() / c.name).string();
        const int fd = fs.open(path, c.flags);
        EXPECT_EQ(fd >= 0, c.opens) << c.name;
        if (fd >= 0) fs.close(fd);
        if (c.contentAfter == "-")
            EXPECT_EQ(fs.kind(path), eFileKind::Missing) << c.name;
        else
            EXPECT_EQ(dir.read(c.name), c.contentAfter) << c.name;
    }
    // Exclusive creation refuses an existing file.
    EXPECT_LT(fs.open((dir.path() / "exists.txt").string(),
                      platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive),
              0);
    EXPECT_EQ(errno, EEXIST);
}

TEST(FileSystem, FoldersRenameUnlinkAndSortedListing) {
    qvtest::TempDir dir;
    iFileSystem& fs = platform::fileSystem();
    const std::string sub = (dir.path() / "sub").string();
    EXPECT_EQ(fs.makeDirectory(sub), 0);
    EXPECT_EQ(modeOf(sub), 0700u);
    EXPECT_NE(fs.makeDirectory(sub), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fs.kind(sub), eFileKind::Directory);

    for (const char* name : {"b.txt", "B.txt", "a.txt", ".hidden", "sub/inner.txt"}) dir.write(name, name);
    std::vector<platform::sDirEntry> entries;
    ASSERT_TRUE(fs.list(dir.path().string(), entries));
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries) names.push_back(e.name + (e.directory ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B.txt", "a.txt", "b.txt", "sub/"}));
    EXPECT_FALSE(fs.list((dir.path() / "nope").string(), entries));

    const std::string from = (dir.path() / "a.txt").string();
    const std::string to = (dir.path() / "b.txt").string();
    EXPECT_EQ(fs.rename(from, to), 0);  // replaces the target
    EXPECT_EQ(dir.read("b.txt"), "a.txt");
    EXPECT_EQ(fs.kind(from), eFileKind::Missing);
    EXPECT_EQ(fs.unlink(to), 0);
    EXPECT_EQ(fs.kind(to), eFileKind::Missing);
    EXPECT_NE(fs.unlink(to), 0);
}

TEST(FileSystem, FaultyBackendInjectsFailuresAndShortWrites) {
    qvtest::TempDir dir;
    platform::cFaultyFileSystem fs;
    const std::string path = (dir.path() / "f.bin").string();
    fs.failNext(platform::cFaultyFileSystem::eOp::Open, EINTR, 2);
    EXPECT_LT(fs.open(path, platform::kOpenWrite | platform::kOpenCreate), 0);
    EXPECT_EQ(errno, EINTR);
    EXPECT_LT(fs.open(path, platform::kOpenWrite | platform::kOpenCreate), 0);
    const int fd = fs.open(path, platform::kOpenWrite | platform::kOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs.calls(platform::cFaultyFileSystem::eOp::Open), 3);
    fs.limitWrites(3);
    EXPECT_EQ(fs.write(fd, "abcdef", 6), 3);
    fs.close(fd);
    EXPECT_EQ(dir.read("f.bin"), "abc");
}
