/*
 * Writes -1 under two profile keys per level, such as "Level7" and "s_Level7", for levels 0 to 99.
 */
#include "Game/Level.h"

#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

void cLevel::onInitProfile() {
    QV_TRY
        for (Int n = 0; n < INIT_LEVEL_COUNT; ++n) {
            const WString key = WString(u"Level") + intToWString(n);
            cProfile::setInt(key, -1);
            cProfile::setInt(u"s_" + key, -1);
        }
    QV_CATCH("cLevel::onInitProfile")
}
