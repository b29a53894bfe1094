#include "platform/graphics/gl/GLProgramCache.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/filesystem/FileSystem.h"
#include "platform/graphics/gl/GLCount.h"

namespace platform::gfx::gl {

namespace {

// A file: "QVPB", the format version, the key's check, the driver's binary
// format, the binary's length and the binary's digest (little-endian), then
// the binary. The digest (see binaryDigest) ties the binary to the key it
// was kept for: a binary of another program under this header, which the
// driver would link all the same, is not taken for this one.
constexpr char kMagic[4] = {'Q', 'V', 'P', 'B'};
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeaderBytes = 32;
// No program of ours comes near this; a longer file is not read.
constexpr std::size_t kMaxBinaryBytes = std::size_t(4) << 20;

// Two 64-bit FNV-1a hashes of the same text with different starting values:
// one names the file, the other must match inside it.
struct sHashes {
    std::uint64_t a = 1469598103934665603ull, b = 0x84222325cbf29ce4ull;
    void add(const void* data, std::size_t length) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < length; ++i) {
            a = (a ^ p[i]) * 1099511628211ull;
            b = (b ^ p[i]) * 1099511628211ull;
        }
    }
    // A text and its end: "ab" + "c" and "a" + "bc" differ.
    void addText(const char* text) { add(text ? text : "", std::strlen(text ? text : "") + 1); }
};

void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | at[i];
    return v;
}
std::uint64_t get64(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

// The digest of a binary kept for the key in the driver's format: a hash
// of the key, the format and the binary's bytes.
std::uint64_t binaryDigest(const sProgramKey& key, std::uint32_t format, const unsigned char* binary,
                           std::size_t length) {
    unsigned char head[20];
    put64(head, key.name);
    put64(head + 8, key.check);
    put32(head + 16, format);
    sHashes h;
    h.add(head, sizeof head);
    h.add(binary, length);
    return h.b;
}

// The whole file, or false when it is missing, longer than a program can be
// or cannot be read now.
bool readWhole(const std::string& path, std::vector<unsigned char>& bytes) {
    iFileSystem& files = fileSystem();
    const int fd = files.open(path, kOpenRead);
    if (fd < 0) return false;
    const std::int64_t size = files.seek(fd, 0, 2);
    bool whole = size >= 0 && std::uint64_t(size) <= kHeaderBytes + kMaxBinaryBytes && files.seek(fd, 0, 0) == 0;
    if (whole) {
        // One byte more than the file holds: a file that grew meanwhile is not taken.
        bytes.assign(std::size_t(size) + 1, 0);
        std::size_t got = 0;
        whole = false;
        while (got < bytes.size()) {
            const std::int64_t n = files.read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                whole = n == 0 && got == std::size_t(size);
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    files.close(fd);
    return whole;
}

// Makes the folder and those above it that are missing.
bool makeFolders(const std::string& folder) {
    iFileSystem& files = fileSystem();
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (files.kind(part) == eFileKind::Directory) continue;
        if (files.makeDirectory(part) != 0 && errno != EEXIST) return false;
    }
    return files.kind(folder) == eFileKind::Directory;
}

}  // namespace

sProgramKey programKey(const std::vector<const char*>& vertexParts, const std::vector<const char*>& fragmentParts,
                       bool bindInputs) {
    sHashes h;
    for (const GLenum what : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION})
        h.addText(reinterpret_cast<const char*>(glGetString(what)));
    const unsigned char binds = bindInputs ? 1 : 0;
    h.add(&binds, 1);
    for (const auto* parts : {&vertexParts, &fragmentParts}) {
        const std::uint64_t count = parts->size();
        h.add(&count, sizeof count);
        for (const char* part : *parts) h.addText(part);
    }
    return {h.a, h.b};
}

cProgramCache::cProgramCache(std::string folder) : m_folder(std::move(folder)) {
    if (m_folder.empty()) return;
    if (m_folder.back() != '/') m_folder += '/';
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) m_folder.clear();
}

std::string cProgramCache::fileOf(const sProgramKey& key) const {
    static const char kHex[] = "0123456789abcdef";
    std::string name(16, '0');
    for (int i = 0; i < 16; ++i) name[std::size_t(i)] = kHex[(key.name >> (60 - 4 * i)) & 0xF];
    return m_folder + name + ".bin";
}

unsigned cProgramCache::load(const sProgramKey& key) {
    if (!keeps()) return 0;
    std::vector<unsigned char> bytes;
    if (!readWhole(fileOf(key), bytes) || bytes.size() < kHeaderBytes) return 0;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 || get32(bytes.data() + 4) != kVersion ||
        get64(bytes.data() + 8) != key.check || get32(bytes.data() + 20) != bytes.size() - kHeaderBytes ||
        get64(bytes.data() + 24) !=
            binaryDigest(key, get32(bytes.data() + 16), bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes))
        return 0;
    const GLuint program = glCreateProgram();
    glProgramBinary(program, get32(bytes.data() + 16), bytes.data() + kHeaderBytes,
                    GLsizei(bytes.size() - kHeaderBytes));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        // Another driver's binary, or one it no longer takes: built anew.
        glDeleteProgram(program);
        while (glGetError() != GL_NO_ERROR) {
        }
        return 0;
    }
    ++m_loaded;
    return program;
}

void cProgramCache::save(const sProgramKey& key, unsigned program) {
    if (!keeps()) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || std::size_t(length) > kMaxBinaryBytes) return;
    std::vector<unsigned char> bytes(kHeaderBytes + std::size_t(length), 0);
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &got, &format, bytes.data() + kHeaderBytes);
    if (got <= 0 || got > length) {
        while (glGetError() != GL_NO_ERROR) {
        }
        return;
    }
    bytes.resize(kHeaderBytes + std::size_t(got));
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    put32(bytes.data() + 4, kVersion);
    put64(bytes.data() + 8, key.check);
    put32(bytes.data() + 16, format);
    put32(bytes.data() + 20, std::uint32_t(got));
    put64(bytes.data() + 24, binaryDigest(key, format, bytes.data() + kHeaderBytes, std::size_t(got)));
    const std::string file = fileOf(key);
    // The temporary name is this process's own: another copy of the game
    // may keep the same program at the same time.
    if (makeFolders(m_folder) &&
        replaceFile(file + ".new" + std::to_string(::getpid()), file, m_folder, bytes.data(), bytes.size()).error == 0)
        ++m_saved;
}

}  // namespace platform::gfx::gl
