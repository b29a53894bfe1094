/*
 * Passes the particle library's reads, writes and seeks on to an engine file, converting its
 * signed counts and answering 0 when there is no file.
 */
#include "graphics/FilePyro.h"

#include "system/ErrorTrace.h"
#include "system/File.h"

namespace Engine {

Long cFilePyro::Read(void* pDest, Long nBytes) {
    QV_TRY
        // A negative count would become a huge unsigned length below.
        if (!m_file || !pDest || nBytes <= 0) return 0;
        return static_cast<Long>(m_file->read(pDest, static_cast<ULong>(nBytes)));
    QV_CATCH("Engine::Long cFilePyro::Read( void *pDest, Long nBytes )")
}

Long cFilePyro::Write(const void* data, Long nBytes) {
    if (!m_file || !data || nBytes <= 0) return 0;
    return static_cast<Long>(m_file->write(data, static_cast<ULong>(nBytes)));
}

Long cFilePyro::Seek(Long offset, Long origin) {
    if (!m_file) return 0;
    // The number is cast unchanged, so the values of eSeekFrom have to match the library's
    // origins.
    return static_cast<Long>(m_file->seek(offset, static_cast<eSeekFrom>(origin)));
}

}  // namespace Engine
