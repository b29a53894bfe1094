#pragma once
// cProduct: goods lying on the field, a child of the level. Every live
// product is in the registry cRegistry<cProduct>.
//
// Main thread only.
#include "Game/GameKinds.h"
#include "Ui/Picture.h"

class cProduct : public Engine::cPicture {
public:
    // A product of the kind under the level; the caller places it.
    cProduct(const eProduct _type, Engine::Bool _load_xml);
    ~cProduct() override;

    // Starts the fall onto the field from the current position.
    void falling();

    eProduct getKind() const { return m_type; }
    Engine::Bool isFalling() const { return m_falling; }

private:
    eProduct m_type;
    Engine::Bool m_falling = false;
};
