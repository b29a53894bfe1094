// The binary form of a document: a ">" byte, then the root element as
//   attribute count, (name, value) pairs      wide length-prefixed strings
//   child count, (tag, child element) pairs   narrow tag, then the same layout
//   text                                      wide length-prefixed string
// with every count an unsigned 32-bit little-endian value.
#include <memory>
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
    ULong getSize() const override { return ULong(bytes.size()); }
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

struct sBinaryReader {
    const Byte* data;
    UInt size;
    UInt position = 0;
    String error;

    UInt left() const { return size - position; }

    bool count(UInt& value) {
        if (left() < 4) return fail(kShort);
        const Byte* p = data + position;
        value = UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16 | UInt(p[3]) << 24;
        position += 4;
        return true;
    }
    bool wide(WString& text) {
        const ULong used = readWStringAsPascal(data + position, left(), text);
        if (used == 0) return fail(kShort);
        position += used;
        return true;
    }
    bool narrow(String& text) {
        const ULong used = readStringAsPascal(data + position, left(), text);
        if (used == 0) return fail(kShort);
        position += used;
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
        for (UInt i = 0; i < attributes; ++i) {
            WString name, value;
            if (!wide(name) || !wide(value)) return false;
            // Written in name order, so the end is the place; a repeated
            // name keeps its first value.
            into.m_attributes.emplace_hint(into.m_attributes.end(), std::move(name), std::move(value));
        }
        UInt children = 0;
        if (!count(children)) return false;
        if (children > left() / 16) return fail(kShort);
        for (UInt i = 0; i < children; ++i) {
            String tag;
            if (!narrow(tag)) return false;
            auto* child = new cXML();
            into.m_children.emplace_hint(into.m_children.end(), std::move(tag), child);
            if (!element(*child, depth + 1)) return false;
        }
        return wide(into.m_text);
    }
};

UInt cXML::readBinary(const Byte* data, UInt length, Bool root, String* error) {
    sBinaryReader reader{data, length};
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
