#pragma once
// Deferred deletion. Views end while the engine walks them (an effect
// finishes inside its own process, a panel closes inside its own hook), so
// none of them deletes itself or another view there: it hands the view to
// discard with a where-text naming the source place that asked, and
// cScavenger::freeAll deletes everything handed over at the end of the frame,
// when no walk runs.
//
// A queued view stays fully alive until then. A view deleted by its owner
// before freeAll leaves the queue in its destructor, so discarding and then
// deleting directly is harmless.
#include <functional>
#include <map>
#include <string>

#include "system/ErrorTrace.h"
#include "system/String.h"

namespace Engine {

class cView;

class cScavenger {
public:
    typedef std::map<cView*, String, std::less<>> QUEUE;

    // Detaches every queued view from its parent (so deleting one can never
    // delete another a second time), then deletes them one by one. Views
    // discarded meanwhile (by a destructor) wait for the next call.
    static void freeAll();

    // Queues the view; a second discard only replaces its where-text.
    static void push(cView* _view, const String& _where);
    // Drops the view from the queue (its destructor calls this).
    static void forget(cView* _view);
    static Bool isQueued(const cView* _view);
    static const QUEUE& getQueue();
    // The where-text of the view being deleted by freeAll.
    static const String& getCurrentWhere();
};

// Hands a view to the deferred deletion; null throws "discard".
template <class _Inherited>
void discard(_Inherited* instance, const String& _where) {
    QV_TRY
        if (!instance) throw "discard";
        cScavenger::push(instance, _where);
    QV_CATCH("void discard(_Inherited *instance)")
}

// The where-text of a source place: ".\\<place> <line>", the line being the
// caller's own, e.g. whereText("Game\\Cat") gives ".\\Game\\Cat 229".
inline String whereText(const char* _place, int _line = __builtin_LINE()) {
    return String(".\\") + _place + " " + std::to_string(_line);
}

}  // namespace Engine
