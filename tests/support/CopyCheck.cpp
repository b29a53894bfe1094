#include "support/CopyCheck.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <utility>

#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace qvtest {

namespace {

// One step of a path: a tag and the place among the siblings of that tag.
using STEP = std::pair<String, UInt>;

// The name of a "copy" attribute while the file is read as written: as long
// as the real one, so the bytes keep their places.
const char* const kAsWritten = "COPY";

std::string describe(const std::vector<STEP>& _path) {
    std::string out;
    for (const STEP& step : _path) {
        if (!out.empty()) out += "/";
        out += step.first;
        if (step.second) out += "[" + std::to_string(step.second) + "]";
    }
    return out.empty() ? "(root)" : out;
}

bool isSpace(char16_t _c) { return _c == u' ' || _c == u'\t' || _c == u'\r' || _c == u'\n'; }

WString trimmed(const WString& _text) {
    size_t begin = 0;
    size_t end = _text.size();
    while (begin < end && isSpace(_text[begin])) ++begin;
    while (end > begin && isSpace(_text[end - 1])) --end;
    return WString(_text.substr(begin, end - begin));
}

// The bytes with every attribute named "copy" renamed, in UTF-8 and in
// UTF-16 (either order of bytes): the file as written.
std::string asWritten(std::string _bytes) {
    const auto rename = [&](const std::string& _from, const std::string& _to) {
        for (size_t at = _bytes.find(_from); at != std::string::npos; at = _bytes.find(_from, at + _to.size()))
            _bytes.replace(at, _to.size(), _to);
    };
    rename(" copy=", std::string(" ") + kAsWritten + "=");
    rename("\tcopy=", std::string("\t") + kAsWritten + "=");
    rename("\ncopy=", std::string("\n") + kAsWritten + "=");
    const auto wide = [](const std::string& _narrow, bool _lowFirst) {
        std::string out;
        for (char c : _narrow) {
            out += _lowFirst ? c : '\0';
            out += _lowFirst ? '\0' : c;
        }
        return out;
    };
    for (bool lowFirst : {true, false})
        for (const char* space : {" ", "\t", "\n"})
            rename(wide(std::string(space) + "copy=", lowFirst),
                   wide(std::string(space) + kAsWritten + "=", lowFirst));
    return _bytes;
}

// The element at the path below _from; null when there is none.
const cXML* follow(const cXML* _from, const std::vector<STEP>& _path) {
    for (const STEP& step : _path) {
        if (!_from) return nullptr;
        TAG_LIST found;
        if (_from->get(step.first, found) <= step.second) return nullptr;
        auto it = found.begin();
        std::advance(it, step.second);
        _from = static_cast<const cXML*>(*it);
    }
    return _from;
}

// The element a copy's path names below _from, as the reader resolves it:
// the first child of each tag; null when a step is missing.
const cXML* resolve(const cXML* _from, const String& _path) {
    size_t start = 0;
    while (_from && start <= _path.size()) {
        size_t end = _path.find_first_of("/\\", start);
        if (end == String::npos) end = _path.size();
        if (end > start) {
            iXML* child = nullptr;
            if (!_from->get(String(_path.substr(start, end - start)), child) || !child) return nullptr;
            _from = static_cast<const cXML*>(child);
        }
        start = end + 1;
    }
    return _from;
}

class cCopyCheck {
public:
    cCopyCheck(const String& _file, std::vector<std::string>& _faults) : m_file(_file), m_faults(_faults) {}

    // Walks the file as written, checking each copy against its source.
    void walk(const cXML& _written, std::vector<STEP>& _path) {
        const WString& copy = _written[WString(String(kAsWritten).widen())];
        if (!copy.empty()) check(_path, copy.narrow());
        std::map<String, UInt> seen;
        for (auto it = _written.getFirst(); it != _written.getEnd(); ++it) {
            _path.emplace_back(it->first, seen[it->first]++);
            walk(*static_cast<const cXML*>(it->second), _path);
            _path.pop_back();
        }
    }

private:
    const cXML* document(const String& _file) {
        auto found = m_documents.find(_file);
        if (found == m_documents.end())
            found = m_documents.emplace(_file, cResourceRef<iXML>(iResourceManager::getInstance()->getXML(_file)))
                        .first;
        return dynamic_cast<const cXML*>(found->second.get());
    }

    void fault(const std::string& _what) { m_faults.push_back(m_file + ": " + m_where + ": " + _what); }

    void check(const std::vector<STEP>& _path, const String& _value) {
        m_where = describe(_path) + " (copy of " + _value + ")";
        const size_t bar = _value.find('|');
        const String sourceFile = bar == String::npos ? m_file : String(_value.substr(0, bar));
        const String sourcePath = bar == String::npos ? _value : String(_value.substr(bar + 1));
        const cXML* source = resolve(document(sourceFile), sourcePath);
        const cXML* copy = follow(document(m_file), _path);
        if (!source) return fault("the source is not there");
        if (!copy) return fault("the copy is not there");
        compare(*source, *copy, "");
    }

    // The copy holds every attribute of the source, a text wherever the
    // source has one, and so on for every copied element below.
    void compare(const cXML& _source, const cXML& _copy, const std::string& _at) {
        const std::string at = _at.empty() ? "" : _at + ": ";
        for (const auto& [name, value] : _source.getAttributes())
            if (!value.empty() && _copy[name].empty())
                fault(at + "attribute " + name.narrow() + " reads empty, its source reads \"" + value.narrow() + "\"");
        const WString text = trimmed(_source.asWString());
        if (!text.empty() && trimmed(_copy.asWString()).empty())
            fault(at + "text reads empty, its source reads \"" + text.narrow() + "\"");
        std::map<String, UInt> seen;
        for (auto it = _source.getFirst(); it != _source.getEnd(); ++it) {
            const UInt index = seen[it->first]++;
            TAG_LIST copies;
            _copy.get(it->first, copies);
            const std::string where = _at + (_at.empty() ? "" : "/") + it->first +
                                      (index ? "[" + std::to_string(index) + "]" : "");
            // A copied child keeps its place among its tag; a child the copy
            // removed (or never had) is not compared.
            if (copies.size() <= index) continue;
            auto match = copies.begin();
            std::advance(match, index);
            const auto* copied = static_cast<const cXML*>(*match);
            if (!copied->isCopied()) continue;
            compare(*static_cast<const cXML*>(it->second), *copied, where);
        }
    }

    const String m_file;
    std::vector<std::string>& m_faults;
    std::map<String, cResourceRef<iXML>> m_documents;
    std::string m_where;
};

}  // namespace

std::vector<std::string> copyFaults(const String& _file, const std::string& _bytes) {
    std::vector<std::string> faults;
    const std::string written = asWritten(_bytes);
    if (written == _bytes) return faults;  // no copy in the file
    cXML tree(written.data(), static_cast<Int>(written.size()));
    cCopyCheck check(_file, faults);
    std::vector<STEP> path;
    check.walk(tree, path);
    return faults;
}

}  // namespace qvtest
