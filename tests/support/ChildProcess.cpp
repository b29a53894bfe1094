/*
 * Starts a child process for a test, ends one, and reads back what it wrote. A start first builds
 * the environment and the arguments as owned strings, then lays null-terminated pointer arrays
 * over them and hands these to posix_spawn, with file actions for the folder and the descriptors.
 * The pid that comes back is the caller's to reap, through waitChild or stopChild.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qvtest {

std::string writtenText(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    std::erase(text, '\0');
    return text;
}

void stopChild(pid_t _pid, std::chrono::seconds _grace) {
    // kill takes 0 as the caller's own process group and -1 as every process it may signal, so the
    // -1 of a failed start must not get past here.
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    waitChild(_pid, &status, _grace);
}

namespace {

// The entry's name with its '=' ("NAME="), or the whole text when it has none.
std::string namePart(const std::string& _entry) {
    const std::size_t equals = _entry.find('=');
    // The '=' makes the later prefix match exact: "PATH" becomes "PATH=", which leaves an entry
    // "PATHS=x" alone.
    return equals == std::string::npos ? _entry + "=" : _entry.substr(0, equals + 1);
}

}  // namespace

pid_t startProgram(const sProgramStart& _start, std::string& _why) {
    // A test program started as a child runs the tests its own arguments
    // name, never the parent's share of a sharded run (where the one test it
    // names may fall in another share, and it would run none).
    std::vector<std::string> dropped = {"GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=", "GTEST_SHARD_STATUS_FILE="};
    for (const std::string& name : _start.unset) dropped.push_back(namePart(name));
    for (const std::string& entry : _start.environment) dropped.push_back(namePart(entry));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& name : dropped) replaced |= entry.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), _start.environment.begin(), _start.environment.end());
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    // These pointers lead into the strings of env, so env must not change between here and the
    // spawn.
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = {_start.program.string()};
    args.insert(args.end(), _start.arguments.begin(), _start.arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs the file actions in the order they are added, so a relative output path is
    // opened from the new folder.
    if (!_start.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, _start.folder.c_str());
    if (_start.closeStandard) {
        for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    } else if (!_start.output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, _start.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // posix_spawn returns the error number itself, which is why strerror gets the result and not
    // errno.
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        _why = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return -1;
    }
    return pid;
}

}  // namespace qvtest
