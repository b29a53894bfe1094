/*
 * Passes the platform's folder paths through fromDiskPath into the engine's wide form, asking the
 * platform at each call.
 */
#include "system/AppPaths.h"

#include "platform/paths/Paths.h"
#include "system/TextConvert.h"

namespace Engine {

WString getExecutableFolder() { return fromDiskPath(platform::paths().executableFolder()); }

WString getCommonAppDataPath() { return fromDiskPath(platform::paths().commonFolderRoot()); }

}  // namespace Engine
