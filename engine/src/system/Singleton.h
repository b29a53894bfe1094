#pragma once
// Base of the engine services: one instance at a time, published while it
// lives. Constructing a second one throws "Object already exist.".
#include "system/String.h"

namespace Engine {

template <class T>
class cSingleton {
public:
    cSingleton(const cSingleton&) = delete;
    cSingleton& operator=(const cSingleton&) = delete;

    static T* getInstance() { return s_instance ? static_cast<T*>(s_instance) : nullptr; }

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
