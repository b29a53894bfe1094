/*
 * Reading, writing and seeking share one position over a public string, so a test can preset the
 * content and inspect the result directly.
 */
#pragma once
// An iFile over a byte string, for tests of readers and writers.
#include <algorithm>
#include <cstring>
#include <string>

#include "system/File.h"

namespace qvtest {

class MemoryFile : public Engine::iFile {
public:
    std::string bytes;
    size_t pos = 0;

    explicit MemoryFile(std::string initial = {}) : bytes(std::move(initial)) {}

    Engine::ULong getSize() const override { return Engine::ULong(bytes.size()); }
    Engine::ULong seek(const Engine::Long distance, const Engine::eSeekFrom from) override {
        const long long base = from == Engine::SEEK_FROM_CURRENT ? (long long)pos
                               : from == Engine::SEEK_FROM_END   ? (long long)bytes.size()
                                                                 : 0;
        // A target before the start fails and leaves pos alone: with 10 bytes, -12 from the end
        // gives -2. A target past the end is accepted.
        if (base + distance < 0) return 0xFFFFFFFFu;
        pos = size_t(base + distance);
        return Engine::ULong(pos);
    }
    Engine::ULong read(void* buffer, const Engine::ULong length) override {
        // Checking pos first also keeps the subtraction below from wrapping after a seek past the
        // end.
        if (pos >= bytes.size() || length == 0) return 0;
        const size_t n = std::min<size_t>(length, bytes.size() - pos);
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return Engine::ULong(n);
    }
    Engine::ULong write(const void* data, const Engine::ULong length) override {
        if (length == 0) return 0;
        // Growing fills any gap with zeros: 4 bytes, pos 6 and a 2-byte write give 8 bytes, with
        // bytes 4 and 5 zero.
        if (pos + length > bytes.size()) bytes.resize(pos + length);
        std::memcpy(bytes.data() + pos, data, length);
        pos += length;
        return length;
    }
    void close() override {}
};

}  // namespace qvtest
