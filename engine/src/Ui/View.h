#pragma once
// The view tree: every screen, panel, widget and field object is a cView in
// one tree. A view owns its children and keeps three pairs of state flags
// (visible, enabled, absolutely enabled), each an own flag and one inherited
// from the parent, plus a locked flag and a transparency that root views fade.
//
// Process-wide registries in the namespace UI connect views to the frame
// driver: the live views, the views processed every frame (while effectively
// visible and enabled), the views processed even while hidden or disabled
// (absolutely enabled), the fading root views, the shown controls (Control.h)
// and the queue of discarded views (Scavenger.h).
//
// Hook order. State changes go through show, hide, enable, disable,
// absoluteEnable, absoluteDisable, setParent and the fade operations; these
// deliver the hooks showed, hid, enabled, disabled, absoluteEnabled and
// absoluteDisabled to the view and its subtree in a fixed order. A hook may
// reach a view more than once for one change, so every override must be
// harmless when called again. A hook must never delete a view: hand it to
// discard instead.
//
// Everything here runs on the main thread only.
#include <functional>
#include <list>
#include <cstdint>
#include <set>

#include "system/OrderedSet.h"
#include "system/Owner.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cView;
class cControl;
class iXML;

typedef std::list<cView*> VIEW_LIST;

namespace UI {

// Walked in the views' creation order (see OrderedSet.h), so every pass
// visits the same views in the same order on every run.
typedef tOrderedSet<cView*> VIEW_SET;
// The process registries, walked every frame: the same order in one array.
typedef tFlatOrderedSet<cView*> PROCESS_SET;

// Adding and removing while a pass runs goes to the pass's pending sets,
// applied by the matching end call: a view added during a pass is first
// processed in the next frame, a view removed during it is skipped.
void addToProcess(cView* _view);
void removeFromProcess(cView* _view);
void addToAbsoluteProcess(cView* _view);
void removeFromAbsoluteProcess(cView* _view);

void beginProcess();
void endProcess();
void beginAbsoluteProcess();
void endAbsoluteProcess();

const PROCESS_SET& getProcessViews();
const PROCESS_SET& getAbsoluteProcessViews();
// True while the view waits in the pending removals of the running pass.
Bool isProcessRemovalPending(const cView* _view);
Bool isAbsoluteProcessRemovalPending(const cView* _view);

// The views whose fade runs.
VIEW_SET& getTransparenty();

// The frame driver's three steps over the registries. Each pass walks its
// registry between begin and end and skips views removed meanwhile; the
// fading pass steps every fading view once and then drops the views whose
// fade is over. The driver runs both process passes only while no view fades.
void runAbsoluteProcessPass();
void runProcessPass();
void runFadingPass();

// The draw pass: every live, effectively visible control in depth order
// (greater depth later, on top). Controls that are no longer live or visible
// are skipped and dropped from the shown set after the walk.
void forEachShownControl(void (*_function)(cControl*));

// The frame time in seconds that fades and animations advance by: the
// timer's scaled frame time, 0 while there is no timer.
Float getDt();

}  // namespace UI

// The place of a call. As a default argument, here() gives the caller's.
struct sCallPlace {
    const char* file = "";
    unsigned line = 0;
    const char* function = "";
    static constexpr sCallPlace here(const char* _file = __builtin_FILE(), unsigned _line = __builtin_LINE(),
                                     const char* _function = __builtin_FUNCTION()) {
        return {_file, _line, _function};
    }
};

// Told of every show, hide, enable, disable, absoluteEnable and
// absoluteDisable that reaches a view no longer live: a pointer was kept past
// the view's end. The operation is still nothing; the game sets no reporter,
// the test programs set one that fails the running test. Returns the one set
// before.
using fDeadViewReporter = void (*)(const char* _operation, const sCallPlace& _where);
fDeadViewReporter setDeadViewReporter(fDeadViewReporter _reporter);

class cView {
public:
    explicit cView(cView* _parent);
    // Copies the own flags, the locked flag and the fade speed; no parent, no
    // children, transparency 0. No showed() runs.
    cView(const cView& _src);
    // Takes the own flags and the locked flag of the source and runs
    // enabled() / absoluteEnabled() for the flags that are set.
    cView& operator=(const cView& _src);
    // Deletes the subtree, leaves the parent and every registry.
    virtual ~cView();

    // 0 plain view, 1 control and text views, 2 pictures, buttons and lists,
    // 5 particle-effect control, 6 video control.
    virtual Int getType() const;
    // Run every frame while the view is processed.
    virtual void process();
    // Run every frame while the view is absolutely enabled.
    virtual void absoluteProcess();
    virtual void lock();
    virtual void unlock();
    virtual Bool isLocked() const;
    virtual void addChild(cView* _child);
    virtual void removeChild(cView* _child);
    // Reads Visible, Enable, TranparencySpeed and AbsoluteEnable and applies
    // them in that order: a view whose element lacks Visible and Enable ends
    // hidden and disabled.
    virtual void loadXML(iXML* _xml);
    // The view became, or still is, effectively visible.
    virtual void showed();
    // The view became, or still is, hidden.
    virtual void hid();
    // An ancestor's or the view's own transparency changed.
    virtual void parentTransparenty();
    // Joins the process registry.
    virtual void enabled();
    // Leaves the process registry.
    virtual void disabled();
    virtual void absoluteEnabled();
    virtual void absoluteDisabled();

    // On a view that is no longer live these do nothing; a caller that
    // reaches one through a pointer kept past the view's end is told to the
    // dead-view reporter, if one is set, with the caller's place.
    void show(sCallPlace _where = sCallPlace::here());
    void hide(sCallPlace _where = sCallPlace::here());
    void enable(sCallPlace _where = sCallPlace::here());
    void disable(sCallPlace _where = sCallPlace::here());
    void absoluteEnable(sCallPlace _where = sCallPlace::here());
    void absoluteDisable(sCallPlace _where = sCallPlace::here());
    void setVisible(Bool _visible, sCallPlace _where = sCallPlace::here());
    void setEnabled(Bool _enabled, sCallPlace _where = sCallPlace::here());
    // Sets the locked flag of the whole subtree; the tree itself never reads
    // it (buttons ignore input while locked).
    void setLocked(Bool _locked);

    // A held view and its subtree are left out of the process pass: what
    // they do each frame stops (they move, count and age no further), while
    // they stay shown and enabled and their input still reaches them.
    void setHeld(Bool _held);
    Bool isHeld() const { return m_held; }
    // Whether the view or one of its ancestors is held.
    Bool isUnderHold() const;

    // Moves the view under another parent; null makes it a root.
    void setParent(cView* _parent);
    cView* getParent() const { return m_parent; }
    const UI::VIEW_SET& getChildren() const { return m_children; }

    // The place of the view in the order of creation: unique, growing, and
    // the same on every run of the same actions. Orders walks and equal
    // depths instead of addresses.
    std::uint64_t getCreationSerial() const { return m_creationSerial; }

    Bool isVisible() const { return m_visible && m_parentVisible; }
    Bool isEnabled() const { return m_enabled && m_parentEnabled; }
    Bool isAbsoluteEnabled() const { return m_absolute && m_parentAbsolute; }
    Bool isReady() const { return isVisible() && isEnabled() && m_fadeState == 0; }
    Bool isOwnVisible() const { return m_visible; }
    Bool isOwnEnabled() const { return m_enabled; }
    Bool isOwnAbsoluteEnabled() const { return m_absolute; }

    // The transparency of the root of the view's tree; controls multiply
    // their alpha by it.
    Float getRootAlpha() const;
    Float getTransparency() const { return m_transparency; }
    void setTransparency(Float _transparency) { m_transparency = _transparency; }
    Float getTransparencySpeed() const { return m_transparencySpeed; }
    void setTransparencySpeed(Float _speed) { m_transparencySpeed = _speed; }
    // 0 none, 1 showing, 2 hiding, 3 discarding.
    Int getFadeState() const { return m_fadeState; }
    Bool isDiscarding() const { return m_fadeState == 3; }

    // Fades of a root view; a view with a parent is left alone (it would
    // never step and would hold back every process pass).
    void showTransparently();
    void hideTransparently();
    void discardTransparently();
    // One fade step, run by the fading pass.
    void changeTransparency();

    // True while the pointer is a constructed, not yet destroyed view.
    static Bool isValid(const cView* _view);
    // The creation serial of the view at the pointer while it lives, else 0.
    static std::uint64_t liveCreationSerial(const cView* _view);
    // The live view made with that creation serial, null when it has ended.
    static cView* findLive(std::uint64_t _serial);
    // Views destroyed so far (main thread's count): while it stays the same,
    // every view known valid before is valid still.
    static UInt getDestroyedCount();

    // Calls the member operation on every child, walking the children set
    // itself: the operation must not add or remove children of this view.
    void forEachChild(void (cView::*_method)());
    void forEachChild(void (cView::*_method)(Bool), Bool _arg);
    // Pre-order walk of this view and all its descendants.
    void forEachInTree(void (*_function)(cView*));

protected:
    // Propagation from a parent to a child.
    void parentShowed();
    void parentHid();
    void parentEnabled();
    void parentDisabled();
    void parentAbsoluteEnabled();
    void parentAbsoluteDisabled();

    Float m_transparency = 0;
    Float m_transparencySpeed = 3.3f;
    Int m_fadeState = 0;
    UI::VIEW_SET m_children;
    cView* m_parent = nullptr;
    Bool m_visible = false;
    Bool m_parentVisible = true;
    Bool m_enabled = false;
    Bool m_parentEnabled = true;
    Bool m_absolute = false;
    Bool m_parentAbsolute = true;
    Bool m_locked = false;

private:
    Bool m_held = false;

    static std::uint64_t nextCreationSerial();

    // Given before any constructor body runs; a copy gets its own.
    std::uint64_t m_creationSerial = nextCreationSerial();

    void hideSteps();
    void disableSteps();
};

// Hands a newly made view over to the view tree: the parent it was made
// with (or is given right after) owns it from then on and deletes it with
// itself; a root view made without a parent goes to discard when it is done.
// Returns the view as a plain, non-owning pointer:
//   m_okButton = treeOwned(new cTextAnimButton(this));
template <class T>
T* treeOwned(gsl::owner<T*> _view) {
    return static_cast<T*>(_view);
}

// Takes a view back from the view tree and deletes it at once, ahead of its
// parent (it leaves the parent on the way): a view whose set-up failed, or
// one its owner ends early. Null does nothing. Never from a hook or while
// the engine walks the view: use discard there.
inline void deleteView(cView* _view) { deleteOwned(_view); }

}  // namespace Engine
