#pragma once
// Bounds-checked little-endian reading of a file held in memory, shared by
// the readers of the engine's binary formats (fnt, anim, mesh). Every read
// checks that its field lies inside the source first, with 64-bit arithmetic
// so that no count taken from the file can wrap a size, and throws
// "Unexpected end of source" when it does not.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "system/Math.h"
#include "system/Types.h"

namespace Engine {

class cSourceReader {
public:
    cSourceReader(const void* _source, std::uint64_t _size)
        : m_source(static_cast<const Byte*>(_source)), m_size(_source ? _size : 0) {}

    std::uint64_t position() const { return m_pos; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t remaining() const { return m_size - m_pos; }

    // Throws "Unexpected end of source" unless `_bytes` more bytes follow.
    void need(std::uint64_t _bytes) const {
        if (_bytes > m_size - m_pos) throw "Unexpected end of source";
    }
    // Checked like need(), then steps over the bytes and returns where they
    // start.
    const Byte* take(std::uint64_t _bytes) {
        need(_bytes);
        const Byte* at = m_source + m_pos;
        m_pos += _bytes;
        return at;
    }

    UInt readUInt() {
        const Byte* b = take(4);
        return static_cast<UInt>(b[0]) | static_cast<UInt>(b[1]) << 8 | static_cast<UInt>(b[2]) << 16 |
               static_cast<UInt>(b[3]) << 24;
    }
    Int readInt() { return static_cast<Int>(readUInt()); }
    UInt16 readUInt16() {
        const Byte* b = take(2);
        return static_cast<UInt16>(b[0] | b[1] << 8);
    }
    Float readFloat() {
        const UInt bits = readUInt();
        Float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    Matrix readMatrix() {
        Matrix m;
        for (Float& f : m.m) f = readFloat();
        return m;
    }
    // Reads four bytes and compares them with the tag; throws
    // "Invalid resource format" when they differ.
    void expectTag(const char (&_tag)[5]) {
        const Byte* b = take(4);
        if (std::memcmp(b, _tag, 4) != 0) throw "Invalid resource format";
    }

private:
    const Byte* m_source;
    std::uint64_t m_size;
    std::uint64_t m_pos = 0;
};

// The tag that begins anim and mesh files and separates their blocks.
inline constexpr char kRouqTag[5] = "rouq";

}  // namespace Engine
