// Entry point. Until the engine root is in place the program indexes the data
// folder beside the executable and prints what it found.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

std::filesystem::path executableFolder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace

int main() {
    const auto data = executableFolder() / "Data";
    std::error_code ec;
    if (!std::filesystem::is_directory(data, ec)) {
        std::fprintf(stderr, "No data folder at %s\n", data.c_str());
        return 1;
    }
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, ec)) {
        if (!entry.is_regular_file()) continue;
        std::printf("%s\n", std::filesystem::relative(entry.path(), data).c_str());
        ++count;
    }
    std::printf("%d files in %s\n", count, data.c_str());
    return 0;
}
