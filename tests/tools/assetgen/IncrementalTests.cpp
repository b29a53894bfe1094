// The generator's runs over a small manifest: only what changed is made
// again, a pack follows the files it takes, and files of removed entries go.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; generate() passes it on so that the child runs
// with the test's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct GeneratorRun {
    // Stays -1 when the spawn fails or the child is ended by a signal, so a test that expects 0 or
    // 1 fails in both cases.
    int status = -1;
    std::string output;
};

class IncrementalTest : public testing::Test {
protected:
    // Runs the generator on the manifest text, two threads.
    GeneratorRun generate(const std::string& manifest) {
        m_dir.write("assets.txt", manifest);
        // The log, state and manifest lie beside Data, not in it, so age() and changed() don't see
        // them. The state file outlives each call, which lets a later run in the same test build
        // on the earlier one.
        const std::string log = (m_dir.path() / "log.txt").string();
        std::vector<std::string> args{QV_ASSETGEN,
                                      "-j",
                                      "2",
                                      "--state",
                                      (m_dir.path() / "state.txt").string(),
                                      (m_dir.path() / "assets.txt").string(),
                                      data().string()};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        // These pointers refer to the strings in args, so args must stay unchanged until
        // posix_spawn has returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Actions run in the order added: stdout goes to the log first, then stderr is made a copy
        // of it. The other way round, stderr would still go where the test's own output goes.
        // O_TRUNC keeps an earlier run's messages out of this one.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        GeneratorRun run;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // Waiting here means the log is complete before it is read below.
            waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.output = m_dir.read("log.txt");
        return run;
    }
    [[nodiscard]] fs::path data() const { return m_dir.path() / "Data"; }
    // Every generated file gets the same old time, so a file made again
    // shows by its time.
    void age() {
        for (const auto& e : fs::recursive_directory_iterator(data()))
            if (e.is_regular_file()) fs::last_write_time(e.path(), kOld);
    }
    // Gives sorted paths relative to Data, since directory order is unspecified. A deleted file
    // leaves no trace here, so removals need their own exists check.
    [[nodiscard]] std::vector<std::string> changed() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(data()))
            if (e.is_regular_file() && fs::last_write_time(e.path()) != kOld)
                out.push_back(fs::relative(e.path(), data()).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Fixed once per test, so age() and changed() compare the same value; a day back, it can't
    // match the time of a fresh write.
    const fs::file_time_type kOld = fs::file_time_type::clock::now() - std::chrono::hours(24);
    qvtest::TempDir m_dir;
};

const char* const kManifest =
    "A/a.png solid w=4 h=4 color=FF0000\n"
    "for k in b c\n"
    "A/{k}.png solid w=4 h=4 color={COLOR}\n"
    "end\n"
    "P/p.pack pack prefix=x/ stored=A/a.png\n";

// Fills in the template: {COLOR} is replaced here, while {k} is left for the generator. Without c
// the loop runs over b and x, so A/x.png takes the place of A/c.png. The counts 6, 7 and 12 are
// the lengths of the searched texts and must follow any edit of kManifest.
std::string manifest(const std::string& colour, bool withC = true, const std::string& aColour = "FF0000") {
    std::string text = kManifest;
    text.replace(text.find("FF0000"), 6, aColour);
    text.replace(text.find("{COLOR}"), 7, colour);
    if (!withC) text.replace(text.find("for k in b c"), 12, "for k in b x");
    return text;
}

TEST_F(IncrementalTest, OnlyWhatChangedIsMadeAgainAndRemovedEntriesLoseTheirFiles) {
    GeneratorRun run = generate(manifest("00FF00"));
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* f : {"A/a.png", "A/b.png", "A/c.png", "P/p.pack"}) EXPECT_TRUE(fs::exists(data() / f)) << f;

    // Nothing changed: nothing made.
    age();
    // The manifest is written anew and the outputs have just been aged, so new file times alone
    // must not cause work.
    run = generate(manifest("00FF00"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(changed(), std::vector<std::string>{});

    // The loop's colour: its two files, not the others.
    age();
    run = generate(manifest("0000FF"));
    ASSERT_EQ(run.status, 0) << run.output;
    // The pack stores only A/a.png, so it stays as it was.
    EXPECT_EQ(changed(), (std::vector<std::string>{"A/b.png", "A/c.png"}));

    // A file the pack takes: the file and the pack.
    age();
    run = generate(manifest("0000FF", true, "FFFF00"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(changed(), (std::vector<std::string>{"A/a.png", "P/p.pack"}));

    // A file that went missing is made again.
    age();
    fs::remove(data() / "A/b.png");
    // Same manifest as the run before, which leaves the missing file as the only reason to work.
    run = generate(manifest("0000FF", true, "FFFF00"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(changed(), (std::vector<std::string>{"A/b.png"}));

    // c leaves the manifest (x comes in): its file goes, the state forgets it.
    age();
    run = generate(manifest("0000FF", false, "FFFF00"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(data() / "A/c.png"));
    // A/b.png is absent although its loop line was edited: entries count singly, after the loop is
    // expanded.
    EXPECT_EQ(changed(), (std::vector<std::string>{"A/x.png"}));
    const std::string state = m_dir.read("state.txt");
    EXPECT_EQ(state.find("A/c.png"), std::string::npos) << state;
    // The leading space and the newline pin the match to a whole path at the end of a line.
    EXPECT_NE(state.find(" A/x.png\n"), std::string::npos) << state;
}

TEST_F(IncrementalTest, AFailingEntryNamesItsLineAndIsTriedAgain) {
    GeneratorRun run = generate("A/a.png solid w=4 h=4\nA/b.png solid w=4 h=4 colour=FF0000\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("assets.txt:2 (A/b.png): recipe 'solid' takes no parameter 'colour'"), std::string::npos)
        << run.output;
    // One bad entry makes the exit status 1 but doesn't keep the good one from being made.
    EXPECT_TRUE(fs::exists(data() / "A/a.png"));
    age();
    run = generate("A/a.png solid w=4 h=4\nA/b.png solid w=4 h=4 color=FF0000\n");
    ASSERT_EQ(run.status, 0) << run.output;
    // A/a.png is not made again, so the failed run must have recorded its success.
    EXPECT_EQ(changed(), (std::vector<std::string>{"A/b.png"}));
}

}  // namespace
