/*
 * Finds file names in the XML files of a data folder that lead to no file. One pass over the
 * folder collects the relative paths in lower case and the list of XML files; each XML file is
 * then read as narrow text and scanned for attributes. Attribute values are split at commas, and a
 * part that ends in a known extension is looked up among the paths, then through the caller's own
 * test. Both sides of the lookup must be in the same form: lower case, forward slashes, no leading
 * slash.
 */
#include "support/DataCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace qvtest {

namespace {

// Lower case and without the dot, as namesFile compares them. A value with an extension not listed
// here is not taken for a file name, so it is never reported.
const char* const kExtensions[] = {"png", "jpg", "jpeg", "jng",  "dds",  "tga", "bmp", "ogg", "wav", "fnt",
                                   "xml", "avi", "mkv",  "mesh", "anim", "vsh", "psi", "ptc", "pack"};

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Brings a reference into the form of the collected paths: "\Gfx\A.PNG" becomes "gfx/a.png".
std::string normalised(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    while (!s.empty() && s.front() == '/') s.erase(s.begin());
    return lowered(s);
}

bool namesFile(const std::string& value) {
    // The last dot counts, so "a.b.PNG" is tested as "png", while "a." has no extension and is
    // refused.
    const std::size_t dot = value.rfind('.');
    if (dot == std::string::npos || dot + 1 >= value.size() || value.find_first_of("<>\"") != std::string::npos)
        return false;
    const std::string ext = lowered(value.substr(dot + 1));
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The text of an XML file as UTF-8 (UTF-16 files are narrowed; names are
// ASCII).
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string narrow;
        // Low byte first: a unit whose high byte is not zero becomes one '?', so it can't pass for
        // a line break or a quote. An odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) narrow += bytes[i + 1] ? '?' : bytes[i];
        return narrow;
    }
    return bytes;
}

// Calls back for every attribute of every start tag.
template <class Visit>
void scanAttributes(const std::string& text, Visit visit) {
    std::size_t pos = 0;
    int line = 1;
    // Moves pos and counts the line breaks passed over, so that line stays the line of pos.
    // Changing pos in any other way would put the later line numbers out.
    auto advance = [&](std::size_t to) {
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos),
                                            text.begin() + static_cast<std::ptrdiff_t>(std::min(to, text.size())),
                                            '\n'));
        pos = to;
    };
    while (true) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string::npos) return;
        advance(open);
        // Comments and CDATA sections come before the general "<!" case because they may hold a
        // '>', which would end the skip too early. One left open moves to the end of the text,
        // where the next search for '<' ends the scan.
        if (text.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", pos);
            advance(end == std::string::npos ? text.size() : end + 3);
            continue;
        }
        if (text.compare(pos, 9, "<![CDATA[") == 0) {
            const std::size_t end = text.find("]]>", pos);
            advance(end == std::string::npos ? text.size() : end + 3);
            continue;
        }
        if (pos + 1 < text.size() && (text[pos + 1] == '?' || text[pos + 1] == '!' || text[pos + 1] == '/')) {
            const std::size_t end = text.find('>', pos);
            advance(end == std::string::npos ? text.size() : end + 1);
            continue;
        }
        // <Tag name="value" ...>
        std::size_t i = pos + 1;
        const std::size_t tagStart = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '>' &&
               text[i] != '/')
            ++i;
        const std::string tag = text.substr(tagStart, i - tagStart);
        // Attributes are reported on the line of the tag's '<', even when they stand on a later
        // line of the same tag.
        const int tagLine = line;
        while (i < text.size() && text[i] != '>') {
            if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '/') {
                ++i;
                continue;
            }
            const std::size_t nameStart = i;
            while (i < text.size() && text[i] != '=' && text[i] != '>' &&
                   !std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            const std::string name = text.substr(nameStart, i - nameStart);
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            // A name without '=' gives no visit; i already stands past it, so the loop goes on
            // with the next name.
            if (i >= text.size() || text[i] != '=') continue;
            ++i;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
            const char quote = text[i++];
            const std::size_t valueEnd = text.find(quote, i);
            if (valueEnd == std::string::npos) return;
            visit(tag, name, text.substr(i, valueEnd - i), tagLine);
            // Going straight past the closing quote keeps a '>' or '/' inside a value from being
            // read as part of the tag.
            i = valueEnd + 1;
        }
        advance(i < text.size() ? i + 1 : text.size());
    }
}

}  // namespace

// Returns the references in order of file, then of their place in it. The paths are all collected
// before the first XML file is scanned, since a reference may name any file in the folder.
std::vector<sDanglingReference> findDanglingReferences(const fs::path& data,
                                                       const std::function<bool(const std::string&)>& exists) {
    std::set<std::string> files;
    std::vector<fs::path> xmls;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), data).generic_string();
        files.insert(lowered(relative));
        if (lowered(entry.path().extension().string()) == ".xml") xmls.push_back(entry.path());
    }
    // Directory iteration has no set order; sorting makes the result the same from run to run.
    std::sort(xmls.begin(), xmls.end());

    std::vector<sDanglingReference> dangling;
    for (const fs::path& xml : xmls) {
        const std::string relative = fs::relative(xml, data).generic_string();
        scanAttributes(readText(xml),
                       [&](const std::string& tag, const std::string& name, const std::string& value, int line) {
                           std::size_t start = 0;
                           // With "a.png, b.dds" (12 characters) the first part ends at 5 and
                           // start becomes 6; the second ends at 12 and start becomes 13, which
                           // ends the loop. An empty value gives one empty part, which namesFile
                           // refuses.
                           while (start <= value.size()) {
                               std::size_t comma = value.find(',', start);
                               if (comma == std::string::npos) comma = value.size();
                               const std::string part = trimmed(value.substr(start, comma - start));
                               start = comma + 1;
                               if (!namesFile(part)) continue;
                               const std::string key = normalised(part);
                               // The callback may be left empty. It is asked only for names not in
                               // the folder, and gets the normalised key, while the report keeps
                               // the spelling of the XML file.
                               if (files.count(key) || (exists && exists(key))) continue;
                               dangling.push_back({relative, tag, name, part, line});
                           }
                       });
    }
    return dangling;
}

// One line per reference, such as: ui/a.xml:12: <Image file="b.png"> names a missing file.
std::string describe(const sDanglingReference& reference) {
    return reference.file + ":" + std::to_string(reference.line) + ": <" + reference.element + " " +
           reference.attribute + "=\"" + reference.value + "\"> names a missing file";
}

}  // namespace qvtest
