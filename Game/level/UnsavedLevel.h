#pragma once
// The unfinished level whose save failed when it was left: its bytes are
// kept while the game runs and written at the next chance (the map shown
// again, the game's end), so that space made meanwhile saves it. A newer save
// of the same file, or the file's deletion (the level ended, restarted or
// begun anew, its player deleted), makes the kept bytes stale: they are
// forgotten.
//
// The kept bytes are the level's newest state: whatever asks for the saved
// level (the map's question, Continue, the level screen) reads them, not the
// older file on disk (see readNewestLevel).
//
// Main thread only.
#include <vector>

#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class iFileManager;
}

// Keeps the bytes of the file (a path of the per-user folder) whose write
// failed.
void keepUnsavedLevel(const Engine::String& _path, std::vector<Engine::Byte> _bytes);
// Forgets what is kept for the file.
void forgetUnsavedLevel(const Engine::String& _path) noexcept;
// Forgets everything kept (the game's end, a test).
void forgetUnsavedLevels() noexcept;
// Whether bytes are kept for some file.
Engine::Bool hasUnsavedLevel() noexcept;
// Whether bytes are kept for the file.
Engine::Bool isUnsavedLevelKept(const Engine::String& _path) noexcept;
// The newest bytes of the level file: the ones kept for it, else the file's
// own (read through the file manager, whose failure is thrown). True when
// they are the kept ones.
Engine::Bool readNewestLevel(Engine::iFileManager& _files, const Engine::String& _path,
                             std::vector<Engine::Byte>& _data);
// Writes every kept file; what is written is forgotten. Throws the first
// failure (the file manager notes it: runSave says so); what failed
// stays kept.
void saveUnsavedLevels();
