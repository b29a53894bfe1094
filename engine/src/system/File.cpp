/*
 * Wraps one platform file handle for reading, writing and seeking. Both constructors turn the name
 * into the bytes the system takes and meet in openUtf8, which either stores an open handle or
 * throws. After close the handle is -1, and the other calls then answer 0 or false without
 * reaching the system. System errors after opening are not thrown here: they show in the returned
 * value, and read, seek and getSize also keep errno in m_readError.
 */
#include "system/File.h"

#include <cerrno>

#include "platform/filesystem/FileSystem.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/TextConvert.h"

namespace Engine {

namespace {

// Errors worth repeating the same call for at once; isPassingError only chooses the wording of a
// failed open.
bool transient(int error) { return error == EAGAIN || error == EINTR; }

}  // namespace

cRealFile::cRealFile(const String& file_name, const ULong access, const ULong creating) {
    QV_TRY
        openUtf8(toUTF8(file_name.widen()), file_name, access, creating);
    QV_CATCH("cRealFile::cRealFile(const String& file_name, const ULong access, const ULong creating)")
}

cRealFile::cRealFile(const WString& file_name, const ULong access, const ULong creating) {
    // toDiskPath gives back name bytes that are not UTF-8, which toUTF8 would lose; the narrowed
    // name serves only the messages.
    QV_TRY
        openUtf8(toDiskPath(file_name), file_name.narrow(), access, creating);
    QV_CATCH("cRealFile::cRealFile(const WString& file_name, const ULong access, const ULong creating)")
}

void cRealFile::openUtf8(const String& path, const String& shownName, const ULong access, const ULong creating) {
    unsigned flags = platform::kOpenRead;
    const bool r = (access & GENERIC_READ) != 0;
    const bool w = (access & GENERIC_WRITE) != 0;
    // Read and write together set both flags, write alone only its own; access 0 still opens for
    // reading.
    if (w) flags = r ? (platform::kOpenRead | platform::kOpenWrite) : platform::kOpenWrite;
    if (creating == CREATE_ALWAYS) flags |= platform::kOpenCreate | platform::kOpenTruncate;
    // A name refused for its NUL makes no system call, so without this the trace would carry an
    // older call's error.
    errno = 0;
    // A NUL would cut the name short at the OS and open another file.
    if (path.find('\0') == String::npos) {
        for (int attempt = 0; attempt < kRetryLimit; ++attempt) {
            m_handle = platform::fileSystem().open(path, flags);
            if (m_handle >= 0 || !transient(errno)) break;
        }
    }
    if (m_handle < 0) {
        // Saved first, because building the messages below may change errno.
        const int error = errno;
        m_handle = -1;
        // The trace carries the open's error, for a reader that waits out a
        // shortage or holds its file.
        // What stands at the name when it is no ordinary file (every open
        // refuses those: see platform::openOrdinaryFile).
        if (error == ELOOP || error == EISDIR || error == ENXIO || error == EMLINK)
            throw cSystemErrorTrace("Can't open file \"" + shownName + "\": " + platform::openFailureWords(error) + ".",
                                    error);
        // A reason that passes is said: the file itself is not to blame.
        if (isPassingError(error))
            throw cSystemErrorTrace("Can't open file \"" + shownName + "\" now: " + systemErrorWords(error) + ".",
                                    error);
        throw cSystemErrorTrace("Can't open file \"" + shownName + "\".", error);
    }
}

cRealFile::~cRealFile() {
    try {
        close();
    } catch (...) {
        // close throws its trace as a String, which must not leave a destructor.
        logErrorOf([] { return String("cRealFile::~cRealFile()\n") + errorTrace(); });
    }
}

ULong cRealFile::getSize() const {
    ULong size = 0;
    QV_TRY
        if (m_handle < 0) return 0;
        auto& fs = platform::fileSystem();
        // The size is found by moving to the end (whence 2), so the position (whence 1) is noted
        // first and restored after.
        const std::int64_t here = fs.seek(m_handle, 0, 1);
        if (here < 0) m_readError = errno;
        const std::int64_t end = fs.seek(m_handle, 0, 2);
        if (end < 0) m_readError = errno;
        if (here >= 0 && fs.seek(m_handle, here, 0) < 0) m_readError = errno;
        size = end < 0 ? 0 : static_cast<ULong>(end);
    QV_CATCH("ULong cRealFile::getSize() const")
    return size;
}

ULong cRealFile::seek(const Long _distance, const eSeekFrom _from) {
    ULong result = 0;
    QV_TRY
        if (m_handle < 0) return 0;
        const int whence = _from == SEEK_FROM_CURRENT ? 1 : _from == SEEK_FROM_END ? 2 : 0;
        const std::int64_t pos = platform::fileSystem().seek(m_handle, _distance, whence);
        if (pos < 0) m_readError = errno;
        // A failed seek answers 0xFFFFFFFF, whereas a closed file answers 0.
        result = pos < 0 ? 0xFFFFFFFFu : static_cast<ULong>(pos);
    QV_CATCH("ULong cRealFile::seek(const Long _distance, const eSeekFrom _from)")
    return result;
}

ULong cRealFile::read(void* _buffer, const ULong _length) {
    ULong total = 0;
    QV_TRY
        if (m_handle < 0) return 0;
        auto* out = static_cast<char*>(_buffer);
        int retries = 0;
        // One system read may give less than asked: for 100 bytes, 60 and then 40 return 100,
        // while 60 and then end of file return 60 with m_readError untouched.
        while (total < _length) {
            const std::int64_t n = platform::fileSystem().read(m_handle, out + total, _length - total);
            if (n > 0) {
                total += static_cast<ULong>(n);
                // Progress resets the count, so the limit applies to failures in a row.
                retries = 0;
            } else if (n == 0) {
                break;
            } else if (!transient(errno) || ++retries >= kRetryLimit) {
                // Fewer bytes than asked for: the caller learns why from
                // readError.
                m_readError = errno;
                break;
            }
        }
    QV_CATCH("ULong cRealFile::read(void *_buffer, const ULong _length)")
    return total;
}

ULong cRealFile::write(const void* _data, const ULong _length) {
    ULong total = 0;
    QV_TRY
        if (m_handle < 0) return 0;
        const auto* in = static_cast<const char*>(_data);
        int retries = 0;
        while (total < _length) {
            const std::int64_t n = platform::fileSystem().write(m_handle, in + total, _length - total);
            if (n > 0) {
                total += static_cast<ULong>(n);
                retries = 0;
            } else if (n == 0 || !transient(errno) || ++retries >= kRetryLimit) {
                break;
            }
        }
    QV_CATCH("ULong cRealFile::write(const void *_data, const ULong _length)")
    return total;
}

Bool cRealFile::sync() {
    if (m_handle < 0) return false;
    for (int attempt = 0; attempt < kRetryLimit; ++attempt) {
        if (platform::fileSystem().sync(m_handle) == 0) return true;
        // Only an interrupted sync is repeated; any other error, EAGAIN included, answers false.
        if (errno != EINTR) break;
    }
    return false;
}

void cRealFile::close() {
    QV_TRY
        if (m_handle < 0) return;
        // Linux releases the descriptor even when close reports EINTR; closing
        // again could close a file another thread has just opened.
        platform::fileSystem().close(m_handle);
        // Makes a second close, such as the destructor's after an explicit one, do nothing.
        m_handle = -1;
    QV_CATCH("void cRealFile::close()")
}

}  // namespace Engine
