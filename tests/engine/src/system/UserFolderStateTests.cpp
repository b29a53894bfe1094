// The per-user folder as the environment names it and in whatever state it
// is: a name that is no UTF-8, a folder the player cannot read, a damaged
// pack in it. The game's own files are read from the data folder whatever
// that folder holds.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "support/OverDisk.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/TextConvert.h"
#include "system/XML.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

const char* kConstants = "<main><game window_title='Quorvin Test' app_directory='Quorvin\\Test'/></main>";

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs check in a child process as an ordinary user (uid and gid 65534
// when the test runs as root, which enters any folder; else as the user it
// is) and gives back what the check reported: empty when it held.
std::string asOrdinaryUser(const std::function<std::string()>& check) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(report[0]);
        std::string text;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            text = "the child cannot become an ordinary user";
        else
            text = check();
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += " (the child ended with status " + std::to_string(status) + ")";
    return text;
}

// Gives a tree to the ordinary user of asOrdinaryUser when the test runs as
// root.
void giveToOrdinaryUser(const fs::path& root) {
    if (::geteuid() != 0) return;
    (void)!::chown(root.c_str(), 65534, 65534);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        (void)!::lchown(entry.path().c_str(), 65534, 65534);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A program folder with its Data, a root for the per-user folders, and the
// boxes the player is shown.
class UserFolder : public ::testing::Test {
protected:
    qvtest::TempDir exe;
    qvtest::TempDir user;
    sContext context;
    std::unique_ptr<cFileManager> files;
    platform::cRecordingMessageBox* boxes = nullptr;

    void SetUp() override {
        context.m_dataFolder = "Data";
        exe.write("Data/sys/constants.xml", kConstants);
        exe.write("Data/levelsstory.xml", "<main><story from='data'/></main>");
        exe.write("Data/sys/settings.xml", "<main><story from='data'/></main>");
        exe.write("Data/p3.txt", "D");
        auto recording = std::make_unique<platform::cRecordingMessageBox>();
        boxes = recording.get();
        platform::setMessageBox(std::move(recording));
        resetPlayerNotices();
        // A lasting shortage at the start is waited out briefly here.
        cFileManager::defaultShortageWait = std::chrono::milliseconds(300);
    }

    void TearDown() override {
        cFileManager::defaultShortageWait = std::chrono::milliseconds(10000);
        files.reset();
        platform::setFileSystem(nullptr);
        platform::setPaths(nullptr);
        platform::setMessageBox(nullptr);
        resetPlayerNotices();
        clearErrorTrace();
    }

    // The file manager over the per-user folders under root (bytes, ending
    // with "/").
    void build(const std::string& root) {
        files.reset();
        platform::setPaths(std::make_unique<platform::cFixedPaths>(exe.path().string() + "/", root));
        files = std::make_unique<cFileManager>(context, String(exe.path().string() + "/").widen(), "pack", nullptr);
    }

    [[nodiscard]] fs::path common() const { return user.path() / "Quorvin" / "Test"; }

    // Where the story the game reads comes from.
    static std::string storyFrom(const char* file) {
        cXML doc{String(file)};
        iXML* story = nullptr;
        if (!doc.get(String("story"), story)) return "(no story)";
        return (*story)[WString(u"from")].narrow();
    }
};

}  // namespace

// A folder name with a byte that is no UTF-8 (a Latin-1 home folder) is the
// folder made and used: the player's files in it are found and what is saved
// lands in it, and no folder of another name appears beside it.
TEST_F(UserFolder, TheFolderTheEnvironmentNamesIsUsedByteForByte) {
    const struct {
        const char* variable;
        const char* name;        // the folder the variable names, under the test's root
        const char* commonRoot;  // the per-user root beneath the root, as bytes
    } cases[] = {
        {"XDG_DATA_HOME", "dat\xE9", "dat\xE9/"},
        {"HOME", "h\xE9me", "h\xE9me/.local/share/"},
        {"XDG_DATA_HOME", "dat\xC3\xA9", "dat\xC3\xA9/"},  // UTF-8 as ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.name);
        qvtest::TempDir base;
        const std::string named = base.path().string() + "/" + c.name;
        const std::string root = base.path().string() + "/" + c.commonRoot;
        const fs::path folder = fs::path(root) / "Quorvin" / "Test";
        fs::create_directories(folder / "profiles");
        std::ofstream(folder / "profiles" / "00000001.xml") << "mine";

        std::string found;
        {
            const bool xdg = std::string(c.variable) == "XDG_DATA_HOME";
            qvtest::cScopedEnv data("XDG_DATA_HOME", xdg ? named.c_str() : nullptr);
            qvtest::cScopedEnv home("HOME", xdg ? "/nowhere" : named.c_str());
            platform::setPaths(nullptr);
            found = platform::paths().commonFolderRoot();
        }
        EXPECT_EQ(found, root);
        build(found);

        EXPECT_EQ(std::string(toDiskPath(files->getCommonDir())), root + "Quorvin/Test/");
        EXPECT_TRUE(files->isCommonExist("profiles/00000001.xml")) << "the player's saved file is found";
        std::vector<Byte> data;
        EXPECT_EQ(files->readFile("profiles/00000001.xml", data), 4u);
        files->writeFile("profiles/00000002.xml", "new", 3);
        EXPECT_EQ(fileBytes(folder / "profiles" / "00000002.xml"), "new");
        EXPECT_EQ(namesIn(base.path()), std::vector<std::string>{std::string(c.name)})
            << "nothing is made beside the folder named";
        files.reset();
    }
}

// A per-user folder, or a folder of it, that the player cannot read holds
// nothing the game reads: the start goes on, the game's own files come from
// Data, the player is told once, naming the folder and why, and nothing is
// written where the game could not look. The file layer's seam denies the
// folder, so that this holds whoever runs the test (root enters any folder).
TEST_F(UserFolder, AFolderThatCannotBeReadHoldsNothingTheGameReads) {
    const struct {
        const char* denied;  // relative to the per-user folder; "" the folder itself
        int error;
        const char* words;     // what the player is told of the cause
        const char* writable;  // a file that may still be saved, or null
    } cases[] = {
        {"", EACCES, "cannot be read: permission denied", nullptr},
        {"sys", EACCES, "cannot be read: permission denied", "profiles.xml"},
        {"", EMFILE, "cannot be read: too many files are open. ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("denied \"") + c.denied + "\", error " + std::to_string(c.error));
        resetPlayerNotices();
        const size_t shownBefore = boxes->boxes().size();
        fs::remove_all(common());
        user.write("Quorvin/Test/levelsstory.xml", "<main><story from='player'/></main>");
        user.write("Quorvin/Test/sys/settings.xml", "the player's settings");
        user.write("Quorvin/Test/sys/constants.xml", "not the game's constants");
        user.write("Quorvin/Test/profiles.xml", "the player's list");
        const std::string deniedDisk = common().string() + (*c.denied ? "/" + std::string(c.denied) : "");
        auto faulty = std::make_unique<platform::cFaultyFileSystem>();
        faulty->denyFolder(deniedDisk, c.error);
        platform::setFileSystem(std::move(faulty));

        ASSERT_NO_THROW(build(user.path().string() + "/")) << errorTrace();
        const bool whole = *c.denied == '\0';
        EXPECT_EQ(storyFrom("levelsstory.xml"), whole ? "data" : "player");
        EXPECT_EQ(storyFrom("sys/settings.xml"), "data");
        EXPECT_EQ(files->commonTrouble("sys/settings.xml"), "");
        EXPECT_FALSE(files->isCommonExist("sys/settings.xml"));

        // Saving where the game could not look fails, and leaves what is there.
        EXPECT_ANY_THROW(files->writeFile("sys/settings.xml", "new", 3));
        clearErrorTrace();
        EXPECT_FALSE(files->deleteFile("sys/settings.xml"));
        EXPECT_FALSE(files->setAsideBroken("sys/settings.xml"));
        EXPECT_EQ(fileBytes(common() / "sys" / "settings.xml"), "the player's settings");
        if (c.writable) {
            EXPECT_NO_THROW(files->writeFile(c.writable, "new", 3));
            EXPECT_EQ(fileBytes(common() / c.writable), "new");
        } else {
            EXPECT_ANY_THROW(files->writeFile("profiles.xml", "new", 3));
            clearErrorTrace();
            EXPECT_EQ(fileBytes(common() / "profiles.xml"), "the player's list");
        }

        // One word, naming the folder and the cause.
        ASSERT_EQ(boxes->boxes().size(), shownBefore + 1);
        const std::string told = boxes->boxes().back().text;
        EXPECT_NE(told.find("\"" + deniedDisk + "/\""), std::string::npos) << told;
        EXPECT_NE(told.find(c.words), std::string::npos) << told;
        EXPECT_NE(told.find("saves nothing"), std::string::npos) << told;
        files.reset();
        platform::setFileSystem(nullptr);
    }
}

// A damaged pack in the per-user folder is set aside with a word, never a
// reason not to start; the game's own files beneath it are read. A pack is
// damaged whether its directory or one of its entries does not read: an XML
// file in it that does not parse, an entry whose compressed bytes are
// spoilt.
TEST_F(UserFolder, ADamagedPackThereIsSetAsideAndTheStartGoesOn) {
    qvtest::TempDir sound;
    const std::string whole = qvtest::writeZip(sound.path() / "whole.pack", {{"p3.txt", "CP"}, {"p4.txt", "CP"}});
    const std::string notXml = qvtest::writeZip(
        sound.path() / "notxml.pack",
        {{"p3.txt", "CP"}, {"p4.txt", "CP"}, {"levelsstory.xml", "<main><story from='pack'/>"}});
    std::string spoilt = qvtest::writeZip(sound.path() / "spoilt.pack",
                                          {{"p4.txt", std::string(3000, 'd') + "tail"}, {"p3.txt", "CP"}});
    spoilt.replace(spoilt.find("p4.txt") + 6 + 3, 1, "\xFF");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"no zip at all", "this is no pack"},
        {"empty", ""},
        {"an entry that is not XML", notXml},
        {"an entry whose compressed bytes are spoilt", spoilt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        const size_t shownBefore = boxes->boxes().size();
        fs::remove_all(common());
        const fs::path pack = user.write("Quorvin/Test/c.pack", c.bytes);
        qvtest::writeZip(common() / "good.pack",
                         {{"p5.txt", "GP"}, {"extra.xml", "<main><story from='pack'/></main>"}});

        ASSERT_NO_THROW(build(user.path().string() + "/")) << errorTrace();
        std::vector<Byte> data;
        ASSERT_EQ(files->readFile("p3.txt", data), 1u);
        EXPECT_EQ(data[0], 'D') << "the game's own file is read";
        EXPECT_FALSE(files->isExist("p4.txt"));
        std::string story;
        try {
            story = storyFrom("levelsstory.xml");
        } catch (const String& error) {
            story = error;
            clearErrorTrace();
        }
        EXPECT_EQ(story, "data") << "the game's own XML file is read";
        EXPECT_TRUE(files->isExist("p5.txt")) << "a sound pack beside it is read";
        EXPECT_EQ(storyFrom("extra.xml"), "pack") << "and its XML files too";

        EXPECT_FALSE(fs::exists(pack));
        EXPECT_EQ(fileBytes(pack.string() + ".broken"), c.bytes) << "set aside as it was";
        ASSERT_EQ(boxes->boxes().size(), shownBefore + 1);
        const std::string told = boxes->boxes().back().text;
        EXPECT_NE(told.find("\"" + pack.string() + "\""), std::string::npos) << told;
        EXPECT_NE(told.find("set aside as \"" + pack.string() + ".broken\""), std::string::npos) << told;
        files.reset();
    }
}

namespace {

// The peak of the process's resident memory since the last reset, in KiB;
// -1 where the system keeps none.
long residentPeak() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Starts the peak again from what is resident now; false where it cannot.
bool resetResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

}  // namespace

// Without a home there is no per-user folder: the game's own files are
// read, the player is told once that the game cannot save, and nothing is
// read from or written to the folder the game was started from, whatever
// it holds (a folder of the game's name with a player's files).
TEST_F(UserFolder, WithoutAHomeNothingIsReadOrWrittenWhereTheGameStarted) {
    qvtest::TempDir started;
    started.write("Quorvin/Test/p3.txt", "C");
    started.write("Quorvin/Test/profiles/profiles.xml", "<Profiles/>");
    struct sStartedThere {
        explicit sStartedThere(const fs::path& _folder) { fs::current_path(_folder); }
        ~sStartedThere() { fs::current_path(before); }
        sStartedThere(const sStartedThere&) = delete;
        sStartedThere& operator=(const sStartedThere&) = delete;
        const fs::path before = fs::current_path();
    } there(started.path());
    ASSERT_NO_THROW(build("")) << errorTrace();

    EXPECT_TRUE(files->getCommonDir().empty());
    std::vector<Byte> data;
    ASSERT_EQ(files->readFile("p3.txt", data), 1u);
    EXPECT_EQ(data[0], 'D') << "the game's own file, not the one where it started";
    EXPECT_FALSE(files->isExist("profiles/profiles.xml"));
    EXPECT_EQ(files->openLastGood("profiles/profiles.xml"), nullptr);
    EXPECT_FALSE(files->isOnlyLastGood("p3.txt"));
    EXPECT_THROW(files->writeFile("profiles/profiles.xml", "<Profiles/>", 11), String);
    clearErrorTrace();
    EXPECT_FALSE(files->deleteFile("p3.txt"));
    EXPECT_FALSE(files->setAsideBroken("p3.txt"));
    FILE_LIST listed;
    files->getFilesNames("", listed);
    EXPECT_TRUE(listed.empty());

    ASSERT_EQ(boxes->boxes().size(), 1u);
    EXPECT_NE(boxes->boxes()[0].text.find("The game cannot save: it finds no home folder"), std::string::npos)
        << boxes->boxes()[0].text;
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(started.path()))
        made.push_back(fs::relative(entry.path(), started.path()).string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"Quorvin", "Quorvin/Test", "Quorvin/Test/p3.txt", "Quorvin/Test/profiles",
                                              "Quorvin/Test/profiles/profiles.xml"}));
    EXPECT_EQ(fileBytes(started.path() / "Quorvin/Test/p3.txt"), "C");
}

// A pack of the per-user folder whose entry declares more bytes than any
// file the game reads (here 1.5 GB of zeros in a pack of 1.5 MB) is refused
// by its declared size, before any of it is inflated: the start takes no
// longer and no more memory than for any damaged pack, and the pack is set
// aside with words. XML entries are parsed whole at the start, others read
// through.
TEST_F(UserFolder, APackEntryLargerThanAnyFileIsRefusedBeforeItIsInflated) {
    const std::uint64_t declared = 1500000000ull;
    const qvtest::ZeroStream zeros = qvtest::deflatedZeros(declared);
    for (const char* entry : {"levelsstory.xml", "huge.png"}) {
        SCOPED_TRACE(entry);
        resetPlayerNotices();
        const size_t shownBefore = boxes->boxes().size();
        fs::remove_all(common());
        const std::string bytes = qvtest::writeZip(
            common() / "huge.pack", {{"p3.txt", "CP"}, {entry, zeros.deflated, true, true, declared, zeros.crc}});
        ASSERT_LT(bytes.size(), 4u << 20);
        const fs::path pack = common() / "huge.pack";

        const bool peakKept = resetResidentPeak();
        const long before = residentPeak();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_NO_THROW(build(user.path().string() + "/")) << errorTrace();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(3)) << "the entry was inflated";
        if (peakKept && before > 0) {
            EXPECT_LT(residentPeak() - before, 64 * 1024) << "KiB more at the peak";
        }

        std::vector<Byte> data;
        ASSERT_EQ(files->readFile("p3.txt", data), 1u);
        EXPECT_EQ(data[0], 'D') << "nothing of the pack is read";
        EXPECT_EQ(storyFrom("levelsstory.xml"), "data") << "the game's own file is read";
        EXPECT_FALSE(fs::exists(pack));
        EXPECT_EQ(fileBytes(pack.string() + ".broken"), bytes) << "set aside as it was";
        ASSERT_EQ(boxes->boxes().size(), shownBefore + 1);
        const std::string told = boxes->boxes().back().text;
        EXPECT_NE(told.find("set aside as \"" + pack.string() + ".broken\""), std::string::npos) << told;
        files.reset();
    }
}

namespace {

// One file of the disk, once it was opened `spared` times, cannot be opened
// (or, once opened, read) for a reason that passes: the trouble begins
// midway through its reading.
class cTroubleMidway : public qvtest::cOverDisk {
public:
    cTroubleMidway(std::string path, int spared, int error, bool onRead)
        : m_path(std::move(path)), m_spared(spared), m_error(error), m_onRead(onRead) {}
    int open(const std::string& path, unsigned flags) override {
        const bool troubled = path == m_path && m_spared-- <= 0;
        if (troubled && !m_onRead) {
            errno = m_error;
            return -1;
        }
        const int fd = disk().open(path, flags);
        if (troubled && fd >= 0) m_troubled.push_back(fd);
        return fd;
    }
    int close(int fd) override {
        std::erase(m_troubled, fd);
        return disk().close(fd);
    }
    std::int64_t read(int fd, void* buffer, std::size_t length) override {
        if (std::find(m_troubled.begin(), m_troubled.end(), fd) != m_troubled.end()) {
            errno = m_error;
            return -1;
        }
        return disk().read(fd, buffer, length);
    }

private:
    std::string m_path;
    int m_spared;
    int m_error;
    bool m_onRead;
    std::vector<int> m_troubled;
};

}  // namespace

// A pack of the per-user folder whose entries cannot be read now (after its
// directory was read, the descriptors run short or a read fails) is no
// damaged pack: it stays as it is, unread in this run, and the player is
// told why.
TEST_F(UserFolder, APackThatCannotBeReadNowIsLeftAsItIs) {
    const struct {
        const char* what;
        int error;
        bool onRead;
        const char* words;
    } cases[] = {
        {"no descriptor to spare", EMFILE, false, "cannot be read now (too many open files)"},
        {"a read that fails", EIO, true, "cannot be read now (input/output error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        const size_t shownBefore = boxes->boxes().size();
        fs::remove_all(common());
        const std::string bytes = qvtest::writeZip(
            common() / "c.pack",
            {{"p3.txt", "CP"}, {"p4.txt", "CP"}, {"levelsstory.xml", "<main><story from='pack'/></main>"}});
        const fs::path pack = common() / "c.pack";
        platform::setFileSystem(std::make_unique<cTroubleMidway>(pack.string(), 1, c.error, c.onRead));

        ASSERT_NO_THROW(build(user.path().string() + "/")) << errorTrace();
        EXPECT_FALSE(files->isExist("p4.txt")) << "not read in this run";
        EXPECT_EQ(storyFrom("levelsstory.xml"), "data");
        EXPECT_EQ(fileBytes(pack), bytes) << "left as it is";
        EXPECT_FALSE(fs::exists(pack.string() + ".broken"));
        ASSERT_EQ(boxes->boxes().size(), shownBefore + 1);
        const std::string told = boxes->boxes().back().text;
        EXPECT_NE(told.find(c.words), std::string::npos) << told;
        files.reset();
        platform::setFileSystem(nullptr);
    }
}

// The same on the real disk, for an ordinary user: a per-user folder that
// another user owns (as after a restore made with sudo) and a sys/ folder at
// mode 000. The start reads Data's files and tells the player once.
TEST_F(UserFolder, AFolderTheUserMayNotEnterOnTheDisk) {
    const struct {
        const char* folder;  // relative to the per-user folder; "" the folder itself
        bool otherOwner;     // owned by root (when the test runs as root), else at mode 000
    } cases[] = {
        {"", true},
        {"sys", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.folder + "\"");
        fs::remove_all(common());
        user.write("Quorvin/Test/levelsstory.xml", "<main><story from='player'/></main>");
        user.write("Quorvin/Test/sys/settings.xml", "the player's settings");
        giveToOrdinaryUser(exe.path());
        giveToOrdinaryUser(user.path());
        const fs::path denied = *c.folder ? common() / c.folder : common();
        if (c.otherOwner && ::geteuid() == 0) {
            ASSERT_EQ(::chown(denied.c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod(denied.c_str(), 0700), 0);
        } else {
            ASSERT_EQ(::chmod(denied.c_str(), 0), 0);
        }
        const std::string userRoot = user.path().string() + "/";
        const std::string shown = denied.string() + "/";
        const bool whole = *c.folder == '\0';
        const std::string report = asOrdinaryUser([&]() -> std::string {
            try {
                build(userRoot);
                const std::string settings = storyFrom("sys/settings.xml");
                if (settings != "data") return "sys/settings.xml came from " + settings;
                const std::string story = storyFrom("levelsstory.xml");
                if (story != (whole ? "data" : "player")) return "levelsstory.xml came from " + story;
                if (boxes->boxes().size() != 1) return "told " + std::to_string(boxes->boxes().size()) + " times";
                const std::string told = boxes->boxes()[0].text;
                if (told.find("\"" + shown + "\" ") == std::string::npos ||
                    told.find("cannot be read: permission denied") == std::string::npos)
                    return "told: " + told;
                try {
                    files->writeFile("sys/settings.xml", "new", 3);
                    return "sys/settings.xml was written";
                } catch (...) {
                }
                files.reset();
                return std::string();
            } catch (const String& error) {
                return "the start failed: " + error;
            }
        });
        (void)!::chmod(denied.c_str(), 0700);
        EXPECT_EQ(report, "");
        EXPECT_EQ(fileBytes(common() / "sys" / "settings.xml"), "the player's settings");
    }
}

namespace {

// The listing of one folder fails with too many open files, the first
// _fails times it is asked for.
class cListingFails : public qvtest::cOverDisk {
public:
    cListingFails(std::string _folder, int _fails) : m_folder(std::move(_folder)), m_fails(_fails) {}
    bool list(const std::string& folder, std::vector<platform::sDirEntry>& entries) override {
        std::string asked = folder;
        while (asked.size() > 1 && asked.back() == '/') asked.pop_back();
        if (asked == m_folder && m_fails > 0) {
            --m_fails;
            errno = EMFILE;
            return false;
        }
        return disk().list(folder, entries);
    }
    void pass() { m_fails = 0; }

private:
    std::string m_folder;
    int m_fails;
};

}  // namespace

// The players' folder cannot be listed at the start for a shortage that
// passes (too many open files), once, in a burst, or for longer than the
// start waits: it is listed again as the shortage passes (at the start, or
// at the next need of a file in it), its files are found, and saving goes
// on. Saving is never turned off for the run.
TEST_F(UserFolder, AListingThatFailsForAShortageThatPassesIsTriedAgain) {
    const struct {
        const char* what;
        int fails;
        bool waitedOut;  // the start's wait outlasts it
    } cases[] = {
        {"one failed listing", 1, true},
        {"a burst of four", 4, true},
        {"longer than the start waits", 1000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        const size_t shownBefore = boxes->boxes().size();
        fs::remove_all(common());
        user.write("Quorvin/Test/profiles/profiles.xml", "the player's list");
        user.write("Quorvin/Test/profiles/00000003.xml", "Bea's progress");
        auto failing = std::make_unique<cListingFails>((common() / "profiles").string(), c.fails);
        cListingFails* listing = failing.get();
        platform::setFileSystem(std::move(failing));
        ASSERT_NO_THROW(build(user.path().string() + "/")) << errorTrace();
        if (!c.waitedOut) {
            EXPECT_FALSE(files->isCommonExist("profiles/profiles.xml"));
            // The shortage passes.
            listing->pass();
        }
        EXPECT_TRUE(files->isCommonExist("profiles/profiles.xml")) << "the list is found";
        EXPECT_TRUE(files->isExist("profiles/00000003.xml"));
        EXPECT_NO_THROW(files->writeFile("profiles/00000003.xml", "new", 3)) << errorTrace();
        clearErrorTrace();
        EXPECT_EQ(fileBytes(common() / "profiles" / "00000003.xml"), "new");
        std::string told;
        for (size_t i = shownBefore; i < boxes->boxes().size(); ++i) told += boxes->boxes()[i].text + "\n";
        EXPECT_EQ(told.find("in this run"), std::string::npos) << told;
        if (c.waitedOut) {
            EXPECT_EQ(told, "");
        }
        files.reset();
        platform::setFileSystem(nullptr);
    }
}
