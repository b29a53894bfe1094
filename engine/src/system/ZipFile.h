#pragma once
// One entry of a pack (a zip archive), read-only, and the walk over a pack's
// entries that the file manager uses to build its index. Entry names are
// matched without regard to the case of ASCII letters.
#include "system/File.h"

namespace Engine {

struct cZipWrapper {
    // The full path of a pack, as the file manager hands it over.
    using ZIP_DIR = WString;
};

class cZipFile : public iFile {
public:
    // The handle of an archive opened for walking its entries.
    using ZIP_FILE = void*;

    cZipFile(const cZipWrapper::ZIP_DIR& zip_dir, const String& file_name);
    cZipFile(const String& zip_dir, const String& file_name);
    ~cZipFile() override;
    // The archive's file functions keep the address of m_readError.
    cZipFile(const cZipFile&) = delete;
    cZipFile& operator=(const cZipFile&) = delete;

    // The entry's uncompressed size (kept after close).
    ULong getSize() const override;
    ULong seek(Long distance, eSeekFrom from) override;
    // Decompresses from the position. A damaged entry (bad data, an early end,
    // a checksum that does not match at its end) throws, naming entry and pack.
    ULong read(void* buffer, const ULong length) override;
    [[nodiscard]] Int readError() const override { return m_readError; }
    // Pack entries are read-only: writes nothing, returns 0.
    ULong write(const void* data, const ULong length) override;
    void close() override;

    // Pack search: findOpenW, findFirstFile, findNextFile until false, findClose.
    static ZIP_FILE findOpenW(const WString& zip_dir);
    static ZIP_FILE findOpen(const String& zip_dir);
    [[nodiscard]] static Bool findFirstFile(ZIP_FILE zip_find, String& file_name);
    [[nodiscard]] static Bool findNextFile(ZIP_FILE zip_find, String& file_name);
    static void findClose(ZIP_FILE zip_find);

private:
    void open(const String& packUtf8, const String& file_name);
    void reopenEntry();
    // Throws the text, as a cSystemErrorTrace when a read of the pack failed.
    [[noreturn]] void fail(const String& text) const;
    [[noreturn]] void damaged() const;

    void* m_zip = nullptr;
    ULong m_size = 0;
    String m_entry;            // the name as asked for (for messages)
    String m_pack;             // the pack's path, UTF-8 (for messages)
    LongLong m_position = 0;   // where the next read starts
    LongLong m_delivered = 0;  // bytes decompressed since the entry was opened
    ULong m_crc = 0;           // checksum of those bytes
    ULong m_expectedCrc = 0;
    // The error of the last failed open or read of the pack (the archive's
    // file functions write it here while it is open).
    int m_readError = 0;
};

}  // namespace Engine
