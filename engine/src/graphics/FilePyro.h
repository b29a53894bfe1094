#pragma once
// The particle library reads effect files through a file object of ours:
// cFilePyro implements the library's four-operation file interface on an
// engine file, so effect files come from the data folder and its packs like
// every other file. The adapter does not own the file; it must not outlive it.
#include "platform/particles/Particles.h"
#include "system/Types.h"

namespace Engine {

class iFile;

class cFilePyro : public platform::iParticleFile {
public:
    explicit cFilePyro(iFile* _file) : m_file(_file) {}

    // Bytes read into pDest, at most nBytes (fewer at the end of the file).
    // 0 without a file or for a count that is not positive.
    Long Read(void* pDest, Long nBytes) override;
    // Bytes written; 0 without a file or for a count that is not positive.
    Long Write(const void* data, Long nBytes) override;
    // The new position (the file's answer, -1 when the move fails); origin
    // 0 from the start, 1 from the position, 2 from the end. 0 without a file.
    Long Seek(Long offset, Long origin) override;
    Long Reserved() override { return 0; }

    iFile* getFile() const { return m_file; }

private:
    iFile* m_file;
};

}  // namespace Engine
