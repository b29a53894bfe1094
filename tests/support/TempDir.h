#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
#include <filesystem>
#include <string>
#include <string_view>

namespace qvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes a file (creating its folders) relative to this folder.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const;
    std::string read(std::string_view relative) const;

private:
    std::filesystem::path m_path;
};

}  // namespace qvtest
