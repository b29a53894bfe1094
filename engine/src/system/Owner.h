#pragma once
// Ownership written in the types (platform/Owner.h: gsl::owner), and the one
// step the type cannot say for itself.
#include "platform/Owner.h"

namespace Engine {

// Deletes an object that a container of raw pointers owns: the container's
// element type cannot say so itself (gsl::owner does not survive as a
// template argument). Null does nothing.
template <class T>
void deleteOwned(T* _owned) {
    gsl::owner<T*> owned = static_cast<gsl::owner<T*>>(_owned);
    delete owned;
}

}  // namespace Engine
