/*
 * Gives the sound tests open, seek, read and close functions, which callbacks() bundles for the
 * library. Opening copies a file's bytes into a new handle entry; seek and read work on that entry
 * until close erases it. Each of the four locks the shared mutex, as loads may run on several
 * threads. Opens, closes and opening threads are recorded for tests to check.
 */
#pragma once
// In-memory files behind the sound library's file callbacks. The callbacks
// are plain functions, so the files live in one process-wide table; reset()
// empties it between tests.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/sound/SoundLibrary.h"

namespace qvtest::sound {

struct sFiles {
    std::mutex mutex;
    std::map<std::string, std::string> files;
    struct sOpen {
        // A copy taken at opening, so a later add() under the same name doesn't change a file
        // being read.
        std::string bytes;
        std::size_t position = 0;
    };
    std::map<std::uint32_t, sOpen> open;
    // Raised before use, so the first handle is 2. reset() leaves it alone, so a handle from an
    // earlier test matches nothing.
    std::uint32_t next = 1;
    int opens = 0, closes = 0;
    std::set<std::thread::id> callers;
    // Behaviour switches.
    bool movingSeek = false;         // false: like the engine's, seeks never move and (0, end) answers the size
    std::int32_t readLimit = 0;      // > 0: no read gives more than this
    bool failRead = false;           // reads answer -1
    bool failClose = false;          // close answers -1
    std::int32_t sizeOverride = -1;  // >= 0: the size the end seek reports
};

inline sFiles& files() {
    static sFiles instance;
    return instance;
}

inline void reset() {
    sFiles& f = files();
    std::lock_guard lock(f.mutex);
    f.files.clear();
    f.open.clear();
    f.opens = f.closes = 0;
    f.callers.clear();
    f.movingSeek = false;
    f.readLimit = 0;
    f.failRead = f.failClose = false;
    f.sizeOverride = -1;
}

inline void add(const std::string& name, std::string bytes) {
    std::lock_guard lock(files().mutex);
    files().files[name] = std::move(bytes);
}

inline std::uint32_t fileOpen(const char* name) {
    sFiles& f = files();
    std::lock_guard lock(f.mutex);
    f.callers.insert(std::this_thread::get_id());
    const auto it = f.files.find(name);
    // A missing name is not counted as an open, so opens and closes can still be compared.
    if (it == f.files.end()) return platform::kSoundInvalidFile;
    ++f.opens;
    const std::uint32_t h = ++f.next;
    f.open[h] = {it->second, 0};
    return h;
}

inline std::int32_t fileSeek(std::uint32_t handle, std::int32_t position, std::int32_t mode) {
    sFiles& f = files();
    std::lock_guard lock(f.mutex);
    const auto it = f.open.find(handle);
    if (it == f.open.end()) return -1;
    const auto size = static_cast<std::int32_t>(it->second.bytes.size());
    // Without movingSeek only (0, 2) answers the size, or sizeOverride if set; other seeks answer
    // 0.
    if (!f.movingSeek) return position == 0 && mode == 2 ? (f.sizeOverride >= 0 ? f.sizeOverride : size) : 0;
    const std::int32_t base = mode == 0 ? 0 : mode == 1 ? static_cast<std::int32_t>(it->second.position) : size;
    // Clamped to the file: with 10 bytes, 5 on from position 8 gives 10. Read relies on this, as
    // its subtraction must not go below zero.
    it->second.position = static_cast<std::size_t>(std::max(0, std::min(size, base + position)));
    return static_cast<std::int32_t>(it->second.position);
}

inline std::int32_t fileRead(std::uint32_t handle, void* buffer, std::int32_t size) {
    sFiles& f = files();
    std::lock_guard lock(f.mutex);
    const auto it = f.open.find(handle);
    if (it == f.open.end() || f.failRead) return -1;
    auto& o = it->second;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), o.bytes.size() - o.position);
    if (f.readLimit > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(f.readLimit));
    std::copy_n(o.bytes.data() + o.position, n, static_cast<char*>(buffer));
    o.position += n;
    return static_cast<std::int32_t>(n);
}

inline std::int32_t fileClose(std::uint32_t handle) {
    sFiles& f = files();
    std::lock_guard lock(f.mutex);
    if (f.open.erase(handle) == 0) return -1;
    ++f.closes;
    // A forced failure still erases the handle and counts the close.
    return f.failClose ? -1 : 0;
}

inline platform::sSoundFileCallbacks callbacks() {
    platform::sSoundFileCallbacks cb;
    cb.open = fileOpen;
    cb.seek = fileSeek;
    cb.read = fileRead;
    cb.close = fileClose;
    return cb;
}

}  // namespace qvtest::sound
