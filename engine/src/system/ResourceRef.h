#pragma once
// A move-only holder of one reference to a resource (iResource, iXML or
// anything else with release()). It takes over the reference its creator
// owns, gives it back when it is reset or destroyed, and never copies it:
// a second owner asks the resource manager for its own reference.
//
//     cResourceRef<iXML> doc(resources->getXML(path));
//     view.loadXML(doc.get());        // released on throw and on return
//
// detach() hands the reference over to code that releases it itself; every
// such place says so.
#include <utility>

namespace Engine {

template <class T>
class cResourceRef {
public:
    cResourceRef() noexcept = default;
    // Takes over the caller's reference (null holds nothing).
    explicit cResourceRef(T* _resource) noexcept : m_resource(_resource) {}
    cResourceRef(const cResourceRef&) = delete;
    cResourceRef& operator=(const cResourceRef&) = delete;
    cResourceRef(cResourceRef&& _other) noexcept : m_resource(_other.detach()) {}
    cResourceRef& operator=(cResourceRef&& _other) noexcept {
        if (this != &_other) reset(_other.detach());
        return *this;
    }
    ~cResourceRef() { reset(); }

    // Releases what is held and takes over the new reference.
    void reset(T* _resource = nullptr) noexcept {
        T* old = std::exchange(m_resource, _resource);
        if (old) old->release();
    }
    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_resource, nullptr); }

    [[nodiscard]] T* get() const noexcept { return m_resource; }
    T* operator->() const noexcept { return m_resource; }
    T& operator*() const noexcept { return *m_resource; }
    explicit operator bool() const noexcept { return m_resource != nullptr; }

private:
    T* m_resource = nullptr;
};

}  // namespace Engine
