#pragma once
// A program folder with a data folder, a per-user root and a file manager
// over them, all in temporary folders. The paths backend points at them while
// the object lives, so nothing reaches the real home folder.
#include <map>
#include <memory>
#include <string>

#include "support/TempDir.h"
#include "system/Context.h"
#include "system/FileManager.h"

namespace qvtest {

class TestFiles {
public:
    // Writes sys/constants.xml (common folder "Quorvin Test") and the given
    // data files (relative path to bytes), then builds the file manager.
    explicit TestFiles(std::initializer_list<std::pair<const std::string, std::string>> dataFiles = {});
    ~TestFiles();
    TestFiles(const TestFiles&) = delete;
    TestFiles& operator=(const TestFiles&) = delete;

    // Builds the file manager again (after files were added on disk).
    void rebuild();
    // Writes a file into the data folder or the common folder.
    void writeData(const std::string& relative, const std::string& bytes) const;
    void writeCommon(const std::string& relative, const std::string& bytes) const;
    std::string readCommon(const std::string& relative) const;
    std::filesystem::path dataFolder() const { return m_exe.path() / "Data"; }
    std::filesystem::path commonFolder() const { return m_user.path() / "Quorvin Test"; }

    Engine::cFileManager& files() { return *m_files; }

private:
    TempDir m_exe;
    TempDir m_user;
    Engine::sContext m_context;
    std::unique_ptr<Engine::cFileManager> m_files;
};

}  // namespace qvtest
