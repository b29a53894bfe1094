#pragma once
// Live-instance registries. Game code finds every grass tuft, building,
// product, animal or effect of the level by walking the registry of its type
// instead of keeping lists of its own, tests whether an object still lives by
// looking it up, and ends whole kinds of objects at once with destroyAll.
//
// A registry never owns its members for everyday purposes: objects belong to
// their parent views and enter and leave the registry through their own
// construction and destruction.
//
// Two ways to register a class T:
//   - wrap it: create the objects as cStorage<T> (or derive from it); the
//     wrapper adds the object after T's constructor and removes it before
//     T's destructor;
//   - keep an own registry: call cRegistry<T>::add(this) as the last
//     statement of the constructor and cRegistry<T>::remove(this) in the
//     destructor.
// Both use the same set for the same T.
//
// Main thread only; no lock.
#include <functional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "system/ErrorTrace.h"
#include "system/OrderedSet.h"
#include "system/Types.h"

namespace Engine {

template <class T>
class cRegistry {
public:
    // A walk visits the objects in the order they were made (views by their
    // creation serial, other types by the order they joined), never by
    // address, so every run of the same actions walks them alike.
    typedef tOrderedSet<T*> STORAGE;

    // Walked directly by its users and searched with find.
    static inline STORAGE storage;

    // A pointer already registered changes nothing.
    static void add(T* _object) { storage.insert(_object); }
    // A pointer that is not registered is ignored.
    static void remove(T* _object) { storage.erase(_object); }
    static Bool isAlive(const T* _object) { return storage.count(_object) != 0; }

    // Ends every registered object. The set is emptied first, so the
    // destructors run while it is empty: their remove finds nothing, and an
    // object that a destructor creates meanwhile is registered afresh and
    // survives. With _deferred the objects go to discard and live until the
    // end of the frame, but no walk of the registry sees them any more;
    // otherwise they are deleted at once. A failing destructor stops the
    // walk and leaves the rest alive and unregistered.
    static void destroyAll(Bool _deferred) {
        QV_TRY
            std::vector<T*> list(storage.begin(), storage.end());
            storage.clear();
            for (T* object : list) {
                if (!object) continue;
                if (_deferred) {
                    discard(asView(object), String(".\\Storage72"));
                } else {
                    // The registry's to end, like the tree's children.
                    deleteOwned(object);
                }
            }
        QV_CATCH("void cStorage::destroyAll(Bool _deferred)")
    }

private:
    // Deferred deletion takes views; a mixin type reaches the view of its
    // object through the object's dynamic type (null, and so the "discard"
    // error, for an object that is no view).
    static cView* asView(T* _object) {
        if constexpr (std::is_convertible_v<T*, cView*>) {
            return _object;
        } else {
            return dynamic_cast<cView*>(_object);
        }
    }
};

// T wrapped as its most-derived type (or as a base of the concrete classes):
// it adds no data and overrides only the destructor. The second argument is 0
// in every use.
template <class T, Int N = 0>
class cStorage : public T {
public:
    typedef cRegistry<T> REGISTRY;
    typedef typename REGISTRY::STORAGE STORAGE;

    // The constructors of T, with the same arguments. The object is not in
    // the registry while T's constructor runs; should the insertion fail,
    // T's destructor runs and the failure reaches the creator.
    template <class... _Args>
    requires std::is_constructible_v<T, _Args&&...>
    explicit cStorage(_Args&&... _args) : T(std::forward<_Args>(_args)...) { add(this); }
    cStorage(const cStorage& _other) : T(_other) { add(this); }
    cStorage& operator=(const cStorage&) = default;

    // Leaves the registry before T's destructor runs.
    virtual ~cStorage() { remove(this); }

    static inline STORAGE& storage = REGISTRY::storage;
    static void add(T* _object) { REGISTRY::add(_object); }
    static void remove(T* _object) { REGISTRY::remove(_object); }
    static Bool isAlive(const T* _object) { return REGISTRY::isAlive(_object); }
    static void destroyAll(Bool _deferred) { REGISTRY::destroyAll(_deferred); }
};

}  // namespace Engine
