#include "system/XML.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <set>

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

const WString& emptyText() {
    static const WString empty;
    return empty;
}

// The documents the calling thread is loading by file name; a "copy" that
// leads back to one of them would never end.
std::set<String>& documentsBeingLoaded() {
    thread_local std::set<String> loading;
    return loading;
}

struct sLoadingMark {
    String key;
    explicit sLoadingMark(const String& file_name) : key(file_name) {
        lowerAscii(key);
        cFileManager::replaceChar(key, '\\', '/');
        if (!documentsBeingLoaded().insert(key).second)
            throw String("XML copy cycle: \"" + file_name + "\" is already being loaded.");
    }
    ~sLoadingMark() { documentsBeingLoaded().erase(key); }
    sLoadingMark(const sLoadingMark&) = delete;
    sLoadingMark& operator=(const sLoadingMark&) = delete;
};

// The read buffer reused for every file the thread reads (1 MiB at first,
// grown to the largest file). A read nested inside another (a "copy" that
// loads a document) takes a buffer of its own.
struct sReadBuffer {
    std::vector<Byte> bytes;
    bool busy = false;
};

sReadBuffer& readBuffer() {
    thread_local sReadBuffer buffer;
    return buffer;
}

// A tag as the tree keeps it: UTF-16 narrowed; ASCII stays as it is.
String narrowTag(const char* utf8) {
    const size_t length = std::strlen(utf8);
    bool ascii = true;
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return String(utf8, length);
    WString wide;
    appendUtf8AsWide(wide, utf8, length);
    return wide.narrow();
}

WString wideOf(const char* utf8) {
    WString out;
    appendUtf8AsWide(out, utf8, std::strlen(utf8));
    return out;
}

String decimal(unsigned long long value) { return std::to_string(value); }

}  // namespace

// ---------------------------------------------------------------------------
// Parsing XML text

// One open element while a document is parsed: the tag of its latest child
// start tag and how many came one after another with that tag.
struct sTagRun {
    String tag;
    UInt count = 0;
};

struct sXmlParse {
    cXML* root = nullptr;
    XML_Parser parser = nullptr;
    std::vector<cXML*> elements;  // null: an element being skipped
    std::vector<sTagRun> runs;
    UInt copyBudget = cXML::kMaxCopiedElements;
    String failure;                // our own reason to stop
    std::exception_ptr exception;  // an error from a loaded document
    bool stopped = false;

    void stop() {
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }
    void fail(const String& reason) {
        failure = reason;
        stop();
    }
    void skip() {
        elements.push_back(nullptr);
        runs.emplace_back();
    }

    // Resolves the value of a "copy" attribute and copies into target.
    void copyInto(cXML* target, const WString& value) {
        const size_t bar = value.find(u'|');
        const WString filePart = bar == WString::npos ? WString() : WString(value.substr(0, bar));
        const WString path = bar == WString::npos ? value : WString(value.substr(bar + 1));

        const cXML* node = root;
        std::unique_ptr<cXML> own;
        if (!filePart.empty()) {
            const String file = filePart.narrow();
            if (iResourceManager* resources = iResourceManager::getInstance()) {
                // Stays cached; the reference is not given back.
                node = dynamic_cast<const cXML*>(resources->getXML(file));
            } else {
                own = std::make_unique<cXML>(file);
                node = own.get();
            }
            if (!node) return;
        }
        size_t start = 0;
        while (start < path.size()) {
            size_t end = start;
            while (end < path.size() && path[end] != u'/' && path[end] != u'\\') ++end;
            if (end > start) {
                iXML* child = node->firstChild(WString(path.substr(start, end - start)).narrow());
                if (!child) return;  // a path that does not resolve copies nothing
                node = static_cast<const cXML*>(child);
            }
            start = end + 1;
        }
        if (node == target) return;
        const UInt depth = UInt(elements.size()) + 1;
        if (!target->copyTree(*node, cXML::kMaxDepth - depth, copyBudget))
            fail(copyBudget == 0 ? "too many copied elements" : "elements nested too deeply");
    }

    void start(const XML_Char* name, const XML_Char** atts) {
        String tag = narrowTag(name);
        cXML* target = root;
        if (!elements.empty()) {
            cXML* parent = elements.back();
            if (!parent) return skip();
            if (elements.size() + 1 > cXML::kMaxDepth) return fail("elements nested too deeply");
            target = nullptr;
            // Runs matter only for merging into a copied element.
            if (parent->m_copied) {
                sTagRun& run = runs.back();
                if (run.tag == tag) {
                    ++run.count;
                } else {
                    run.tag = tag;
                    run.count = 1;
                }
                const bool remove = atts[0] && std::strcmp(atts[0], "remove") == 0;
                // The n-th child of a run matches the n-th copied child of that tag.
                iXML* match = nullptr;
                auto range = parent->m_children.equal_range(tag);
                UInt n = 1;
                for (auto it = range.first; it != range.second; ++it, ++n)
                    if (n == run.count) {
                        match = it->second;
                        break;
                    }
                if (remove) {
                    if (match) {
                        for (auto it = range.first; it != range.second; ++it) delete it->second;
                        parent->m_children.erase(range.first, range.second);
                    }
                    --run.count;
                    return skip();
                }
                if (match) target = static_cast<cXML*>(match);
            }
            if (!target) {
                target = new cXML();
                parent->m_children.emplace(std::move(tag), target);
            }
        }
        const XML_Char** att = atts;
        if (att[0] && std::strcmp(att[0], "copy") == 0) {
            copyInto(target, wideOf(att[1]));
            if (stopped) return;
            att += 2;
        }
        for (; att[0]; att += 2) target->m_attributes.insert_or_assign(wideOf(att[0]), wideOf(att[1]));
        elements.push_back(target);
        runs.emplace_back();
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
        auto* parse = static_cast<sXmlParse*>(data);
        if (parse->stopped) return;
        try {
            parse->start(name, atts);
        } catch (...) {
            parse->exception = std::current_exception();
            parse->stop();
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char*) {
        auto* parse = static_cast<sXmlParse*>(data);
        if (parse->stopped || parse->elements.empty()) return;
        parse->elements.pop_back();
        parse->runs.pop_back();
    }

    static void XMLCALL onData(void* data, const XML_Char* s, int length) {
        auto* parse = static_cast<sXmlParse*>(data);
        if (parse->stopped || length <= 0) return;
        cXML* target = parse->elements.empty() ? parse->root : parse->elements.back();
        if (!target) return;
        try {
            appendUtf8AsWide(target->m_text, s, size_t(length));
        } catch (...) {
            parse->exception = std::current_exception();
            parse->stop();
        }
    }
};

Bool cXML::readFromMemory(const char* data, Int length, String& error) {
    if (length <= 0) return true;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) throw String("Out of memory.");
    sXmlParse parse;
    parse.root = this;
    parse.parser = parser;
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, &sXmlParse::onStart, &sXmlParse::onEnd);
    XML_SetCharacterDataHandler(parser, &sXmlParse::onData);
    // In pieces: the parser copies what it is given into a buffer of its own,
    // which then stays small instead of growing to the size of the file.
    constexpr Int kPiece = 1 << 16;
    XML_Status status = XML_STATUS_OK;
    for (Int done = 0; status == XML_STATUS_OK;) {
        const Int piece = length - done < kPiece ? length - done : kPiece;
        const bool last = done + piece == length;
        status = XML_Parse(parser, data + done, piece, last ? XML_TRUE : XML_FALSE);
        done += piece;
        if (last) break;
    }
    if (parse.exception) {
        XML_ParserFree(parser);
        std::rethrow_exception(parse.exception);
    }
    if (status != XML_STATUS_OK) {
        const String reason = !parse.failure.empty() ? parse.failure : String(XML_ErrorString(XML_GetErrorCode(parser)));
        error = reason + " line " + decimal(XML_GetCurrentLineNumber(parser)) + " char " +
                decimal(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return status == XML_STATUS_OK;
}

// ---------------------------------------------------------------------------
// Construction and reading

cXML::cXML() : iResource(String()) {}

cXML::cXML(const char* data, Int length) : iResource(String()) {
    QV_TRY
        if (!readFromMemory(data, length, errorTrace())) throw String(errorTrace());
    QV_CATCH("cXML::cXML(const char* data, Int length)")
}

cXML::cXML(iFile* file) : iResource(String()) {
    QV_TRY
        if (!readFromFile(file, errorTrace())) throw String(errorTrace());
    QV_CATCH("cXML::cXML(iFile* file)")
}

cXML::cXML(const String& file_name) : iResource(file_name) {
    QV_TRY
        const sLoadingMark mark(file_name);
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw String("File \"" + file_name + "\" not found.");
        bool fromCommon = files->isCommonExist(file_name);
        for (;;) {
            std::unique_ptr<iFile> file(files->open(file_name));
            const Bool ok = readFromFile(file.get(), errorTrace());
            file.reset();
            if (ok) break;
            if (!fromCommon) {
                errorTrace() += " filename: " + file_name;
                throw String(errorTrace());
            }
            // A broken copy in the common folder is kept aside for a look
            // later, and the file beneath it is read instead.
            fromCommon = false;
            logError("XML file \"" + file_name + "\" in the common folder does not read (" + errorTrace() +
                     "); renamed to \"" + file_name + ".broken\".");
            clearContent();
            if (!files->setAsideBroken(file_name)) files->deleteFile(file_name);
        }
    QV_CATCH("cXML::cXML(const String& file_name)")
}

cXML::~cXML() = default;  // m_owner deletes the children

void cXML::clearContent() {
    for (auto& child : m_children) delete child.second;
    m_children.clear();
    m_attributes.clear();
    m_text.clear();
    m_copied = false;
}

Bool cXML::readFromFile(iFile* file, String& error) {
    const ULong size = file->getSize();
    if (size == 0) return false;
    sReadBuffer& shared = readBuffer();
    std::vector<Byte> own;
    Byte* buffer;
    const bool useShared = !shared.busy;
    if (useShared) {
        if (shared.bytes.size() < size) shared.bytes.resize(std::max<size_t>(size, 1u << 20));
        buffer = shared.bytes.data();
        shared.busy = true;
    } else {
        own.resize(size);
        buffer = own.data();
    }
    struct sRelease {
        sReadBuffer& shared;
        bool mine;
        ~sRelease() {
            if (mine) shared.busy = false;
        }
    } release{shared, useShared};

    const ULong got = file->read(buffer, size);
    if (got == 0) {
        error = "Unexpected end of source";
        return false;
    }
    if (buffer[0] == '>') {
        String reason;
        if (readBinary(buffer, got, true, &reason) == 0) {
            error = reason;
            return false;
        }
        return true;
    }
    return readFromMemory(reinterpret_cast<const char*>(buffer), Int(got), error);
}

// ---------------------------------------------------------------------------
// Copies

Bool cXML::copyTree(const cXML& source, UInt depthLeft, UInt& budget) {
    // The copy is built aside first: the source may lie inside this element.
    ATTRIBUTE_MAP attributes = source.m_attributes;
    CHILD_MAP children;
    bool ok = true;
    for (const auto& [tag, child] : source.m_children) {
        if (depthLeft == 0 || budget == 0) {
            ok = false;
            break;
        }
        --budget;
        auto* copy = new cXML();
        children.emplace_hint(children.end(), tag, copy);
        if (!copy->copyTree(*static_cast<const cXML*>(child), depthLeft - 1, budget)) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        for (auto& child : children) delete child.second;
        return false;
    }
    for (auto& child : m_children) delete child.second;
    m_children.swap(children);
    m_attributes.swap(attributes);
    m_copied = true;
    return true;
}

void cXML::copyFrom(const cXML& source) {
    UInt budget = 0xFFFFFFFFu;
    if (!copyTree(source, kMaxDepth, budget)) throw String("elements nested too deeply");
}

// ---------------------------------------------------------------------------
// Lookups

iXML* cXML::firstChild(const String& name) const {
    const auto it = m_children.lower_bound(name);
    return it != m_children.end() && it->first == name ? it->second : nullptr;
}

UInt cXML::get(const String& name, TAG_LIST& res) const {
    UInt count = 0;
    for (auto [it, end] = m_children.equal_range(name); it != end; ++it, ++count) res.push_back(it->second);
    return count;
}

Bool cXML::get(const String& name, iXML*& res) const {
    iXML* child = firstChild(name);
    if (!child) return false;
    res = child;
    return true;
}

Bool cXML::get(UInt index, iXML*& res, String* name) const {
    if (index >= m_children.size()) return false;
    auto it = m_children.begin();
    std::advance(it, index);
    res = it->second;
    if (name) *name = it->first;
    return true;
}

namespace {

template <class T, class Read>
Bool readNode(const cXML& xml, const String& name, T& res, Read read) {
    iXML* child = nullptr;
    if (!xml.get(name, child)) return false;
    res = read(*child);
    return true;
}

}  // namespace

Bool cXML::getNode(const String& name, Bool& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asBool(); });
}
Bool cXML::getNode(const String& name, DXColor& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asDXColor(); });
}
Bool cXML::getNode(const String& name, Vector2& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asVector2(); });
}
Bool cXML::getNode(const String& name, LongLong& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asLongLong(); });
}
Bool cXML::getNode(const String& name, Double& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asDouble(); });
}
Bool cXML::getNode(const String& name, Float& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asFloat(); });
}
Bool cXML::getNode(const String& name, ULong& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asULong(); });
}
Bool cXML::getNode(const String& name, Int& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asInt(); });
}
Bool cXML::getNode(const String& name, WString& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asWString(); });
}
Bool cXML::getNode(const String& name, String& res) const {
    return readNode(*this, name, res, [](const iXML& x) { return x.asWString().narrow(); });
}

UInt cXML::findAll(const String& name, TAG_LIST& res) const {
    get(name, res);
    for (const auto& child : m_children) child.second->findAll(name, res);
    return UInt(res.size());
}

String cXML::asString() const {
    String out;
    out.reserve(m_text.size());
    for (char16_t c : m_text) {
        if (c >= 256) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

namespace {
template <class T>
T readText(const WString& text) {
    T value{};
    fromString(value, text);
    return value;
}
}  // namespace

Float cXML::asFloat() const { return readText<Float>(m_text); }
Double cXML::asDouble() const { return readText<Double>(m_text); }
Int cXML::asInt() const { return readText<Int>(m_text); }
UInt cXML::asUInt() const { return readText<UInt>(m_text); }
Long cXML::asLong() const { return readText<Long>(m_text); }
ULong cXML::asULong() const { return readText<ULong>(m_text); }
LongLong cXML::asLongLong() const { return readText<LongLong>(m_text); }
Vector2 cXML::asVector2() const { return readText<Vector2>(m_text); }
Bool cXML::asBool() const { return readText<Bool>(m_text); }

DXColor cXML::asDXColor() const {
    // One hexadecimal number as a text stream reads it: blanks, an optional
    // "0x", the digits; more than 32 bits or no digit reads as 0.
    size_t i = 0;
    while (i < m_text.size() && (m_text[i] == u' ' || (m_text[i] >= u'\t' && m_text[i] <= u'\r'))) ++i;
    if (i + 1 < m_text.size() && m_text[i] == u'0' && (m_text[i + 1] == u'x' || m_text[i + 1] == u'X')) i += 2;
    std::uint64_t value = 0;
    bool digits = false;
    for (; i < m_text.size(); ++i) {
        const char16_t c = m_text[i];
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            break;
        value = value * 16 + std::uint64_t(d);
        digits = true;
        if (value > 0xFFFFFFFFu) return DXColor();
    }
    if (!digits) return DXColor();
    const Float scale = 1.0f / 255.0f;
    return DXColor(Float((value >> 16) & 0xFF) * scale, Float((value >> 8) & 0xFF) * scale,
                   Float(value & 0xFF) * scale, Float((value >> 24) & 0xFF) * scale);
}

const WString& cXML::operator[](const char16_t* name) const {
    if (!name) return emptyText();
    const auto it = m_attributes.find(WString(name));
    return it == m_attributes.end() ? emptyText() : it->second;
}

const WString& cXML::operator[](const WString& name) const {
    const auto it = m_attributes.find(name);
    return it == m_attributes.end() ? emptyText() : it->second;
}

const iXML::ATTRIBUTE_MAP::const_iterator* cXML::operator[](UInt index) const {
    thread_local ATTRIBUTE_MAP::const_iterator position;
    if (index >= m_attributes.size()) return nullptr;
    position = m_attributes.begin();
    std::advance(position, index);
    return &position;
}

// ---------------------------------------------------------------------------
// Child helpers

iXML* getChildXML(iXML* xml, const WString& tag, const char16_t* error) {
    iXML* child = nullptr;
    if (xml && xml->get(tag.narrow(), child)) return child;
    if (error) throw error;
    return nullptr;
}

iXML* getChildXML(iXML* xml, const char16_t* tag, const char16_t* error) {
    return getChildXML(xml, WString(tag ? tag : u""), error);
}

iXML* getChildXMLAt(iXML* xml, UInt index, const char16_t* error) {
    iXML* child = nullptr;
    if (xml && xml->get(index, child, nullptr)) return child;
    if (error) throw error;
    return nullptr;
}

}  // namespace Engine
