#include "system/XML.h"

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <type_traits>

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

// The documents a load refers to through "copy", each read once per load: a
// load is the outermost parse on the thread, and its documents are dropped
// when it ends (the next load sees the files as they are then). Used when no
// resource manager keeps documents.
struct sReferencedDocuments {
    unsigned depth = 0;
    std::map<String, std::unique_ptr<cXML>> byName;
};

sReferencedDocuments& referencedDocuments() {
    thread_local sReferencedDocuments documents;
    return documents;
}

struct sLoadScope {
    sLoadScope() { ++referencedDocuments().depth; }
    ~sLoadScope() {
        sReferencedDocuments& documents = referencedDocuments();
        if (--documents.depth == 0) documents.byName.clear();
    }
    sLoadScope(const sLoadScope&) = delete;
    sLoadScope& operator=(const sLoadScope&) = delete;
};

String documentKey(const String& file_name) {
    String key = file_name;
    lowerAscii(key);
    cFileManager::replaceChar(key, '\\', '/');
    return key;
}

// The documents the calling thread is loading by file name; a "copy" that
// leads back to one of them would never end.
std::set<String>& documentsBeingLoaded() {
    thread_local std::set<String> loading;
    return loading;
}

struct sLoadingMark {
    String key;
    explicit sLoadingMark(const String& file_name) : key(documentKey(file_name)) {
        if (!documentsBeingLoaded().insert(key).second)
            throw String("XML copy cycle: \"" + file_name + "\" is already being loaded.");
    }
    ~sLoadingMark() { documentsBeingLoaded().erase(key); }
    sLoadingMark(const sLoadingMark&) = delete;
    sLoadingMark& operator=(const sLoadingMark&) = delete;
};

// The read buffer reused for every file the thread reads (1 MiB at first,
// grown to the largest file). A read nested inside another (a "copy" that
// loads a document) takes a buffer of its own. The bytes are not cleared
// first: a read writes them, and only the pages it writes are ever touched.
struct sReadBuffer {
    std::unique_ptr<Byte[]> bytes;
    size_t capacity = 0;
    bool busy = false;
};

sReadBuffer& readBuffer() {
    thread_local sReadBuffer buffer;
    return buffer;
}

// Whether length bytes are all ASCII; eight at a time.
bool isAscii(const char* text, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// A tag as the tree keeps it: UTF-16 narrowed; ASCII stays as it is.
String narrowTag(const char* utf8) {
    const size_t length = std::strlen(utf8);
    if (isAscii(utf8, length)) return String(utf8, length);
    WString wide;
    appendUtf8AsWide(wide, utf8, length);
    return wide.narrow();
}

// Names and values as expat gives them (UTF-8, zero-terminated) in UTF-16.
WString wideOf(const char* utf8) {
    const size_t length = std::strlen(utf8);
    if (isAscii(utf8, length)) {
        // Each byte is its own unit: widened in one pass into a string
        // allocated once at its size.
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
        return WString(bytes, bytes + length);
    }
    WString out;
    appendUtf8AsWide(out, utf8, length);
    return out;
}

// Room for one more entry, so that adding a new element cannot fail after it
// was made (and leave it owned by nobody).
template <class List>
void roomForOne(List& list) {
    if (list.size() == list.capacity()) list.reserve(std::max<size_t>(8, list.size() * 2));
}

}  // namespace

// ---------------------------------------------------------------------------
// Parsing XML text

// One open element while a document is parsed: the tag of its latest child
// start tag and how many came one after another with that tag.
struct sTagRun {
    String tag;
    UInt count = 0;
};

// While an element is open, its new children wait in the parse's own list and
// its character data is gathered as UTF-8; when it ends, it gets its children
// in one list of their number, sorted by tag, and its text in one conversion.
// Only the parse sees an open element, and before anything looks into the
// open elements (a "copy") they get their children at once, so the tree is
// the same as one built child by child.
struct sXmlParse {
    struct sOpen {
        cXML* element;  // null: an element being skipped
        sTagRun run;
        size_t firstChild;  // its waiting children in `children` begin here
    };
    // A start tag's attribute, when names and values are ASCII.
    struct sAttribute {
        const unsigned char* name;
        size_t nameLength;
        const unsigned char* value;
        size_t valueLength;
    };

    cXML* root = nullptr;
    XML_Parser parser = nullptr;
    std::vector<sOpen> open;
    // The character data of each open element, by depth; the strings are
    // kept for the next element at the same depth.
    std::vector<std::string> texts;
    // The children waiting for the open elements, outermost element's first.
    std::vector<std::pair<String, iXML*>> children;
    std::vector<sAttribute> attributes;
    UInt copyBudget = cXML::kMaxCopiedElements;
    String rootTag;                // the document element's tag
    String failure;                // our own reason to stop
    std::exception_ptr exception;  // an error from a loaded document
    bool stopped = false;

    sXmlParse() = default;
    sXmlParse(const sXmlParse&) = delete;
    sXmlParse& operator=(const sXmlParse&) = delete;
    // Children still waiting here when the parse ends without handing them
    // over (an error while handing over) belong to nobody else.
    ~sXmlParse() {
        for (auto& child : children) cXML::dropElement(child.second);
    }

    void stop() {
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }
    void fail(const String& reason) {
        failure = reason;
        stop();
    }
    void push(cXML* element) {
        open.push_back({element, sTagRun(), children.size()});
        if (texts.size() < open.size()) texts.emplace_back();
    }
    void skip() { push(nullptr); }

    // The waiting children of open element i: from its firstChild to the
    // next element's (or the end).
    [[nodiscard]] size_t childrenEnd(size_t i) const {
        return i + 1 < open.size() ? open[i + 1].firstChild : children.size();
    }

    // Hands waiting children over to their element. Its list must have room
    // for them (reserved first), so the moves cannot fail and no child is
    // ever owned twice.
    void moveChildren(cXML& element, size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
            element.m_children.appendUnordered(std::move(children[i].first), children[i].second);
    }
    static void makeRoom(cXML& element, size_t count) {
        if (count) element.m_children.reserve(element.m_children.size() + count);
    }

    // Gives the innermost open element its children, their order and its text.
    void closeTop() {
        const size_t depth = open.size() - 1;
        const sOpen& top = open.back();
        if (cXML* element = top.element) {
            makeRoom(*element, children.size() - top.firstChild);
            moveChildren(*element, top.firstChild, children.size());
            children.resize(top.firstChild);
            element->m_children.restoreOrder();
            std::string& text = texts[depth];
            if (!text.empty()) {
                appendUtf8AsWide(element->m_text, text.data(), text.size());
                text.clear();
            }
        }
        open.pop_back();
    }
    // Closes what is still open when the parse ends early, so what was built
    // stays whole.
    void closeAll() {
        while (!open.empty()) closeTop();
    }
    // Gives every open element its children in order, before a "copy" looks
    // into them.
    void settleOpenElements() {
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i].element) makeRoom(*open[i].element, childrenEnd(i) - open[i].firstChild);
        for (size_t i = 0; i < open.size(); ++i) {
            if (!open[i].element) continue;
            moveChildren(*open[i].element, open[i].firstChild, childrenEnd(i));
            open[i].element->m_children.restoreOrder();
        }
        children.clear();
        for (sOpen& o : open) o.firstChild = 0;
    }

    // Resolves the value of a "copy" attribute and copies into target.
    void copyInto(cXML* target, const WString& value) {
        const size_t bar = value.find(u'|');
        const WString filePart = bar == WString::npos ? WString() : WString(value.substr(0, bar));
        const WString path = bar == WString::npos ? value : WString(value.substr(bar + 1));

        const cXML* node = root;
        if (!filePart.empty()) {
            const String file = filePart.narrow();
            if (iResourceManager* resources = iResourceManager::getInstance()) {
                // Stays cached; the reference is not given back.
                node = dynamic_cast<const cXML*>(resources->getXML(file));
            } else {
                auto& byName = referencedDocuments().byName;
                String key = documentKey(file);
                auto found = byName.find(key);
                if (found == byName.end()) found = byName.emplace(std::move(key), std::make_unique<cXML>(file)).first;
                node = found->second.get();
            }
            if (!node) return;
        } else {
            settleOpenElements();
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
        const UInt depth = UInt(open.size()) + 1;
        if (!target->copyTree(*node, *root, cXML::kMaxDepth - depth, copyBudget))
            fail(copyBudget == 0 ? "too many copied elements" : "elements nested too deeply");
    }

    // Puts the attributes from att on into `attributes`, ordered by name as
    // the attribute map orders them; false when a name or a value is not
    // ASCII (UTF-8 byte order is then not always UTF-16 unit order, and the
    // value needs converting).
    bool gatherAscii(const XML_Char** att) {
        attributes.clear();
        for (; att[0]; att += 2) {
            const size_t nameLength = std::strlen(att[0]);
            const size_t valueLength = std::strlen(att[1]);
            if (!isAscii(att[0], nameLength) || !isAscii(att[1], valueLength)) return false;
            attributes.push_back({reinterpret_cast<const unsigned char*>(att[0]), nameLength,
                                  reinterpret_cast<const unsigned char*>(att[1]), valueLength});
        }
        // Start tags hold few attributes.
        const auto before = [](const sAttribute& a, const sAttribute& b) {
            return std::strcmp(reinterpret_cast<const char*>(a.name), reinterpret_cast<const char*>(b.name)) < 0;
        };
        for (size_t i = 1; i < attributes.size(); ++i) {
            const sAttribute moving = attributes[i];
            size_t j = i;
            for (; j > 0 && before(moving, attributes[j - 1]); --j) attributes[j] = attributes[j - 1];
            attributes[j] = moving;
        }
        return true;
    }

    void start(const XML_Char* name, const XML_Char** atts) {
        String tag = narrowTag(name);
        cXML* target = root;
        if (open.empty()) {
            rootTag = tag;
        } else {
            sOpen& parentOpen = open.back();
            cXML* parent = parentOpen.element;
            if (!parent) return skip();
            if (open.size() + 1 > cXML::kMaxDepth) return fail("elements nested too deeply");
            // Runs matter only for merging into a copied element, whose
            // children go straight into it.
            if (parent->m_copied) {
                sTagRun& run = parentOpen.run;
                if (run.tag == tag) {
                    ++run.count;
                } else {
                    run.tag = tag;
                    run.count = 1;
                }
                const bool remove = atts[0] && std::strcmp(atts[0], "remove") == 0;
                // The n-th child of a run matches the n-th copied child of
                // that tag. (A copied element's children are in order: they
                // are never left waiting.)
                const auto range = parent->m_children.equal_range(tag);
                iXML* match = run.count <= UInt(range.second - range.first) ? range.first[run.count - 1].second
                                                                            : nullptr;
                if (remove) {
                    if (match) {
                        for (auto it = range.first; it != range.second; ++it) cXML::dropElement(it->second);
                        parent->m_children.erase(range.first, range.second);
                    }
                    --run.count;
                    return skip();
                }
                if (match) {
                    target = static_cast<cXML*>(match);
                } else {
                    roomForOne(parent->m_children);
                    target = root->makeElement();
                    parent->m_children.emplace(std::move(tag), target);
                }
            } else {
                roomForOne(children);
                target = root->makeElement();
                children.emplace_back(std::move(tag), target);
            }
        }
        const XML_Char** att = atts;
        if (att[0] && std::strcmp(att[0], "copy") == 0) {
            copyInto(target, wideOf(att[1]));
            if (stopped) return;
            att += 2;
        }
        cXML::ATTRIBUTE_MAP& map = target->m_attributes;
        if (map.empty() && gatherAscii(att)) {
            // A start tag holds each name once, and they now come in map
            // order: each is built in place at the end.
            map.reserve(attributes.size());
            for (const sAttribute& a : attributes)
                map.emplace_hint(map.end(), std::piecewise_construct,
                                 std::forward_as_tuple(a.name, a.name + a.nameLength),
                                 std::forward_as_tuple(a.value, a.value + a.valueLength));
        } else {
            for (; att[0]; att += 2) map.insert_or_assign(wideOf(att[0]), wideOf(att[1]));
        }
        push(target);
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
        if (parse->stopped || parse->open.empty()) return;
        try {
            parse->closeTop();
        } catch (...) {
            parse->exception = std::current_exception();
            parse->stop();
        }
    }

    static void XMLCALL onData(void* data, const XML_Char* s, int length) {
        auto* parse = static_cast<sXmlParse*>(data);
        if (parse->stopped || length <= 0) return;
        try {
            if (parse->open.empty()) {
                appendUtf8AsWide(parse->root->m_text, s, size_t(length));
            } else if (parse->open.back().element) {
                parse->texts[parse->open.size() - 1].append(s, size_t(length));
            }
        } catch (...) {
            parse->exception = std::current_exception();
            parse->stop();
        }
    }
};

Bool cXML::readFromMemory(const char* data, Int length, String& error, String* rootTag) {
    if (length <= 0) return true;
    const sLoadScope load;
    struct sParserFree {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, sParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    sXmlParse parse;
    parse.root = this;
    parse.parser = parser.get();
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), &sXmlParse::onStart, &sXmlParse::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &sXmlParse::onData);
    // A large document goes in pieces: the parser copies what it is given
    // into a buffer of its own, which then stays below the size of the file.
    // The pieces are large because after each piece but the last the parser
    // goes over it once more to count its lines.
    constexpr Int kPiece = 1 << 22;
    XML_Status status = XML_STATUS_OK;
    for (Int done = 0; status == XML_STATUS_OK;) {
        const Int piece = length - done < kPiece ? length - done : kPiece;
        const bool last = done + piece == length;
        status = XML_Parse(parser.get(), data + done, piece, last ? XML_TRUE : XML_FALSE);
        done += piece;
        if (last) break;
    }
    if (parse.exception) {
        try {
            parse.closeAll();
        } catch (...) {
            // The first error is the one to report.
        }
        std::rethrow_exception(parse.exception);
    }
    parse.closeAll();
    if (rootTag) *rootTag = parse.rootTag;
    // The parser ran out of memory: nothing is known of the text.
    if (status != XML_STATUS_OK && XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    if (status != XML_STATUS_OK) {
        const String reason = !parse.failure.empty() ? parse.failure
                                                     : String(XML_ErrorString(XML_GetErrorCode(parser.get())));
        error = reason + " line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + " char " +
                std::to_string(XML_GetCurrentColumnNumber(parser.get()));
    }
    return status == XML_STATUS_OK;
}

// ---------------------------------------------------------------------------
// Construction and reading

cXML::cXML() : iResource(String()) {}

cXML::cXML(cXmlStore* store)
    : iResource(String()),
      m_inStore(true),
      m_attributes(ATTRIBUTE_MAP::allocator_type(store)),
      m_children(CHILD_MAP::allocator_type(store)) {}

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

namespace {

// Draw depths order every shown control: a depth that is not a finite number
// would leave the order undefined, so a file that gives one is refused, with
// the path of tags to the element that does.
void checkDepths(const cXML& _element, const String& _path, const String& _file) {
    static const WString kDepthNames[] = {WString(u"deep"), WString(u"bottom_deep")};
    for (const WString& name : kDepthNames) {
        auto found = _element.getAttributes().find(name);
        if (found == _element.getAttributes().end() || found->second.empty()) continue;
        // A text that does not read as a number (or reads beyond the range)
        // leaves the NaN in place.
        Float depth = NAN;
        fromString(depth, found->second);
        if (!std::isfinite(depth))
            throw String("The depth " + name.narrow() + "=\"" + found->second.narrow() + "\" of element " +
                         (_path.empty() ? String("(root)") : _path) + " in file \"" + _file +
                         "\" is not a finite number.");
    }
    for (auto it = _element.getFirst(); it != _element.getEnd(); ++it) {
        const cXML* child = dynamic_cast<const cXML*>(it->second);
        if (child) checkDepths(*child, _path.empty() ? String(it->first) : String(_path + "/" + it->first), _file);
    }
}

}  // namespace

cXML::cXML(const String& file_name) : cXML(file_name, CONTENT_CHECK()) {}

namespace {

std::atomic<cXML::COMMON_READER> g_commonReader{nullptr};

}  // namespace

void cXML::setCommonReader(COMMON_READER _reader) noexcept { g_commonReader.store(_reader); }

void cXML::checkDepths(const String& _file) const { Engine::checkDepths(*this, String(), _file); }

cXML::cXML(const String& file_name, const CONTENT_CHECK& check) : iResource(file_name) {
    QV_TRY
        const sLoadingMark mark(file_name);
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw String("File \"" + file_name + "\" not found.");
        const COMMON_READER reader = g_commonReader.load();
        if (!reader || !reader(*this, file_name, check)) {
            const std::unique_ptr<iFile> file(files->open(file_name));
            String reason;
            if (file && readFromFile(file.get(), errorTrace())) {
                checkDepths(file_name);
                return;
            }
            if (file) reason = errorTrace();
            errorTrace() = reason + " filename: " + files->diskPathOf(file_name);
            throw String(errorTrace());
        }
        checkDepths(file_name);
    QV_CATCH("cXML::cXML(const String& file_name)")
}

cXML::~cXML() = default;  // m_children drops the children, then the store goes

// ---------------------------------------------------------------------------
// Element storage

class cXmlStore {
public:
    cXmlStore() = default;
    cXmlStore(const cXmlStore&) = delete;
    cXmlStore& operator=(const cXmlStore&) = delete;
    // What was made here is gone by now: the owner's children went first.
    ~cXmlStore() {
        for (const sBlock& block : m_blocks) std::allocator<std::byte>().deallocate(block.first, block.size);
    }

    void* allocate(size_t bytes, size_t alignment) {
        if (alignment > alignof(std::max_align_t)) throw std::bad_alloc();
        // A large array gets a block of its own; the current block goes on.
        if (bytes > kLargestBlock / 4) return newBlock(bytes);
        size_t at = (m_used + alignment - 1) & ~(alignment - 1);
        if (at > m_size || bytes > m_size - at) {
            const size_t size = m_size == 0 ? kFirstBlock : std::min(m_size * 2, kLargestBlock);
            m_current = newBlock(size);
            m_size = size;
            at = 0;
        }
        m_used = at + bytes;
        return m_current + at;
    }

private:
    struct sBlock {
        std::byte* first;
        size_t size;
    };
    // Small at first (most documents are), twice as large each time after,
    // up to a block well below what the C library maps on its own.
    static constexpr size_t kFirstBlock = 2048;
    static constexpr size_t kLargestBlock = 64 * 1024;

    std::byte* newBlock(size_t size) {
        m_blocks.reserve(m_blocks.size() + 1);
        std::byte* first = std::allocator<std::byte>().allocate(size);
        m_blocks.push_back({first, size});
        return first;
    }

    std::vector<sBlock> m_blocks;
    std::byte* m_current = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};

void* allocateInXmlStore(cXmlStore& store, std::size_t bytes, std::size_t alignment) {
    return store.allocate(bytes, alignment);
}

void cXML::sStoreDelete::operator()(cXmlStore* store) const noexcept { deleteOwned(store); }

cXML* cXML::makeElement() {
    if (!m_store) m_store.reset(std::make_unique<cXmlStore>().release());
    void* room = m_store->allocate(sizeof(cXML), alignof(cXML));
    // The store owns the room: the element is destroyed in place, never deleted.
    auto* element = static_cast<cXML*>(room);
    ::new (room) cXML(m_store.get());
    return element;
}

void cXML::dropElement(iXML* element) noexcept {
    auto* xml = static_cast<cXML*>(element);
    if (xml && xml->m_inStore)
        std::destroy_at(xml);
    else
        deleteOwned(element);
}

void cXML::clearContent() {
    for (auto& child : m_children) dropElement(child.second);
    m_children.clear();
    m_attributes.clear();
    m_text.clear();
    m_copied = false;
}

Bool cXML::readFromFile(iFile* file, String& error, sReadFacts* facts) {
    const ULong size = file->getSize();
    if (size == 0) {
        error = "empty file";
        return false;
    }
    sReadBuffer& shared = readBuffer();
    std::unique_ptr<Byte[]> own;
    Byte* buffer;
    const bool useShared = !shared.busy;
    if (useShared) {
        if (shared.capacity < size) {
            shared.bytes.reset();
            shared.capacity = 0;
            const size_t capacity = std::max<size_t>(size, 1u << 20);
            shared.bytes = std::make_unique_for_overwrite<Byte[]>(capacity);
            shared.capacity = capacity;
        }
        buffer = shared.bytes.get();
        shared.busy = true;
    } else {
        own = std::make_unique_for_overwrite<Byte[]>(size);
        buffer = own.get();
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
    if (facts) {
        facts->rootTag.clear();
        facts->digest = contentDigest(buffer, got);
    }
    if (buffer[0] == '>') {
        String reason;
        if (readBinary(buffer, got, true, &reason) == 0) {
            error = reason;
            return false;
        }
        return true;
    }
    return readFromMemory(reinterpret_cast<const char*>(buffer), Int(got), error, facts ? &facts->rootTag : nullptr);
}

// ---------------------------------------------------------------------------
// Copies

Bool cXML::copyTree(const cXML& source, cXML& store, UInt depthLeft, UInt& budget) {
    // The copy is built aside first (the source may lie inside this element),
    // in arrays from where this element's come from.
    ATTRIBUTE_MAP attributes(m_attributes.get_allocator());
    attributes = source.m_attributes;
    cOwnedChildren children(m_children.get_allocator());
    children.reserve(source.m_children.size());
    for (const auto& [tag, child] : source.m_children) {
        if (depthLeft == 0 || budget == 0) return false;
        --budget;
        cXML* made = store.makeElement();
        // The children map owns it now (room was reserved).
        children.emplace_hint(children.end(), tag, made);
        if (!made->copyTree(*static_cast<const cXML*>(child), store, depthLeft - 1, budget)) return false;
    }
    // The old children go with the list that now holds them.
    m_children.swap(children);
    m_attributes.swap(attributes);
    m_copied = true;
    return true;
}

void cXML::copyFrom(const cXML& source) {
    UInt budget = 0xFFFFFFFFu;
    if (!copyTree(source, *this, kMaxDepth, budget)) throw String("elements nested too deeply");
}

// ---------------------------------------------------------------------------
// Lookups

iXML* cXML::firstChild(const String& name) const {
    const auto it = m_children.find(name);
    return it != m_children.end() ? it->second : nullptr;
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
    const auto it = m_children.begin() + index;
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
    return DXColor(Float((value >> 16) & 0xFF) * scale, Float((value >> 8) & 0xFF) * scale, Float(value & 0xFF) * scale,
                   Float((value >> 24) & 0xFF) * scale);
}

const WString& cXML::operator[](const char16_t* name) const {
    if (!name) return emptyText();
    const auto it = m_attributes.find(name);
    return it == m_attributes.end() ? emptyText() : it->second;
}

const WString& cXML::operator[](const WString& name) const {
    const auto it = m_attributes.find(name);
    return it == m_attributes.end() ? emptyText() : it->second;
}

const iXML::ATTRIBUTE_MAP::const_iterator* cXML::operator[](UInt index) const {
    thread_local ATTRIBUTE_MAP::const_iterator position;
    if (index >= m_attributes.size()) return nullptr;
    position = m_attributes.begin() + index;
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
