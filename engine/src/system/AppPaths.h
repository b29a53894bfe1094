#pragma once
// The program's folders as the engine sees them: UTF-16, "/" between folders,
// ending with "/".
#include "system/String.h"

namespace Engine {

// The folder of the running executable.
WString getExecutableFolder();
// The root under which the per-user common folder is made ($XDG_DATA_HOME or
// ~/.local/share).
WString getCommonAppDataPath();

}  // namespace Engine
