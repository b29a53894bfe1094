#pragma once
// The program's folders as the engine sees them: UTF-16, "/" between folders,
// ending with "/". Bytes of a folder's name that are not UTF-8 are kept (see
// fromDiskPath): give these folders, and paths in them, to the system
// through toDiskPath, never toUTF8.
#include "system/String.h"

namespace Engine {

// The folder of the running executable.
WString getExecutableFolder();
// The root under which the per-user common folder is made ($XDG_DATA_HOME or
// ~/.local/share).
WString getCommonAppDataPath();

}  // namespace Engine
