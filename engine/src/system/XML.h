#pragma once
// XML documents. A document is a tree of elements behind iXML: each element
// has an attribute map (ordered by name), children kept by tag (ordered by tag,
// then document order) and a text (all character data directly inside it).
// An element does not know its own tag: its parent holds it under that tag.
//
// cXML reads XML text (through expat) or the engine's binary form (a file
// whose first byte is ">"). While text is read, an element whose first
// attribute is "copy" takes the attributes and sub-elements of another element
// (value "file|path", or "path" within the document read so far), its own
// attributes override, and children read into it merge with the copied ones;
// a child whose first attribute is "remove" deletes the copied children with
// its tag.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "system/File.h"
#include "system/Owner.h"
#include "system/Math.h"
#include "system/Resource.h"
#include "system/SortedMap.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iXML;
// A list of elements, not owned by the list.
using TAG_LIST = std::list<iXML*>;

// Where the elements of one document live, with their attribute and child
// arrays: blocks handed out in order and given back all at once when the
// element that owns the store goes (see cXML). A document of many elements
// then costs a few allocations for its structure instead of several per
// element, and its end a few frees.
class cXmlStore;
[[nodiscard]] void* allocateInXmlStore(cXmlStore& store, std::size_t bytes, std::size_t alignment);

// The allocator of an element's arrays: the store the element was made in,
// or the heap. Room from a store is never given back on its own. A copy of an
// array, and an array assigned to, keep to the heap or to their own store, so
// nothing outside a document comes to depend on its store.
template <class T>
class cXmlAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    cXmlAllocator() noexcept = default;
    explicit cXmlAllocator(cXmlStore* store) noexcept : m_store(store) {}
    template <class U>
    cXmlAllocator(const cXmlAllocator<U>& other) noexcept : m_store(other.store()) {}

    [[nodiscard]] T* allocate(std::size_t count) {
        if (!m_store) return std::allocator<T>().allocate(count);
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateInXmlStore(*m_store, count * sizeof(T), alignof(T)));
    }
    void deallocate(T* room, std::size_t count) noexcept {
        if (!m_store) std::allocator<T>().deallocate(room, count);
    }
    [[nodiscard]] cXmlAllocator select_on_container_copy_construction() const noexcept { return cXmlAllocator(); }
    [[nodiscard]] cXmlStore* store() const noexcept { return m_store; }

    template <class U>
    friend bool operator==(const cXmlAllocator& a, const cXmlAllocator<U>& b) noexcept {
        return a.store() == b.store();
    }

private:
    cXmlStore* m_store = nullptr;
};

class iXML {
public:
    // Attribute name to value, ordered by UTF-16 code units (a sorted array:
    // elements hold few attributes, and a document holds many elements).
    using ATTRIBUTE_MAP = cSortedMap<WString, WString, cXmlAllocator<std::pair<WString, WString>>>;
    using TAG_LIST = Engine::TAG_LIST;

    // A user of a document from the resource manager is done with it. The
    // document stays cached; always true.
    virtual Bool release() = 0;
    virtual ~iXML() = default;

    // Appends every child with that tag, in document order; how many.
    virtual UInt get(const String& name, TAG_LIST& res) const = 0;
    // The first child with that tag; false (res unchanged) when none.
    virtual Bool get(const String& name, iXML*& res) const = 0;
    // The child at that position in child order, and its tag into name when
    // name is not null; false when index is not below getCount.
    virtual Bool get(UInt index, iXML*& res, String* name = nullptr) const = 0;

    // The text of the first child with that tag, read into res; false (res
    // unchanged) when there is no such child. Attributes are never consulted.
    // (Int also serves Long, ULong also UInt: they are the same types here.)
    virtual Bool getNode(const String& name, Bool& res) const = 0;
    virtual Bool getNode(const String& name, DXColor& res) const = 0;
    virtual Bool getNode(const String& name, Vector2& res) const = 0;
    virtual Bool getNode(const String& name, LongLong& res) const = 0;
    virtual Bool getNode(const String& name, Double& res) const = 0;
    virtual Bool getNode(const String& name, Float& res) const = 0;
    virtual Bool getNode(const String& name, ULong& res) const = 0;
    virtual Bool getNode(const String& name, Int& res) const = 0;
    virtual Bool getNode(const String& name, WString& res) const = 0;
    virtual Bool getNode(const String& name, String& res) const = 0;

    // Appends every element with that tag anywhere below this one: the direct
    // children first, then each child's findAll in child order. The list's
    // size afterwards.
    virtual UInt findAll(const String& name, TAG_LIST& res) const = 0;

    // The text: units below 256 become bytes; the result ends before the
    // first unit of 256 or more.
    virtual String asString() const = 0;
    virtual WString asWString() const = 0;
    // The text through fromString (0 when it holds no number).
    virtual Float asFloat() const = 0;
    virtual Double asDouble() const = 0;
    virtual Int asInt() const = 0;
    virtual UInt asUInt() const = 0;
    virtual Long asLong() const = 0;
    virtual ULong asULong() const = 0;  // "0x" selects hexadecimal
    virtual LongLong asLongLong() const = 0;
    virtual Vector2 asVector2() const = 0;
    // The text as one hexadecimal AARRGGBB number (a six-digit text gives alpha 0).
    virtual DXColor asDXColor() const = 0;
    virtual Bool asBool() const = 0;

    // The attribute's value, or an empty text when there is none.
    virtual const WString& operator[](const char16_t* name) const = 0;
    virtual const WString& operator[](const WString& name) const = 0;

    virtual UInt getNodeCount() const = 0;
    virtual UInt getNodeCount(const String& name) const = 0;
    virtual UInt getAttributeCount() const = 0;
    // The number of children (as getNodeCount()). Not const: a document is
    // also a resource, whose getCount() const is its reference count.
    virtual UInt getCount() = 0;
};

class cXML : public iXML, public iResource {
public:
    // Tag to child, ordered by tag, then by the order the children came in.
    using CHILD_MAP = cSortedMultiMap<String, iXML*, cXmlAllocator<std::pair<String, iXML*>>>;

    // Reads the named file through the file manager (text or binary form).
    // A file of the common (per-user) folder is read by the reader installed
    // for that folder (setCommonReader: its keeper, which sets a file that
    // does not read aside and reads its last good copy instead, tells the
    // player, ...); this parser knows nothing of those rules.
    explicit cXML(const String& file_name);
    // The same, and a file of the common folder whose content the check
    // refuses (its reason, or empty to accept it) counts as one that fails
    // to parse; a file of the data folder or a pack is not checked. The
    // check is given the document and the tag of its root element (empty
    // for the binary form, which does not keep it).
    using CONTENT_CHECK = std::function<String(const cXML& _doc, const String& _rootTag)>;
    cXML(const String& file_name, const CONTENT_CHECK& check);
    // The reader of the common folder's files: reads the file into the
    // (empty) document by that folder's rules and answers true, or answers
    // false when the path holds no file of the common folder (the parser
    // then reads the file beneath as any other). Throws the trace of a read
    // that came to nothing. Installed once by the code above that owns the
    // folder's files; any thread.
    using COMMON_READER = bool (*)(cXML& _doc, const String& _file, const CONTENT_CHECK& _check);
    static void setCommonReader(COMMON_READER _reader) noexcept;
    // Reads an open file (text or binary form); the file stays the caller's.
    explicit cXML(iFile* file);
    // Parses XML text in memory (never the binary form).
    cXML(const char* data, Int length);
    // An empty element (the children of a document).
    cXML();
    ~cXML() override;

    // Documents stay cached: true, and the reference count is unchanged.
    Bool release() override { return true; }
    Int getType() const override { return RESOURCE_XML; }

    UInt get(const String& name, TAG_LIST& res) const override;
    Bool get(const String& name, iXML*& res) const override;
    Bool get(UInt index, iXML*& res, String* name = nullptr) const override;
    Bool getNode(const String& name, Bool& res) const override;
    Bool getNode(const String& name, DXColor& res) const override;
    Bool getNode(const String& name, Vector2& res) const override;
    Bool getNode(const String& name, LongLong& res) const override;
    Bool getNode(const String& name, Double& res) const override;
    Bool getNode(const String& name, Float& res) const override;
    Bool getNode(const String& name, ULong& res) const override;
    Bool getNode(const String& name, Int& res) const override;
    Bool getNode(const String& name, WString& res) const override;
    Bool getNode(const String& name, String& res) const override;
    UInt findAll(const String& name, TAG_LIST& res) const override;
    String asString() const override;
    WString asWString() const override { return m_text; }
    Float asFloat() const override;
    Double asDouble() const override;
    Int asInt() const override;
    UInt asUInt() const override;
    Long asLong() const override;
    ULong asULong() const override;
    LongLong asLongLong() const override;
    Vector2 asVector2() const override;
    DXColor asDXColor() const override;
    Bool asBool() const override;
    const WString& operator[](const char16_t* name) const override;
    const WString& operator[](const WString& name) const override;
    UInt getNodeCount() const override { return UInt(m_children.size()); }
    UInt getNodeCount(const String& name) const override { return UInt(m_children.count(name)); }
    UInt getAttributeCount() const override { return UInt(m_attributes.size()); }
    UInt getCount() override { return UInt(m_children.size()); }
    using iResource::getCount;

    // The first child in child order (pairs of tag and element); getEnd ends a walk.
    virtual CHILD_MAP::const_iterator getFirst() const { return m_children.begin(); }
    CHILD_MAP::const_iterator getEnd() const { return m_children.end(); }
    virtual ATTRIBUTE_MAP& getAttributes() { return m_attributes; }
    const ATTRIBUTE_MAP& getAttributes() const { return m_attributes; }
    // An iterator standing on the attribute at that position in name order,
    // or null when index is not below getAttributeCount. One object per
    // thread, valid until that thread's next call.
    virtual const ATTRIBUTE_MAP::const_iterator* operator[](UInt index) const;
    virtual ATTRIBUTE_MAP::const_iterator getFirstAttribute() const { return m_attributes.begin(); }
    using iXML::operator[];

    // What a read learns besides the tree: the tag of the root element
    // (empty for the binary form) and a digest of the bytes read
    // (contentDigest, FileManager.h).
    struct sReadFacts {
        String rootTag;
        std::uint64_t digest = 0;
    };
    // Whole file into memory, then binary or text parsing. False, with error
    // set to the reason, when the file is empty or does not parse.
    [[nodiscard]] Bool readFromFile(iFile* file, String& error, sReadFacts* facts = nullptr);
    // Parses XML text into this element; an empty buffer gives an empty
    // element. False, with error set to the parser's text and its
    // "line N char M", when the text is not well formed. The root element's
    // tag goes to rootTag when given.
    [[nodiscard]] Bool readFromMemory(const char* data, Int length, String& error, String* rootTag = nullptr);
    // Replaces this element's attributes and children with a copy of the
    // source's (texts are not copied) and marks it, and every copied element,
    // as copied.
    void copyFrom(const cXML& source);

    // The binary form: this element, preceded by ">" when root.
    Bool writeBinary(iFile* file, Bool root) const;
    // Writes the binary form to a file of the common folder; false when it
    // cannot be written.
    [[nodiscard]] Bool writeBinary(const String& file_name) const;
    // Reads one element of the binary form from `length` bytes into this
    // (empty) element, skipping the ">" first when root. The bytes consumed,
    // or 0 when the data is damaged (counts beyond the data, nesting too
    // deep), with the reason in error when it is not null.
    UInt readBinary(const Byte* data, UInt length, Bool root, String* error = nullptr);

    Bool isCopied() const { return m_copied; }
    // Read from a file: the copy of the common folder itself, taken as it
    // stands, or its last good copy when the file is missing beside it (not
    // a copy read in place of a refused file, not the file beneath it, not
    // a document in place of a damaged one). What a reader holds from it is
    // what the disk holds of that file.
    Bool isCommonCopyAsItStands() const { return m_asItStands; }
    void setCommonCopyAsItStands(Bool _asItStands) { m_asItStands = _asItStands; }
    // Drops the attributes, children and text (a read that came to nothing
    // leaves none behind).
    void clearContent();
    // Throws when a draw depth of an element is not a finite number, naming
    // the element and the file.
    void checkDepths(const String& _file) const;
    const CHILD_MAP& getChildren() const { return m_children; }

    // How deep elements may nest (also through copies).
    static constexpr UInt kMaxDepth = 512;
    // How many elements the copies of one parse may create.
    static constexpr UInt kMaxCopiedElements = 1u << 20;

private:
    friend struct sXmlParse;
    friend struct sBinaryReader;

    iXML* firstChild(const String& name) const;
    // Deep copy with limits, the copied elements made in the store of
    // `store`; false when a limit is reached.
    [[nodiscard]] Bool copyTree(const cXML& source, cXML& store, UInt depthLeft, UInt& budget);

    // An element made in a store: its arrays come from there too.
    explicit cXML(cXmlStore* store);
    // A new empty element in this element's store (made on first use).
    cXML* makeElement();
    // Ends a child: one made in a store is only destroyed (its store gives
    // the room back later), any other is deleted.
    static void dropElement(iXML* element) noexcept;

    // The children, owned: dropped with the element (also when a constructor
    // throws) and with a list that replaced them.
    class cOwnedChildren : public CHILD_MAP {
    public:
        cOwnedChildren() = default;
        explicit cOwnedChildren(const allocator_type& allocator) : CHILD_MAP(allocator) {}
        cOwnedChildren(const cOwnedChildren&) = delete;
        cOwnedChildren& operator=(const cOwnedChildren&) = delete;
        ~cOwnedChildren() {
            for (auto& child : *this) dropElement(child.second);
        }
    };

    struct sStoreDelete {
        void operator()(cXmlStore* store) const noexcept;
    };

    // First: they fit in the room the resource base leaves at its end, which
    // keeps the many elements of a document smaller.
    Bool m_copied = false;
    Bool m_inStore = false;  // made in a store: destroyed, never deleted
    Bool m_asItStands = false;  // see isCommonCopyAsItStands
    // Before the children: the elements in it outlive none of their parents.
    std::unique_ptr<cXmlStore, sStoreDelete> m_store;
    ATTRIBUTE_MAP m_attributes;
    cOwnedChildren m_children;
    WString m_text;
};

// Child helpers. When the element is null or has no such child, they throw
// the error text (a UTF-16 C string) when one is given, else give null or do
// nothing.
iXML* getChildXML(iXML* xml, const char16_t* tag, const char16_t* error = nullptr);
iXML* getChildXML(iXML* xml, const WString& tag, const char16_t* error = nullptr);
iXML* getChildXMLAt(iXML* xml, UInt index, const char16_t* error = nullptr);

// Hands the child named by key (a tag, or a position in child order) to the
// target's loadXML.
template <class Target>
void loadChildXML(Target* target, iXML* xml, const WString& key, const char16_t* error = nullptr) {
    iXML* child = target ? getChildXML(xml, key, nullptr) : nullptr;
    if (child) {
        target->loadXML(child);
        return;
    }
    if (error) throw error;
}

template <class Target>
void loadChildXML(Target* target, iXML* xml, const UInt& index, const char16_t* error = nullptr) {
    iXML* child = target ? getChildXMLAt(xml, index, nullptr) : nullptr;
    if (child) {
        target->loadXML(child);
        return;
    }
    if (error) throw error;
}

// Reads an attribute through fromString; a missing or empty attribute
// leaves the value as it is.
template <class T>
void readAttribute(iXML* xml, const WString& name, T& value) {
    fromString(value, (*xml)[name]);
}

// Calls the view's loadXML with the element when the view is not null.
template <class View>
void loadXMLIfExists(View* view, iXML* xml) {
    if (view) view->loadXML(xml);
}

}  // namespace Engine
