// The copies of the assembled data folder: every section or file that an XML
// file takes by "copy" reads as its source, texts included (a copy brings no
// texts, so they are written out again inside it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/BuiltData.h"
#include "support/CopyCheck.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

namespace fs = std::filesystem;
using namespace Engine;

namespace {

// Checks that elements taking their content by "copy" read as their sources, first over the whole
// built data and then on small files with known faults. A file's raw bytes go to the copy check
// together with its name relative to the data folder, and the fault lines that come back are
// gathered or compared. The data has to be mounted before any check, because a copy may name
// another file, and is unmounted at the end. Without built data the tests report themselves
// unavailable.
std::string bytesOf(const fs::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string joined(const std::vector<std::string>& _lines) {
    std::string out;
    for (const std::string& line : _lines) out += line + "\n";
    return out;
}

TEST(DataCopies, EveryCopyOfTheDemoDataReadsAsItsSource) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const fs::path data = qvtest::GameDriver::builtData();
    qvtest::BuiltData mounted;
    ASSERT_TRUE(mounted.mount());
    std::vector<std::string> faults;
    size_t withCopies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        // The extension is compared exactly, so a name ending in .XML would be passed over.
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        const std::string bytes = bytesOf(entry.path());
        // Counts files, not copies: a file with ten copies adds one. The count only shows that the
        // walk met real copies; each XML file is checked whatever this search finds.
        if (bytes.find("copy=") != std::string::npos) ++withCopies;
        // The relative name is given forward slashes, the form in which copies name files, as in
        // Test/lost.xml|A.
        const std::vector<std::string> found =
            qvtest::copyFaults(String(entry.path().lexically_relative(data).generic_string()), bytes);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    // The worlds' sections of Game.xml, their houses, animals, buildings and
    // vehicle holds.
    EXPECT_GT(withCopies, 100u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " elements do not read as their sources:\n" << joined(faults);
    mounted.unmount();
}

// The check itself, on small files beside the demo data.
TEST(DataCopies, TheCheckNamesEachTextACopyLeavesOut) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    // A text that differs from its source, as 9 against 7 in "own", is no fault, nor is one taken
    // out by remove; only a text left empty is. Repeated elements are numbered from zero, so the
    // second X is W/X[1]. With nothing after the bar the copy takes the file's root, hence the
    // path A/V in "whole".
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> faults;
    } cases[] = {
        {"restated", "<r><A k='1'><V>7</V><W><X>8</X></W></A><B copy='A'><V>7</V><W><X>8</X></W></B></r>", {}},
        {"own", "<r><A><V>7</V></A><B copy='A' k='2'><V>9</V></B></r>", {}},
        {"removed", "<r><A><V>7</V><W/></A><B copy='A'><V remove='x'/></B></r>", {}},
        {"lost", "<r><A><V>7</V></A><B copy='A'/></r>",
         {"Test/lost.xml: B (copy of A): V: text reads empty, its source reads \"7\""}},
        {"nested", "<r><A><W><X>1</X><X>2</X></W></A><B copy='A'><W><X>1</X></W></B></r>",
         {"Test/nested.xml: B (copy of A): W/X[1]: text reads empty, its source reads \"2\""}},
        {"file", "<r><B copy='Test/lost.xml|A'/></r>",
         {"Test/file.xml: B (copy of Test/lost.xml|A): V: text reads empty, its source reads \"7\""}},
        {"whole", "<House copy='Test/lost.xml|'/>",
         {"Test/whole.xml: (root) (copy of Test/lost.xml|): A/V: text reads empty, its source reads \"7\""}},
    };
    // All the cases are mounted together before the first check, since "file" and "whole" copy
    // from Test/lost.xml.
    std::map<std::string, std::string> files;
    for (const auto& c : cases) files["Test/" + std::string(c.name) + ".xml"] = c.xml;
    qvtest::BuiltData mounted;
    ASSERT_TRUE(mounted.mount(files));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "Test/" + std::string(c.name) + ".xml";
        EXPECT_EQ(qvtest::copyFaults(String(file), c.xml), c.faults);
    }
    mounted.unmount();
}

}  // namespace
