#include "system/AppPaths.h"

#include "platform/paths/Paths.h"
#include "system/TextConvert.h"

namespace Engine {

WString getExecutableFolder() { return fromUTF8(platform::paths().executableFolder()); }

WString getCommonAppDataPath() { return fromUTF8(platform::paths().commonFolderRoot()); }

}  // namespace Engine
