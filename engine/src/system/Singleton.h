#pragma once
// Base of the engine services: one instance at a time, published while it
// lives. Constructing a second one throws "Object already exist.".
//
// An instance made by create belongs to the published slot: destroy deletes
// it (the destructor clears the slot), unless it is a view made with a
// parent, which deletes it with itself if nobody did before. An instance made
// otherwise (on the stack, as a member) belongs to whoever made it.
#include <utility>

#include "system/Owner.h"
#include "system/String.h"

namespace Engine {

template <class T>
class cSingleton {
public:
    cSingleton(const cSingleton&) = delete;
    cSingleton& operator=(const cSingleton&) = delete;

    static T* getInstance() { return s_instance ? static_cast<T*>(s_instance) : nullptr; }

    // Makes the instance (of T or of a class derived from it) and publishes
    // it; the slot owns it from then on. Throws like the constructor.
    template <class Made = T, class... Args>
    static T* create(Args&&... _args) {
        // The constructor publishes the instance: the slot holds it.
        new Made(std::forward<Args>(_args)...);
        return getInstance();
    }
    // Deletes the published instance; nothing when there is none.
    static void destroy() {
        gsl::owner<cSingleton*> instance = s_instance;
        delete instance;
    }

protected:
    cSingleton() {
        if (s_instance) throw String("Object already exist.");
        s_instance = this;
    }
    virtual ~cSingleton() {
        if (s_instance == this) s_instance = nullptr;
    }

private:
    static inline cSingleton* s_instance = nullptr;
};

}  // namespace Engine
