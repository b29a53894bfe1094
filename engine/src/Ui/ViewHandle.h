#pragma once
// A reference to a view kept past the frame that found it. It remembers the
// view's address and creation serial; get gives the view only while a view
// lives at that address with that serial, so a view made later at the
// address of a destroyed one is never taken for it.
//
// Main thread only, like the view tree.
#include <cstdint>

#include "Ui/View.h"

namespace Engine {

template <class T>
class tViewHandle {
public:
    tViewHandle() = default;
    // From a live view; anything else (null, a pointer that is no live
    // view) names nothing.
    tViewHandle(T* _view)  // NOLINT: implicit by design
        : m_view(_view), m_base(_view), m_serial(cView::liveCreationSerial(m_base)) {}

    // The view while it is the one named, else null.
    T* get() const {
        // Only the base pointer taken while the view lived is looked up.
        if (!m_serial || cView::liveCreationSerial(m_base) != m_serial) return nullptr;
        return m_view;
    }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        m_view = nullptr;
        m_base = nullptr;
        m_serial = 0;
    }
    // True when the handle names this live view.
    bool is(const T* _view) const { return _view && get() == _view; }

private:
    T* m_view = nullptr;
    const cView* m_base = nullptr;
    std::uint64_t m_serial = 0;
};

// A view named in a callback's void* argument (a message's close hook, a
// flight's landing): its creation serial rather than its address, so the
// callback never reaches another view made at the address after it ended.
inline void* viewTicket(const cView* _view) {
    static_assert(sizeof(void*) >= sizeof(std::uint64_t), "a serial travels in a pointer");
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(cView::liveCreationSerial(_view)));
}
// The view the ticket names while it lives and is a T, else null.
template <class T>
T* viewFromTicket(void* _ticket) {
    const auto serial = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(_ticket));
    if (serial == 0) return nullptr;
    return dynamic_cast<T*>(cView::findLive(serial));
}

}  // namespace Engine
