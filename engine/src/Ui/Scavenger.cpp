#include "Ui/Scavenger.h"

#include <algorithm>
#include <vector>

#include "Ui/View.h"

namespace Engine {

namespace {

cScavenger::QUEUE& queue() {
    static cScavenger::QUEUE s;
    return s;
}

String& currentWhere() {
    static String s;
    return s;
}

}  // namespace

void cScavenger::push(cView* _view, const String& _where) { queue()[_view] = _where; }

void cScavenger::forget(cView* _view) { queue().erase(_view); }

Bool cScavenger::isQueued(const cView* _view) { return queue().count(_view) != 0; }

const cScavenger::QUEUE& cScavenger::getQueue() { return queue(); }

const String& cScavenger::getCurrentWhere() { return currentWhere(); }

void cScavenger::freeAll() {
    QV_TRY
        if (queue().empty()) return;

        // Detaching first: afterwards no queued view is the child of another,
        // so no destructor below deletes a queued view as part of a subtree.
        // A detached view with its own visible flag on becomes a visible root
        // and gets showed() once more before it goes.
        // Both walks go in creation order, not in the queue's address order:
        // what a detach or a destructor does (a root shown once more, a view
        // made in a destructor) happens in the same order in every run.
        std::vector<cView*> detached;
        detached.reserve(queue().size());
        for (auto& entry : queue()) detached.push_back(entry.first);
        std::sort(detached.begin(), detached.end(), [](const cView* _a, const cView* _b) {
            return _a->getCreationSerial() < _b->getCreationSerial();
        });
        for (cView* view : detached) view->setParent(nullptr);

        for (cView* view : detached) {
            // A destructor may have deleted a later view of the list itself;
            // such a view has left the queue and must not be deleted again.
            auto it = queue().find(view);
            if (it == queue().end()) continue;
            currentWhere() = it->second;
            try {
                // What was handed over is the queue's to delete.
                deleteOwned(view);
            } catch (const String& e) {
                // The trace names the source line that discarded the view.
                errorTrace() = e + "\n" + currentWhere();
                throw errorTrace();
            } catch (...) {
                errorTrace() += "\n" + currentWhere();
                throw errorTrace();
            }
        }
    QV_CATCH("cScavenger::freeAll()")
}

}  // namespace Engine
