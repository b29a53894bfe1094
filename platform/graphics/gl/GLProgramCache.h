#pragma once
// Linked GL programs kept between runs (internal to the OpenGL device). A
// program the device built before, from the same sources on the same driver,
// is loaded from the binary the driver gave back then: the driver's shader
// compiler, whose first use costs tens of milliseconds, is not started. A
// binary the driver refuses (another driver or version), one that is not
// the binary kept for this program (its digest, made with the program's key,
// does not match: another program's binary would link all the same and draw
// wrong) or a file that does not read whole is built again and written
// anew. Main thread, context current.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gfx::gl {

// Names a program by its sources and the driver: `name` picks the file,
// `check` (a second hash of the same text) must match what the file holds.
struct sProgramKey {
    std::uint64_t name = 0, check = 0;
};

// The key of a program linked from these vertex and fragment source parts
// on the current context's driver; bindInputs: its inputs are bound by name.
sProgramKey programKey(const std::vector<const char*>& vertexParts, const std::vector<const char*>& fragmentParts,
                       bool bindInputs);

class cProgramCache {
public:
    // folder: where the binaries go (ends with "/", made when missing);
    // empty, or a driver that gives no binaries, keeps none.
    explicit cProgramCache(std::string folder);

    // Whether programs are kept: link them retrievable.
    [[nodiscard]] bool keeps() const { return !m_folder.empty(); }
    // The program kept for the key, linked, or 0.
    unsigned load(const sProgramKey& key);
    // Keeps the linked program's binary for the key (nothing when it cannot).
    void save(const sProgramKey& key, unsigned program);

    // Programs loaded and written since the cache was made.
    int loaded() const { return m_loaded; }
    int saved() const { return m_saved; }

private:
    std::string fileOf(const sProgramKey& key) const;

    std::string m_folder;
    int m_loaded = 0, m_saved = 0;
};

}  // namespace platform::gfx::gl
