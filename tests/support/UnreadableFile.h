#pragma once
// A file of the per-user folder that the game cannot open, made three ways
// (a link to nothing, a folder in its place, mode 000), and a guard under
// which mode 000 means unreadable even to root.
#include <linux/capability.h>

#include <filesystem>

namespace qvtest {

// The ways a file of the per-user folder cannot be opened.
enum class eUnreadable { DanglingLink, Folder, NoPermission };

// In words, for a test's trace: "a link to nothing", "a folder in its place",
// "mode 000".
const char* describe(eUnreadable _how);
// The words the game gives for why it could not read such a file: "it is a
// link to nothing, or gone", "it is a folder", "permission denied".
const char* unreadableWords(eUnreadable _how);

// Makes the file at the path unreadable that way; its bytes stay (in the
// folder, or as the mode-000 file itself).
void makeUnreadable(const std::filesystem::path& _file, eUnreadable _how);

// Whether the file really cannot be opened for reading now (a folder is no
// file to read).
bool reallyUnreadable(const std::filesystem::path& _file);

// While it lives, this thread reads files as their permission bits say even
// as root (without the capabilities that pass over them): a mode-000 file is
// then really unreadable.
class cObeyFileModes {
public:
    cObeyFileModes();
    ~cObeyFileModes();
    cObeyFileModes(const cObeyFileModes&) = delete;
    cObeyFileModes& operator=(const cObeyFileModes&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

}  // namespace qvtest
