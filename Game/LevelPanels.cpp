// The head of the saved level.
#include <cstdint>
#include <memory>

#include "Game/Level.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileManager.h"

using namespace Engine;

UInt cLevel::getSavedStateLevel(Bool _story) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw String("No file manager.");
        std::unique_ptr<iFile> file(files->open(makeStoredLevelFullFileName(_story)));
        if (!file) throw String("Can't open the saved level.");
        std::uint8_t head[4] = {};
        if (file->read(head, sizeof head) != sizeof head) throw String("Can't read the saved level.");
        file->close();
        return static_cast<UInt>(head[0]) | static_cast<UInt>(head[1]) << 8 | static_cast<UInt>(head[2]) << 16 |
               static_cast<UInt>(head[3]) << 24;
    QV_CATCH("UInt cLevel::getSavedStateLevel()")
}
