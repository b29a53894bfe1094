#pragma once
// gsl::owner<T*> is a raw pointer that owns what it points to: whoever holds
// it deletes it. It changes nothing in the code; the lint's ownership check
// reads it, so an interface that takes over a newly made object says so in
// its parameter type, and an owning member says so in its declaration.
namespace gsl {

template <class T>
using owner = T;

}  // namespace gsl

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
