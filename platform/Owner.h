#pragma once
// gsl::owner<T*> is a raw pointer that owns what it points to: whoever holds
// it deletes (or frees) it. It changes nothing in the code; the lint's
// ownership check reads it, so an interface that takes over a newly made
// object says so in its parameter type, and an owning member says so in its
// declaration. The engine's helpers around it are in system/Owner.h.
namespace gsl {

template <class T>
using owner = T;

}  // namespace gsl
