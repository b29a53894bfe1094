// Feeds arbitrary bytes to the pack reader through the file manager: the
// input is the only pack of a small data folder, the file manager indexes it
// (walking its directory) and every entry it indexed is then read whole and in
// pieces. Bad packs must fail with a text, never otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"

using namespace Engine;

namespace {

class cSilentBox : public platform::iMessageBox {
public:
    void show(const platform::sMessageBox&) noexcept override {}
};

std::filesystem::path& root() {
    static std::filesystem::path folder;
    return folder;
}

sContext& context() {
    static sContext made;
    return made;
}


void readEntry(cFileManager& files, const String& path) {
    try {
        std::vector<Byte> data;
        files.readFile(path, data);
        std::unique_ptr<iFile> file(files.open(path));
        Byte piece[64];
        file->seek(Long(file->getSize() / 2), SEEK_FROM_BEGIN);
        file->read(piece, sizeof piece);
        file->seek(0, SEEK_FROM_BEGIN);  // backwards: the entry starts over
        file->read(piece, sizeof piece);
        if (file->write(piece, 1) != 0) std::abort();  // entries are read-only
    } catch (const String&) {
        // A damaged entry.
    }
    clearErrorTrace();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root() = qvfuzz::installInScratchFolder("pack");
    std::ofstream(root() / "Data/sys/constants.xml") << "<main><game app_directory='Fuzz'/></main>";
    platform::setMessageBox(std::make_unique<cSilentBox>());
    context().m_dataFolder = "Data";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    {
        std::ofstream out(root() / "Data/fuzz.pack", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::unique_ptr<cFileManager> files;
    try {
        files = std::make_unique<cFileManager>(context(), String(root().string() + "/").widen(), "pack", nullptr);
    } catch (const String&) {
        // The pack does not open or cannot be walked.
    }
    clearErrorTrace();
    if (!files) return 0;
    FILE_LIST names;
    files->getIndexedFilenames("", names, true);
    int read = 0;
    for (const String& name : names)
        if (name != "sys/constants.xml" && ++read <= 32) readEntry(*files, name);
    return 0;
}
