/*
 * Drives the descriptor-based file system through real files and checks both what it returns and
 * what is left on disk. Most tests take the shared instance from platform::fileSystem(), while the
 * fault injection test builds its own backend, so its injected failures cannot leak into the
 * others. Paths lie in a temporary folder made for the test, or for the single table row where
 * rows must not affect each other. Failures are reported through errno, which has to be read
 * before another call can overwrite it. Disk contents are read back through the folder helper
 * rather than through the file system under test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/filesystem/FileSystem.h"
#include "support/PipeWatch.h"
#include "support/TempDir.h"

using platform::eFileKind;
using platform::iFileSystem;

namespace {

// Returns only the permission bits. If stat fails, the zeroed struct gives 0, which would satisfy
// a "no group or other bits" check by itself, so the failure is recorded here.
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
    // The last argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
    // Five back from the end of 11 bytes gives 6, the start of "world".
    EXPECT_EQ(fs.seek(fd, -5, 2), 6);
    char buf[16] = {};
    // Asks for 16 bytes with only 5 left: a short count is a normal result, and only the following
    // 0 means end of file.
    EXPECT_EQ(fs.read(fd, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(fs.read(fd, buf, sizeof buf), 0);  // end of file
    EXPECT_EQ(fs.seek(fd, 2, 0), 2);
    EXPECT_EQ(fs.seek(fd, 1, 1), 3);
    // From position 3 this would land on -7.
    EXPECT_EQ(fs.seek(fd, -10, 1), -1);  // before the beginning
    EXPECT_EQ(fs.sync(fd), 0);
    EXPECT_EQ(fs.close(fd), 0);
    EXPECT_EQ(modeOf(path) & 077, 0u) << "files are private to the user";
}

// Each row opens one name with one set of flags, then checks whether it opened and what the disk
// holds. An empty contentAfter means an existing file of no bytes, which differs from "-".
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
        // Refilled before each row that uses it, so the truncating row has three bytes to lose and
        // no row depends on an earlier one.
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
    // Reads the errno of the exclusive open just above, so no other call may come between them.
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

    // Each file holds its own name as content, which later shows which file survived the rename.
    // The names are written out of order so that the listing has to sort them, and "sub" must
    // already exist for the last one.
    for (const char* name : {"b.txt", "B.txt", "a.txt", ".hidden", "sub/inner.txt"}) dir.write(name, name);
    std::vector<platform::sDirEntry> entries;
    ASSERT_TRUE(fs.list(dir.path().string(), entries));
    std::vector<std::string> names;
    names.reserve(entries.size());
    // The added slash folds the directory flag into the name, so one comparison checks names,
    // kinds and order.
    for (const auto& e : entries) names.push_back(e.name + (e.directory ? "/" : ""));
    // The order is by byte value: '.' before 'B' before 'a'. The hidden file is listed, "." and
    // ".." are not, and inner.txt is absent because the listing does not descend.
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
    // The next two opens fail with EINTR and the third goes through. The call count below is 3
    // because refused calls count too.
    fs.failNext(platform::cFaultyFileSystem::eOp::Open, EINTR, 2);
    EXPECT_LT(fs.open(path, platform::kOpenWrite | platform::kOpenCreate), 0);
    EXPECT_EQ(errno, EINTR);
    EXPECT_LT(fs.open(path, platform::kOpenWrite | platform::kOpenCreate), 0);
    const int fd = fs.open(path, platform::kOpenWrite | platform::kOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs.calls(platform::cFaultyFileSystem::eOp::Open), 3);
    // A six-byte write now reports 3 and only "abc" reaches the disk, the short write that callers
    // must be ready for.
    fs.limitWrites(3);
    EXPECT_EQ(fs.write(fd, "abcdef", 6), 3);
    fs.close(fd);
    EXPECT_EQ(dir.read("f.bin"), "abc");
}

// The one opener, over what can stand at a file's name: only an ordinary
// file opens, whatever the access; a link is not followed, a pipe is not
// waited on, a folder, a socket and (for any open that writes or empties,
// or where one name is asked for) a second name of another file are refused
// with their own error, and what stood there is left as it was: a link's
// target and a second name's file are neither emptied nor written, nothing
// is made behind a link to nothing. A second name is read through.
TEST(FileSystem, OnlyAnOrdinaryFileOpensWhateverStandsAtTheName) {
    namespace fs = std::filesystem;
    using Plant = std::function<void(const fs::path& at, const fs::path& other)>;
    // A plant puts something at the name to be opened, with `other` as a separate file holding
    // "theirs". An ASSERT inside a plant leaves only the lambda, so the test body still continues
    // after such a failure.
    const Plant file = [](const fs::path& at, const fs::path&) {
        FILE* f = std::fopen(at.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("mine", f);
        std::fclose(f);
    };
    const Plant pipe = [](const fs::path& at, const fs::path&) { qvtest::makePipe(at); };
    const Plant link = [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); };
    // The target is never created, so if "other.none" exists afterwards, the open went through the
    // link and made it.
    const Plant linkToNothing = [](const fs::path& at, const fs::path& other) {
        fs::create_symlink(other.string() + ".none", at);
    };
    const Plant folder = [](const fs::path& at, const fs::path&) { fs::create_directory(at); };
    // Both names are then the same regular file, so its type cannot tell them apart; only the link
    // count can.
    const Plant secondName = [](const fs::path& at, const fs::path& other) { fs::create_hard_link(other, at); };
    const Plant socket = [](const fs::path& at, const fs::path&) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, because strcpy also writes the terminating zero into the fixed-size
        // array.
        ASSERT_LT(at.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, at.c_str());
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);  // the socket file stays
    };
    const unsigned read = platform::kOpenRead;
    const unsigned create = platform::kOpenWrite | platform::kOpenCreate;
    const unsigned replace = create | platform::kOpenTruncate;
    const unsigned append = create | platform::kOpenAppend;
    const unsigned inPlace = platform::kOpenRead | platform::kOpenWrite;
    const unsigned readOneName = read | platform::kOpenOneName;
    const unsigned log = append | platform::kOpenOneName;
    const unsigned freshLog = replace | platform::kOpenOneName;
    // A null `after` skips the content check, as for pipes, links, folders and sockets. Rows that
    // open for writing get one "+" written: "mine" becomes "+" when emptied first, "mine+" when
    // appended to, and "+ine" when written in place.
    const struct {
        const char* what;
        const Plant* plant;
        unsigned flags;
        int error;          // 0: opens
        const char* after;  // the bytes at the name afterwards ("-": nothing there)
    } cases[] = {
        {"an ordinary file, read", &file, read, 0, "mine"},
        {"an ordinary file, replaced", &file, replace, 0, "+"},
        {"an ordinary file, appended to", &file, append, 0, "mine+"},
        {"an ordinary file, as a log", &file, log, 0, "mine+"},
        {"an ordinary file, written in place", &file, inPlace, 0, "+ine"},
        {"nothing, created", nullptr, create, 0, "+"},
        {"a pipe, read", &pipe, read, ENXIO, nullptr},
        {"a pipe, written", &pipe, replace, ENXIO, nullptr},
        {"a pipe, as a log", &pipe, log, ENXIO, nullptr},
        {"a link to a file, read", &link, read, ELOOP, nullptr},
        {"a link to a file, replaced", &link, replace, ELOOP, nullptr},
        {"a link to nothing, created", &linkToNothing, create, ELOOP, nullptr},
        {"a folder, read", &folder, read, EISDIR, nullptr},
        {"a folder, written", &folder, create, EISDIR, nullptr},
        {"a socket, read", &socket, read, ENXIO, nullptr},
        {"a second name of a file, read", &secondName, read, 0, "theirs"},
        {"a second name of a file, read asking for one name", &secondName, readOneName, EMLINK, "theirs"},
        {"a second name of a file, replaced", &secondName, replace, EMLINK, "theirs"},
        {"a second name of a file, written without creating", &secondName, platform::kOpenWrite, EMLINK, "theirs"},
        {"a second name of a file, written in place", &secondName, inPlace, EMLINK, "theirs"},
        {"a second name of a file, appended to", &secondName, append, EMLINK, "theirs"},
        {"a second name of a file, as a log", &secondName, log, EMLINK, "theirs"},
        {"a second name of a file, as a fresh log", &secondName, freshLog, EMLINK, "theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        const fs::path at = dir.path() / "file";
        const fs::path other = dir.write("other", "theirs");
        if (c.plant) (*c.plant)(at, other);
        // Taken without following links, so a planted link is recorded as a link and not as its
        // target's type.
        const fs::file_type before = fs::symlink_status(at).type();
        int fd = -1;
        int error = 0;
        {
            // The watch must exist before the open starts and is asked before its scope ends, so
            // it covers the open alone.
            const qvtest::cPipeWatch watch({at});
            errno = 0;
            fd = platform::fileSystem().open(at.string(), c.flags);
            // Saved at once, since the checks that follow may change errno.
            error = errno;
            EXPECT_FALSE(watch.waited()) << "the open waited on a pipe";
        }
        if (c.error != 0) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(error, c.error) << std::strerror(error);
            EXPECT_EQ(fs::symlink_status(at).type(), before) << "what stood there stays";
            EXPECT_FALSE(fs::exists(other.string() + ".none"));
        } else {
            ASSERT_GE(fd, 0) << std::strerror(error);
            // An open that must not wait on a pipe may use O_NONBLOCK, but the flag must not
            // remain on the descriptor handed back.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads and writes wait as on any file";
            if ((c.flags & platform::kOpenWrite) != 0) {
                EXPECT_EQ(::write(fd, "+", 1), 1);
            }
            ::close(fd);
        }
        // Checked for refused and successful opens alike. In the second-name rows this is the same
        // file as the one opened, so a truncation made before the refusal would show here.
        EXPECT_EQ(dir.read("other"), "theirs") << "the other file is left alone";
        if (c.after) {
            EXPECT_EQ(dir.read("file"), c.after);
        }
    }
}
