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
        : m_view(_view), m_base(_view), m_serial(m_base && cView::isValid(m_base) ? m_base->getCreationSerial() : 0) {}

    // The view while it is the one named, else null.
    T* get() const {
        // Only the base pointer taken while the view lived is looked up.
        if (!m_serial || !cView::isValid(m_base) || m_base->getCreationSerial() != m_serial) return nullptr;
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

}  // namespace Engine
