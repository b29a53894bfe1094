#pragma once
// The one file abstraction of the engine. Files come from the file manager and
// belong to the caller, who deletes them (deleting closes).
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

// Origin of iFile::seek. Any other value counts from the beginning.
enum eSeekFrom : Int { SEEK_FROM_BEGIN = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class iFile {
public:
    virtual ~iFile() = default;
    // Size in bytes of the whole file or entry.
    virtual ULong getSize() const = 0;
    // The new position counted from the beginning; 0xFFFFFFFF when the move
    // fails (the position then stays).
    virtual ULong seek(const Long _distance, const eSeekFrom _from) = 0;
    // Bytes read at the position (fewer at the end of the file, then 0).
    virtual ULong read(void* _buffer, const ULong _length) = 0;
    // The system's error of the last read that failed (fewer bytes than
    // asked for, and not for the end of the file); 0 while none has.
    [[nodiscard]] virtual Int readError() const { return 0; }
    // Bytes written at the position.
    virtual ULong write(const void* _data, const ULong _length) = 0;
    // Closes the file; later calls do nothing.
    virtual void close() = 0;
};

// Access bits and creation values of cRealFile (the values the stored callers use).
inline constexpr ULong GENERIC_READ = 0x80000000u;
inline constexpr ULong GENERIC_WRITE = 0x40000000u;
inline constexpr ULong CREATE_ALWAYS = 2;  // create, or empty an existing file
inline constexpr ULong OPEN_EXISTING = 3;  // the file must exist

// A file on disk. The name goes to the OS as UTF-8 (a String is widened
// byte for byte first). Opening, reading and writing retry a bounded number of
// times on EAGAIN and EINTR. An open that fails throws a cSystemErrorTrace of
// the open's error.
class cRealFile : public iFile {
public:
    cRealFile(const String& file_name, const ULong access, const ULong creating);
    cRealFile(const WString& file_name, const ULong access, const ULong creating);
    ~cRealFile() override;

    ULong getSize() const override;
    ULong seek(const Long _distance, const eSeekFrom _from) override;
    ULong read(void* _buffer, const ULong _length) override;
    [[nodiscard]] Int readError() const override { return m_readError; }
    ULong write(const void* _data, const ULong _length) override;
    void close() override;

    // Flushes written data to the disk; false when that fails.
    [[nodiscard]] Bool sync();
    Bool isOpen() const { return m_handle >= 0; }

private:
    void openUtf8(const String& path, const String& shownName, const ULong access, const ULong creating);

    Int m_handle = -1;
    // Why the last read came short; a seek that failed counts (a size or a
    // position unknown is no end of the file).
    mutable Int m_readError = 0;
};

// How many times an operation failing with EAGAIN or EINTR is tried again.
inline constexpr int kRetryLimit = 100;

}  // namespace Engine
