#include "system/ZipFile.h"

#include <cerrno>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Owner.h"
#include "platform/filesystem/FileSystem.h"
#include "platform/image/Image.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

// The zip reader's file functions, routed through the platform file system.
// The name arrives as UTF-8. The opaque value is where the system's error of
// a failed open or read goes (an int of the reader that owns the archive).
struct sStream {
    int fd = -1;
    bool failed = false;
};

void noteError(voidpf opaque, int error) {
    if (opaque) *static_cast<int*>(opaque) = error;
}

voidpf ZCALLBACK zipOpen(voidpf opaque, const void* filename, int mode) {
    unsigned flags;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        flags = platform::kOpenRead;
    else if ((mode & ZLIB_FILEFUNC_MODE_EXISTING) != 0)
        flags = platform::kOpenRead | platform::kOpenWrite;
    else if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0)
        flags = platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate;
    else
        return nullptr;
    if (!filename) return nullptr;
    int fd = -1;
    for (int attempt = 0; attempt < kRetryLimit; ++attempt) {
        fd = platform::fileSystem().open(static_cast<const char*>(filename), flags);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (fd < 0) {
        // Why, for a reader that waits out a shortage or holds its file.
        noteError(opaque, errno);
        return nullptr;
    }
    // The library hands the stream back to zipClose, which deletes it.
    gsl::owner<sStream*> stream = new sStream{fd, false};
    return static_cast<voidpf>(stream);
}

uLong ZCALLBACK zipRead(voidpf opaque, voidpf stream, void* buf, uLong size) {
    gsl::owner<sStream*> s = static_cast<gsl::owner<sStream*>>(stream);
    uLong total = 0;
    int retries = 0;
    while (total < size) {
        const std::int64_t n = platform::fileSystem().read(s->fd, static_cast<char*>(buf) + total, size - total);
        if (n > 0) {
            total += static_cast<uLong>(n);
            retries = 0;
        } else if (n == 0) {
            break;
        } else if ((errno != EINTR && errno != EAGAIN) || ++retries >= kRetryLimit) {
            // Why, for a reader that tells a read that failed from damage.
            noteError(opaque, errno);
            s->failed = true;
            break;
        }
    }
    return total;
}

uLong ZCALLBACK zipWrite(voidpf, voidpf stream, const void* buf, uLong size) {
    gsl::owner<sStream*> s = static_cast<gsl::owner<sStream*>>(stream);
    const std::int64_t n = platform::fileSystem().write(s->fd, buf, size);
    if (n < 0) {
        s->failed = true;
        return 0;
    }
    return static_cast<uLong>(n);
}

ZPOS64_T ZCALLBACK zipTell(voidpf, voidpf stream) {
    gsl::owner<sStream*> s = static_cast<gsl::owner<sStream*>>(stream);
    const std::int64_t pos = platform::fileSystem().seek(s->fd, 0, 1);
    return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
}

long ZCALLBACK zipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    gsl::owner<sStream*> s = static_cast<gsl::owner<sStream*>>(stream);
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? 1 : origin == ZLIB_FILEFUNC_SEEK_END ? 2 : 0;
    return platform::fileSystem().seek(s->fd, static_cast<std::int64_t>(offset), whence) < 0 ? -1 : 0;
}

int ZCALLBACK zipClose(voidpf, voidpf stream) {
    gsl::owner<sStream*> s = static_cast<gsl::owner<sStream*>>(stream);
    const int result = platform::fileSystem().close(s->fd);
    delete s;
    return result;
}

int ZCALLBACK zipError(voidpf, voidpf stream) { return static_cast<sStream*>(stream)->failed ? 1 : 0; }

// An archive with no entries is only its end record. The zip reader looks
// for that record after the first byte of the file and so cannot open such an
// archive; it is recognised here and stands for itself in the pack search.
char g_emptyArchive;
void* const kEmptyArchive = &g_emptyArchive;

bool isEmptyArchive(const String& utf8Path) {
    auto& fs = platform::fileSystem();
    const int fd = fs.open(utf8Path, platform::kOpenRead);
    if (fd < 0) return false;
    Byte record[22] = {};
    const std::int64_t size = fs.seek(fd, 0, 2);
    const bool read = size >= 22 && size <= 22 + 0xFFFF && fs.seek(fd, 0, 0) == 0 && fs.read(fd, record, 22) == 22;
    fs.close(fd);
    if (!read) return false;
    const auto u16 = [&](int at) { return unsigned(record[at]) | unsigned(record[at + 1]) << 8; };
    static const Byte kSignature[4] = {'P', 'K', 5, 6};
    for (int i = 0; i < 4; ++i)
        if (record[i] != kSignature[i]) return false;
    for (int i = 4; i < 20; ++i)
        if (record[i] != 0) return false;
    return 22 + std::int64_t(u16(20)) == size;
}

// The archive at the path; the error of a failed open or read of it goes to
// *error, which lives as long as the archive.
unzFile openArchive(const String& utf8Path, int* error) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &zipOpen;
    functions.zread_file = &zipRead;
    functions.zwrite_file = &zipWrite;
    functions.ztell64_file = &zipTell;
    functions.zseek64_file = &zipSeek;
    functions.zclose_file = &zipClose;
    functions.zerror_file = &zipError;
    functions.opaque = error;
    if (utf8Path.find('\0') != String::npos) return nullptr;
    return unzOpen2_64(utf8Path.c_str(), &functions);
}

// An archive opened for the pack search, with the error of its last failed
// open or read.
struct sPackFind {
    unzFile zip = nullptr;
    int error = 0;
};

// A failure of the pack search: the trace carries the system's error when a
// read of the archive failed.
[[noreturn]] void searchFailed(const sPackFind* find, const String& text) {
    if (find && find->error != 0) throw cSystemErrorTrace(text, find->error);
    throw String(text);
}

// Case sensitivity argument of the zip reader: 2 compares names without
// regard to the case of ASCII letters on every platform.
constexpr int kIgnoreCase = 2;

// A deflated stream cannot expand by more than about 1032 to 1.
constexpr ZPOS64_T kMaxDeflateRatio = 1032;

// No file the game reads is larger than an image of the most pixels the
// image decoders take, stored without compression at 32 bits a pixel, with
// a mebibyte for its headers, palette and trailing chunks; the sound
// library refuses a sound file past the same 256 MiB. An entry that
// declares more is no file of the game's: it is refused before any of it
// is inflated.
constexpr ZPOS64_T kLargestEntry = platform::image::kMaxImagePixels * 4 + (ZPOS64_T(1) << 20);

Bool currentName(unzFile zip, String& file_name) {
    unz_file_info64 info{};
    char name[256] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    const size_t length = std::min<size_t>(info.size_filename, 255);
    file_name.assign(name, length);
    return true;
}

// The size of a file on disk; -1 when it cannot be opened.
std::int64_t diskSize(const String& utf8Path) {
    auto& fs = platform::fileSystem();
    const int fd = fs.open(utf8Path, platform::kOpenRead);
    if (fd < 0) return -1;
    const std::int64_t size = fs.seek(fd, 0, 2);
    fs.close(fd);
    return size;
}

// Why a pack does not open, in words.
String packFailureReason(const String& utf8Path, int error) {
    const std::int64_t size = diskSize(utf8Path);
    if (size < 0) {
        errno = error;
        String text;
        lastErrorText(text);
        return text.empty() ? String("the file cannot be read") : text;
    }
    if (size == 0) return "empty file";
    return "not a pack (zip) archive, or damaged or cut short";
}

}  // namespace

cZipFile::cZipFile(const cZipWrapper::ZIP_DIR& zip_dir, const String& file_name) {
    QV_TRY
        open(toDiskPath(zip_dir), file_name);
    QV_CATCH("cZipFile::cZipFile(const cZipWrapper::ZIP_DIR& zip_dir, const String& file_name)")
}

cZipFile::cZipFile(const String& zip_dir, const String& file_name) {
    QV_TRY
        open(toUTF8(zip_dir.widen()), file_name);
    QV_CATCH("cZipFile::cZipFile(const cZipWrapper::ZIP_DIR& zip_dir, const String& file_name)")
}

void cZipFile::open(const String& packUtf8, const String& file_name) {
    m_pack = packUtf8;
    m_entry = file_name;
    unzFile zip = openArchive(packUtf8, &m_readError);
    if (!zip && isEmptyArchive(packUtf8)) fail("Cant't find file '" + file_name + "' in the '" + packUtf8 + "' pack.");
    if (!zip) fail("Cant't open pack file '" + packUtf8 + "'");
    if (file_name.find('\0') != String::npos || unzLocateFile(zip, file_name.c_str(), kIgnoreCase) != UNZ_OK) {
        unzClose(zip);
        fail("Cant't find file '" + file_name + "' in the '" + packUtf8 + "' pack.");
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        fail("Cant't open file '" + file_name + "' in the '" + packUtf8 + "' pack.");
    }
    m_zip = zip;
    // Sizes from a damaged directory must not turn into huge reads or
    // allocations: positions stay below 2^31, a stored entry is as long as
    // its data, and deflate has a bounded expansion.
    const bool stored = info.compression_method == 0;
    // The compressed data lies inside the pack: a size beyond it comes from
    // a damaged directory.
    if (info.uncompressed_size > kLargestEntry) {
        close();
        fail("File '" + file_name + "' in the '" + packUtf8 + "' pack declares " +
             std::to_string(info.uncompressed_size) + " bytes: more than any file the game reads.");
    }
    const std::int64_t packSize = diskSize(packUtf8);
    if (info.uncompressed_size > 0x7FFFFFFFu || packSize < 0 || info.compressed_size > ZPOS64_T(packSize) ||
        (stored && info.uncompressed_size != info.compressed_size) ||
        (!stored && info.uncompressed_size > info.compressed_size * kMaxDeflateRatio + 1024)) {
        close();
        damaged();
    }
    m_size = static_cast<ULong>(info.uncompressed_size);
    m_expectedCrc = static_cast<ULong>(info.crc);
    m_crc = static_cast<ULong>(crc32(0L, Z_NULL, 0));
}

cZipFile::~cZipFile() {
    try {
        close();
    } catch (...) {
        logErrorOf([] { return String("cZipFile::~cZipFile()\n") + errorTrace(); });
    }
}

void cZipFile::fail(const String& text) const {
    // A read of the pack that failed is why, not what the pack holds.
    if (m_readError != 0) throw cSystemErrorTrace(text, m_readError);
    throw String(text);
}

void cZipFile::damaged() const { fail("File '" + m_entry + "' in the '" + m_pack + "' pack is damaged."); }

ULong cZipFile::getSize() const { return m_size; }

ULong cZipFile::seek(Long distance, eSeekFrom from) {
    ULong result = 0;
    QV_TRY
        if (!m_zip) return 0;
        const LongLong base = from == SEEK_FROM_CURRENT ? m_position : from == SEEK_FROM_END ? LongLong(m_size) : 0;
        const LongLong target = base + distance;
        if (target < 0 || target >= 0xFFFFFFFFLL) return 0xFFFFFFFFu;
        // The entry is decompressed only from its start onwards; read moves
        // the stream to the position when it is needed.
        m_position = target;
        result = static_cast<ULong>(target);
    QV_CATCH("ULong cZipFile::seek(Long distance, eSeekFrom from)")
    return result;
}

void cZipFile::reopenEntry() {
    unzCloseCurrentFile(m_zip);
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) damaged();
    m_delivered = 0;
    m_crc = static_cast<ULong>(crc32(0L, Z_NULL, 0));
}

ULong cZipFile::read(void* buffer, const ULong length) {
    ULong total = 0;
    QV_TRY
        if (!m_zip || length == 0 || m_position >= LongLong(m_size)) return 0;
        if (m_position < m_delivered) reopenEntry();
        // Decompresses `want` bytes into out (null: into scratch space).
        auto pull = [this](Byte* out, LongLong want) {
            std::vector<Byte> scratch;
            while (want > 0) {
                const unsigned chunk = static_cast<unsigned>(std::min<LongLong>(want, out ? 1 << 30 : 1 << 16));
                Byte* target = out;
                if (!target) {
                    scratch.resize(chunk);
                    target = scratch.data();
                }
                const int n = unzReadCurrentFile(m_zip, target, chunk);
                if (n <= 0) damaged();  // an error, or the data ended before its size
                m_crc = static_cast<ULong>(crc32(m_crc, target, static_cast<uInt>(n)));
                m_delivered += n;
                want -= n;
                if (out) out += n;
                if (m_delivered == LongLong(m_size) && m_crc != m_expectedCrc) damaged();
            }
        };
        pull(nullptr, m_position - m_delivered);
        const LongLong want = std::min<LongLong>(length, LongLong(m_size) - m_position);
        pull(static_cast<Byte*>(buffer), want);
        m_position += want;
        total = static_cast<ULong>(want);
    QV_CATCH("ULong cZipFile::read(void* buffer, const ULong length)")
    return total;
}

ULong cZipFile::write(const void*, const ULong) { return 0; }

void cZipFile::close() {
    QV_TRY
        if (!m_zip) return;
        unzCloseCurrentFile(m_zip);
        unzClose(m_zip);
        m_zip = nullptr;
    QV_CATCH("void cZipFile::close()")
}

cZipFile::ZIP_FILE cZipFile::findOpenW(const WString& zip_dir) {
    ZIP_FILE zip = nullptr;
    QV_TRY
        const String utf8 = toDiskPath(zip_dir);
        auto find = std::make_unique<sPackFind>();
        find->zip = openArchive(utf8, &find->error);
        if (find->zip) {
            // Until findClose.
            zip = static_cast<gsl::owner<sPackFind*>>(find.release());
        } else if (isEmptyArchive(utf8)) {
            zip = kEmptyArchive;
        } else {
            // One report, the fatal one, with the reason in words.
            const int error = errno;
            searchFailed(find.get(), utf8 + " cannot be opened: " + packFailureReason(utf8, error) + ".");
        }
    QV_CATCH("cZipFile::findOpenW")
    return zip;
}

cZipFile::ZIP_FILE cZipFile::findOpen(const String& zip_dir) {
    ZIP_FILE zip = nullptr;
    QV_TRY
        const String utf8 = toUTF8(zip_dir.widen());
        auto find = std::make_unique<sPackFind>();
        find->zip = openArchive(utf8, &find->error);
        if (find->zip)
            zip = static_cast<gsl::owner<sPackFind*>>(find.release());
        else if (isEmptyArchive(utf8))
            zip = kEmptyArchive;
        else
            searchFailed(find.get(), zip_dir + " is cannot be opened.");
    QV_CATCH("cZipFile::findOpen")
    return zip;
}

Bool cZipFile::findFirstFile(ZIP_FILE zip_find, String& file_name) {
    QV_TRY
        if (zip_find == kEmptyArchive) return false;
        const auto* find = static_cast<const sPackFind*>(zip_find);
        unz_global_info64 global{};
        if (!find || unzGetGlobalInfo64(find->zip, &global) != UNZ_OK)
            searchFailed(find, "Pack finder raise error during begin of search.");
        if (global.number_entry == 0) return false;
        const int result = unzGoToFirstFile(find->zip);
        if (result == UNZ_END_OF_LIST_OF_FILE) return false;
        if (result != UNZ_OK) searchFailed(find, "Pack finder raise error during begin of search.");
        if (!currentName(find->zip, file_name))
            searchFailed(find, "Pack finder raise error during begin of search. (File name can't be obtained.)");
    QV_CATCH("Bool cZipFile::findFirstFile(cZipFile::ZIP_FILE zip_find, String& file_name)")
    return true;
}

Bool cZipFile::findNextFile(ZIP_FILE zip_find, String& file_name) {
    QV_TRY
        if (zip_find == kEmptyArchive) return false;
        const auto* find = static_cast<const sPackFind*>(zip_find);
        if (!find) throw String("Pack finder raise error during search.");
        const int result = unzGoToNextFile(find->zip);
        if (result == UNZ_END_OF_LIST_OF_FILE) return false;
        if (result != UNZ_OK) searchFailed(find, "Pack finder raise error during search.");
        if (!currentName(find->zip, file_name))
            searchFailed(find, "Pack finder raise error during search. (File name can't be obtained.)");
    QV_CATCH("Bool cZipFile::findNextFile(cZipFile::ZIP_FILE zip_find, String& file_name)")
    return true;
}

void cZipFile::findClose(ZIP_FILE zip_find) {
    QV_TRY
        if (zip_find == kEmptyArchive) return;
        gsl::owner<sPackFind*> find = static_cast<gsl::owner<sPackFind*>>(zip_find);
        const bool closed = find && unzClose(find->zip) == UNZ_OK;
        delete find;
        if (!closed) throw String("Error has occurred while closing zip find.");
    QV_CATCH("void cZipFile::findClose(cZipFile::ZIP_FILE zip_find)")
}

}  // namespace Engine
