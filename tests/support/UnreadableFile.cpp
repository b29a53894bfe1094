#include "support/UnreadableFile.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

const char* describe(eUnreadable _how) {
    switch (_how) {
        case eUnreadable::DanglingLink: return "a link to nothing";
        case eUnreadable::Folder: return "a folder in its place";
        case eUnreadable::NoPermission: return "mode 000";
    }
    return "";
}

const char* unreadableWords(eUnreadable _how) {
    switch (_how) {
        case eUnreadable::DanglingLink: return "it is a link to nothing, or gone";
        case eUnreadable::Folder: return "it is a folder";
        case eUnreadable::NoPermission: return "permission denied";
    }
    return "";
}

void makeUnreadable(const std::filesystem::path& _file, eUnreadable _how) {
    namespace fs = std::filesystem;
    switch (_how) {
        case eUnreadable::DanglingLink:
            fs::remove(_file);
            fs::create_symlink(_file.parent_path() / "gone-long-ago.xml", _file);
            break;
        case eUnreadable::Folder: {
            const std::string bytes = [&] {
                std::ifstream in(_file, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {});
            }();
            fs::remove(_file);
            fs::create_directory(_file);
            std::ofstream(_file / "inside.txt", std::ios::binary) << bytes;
            break;
        }
        case eUnreadable::NoPermission: fs::permissions(_file, fs::perms::none); break;
    }
}

bool reallyUnreadable(const std::filesystem::path& _file) {
    if (!std::filesystem::is_regular_file(_file)) return true;
    const int fd = ::open(_file.c_str(), O_RDONLY);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

cObeyFileModes::cObeyFileModes() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) lowered[cap / 32].effective &= ~(1u << (cap % 32));
    m_dropped = ::syscall(SYS_capset, &m_header, lowered) == 0;
}

cObeyFileModes::~cObeyFileModes() {
    if (m_dropped) (void)::syscall(SYS_capset, &m_header, m_saved);
}

}  // namespace qvtest
