/*
 * Sets up the disk layout and the global paths backend first, then builds a file manager over
 * them. Later writes go straight to disk, beside the manager.
 */
#include "support/TestFiles.h"

#include "platform/paths/Paths.h"

namespace qvtest {

TestFiles::TestFiles(std::initializer_list<std::pair<const std::string, std::string>> dataFiles) {
    platform::setPaths(
        std::make_unique<platform::cFixedPaths>(m_exe.path().string() + "/", m_user.path().string() + "/"));
    m_context.m_dataFolder = "Data";
    // Written before the caller's files, so a test can replace it by passing its own
    // sys/constants.xml.
    m_exe.write("Data/sys/constants.xml",
                "<?xml version=\"1.0\"?>\n<main><game window_title=\"Quorvin Test\"/></main>\n");
    for (const auto& [path, bytes] : dataFiles) m_exe.write("Data/" + path, bytes);
    rebuild();
}

TestFiles::~TestFiles() {
    // The manager goes first, while the paths backend it was built under is still set.
    m_files.reset();
    platform::setPaths(nullptr);
}

void TestFiles::rebuild() {
    // The old manager is destroyed before its successor is constructed; references from files()
    // don't survive this.
    m_files.reset();
    m_files = std::make_unique<Engine::cFileManager>(m_context, Engine::String(m_exe.path().string() + "/").widen(),
                                                     "pack", nullptr);
}

void TestFiles::writeData(const std::string& relative, const std::string& bytes) const {
    m_exe.write("Data/" + relative, bytes);
}

void TestFiles::writeCommon(const std::string& relative, const std::string& bytes) const {
    m_user.write("Quorvin Test/" + relative, bytes);
}

std::string TestFiles::readCommon(const std::string& relative) const { return m_user.read("Quorvin Test/" + relative); }

}  // namespace qvtest
