/*
 * Holds failed level saves in one static map from path to bytes, shared by the functions below.
 * Paths are lower-cased before a lookup, so spellings that differ only in case reach the same
 * entry. Reading prefers the map to the disk, and saving drains it entry by entry.
 */
#include "Game/level/UnsavedLevel.h"

#include <cctype>
#include <map>
#include <utility>

#include "system/FileManager.h"

using namespace Engine;

namespace {

std::map<String, std::vector<Byte>>& kept() {
    static std::map<String, std::vector<Byte>> files;
    return files;
}

String keyOf(const String& _path) {
    String key = _path;
    // The unsigned char cast matters: tolower is undefined for a negative char, which a non-ASCII
    // byte in a path can be.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

void keepUnsavedLevel(const String& _path, std::vector<Byte> _bytes) { kept()[keyOf(_path)] = std::move(_bytes); }

void forgetUnsavedLevel(const String& _path) noexcept {
    try {
        kept().erase(keyOf(_path));
    } catch (...) {
    }
}

void forgetUnsavedLevels() noexcept { kept().clear(); }

Bool hasUnsavedLevel() noexcept { return !kept().empty(); }

Bool isUnsavedLevelKept(const String& _path) noexcept {
    try {
        return kept().count(keyOf(_path)) != 0;
    } catch (...) {
        // Building the key may throw, and an exception leaving a noexcept function ends the
        // program, so the answer is then false.
        return false;
    }
}

Bool readNewestLevel(iFileManager& _files, const String& _path, std::vector<Byte>& _data) {
    const auto found = kept().find(keyOf(_path));
    if (found != kept().end()) {
        _data = found->second;
        return true;
    }
    _files.readFile(_path, _data);
    return false;
}

void saveUnsavedLevels() {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return;
    String failure;
    // The loop has no step of its own: erase returns the next entry, and a String failure steps
    // past the entry it keeps. One failed file thus does not stop the rest from being tried.
    for (auto at = kept().begin(); at != kept().end();) {
        try {
            // A hold of the file is about these bytes (a level that could not
            // be built from them now): they are the player's newest, and the
            // disk takes them.
            files->releaseHeld(at->first);
            files->writeFile(at->first, at->second.data(), static_cast<ULong>(at->second.size()));
            at = kept().erase(at);
        } catch (const String& _error) {
            if (failure.empty()) failure = _error;
            ++at;
        }
    }
    if (!failure.empty()) throw failure;
}
