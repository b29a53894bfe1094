// Fuzz target for the XML reader. Built twice: QV_FUZZ_XML_TEXT feeds the
// input to the text parser (with "copy" and "remove", also copies from two
// documents of a small data folder), QV_FUZZ_XML_BINARY to the binary reader.
// Whatever reads must write to the binary form and read back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/paths/Paths.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/XML.h"

using namespace Engine;

namespace {

class cBytesFile : public iFile {
public:
    std::string bytes;
    size_t pos = 0;
    ULong getSize() const override { return ULong(bytes.size()); }
    ULong seek(const Long distance, const eSeekFrom from) override {
        const long long base = from == SEEK_FROM_CURRENT ? (long long)pos
                               : from == SEEK_FROM_END   ? (long long)bytes.size()
                                                         : 0;
        if (base + distance < 0) return 0xFFFFFFFFu;
        pos = size_t(base + distance);
        return ULong(pos);
    }
    ULong read(void* buffer, const ULong length) override {
        if (pos >= bytes.size()) return 0;
        const size_t n = std::min<size_t>(length, bytes.size() - pos);
        std::copy_n(bytes.data() + pos, n, static_cast<char*>(buffer));
        pos += n;
        return ULong(n);
    }
    ULong write(const void* data, const ULong length) override {
        bytes.append(static_cast<const char*>(data), length);
        return length;
    }
    void close() override {}
};

std::string binaryOf(const cXML& xml) {
    cBytesFile out;
    xml.writeBinary(&out, true);
    return out.bytes;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A data folder with two documents that inputs may copy from.
void makeDataFolder() {
    char pattern[] = "/tmp/qvfuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    static const std::filesystem::path root = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
    write(root / "Data/sys/constants.xml", "<main><game window_title='Fuzz'/></main>");
    write(root / "Data/a.xml", "<r><s k='1'><t/><t n='2'/></s><u copy='b.xml|v'/></r>");
    // b.xml in the binary form: a child v with the attribute q = z.
    auto doc = std::make_unique<cXML>("<r><v q='z'/></r>", 17);
    write(root / "Data/b.xml", binaryOf(*doc));
    platform::setPaths(std::make_unique<platform::cFixedPaths>(root.string() + "/", root.string() + "/user/"));
    static sContext context;
    context.m_dataFolder = "Data";
    static cFileManager files(context, String(root.string() + "/").widen(), "pack", nullptr);
}

void checkRoundTrip(const cXML& doc) {
    const std::string first = binaryOf(doc);
    cXML again;
    String error;
    if (again.readBinary(reinterpret_cast<const Byte*>(first.data()), UInt(first.size()), true, &error) != first.size())
        __builtin_trap();
    if (binaryOf(again) != first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    try {
        cXML doc;
        String error;
#if defined(QV_FUZZ_XML_TEXT)
        const bool ok = doc.readFromMemory(reinterpret_cast<const char*>(data), Int(size), error);
#else
        cBytesFile file;
        file.bytes.assign(reinterpret_cast<const char*>(data), size);
        const bool ok = size > 0 && data[0] == '>' && doc.readFromFile(&file, error);
#endif
        TAG_LIST all;
        doc.findAll("a", all);
        if (ok) checkRoundTrip(doc);
    } catch (const String&) {
        // A "copy" naming a file that is missing or broken.
    }
    clearErrorTrace();
    return 0;
}
