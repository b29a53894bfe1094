/*
 * Keeps each product in the registry from construction to destruction, as a child of the level;
 * falling sets the flag and makes it visible and enabled.
 */
#include "Game/Product.h"

#include "Game/Level.h"
#include "Storage.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cProduct::cProduct(const eProduct _type, Bool) : cPicture(cLevel::getInstance()), m_type(_type) {
    cRegistry<cProduct>::add(this);
}

cProduct::~cProduct() { cRegistry<cProduct>::remove(this); }

void cProduct::falling() {
    QV_TRY
        m_falling = true;
        show();
        enable();
    QV_CATCH("void cProduct::falling()")
}
