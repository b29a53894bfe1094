// The binary form of a document: a ">" byte, then the root element as
//   attribute count, (name, value) pairs      wide length-prefixed strings
//   child count, (tag, child element) pairs   narrow tag, then the same layout
//   text                                      wide length-prefixed string
// with every count an unsigned 32-bit little-endian value.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Serialize.h"
#include "system/XML.h"

namespace Engine {

namespace {

// An iFile that collects what is written, so a whole document goes to disk in
// one safe write.
class cMemoryFile : public iFile {
public:
    std::vector<Byte> bytes;
    [[nodiscard]] ULong getSize() const override { return ULong(bytes.size()); }
    ULong seek(const Long, const eSeekFrom) override { return ULong(bytes.size()); }
    ULong read(void*, const ULong) override { return 0; }
    ULong write(const void* data, const ULong length) override {
        if (length == 0) return 0;
        const auto* p = static_cast<const Byte*>(data);
        bytes.insert(bytes.end(), p, p + length);
        return length;
    }
    void close() override {}
};

void writeCount(iFile* file, size_t count) {
    const ULong value = ULong(count);
    const Byte raw[4] = {Byte(value), Byte(value >> 8), Byte(value >> 16), Byte(value >> 24)};
    file->write(raw, 4);
}

const char* const kShort = "Unexpected end of source";
const char* const kTooDeep = "Invalid resource format";

}  // namespace

// Walks the units of a stored wide string, so that a string is built straight
// from the bytes, allocated once at its size. Only what building a string
// from an iterator range needs.
struct sStoredUnits {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char16_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const char16_t*;
    using reference = char16_t;

    const Byte* at;

    char16_t operator*() const {
        if constexpr (std::endian::native == std::endian::little) {
            char16_t unit;
            std::memcpy(&unit, at, 2);
            return unit;
        } else {
            return char16_t(at[0] | at[1] << 8);
        }
    }
    sStoredUnits& operator++() {
        at += 2;
        return *this;
    }
    sStoredUnits operator++(int) {
        const sStoredUnits before = *this;
        at += 2;
        return before;
    }
    difference_type operator-(const sStoredUnits& other) const { return (at - other.at) >> 1; }
    bool operator==(const sStoredUnits& other) const { return at == other.at; }
    bool operator!=(const sStoredUnits& other) const { return at != other.at; }
};

// A stored wide string: `units` UTF-16 units as little-endian byte pairs.
struct sStoredText {
    const Byte* at = nullptr;
    UInt units = 0;

    [[nodiscard]] sStoredUnits begin() const { return {at}; }
    [[nodiscard]] sStoredUnits end() const { return {at + size_t(units) * 2}; }

    // The string, made at its size: on a little-endian machine the stored
    // bytes are the units and go over in one copy.
    [[nodiscard]] WString build() const {
        if constexpr (std::endian::native == std::endian::little) {
            WString out(size_t(units), u'\0');
            if (units) std::memcpy(out.data(), at, size_t(units) * 2);
            return out;
        } else {
            return WString(begin(), end());
        }
    }
};

// One pass over the bytes: every string is built at its size straight from
// the buffer, entries and children come in order and are built in place at
// the end of their lists.
struct sBinaryReader {
    cXML* root;  // the elements read are made in its store
    const Byte* data;
    UInt size;
    UInt position = 0;
    String error;

    [[nodiscard]] UInt left() const { return size - position; }

    bool count(UInt& value) {
        if (left() < 4) return fail(kShort);
        const Byte* p = data + position;
        value = UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16 | UInt(p[3]) << 24;
        position += 4;
        return true;
    }
    // Where a wide string lies, checked against what is left.
    bool wide(sStoredText& text) {
        if (!count(text.units)) return false;
        if (text.units > left() / 2) return fail(kShort);
        text.at = data + position;
        position += text.units * 2;
        return true;
    }
    bool narrow(const char*& first, UInt& length) {
        if (!count(length)) return false;
        if (length > left()) return fail(kShort);
        first = reinterpret_cast<const char*>(data + position);
        position += length;
        return true;
    }
    bool fail(const char* reason) {
        if (error.empty()) error = reason;
        return false;
    }

    bool element(cXML& into, UInt depth) {
        if (depth > cXML::kMaxDepth) return fail(kTooDeep);
        UInt attributes = 0;
        // Each attribute takes at least 8 bytes, each child at least 16:
        // a count beyond what is left is damage, found before anything is made.
        if (!count(attributes)) return false;
        if (attributes > left() / 8) return fail(kShort);
        cXML::ATTRIBUTE_MAP& map = into.m_attributes;
        map.reserve(std::min<UInt>(attributes, kReserveLimit));
        for (UInt i = 0; i < attributes; ++i) {
            sStoredText name, value;
            if (!wide(name) || !wide(value)) return false;
            // Written in name order, so the end is the place; a repeated
            // name keeps its first value. Both strings are built in place.
            map.emplace_hint(map.end(), std::piecewise_construct, std::forward_as_tuple(name.begin(), name.end()),
                             std::forward_as_tuple(value.begin(), value.end()));
        }
        UInt children = 0;
        if (!count(children)) return false;
        if (children > left() / 16) return fail(kShort);
        cXML::CHILD_MAP& list = into.m_children;
        list.reserve(std::min<UInt>(children, kReserveLimit));
        for (UInt i = 0; i < children; ++i) {
            const char* tag = nullptr;
            UInt tagLength = 0;
            if (!narrow(tag, tagLength)) return false;
            // Room first, so that the new element is owned as soon as it is made.
            if (list.size() == list.capacity()) list.reserve(std::max<size_t>(8, list.size() * 2));
            String name(tag, tagLength);
            cXML* made = root->makeElement();
            list.emplace_hint(list.end(), std::move(name), made);
            if (!element(*made, depth + 1)) return false;
        }
        sStoredText text;
        if (!wide(text)) return false;
        if (text.units) into.m_text = text.build();
        return true;
    }

    // Room made ahead for the entries of one list; a damaged count may still
    // ask for more than a real list holds, so longer lists grow as they read.
    static constexpr UInt kReserveLimit = 256;
};

UInt cXML::readBinary(const Byte* data, UInt length, Bool root, String* error) {
    sBinaryReader reader{this, data, length};
    if (root) {
        if (length < 1 || data[0] != '>') {
            if (error) *error = kShort;
            return 0;
        }
        reader.position = 1;
    }
    if (!reader.element(*this, 1)) {
        if (error) *error = reader.error;
        return 0;
    }
    return reader.position;
}

Bool cXML::writeBinary(iFile* file, Bool root) const {
    QV_TRY
        if (root) file->write(">", 1);
        writeCount(file, m_attributes.size());
        for (const auto& [name, value] : m_attributes) {
            writeWStringAsPascal(file, name);
            writeWStringAsPascal(file, value);
        }
        writeCount(file, m_children.size());
        for (const auto& [tag, child] : m_children) {
            writeStringAsPascal(file, tag);
            static_cast<const cXML*>(child)->writeBinary(file, false);
        }
        writeWStringAsPascal(file, m_text);
    QV_CATCH("Bool cXML::writeBinary(iFile* file, Bool root)")
    return true;
}

Bool cXML::writeBinary(const String& file_name) const {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return false;
    cMemoryFile memory;
    writeBinary(&memory, true);
    try {
        files->writeFile(file_name, memory.bytes.data(), ULong(memory.bytes.size()));
    } catch (...) {
        clearErrorTrace();
        return false;
    }
    return true;
}

}  // namespace Engine
