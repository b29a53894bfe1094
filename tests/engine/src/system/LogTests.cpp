#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cctype>
#include <cstdio>

#include "support/TempDir.h"
#include "system/ErrorTrace.h"
#include "system/Log.h"

using namespace Engine;

namespace {

// Runs a test inside a fresh current folder, where the logs go.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }
    void TearDown() override {
        setLogFallbackFolderProvider(nullptr);
        std::filesystem::current_path(m_previous);
    }
    [[nodiscard]] std::string read(const std::string& name) const { return m_dir.read(name); }

    qvtest::TempDir m_dir;
    std::filesystem::path m_previous;
};

// Each log name is used once per process: the manager keeps logs open.
WString uniqueName(const char* base) {
    static int serial = 0;
    return WString(base) + WString(std::to_string(++serial).c_str()) + WString("_") +
           WString(std::to_string(::getpid()).c_str());
}

// Matches text against a pattern where '9' stands for any digit.
bool matches(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    }
    return true;
}

// The number of a "[hh:mm:ss - 00000]\t" prefix, or -1.
int lineNumber(const std::string& line) {
    const size_t close = line.find("]\t");
    if (close == std::string::npos || close < 17) return -1;
    if (!matches(line.substr(0, 12), "[99:99:99 - ")) return -1;
    const std::string digits = line.substr(12, close - 12);
    if (digits.size() < 5) return -1;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::stoi(digits);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

bool isHeader(const std::string& line) { return matches(line, "99/99/9999 - 99:99:99 " + std::string(56, '-')); }

}  // namespace

TEST_F(LogTest, HeaderPrefixAndLineFeeds) {
    const WString name = uniqueName("format");
    iLog* log = iLogManager::getInstance()->getLog(name);
    log->write(String("plain"));
    log->printf("%s=%d", "value", 42);
    log->write(String("first\nsecond"));
    log->write(WString(u"wide \u00e9"));

    const auto got = lines(read(String(name.narrow()) + ".log"));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_TRUE(isHeader(got[0])) << got[0];
    const char* messages[] = {"plain", "value=42", "first"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(lineNumber(got[1 + i]), 0) << got[1 + i];
        EXPECT_EQ(got[1 + i].substr(got[1 + i].find('\t') + 1), messages[i]);
    }
    EXPECT_EQ(got[4], "second");  // a continued message carries no prefix
    EXPECT_EQ(got[5].substr(got[5].find('\t') + 1), "wide \xE9");
}

TEST_F(LogTest, TwoNamesShareOneCounterAndCaseMatters) {
    const WString a = uniqueName("alpha");
    const WString b = uniqueName("beta");
    iLogManager* manager = iLogManager::getInstance();
    manager->getLog(a)->write(String("1"));
    manager->getLog(b)->write(String("2"));
    manager->getLog(a)->write(String("3"));
    EXPECT_EQ(manager->getLog(a), manager->getLog(a));

    WString upper = a;
    upper[0] = u'A';
    EXPECT_NE(manager->getLog(upper), manager->getLog(a));

    const auto la = lines(read(a.narrow() + ".log"));
    const auto lb = lines(read(b.narrow() + ".log"));
    ASSERT_EQ(la.size(), 3u);  // one header only, though asked for three times
    ASSERT_EQ(lb.size(), 2u);
    const int first = lineNumber(la[1]);
    EXPECT_EQ(lineNumber(lb[1]), first + 1);
    EXPECT_EQ(lineNumber(la[2]), first + 2);
}

TEST_F(LogTest, LongMessageIsWrittenWhole) {
    const WString name = uniqueName("long");
    const std::string big(10000, 'x');
    iLogManager::getInstance()->getLog(name)->printf("%s|%s", big.c_str(), "end");
    const auto got = lines(read(name.narrow() + ".log"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].substr(got[1].find('\t') + 1), big + "|end");
}

TEST_F(LogTest, ReopeningAppendsANewHeader) {
    const WString name = uniqueName("reopen");
    {
        cLog first(name, false, {u"."});
        first.write(String("one"));
    }
    {
        cLog second(name, false, {u"."});
        second.write(String("two"));
    }
    const auto got = lines(read(name.narrow() + ".log"));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(isHeader(got[2]));
    { cLog truncating(name, true, {u"."}); }
    EXPECT_EQ(lines(read(name.narrow() + ".log")).size(), 1u);
}

TEST_F(LogTest, UnwritableFolderFallsBackThenIsSkipped) {
    // Running as any user, a folder in the way of the file makes it unopenable.
    static std::string fallback;
    qvtest::TempDir common;
    fallback = common.path().string();

    const WString moved = uniqueName("moved");
    std::filesystem::create_directory(m_dir.path() / (moved.narrow() + ".log"));
    setLogFallbackFolderProvider([] { return String(fallback).widen(); });
    iLogManager::getInstance()->getLog(moved)->write(String("kept"));
    const auto got = lines(common.read(moved.narrow() + ".log"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].substr(got[1].find('\t') + 1), "kept");

    // Nowhere to write: the log is skipped and the trace in hand survives.
    setLogFallbackFolderProvider(nullptr);
    const WString lost = uniqueName("lost");
    std::filesystem::create_directory(m_dir.path() / (lost.narrow() + ".log"));
    errorTrace() = "fatal text";
    iLog* log = iLogManager::getInstance()->getLog(lost);
    ASSERT_NE(log, nullptr);
    log->write(String("dropped"));
    EXPECT_EQ(errorTrace(), "fatal text");
    clearErrorTrace();

    // The constructor on its own reports why.
    try {
        cLog direct(lost, false, {u"."});
        FAIL();
    } catch (const String& e) {
        EXPECT_NE(e.find("Unable to open [./" + lost.narrow() + ".log] log file.\n\ncLog::cLog"), std::string::npos)
            << e;
    }
    clearErrorTrace();
}

// A log that cannot be opened now (here a folder in its way; in a run, no
// descriptor to spare) keeps what it is given: the first call that opens the
// file writes those lines first, in their order, and standard error says
// once that the log could not be opened.
TEST_F(LogTest, LinesSaidWhileTheLogCannotBeOpenedAreWrittenOnceItCan) {
    const WString name = uniqueName("held");
    const std::filesystem::path at = m_dir.path() / (name.narrow() + ".log");
    std::filesystem::create_directory(at);
    ::testing::internal::CaptureStderr();
    iLogManager::getInstance()->getLog(name)->write(String("first"));
    iLogManager::getInstance()->getLog(name)->write(String("second\nand its tail"));
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string unable = "Unable to open [./" + name.narrow() + ".log] log file.";
    const size_t once = told.find(unable);
    EXPECT_NE(once, std::string::npos) << told;
    EXPECT_EQ(told.find(unable, once + 1), std::string::npos) << "said once: " << told;

    std::filesystem::remove(at);
    iLogManager::getInstance()->getLog(name)->write(String("third"));
    const auto got = lines(read(name.narrow() + ".log"));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(isHeader(got[0]));
    EXPECT_EQ(got[1].substr(got[1].find('\t') + 1), "first");
    EXPECT_EQ(got[2].substr(got[2].find('\t') + 1), "second");
    EXPECT_EQ(got[3], "and its tail");
    EXPECT_EQ(got[4].substr(got[4].find('\t') + 1), "third");
    EXPECT_LT(lineNumber(got[1]), lineNumber(got[4])) << "numbered when said";
}

// What stands at the log's name in the first folder (a link, a pipe, a
// second name of another of the user's files): the log goes to the next
// folder, the thing itself and the file behind it are left as they were, and
// standard error says once which log was not written and why; a log made
// anew is the user's alone.
TEST_F(LogTest, ALinkOrAPipeAtTheLogsNameIsNotWrittenThrough) {
    static std::string fallback;
    qvtest::TempDir common;
    fallback = common.path().string();
    setLogFallbackFolderProvider([] { return String(fallback).widen(); });
    const std::filesystem::path target = m_dir.path() / "target.txt";
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& target);
        const char* told;  // on standard error
    };
    const Case cases[] = {
        {"a link to a file", [](const auto& at, const auto& to) { std::filesystem::create_symlink(to, at); },
         "it is a symbolic link"},
        {"a link to nothing",
         [](const auto& at, const auto& to) { std::filesystem::create_symlink(to.string() + ".none", at); },
         "it is a symbolic link"},
        {"a pipe", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "it is no ordinary file"},
        {"a second name of another file",
         [](const auto& at, const auto& to) { std::filesystem::create_hard_link(to, at); },
         "it has more than one name"},
    };
    for (const bool truncate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (truncate ? ", a fresh log" : ", appended to"));
            {
                std::FILE* f = std::fopen(target.c_str(), "w");
                ASSERT_NE(f, nullptr);
                std::fputs("theirs", f);
                std::fclose(f);
            }
            const WString name = uniqueName("planted");
            const std::filesystem::path at = m_dir.path() / (name.narrow() + ".log");
            c.plant(at, target);
            const auto status = std::filesystem::symlink_status(at).type();
            ::testing::internal::CaptureStderr();
            iLogManager::getInstance()->getLog(name, truncate)->write(String("kept"));
            iLogManager::getInstance()->closeAll();
            iLogManager::getInstance()->getLog(name, truncate)->write(String("kept again"));
            const std::string told = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(m_dir.read("target.txt"), "theirs");
            EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "target.txt.none"));
            EXPECT_EQ(std::filesystem::symlink_status(at).type(), status) << "left as it was";
            const auto got = lines(common.read(name.narrow() + ".log"));
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(got.back().substr(got.back().find('\t') + 1), "kept again");
            struct stat made {};
            ASSERT_EQ(::stat((common.path() / (name.narrow() + ".log")).c_str(), &made), 0);
            EXPECT_EQ(made.st_mode & 0777, 0600u);
            const std::string line = "/" + name.narrow() + ".log\" is not written: " + c.told;
            const size_t first = told.find(line);
            EXPECT_NE(first, std::string::npos) << told;
            EXPECT_EQ(told.find(line, first + 1), std::string::npos) << "said once: " << told;
        }
    }
}
