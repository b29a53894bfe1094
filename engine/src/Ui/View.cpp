/*
 * Gives views their common behaviour: visibility, enabling, fading, ownership of children and the
 * registries of views to be stepped. A view keeps its own flags apart from a stored copy of its
 * parent's state. Changes travel down the tree through the methods named after the parent, and
 * these end in hooks such as enabled and disabled that enter the view in a registry or take it
 * out. Passes walk the registries, while additions and removals made during a pass wait for the
 * outermost one to end. Tables of live views answer whether a pointer or a serial still belongs to
 * a view.
 */
#include "Ui/View.h"

#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "Ui/Scavenger.h"
#include "input/Input.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Input skips the handlers of views that are gone; it asks this layer which.
[[maybe_unused]] const bool g_viewSerialInstalled = (setViewSerialLookup(&cView::liveCreationSerial), true);

// One registry walked by a pass, with the changes asked for while it runs.
// The array the pass walks changes only once no pass runs: a pass begun
// inside another's step leaves the changes to the outer one's end.
struct sProcessRegistry {
    UI::PROCESS_SET views;
    UI::VIEW_SET pendingAdd;
    UI::VIEW_SET pendingRemove;
    Int running = 0;  // passes under way

    void add(cView* _view) {
        if (running) {
            // The last request wins: adding cancels a waiting removal and the other way round, so
            // a view waits in at most one of the two sets.
            pendingRemove.erase(_view);
            pendingAdd.insert(_view);
        } else {
            views.insert(_view);
        }
    }
    void remove(cView* _view) {
        if (running) {
            pendingAdd.erase(_view);
            pendingRemove.insert(_view);
        } else {
            views.erase(_view);
        }
    }
    void begin() { ++running; }
    void end() {
        // With two passes under way the count falls from 2 to 1 and the changes go on waiting; the
        // outer end brings it to 0 and applies them.
        if (running > 0 && --running > 0) return;
        for (cView* v : pendingAdd) views.insert(v);
        for (cView* v : pendingRemove) views.erase(v);
        pendingAdd.clear();
        pendingRemove.clear();
    }
};

// Function-local statics: views may be built by other static initialisers.
std::atomic<UInt>& destroyedViews() {
    static std::atomic<UInt> count{0};
    return count;
}
// Views held now (main thread): the process pass looks for holds only while
// some view is held.
UInt& heldViews() {
    static UInt count = 0;
    return count;
}
// Looked up by address only.
std::unordered_set<const cView*>& liveViews() {
    static std::unordered_set<const cView*> s;
    return s;
}
// The live views by creation serial.
std::unordered_map<std::uint64_t, cView*>& liveBySerial() {
    static std::unordered_map<std::uint64_t, cView*> s;
    return s;
}
sProcessRegistry& processRegistry() {
    static sProcessRegistry s;
    return s;
}
sProcessRegistry& absoluteRegistry() {
    static sProcessRegistry s;
    return s;
}

const char* const kDiscardFadeWhere = ".\\Ui\\View533";

fDeadViewReporter& deadViewReporter() {
    static fDeadViewReporter reporter = nullptr;
    return reporter;
}

// True when the view lives; otherwise the call is told to the reporter.
bool liveFor(const cView* _view, const char* _operation, const sCallPlace& _where) {
    // The pointer is looked up here, not followed.
    if (cView::isValid(_view)) return true;
    if (fDeadViewReporter reporter = deadViewReporter()) reporter(_operation, _where);
    return false;
}

}  // namespace

// Returns the reporter set before, so a caller can put it back later.
fDeadViewReporter setDeadViewReporter(fDeadViewReporter _reporter) {
    const fDeadViewReporter before = deadViewReporter();
    deadViewReporter() = _reporter;
    return before;
}

// ---------------------------------------------------------------- registries

namespace UI {

void addToProcess(cView* _view) { processRegistry().add(_view); }
void removeFromProcess(cView* _view) { processRegistry().remove(_view); }
void addToAbsoluteProcess(cView* _view) { absoluteRegistry().add(_view); }
void removeFromAbsoluteProcess(cView* _view) { absoluteRegistry().remove(_view); }

void beginProcess() { processRegistry().begin(); }
void endProcess() { processRegistry().end(); }
void beginAbsoluteProcess() { absoluteRegistry().begin(); }
void endAbsoluteProcess() { absoluteRegistry().end(); }

const PROCESS_SET& getProcessViews() { return processRegistry().views; }
const PROCESS_SET& getAbsoluteProcessViews() { return absoluteRegistry().views; }

// Also true for a view destroyed during the pass, since its destructor asks for the removal. The
// pointer is just a key here and need not be live.
Bool isProcessRemovalPending(const cView* _view) { return processRegistry().pendingRemove.count(_view) != 0; }
Bool isAbsoluteProcessRemovalPending(const cView* _view) { return absoluteRegistry().pendingRemove.count(_view) != 0; }

VIEW_SET& getTransparenty() {
    static VIEW_SET s;
    return s;
}

namespace {

// The registry does not change while the pass runs (changes wait in the
// pending sets), so it is walked directly. A view removed or destroyed during
// the pass is in the pending removals by the time its turn comes; its pointer
// is only compared. With _skipHeld a view that is held, or under a held one,
// skips its step; the walk looks up the tree only while some view is held.
void runPass(sProcessRegistry& _registry, void (cView::*_step)(), Bool _skipHeld = false) {
    // Decided once per pass: when no view is held at the start, a hold taken by one of the steps
    // counts from the next pass on.
    const Bool holds = _skipHeld && heldViews() != 0;
    _registry.begin();
    try {
        QV_TRY
            for (cView* v : _registry.views) {
                if (!_registry.pendingRemove.empty() && _registry.pendingRemove.count(v)) continue;
                // Has to come after the test for removal, because this one reads the view, which
                // may be gone by then.
                if (holds && v->isUnderHold()) continue;
                (v->*_step)();
            }
        QV_CATCH("for (VIEW_LIST::iterator it = views.begin(); it != views.end(); ++it)")
    } catch (...) {
        // Without this, a step that throws would leave the count raised, and later additions and
        // removals would wait for good.
        _registry.end();
        throw;
    }
    _registry.end();
}

}  // namespace

void runAbsoluteProcessPass() { runPass(absoluteRegistry(), &cView::absoluteProcess); }

// Held views skip this pass but still take their absoluteProcess step.
void runProcessPass() { runPass(processRegistry(), &cView::process, true); }

void runFadingPass() {
    QV_TRY
        // A snapshot: a fade step may start or end other fades.
        const VIEW_SET fading = getTransparenty();
        VIEW_LIST finished;
        for (cView* v : fading) {
            if (!getTransparenty().count(v)) continue;  // destroyed meanwhile
            v->changeTransparency();
            // The state can also be 0 because show() or hide() cut the fade short; such a view
            // leaves the set here as well.
            if (v->getFadeState() == 0) finished.push_back(v);
        }
        for (cView* v : finished) getTransparenty().erase(v);
    QV_CATCH("for (UI::VIEW_SET::iterator it = UI::getTransparenty().begin(); it != UI::getTransparenty().end(); ++it)")
}

Float getDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getDt() : 0.0f;
}

}  // namespace UI

// ---------------------------------------------------------------- cView

std::uint64_t cView::nextCreationSerial() {
    // The first serial is 1, which leaves 0 free to mean that there is no live view.
    static std::uint64_t s = 0;
    return ++s;
}

cView::cView(cView* _parent) : m_parent(_parent) {
    liveViews().insert(this);
    liveBySerial().emplace(m_creationSerial, this);
    // Takes over what the parent reports now; later changes arrive through the parent methods.
    if (m_parent) {
        m_parent->addChild(this);
        m_parentVisible = m_parent->isVisible();
        m_parentEnabled = m_parent->isEnabled();
        m_parentAbsolute = m_parent->isAbsoluteEnabled();
    }
}

// The copy has no parent, no children and no fade under way. A derived class that needs a child in
// the copy makes it itself, as cTextMoney does with its coin.
cView::cView(const cView& _src)
    : m_transparency(0),
      m_transparencySpeed(_src.m_transparencySpeed),
      m_fadeState(0),
      m_parent(nullptr),
      m_visible(_src.m_visible),
      m_enabled(_src.m_enabled),
      m_absolute(_src.m_absolute),
      m_locked(_src.m_locked) {
    liveViews().insert(this);
    liveBySerial().emplace(m_creationSerial, this);
    // Registered directly: during construction a call of enabled() would not reach the override of
    // a derived class.
    if (m_enabled) UI::addToProcess(this);
    if (m_absolute) UI::addToAbsoluteProcess(this);
}

// The place in the tree stays: neither the parent nor the children of the source are taken over.
cView& cView::operator=(const cView& _src) {
    if (this == &_src) return *this;
    m_visible = _src.m_visible;
    m_enabled = _src.m_enabled;
    m_absolute = _src.m_absolute;
    m_locked = _src.m_locked;
    m_parentVisible = true;
    m_parentEnabled = true;
    m_parentAbsolute = true;
    m_transparency = 0;
    m_fadeState = 0;
    if (m_enabled) enabled();
    if (m_absolute) absoluteEnabled();
    return *this;
}

cView::~cView() {
    // Gives back a hold. Otherwise the count of held views would stay above 0, and process passes
    // would go on searching the tree for a hold.
    setHeld(false);
    UI::getTransparenty().erase(this);
    // The first child is fetched anew in each round, because deleting a child changes the set.
    while (!m_children.empty()) {
        // Each child's destructor takes it out of this set. The view owns its
        // children.
        cView* child = *m_children.begin();
        deleteOwned(child);
        m_children.erase(child);  // in case an override kept it
    }
    if (m_parent) m_parent->removeChild(this);
    // During a pass these become pending removals, which keep the walk from stepping the destroyed
    // view.
    UI::removeFromProcess(this);
    UI::removeFromAbsoluteProcess(this);
    liveViews().erase(this);
    liveBySerial().erase(m_creationSerial);
    destroyedViews().fetch_add(1, std::memory_order_relaxed);
    cScavenger::forget(this);
}

// Relaxed order is enough, as the number is a plain count that guards no other data.
UInt cView::getDestroyedCount() { return destroyedViews().load(std::memory_order_relaxed); }

Int cView::getType() const { return 0; }
void cView::process() {}

void cView::setHeld(Bool _held) {
    // The total counts held views and not calls, so repeating the same value must not change it.
    if (_held == m_held) return;
    m_held = _held;
    if (_held)
        ++heldViews();
    else
        --heldViews();
}

Bool cView::isUnderHold() const {
    for (const cView* view = this; view; view = view->m_parent)
        if (view->m_held) return true;
    return false;
}
void cView::absoluteProcess() {}
void cView::lock() { setLocked(true); }
void cView::unlock() { setLocked(false); }
Bool cView::isLocked() const { return m_locked; }
void cView::addChild(cView* _child) { m_children.insert(_child); }
void cView::removeChild(cView* _child) { m_children.erase(_child); }

void cView::loadXML(iXML* _xml) {
    QV_TRY
        const iXML& xml = *_xml;
        Bool visible = false;
        Bool enableFlag = false;
        Bool absolute = false;
        fromString(visible, xml[u"Visible"]);
        fromString(enableFlag, xml[u"Enable"]);
        fromString(m_transparencySpeed, xml[u"TranparencySpeed"]);
        fromString(absolute, xml[u"AbsoluteEnable"]);
        // Visibility is settled before enabling, because enable() starts the view just when it is
        // visible.
        if (visible) {
            show();
        } else {
            hideSteps();
        }
        if (enableFlag) {
            enable();
        } else {
            disableSteps();
        }
        if (absolute) absoluteEnable();
    QV_CATCH("void cView::loadXML(iXML* xml_doc)")
}

// Showing resumes processing if the view and its parent are enabled, then tells the children. It
// also ends a fade, so a caller that wants one must set the state afterwards.
void cView::showed() {
    if (m_enabled && m_parentEnabled) {
        enabled();
        forEachChild(&cView::parentEnabled);
    }
    forEachChild(&cView::parentShowed);
    m_fadeState = 0;
}

// Processing stops, but the own enabled flag stays set, and so showed() can resume it.
void cView::hid() {
    if (m_enabled && m_parentEnabled) {
        disabled();
        forEachChild(&cView::parentDisabled);
    }
    forEachChild(&cView::parentHid);
    m_fadeState = 0;
}

// Passes on the news of a change without a value; getRootAlpha supplies the number.
void cView::parentTransparenty() { forEachChild(&cView::parentTransparenty); }
void cView::enabled() { UI::addToProcess(this); }
void cView::disabled() { UI::removeFromProcess(this); }
void cView::absoluteEnabled() { UI::addToAbsoluteProcess(this); }
void cView::absoluteDisabled() { UI::removeFromAbsoluteProcess(this); }

void cView::show(sCallPlace _where) {
    QV_TRY
        if (!liveFor(this, "show", _where)) return;
        m_visible = true;
        const Float before = m_transparency;
        m_transparency = 1;
        if (before != 1) parentTransparenty();
        // Under a hidden ancestor just the flag is recorded; parentShowed() runs the hook when
        // that ancestor appears.
        if (isVisible()) showed();
    QV_CATCH("void cView::show()")
}

void cView::hide(sCallPlace _where) {
    if (!liveFor(this, "hide", _where)) return;
    hideSteps();
}

// There is no test for a view already hidden, so the hooks run again on a repeated call.
void cView::hideSteps() {
    m_visible = false;
    const Float before = m_transparency;
    m_transparency = 0;
    if (before != 0) parentTransparenty();
    hid();
    forEachChild(&cView::parentHid);
}

void cView::enable(sCallPlace _where) {
    QV_TRY
        if (!liveFor(this, "enable", _where) || m_enabled) return;
        m_enabled = true;
        // When the view cannot run yet, the flag alone is kept. parentEnabled() or showed() starts
        // the view once its ancestors allow it.
        if (isEnabled() && isVisible()) {
            forEachChild(&cView::parentEnabled);
            enabled();
        }
    QV_CATCH("void cView::enable()")
}

void cView::disable(sCallPlace _where) {
    if (!liveFor(this, "disable", _where)) return;
    disableSteps();
}

void cView::disableSteps() {
    if (!m_enabled) return;
    m_enabled = false;
    forEachChild(&cView::parentDisabled);
    disabled();
}

void cView::absoluteEnable(sCallPlace _where) {
    QV_TRY
        if (!liveFor(this, "absoluteEnable", _where) || m_absolute) return;
        m_absolute = true;
        // Visibility plays no part here: a hidden view can still take its absolute step.
        if (isAbsoluteEnabled()) {
            forEachChild(&cView::parentAbsoluteEnabled);
            absoluteEnabled();
        }
    QV_CATCH("void cView::absoluteEnable()")
}

void cView::absoluteDisable(sCallPlace _where) {
    if (!liveFor(this, "absoluteDisable", _where) || !m_absolute) return;
    m_absolute = false;
    forEachChild(&cView::parentAbsoluteDisabled);
    absoluteDisabled();
}

void cView::setVisible(Bool _visible, sCallPlace _where) {
    if (_visible) {
        show(_where);
    } else {
        hide(_where);
    }
}

void cView::setEnabled(Bool _enabled, sCallPlace _where) {
    if (_enabled) {
        enable(_where);
    } else {
        disable(_where);
    }
}

// The children take the same value, with no memory of their own setting: unlocking a view also
// unlocks a child that had been locked by itself.
void cView::setLocked(Bool _locked) {
    forEachChild(&cView::setLocked, _locked);
    m_locked = _locked;
}

void cView::setParent(cView* _parent) {
    if (_parent == m_parent) return;
    if (m_parent) m_parent->removeChild(this);
    m_parent = _parent;
    if (!m_parent) {
        // A root has no parent to hide it, so its parent counts as visible.
        parentShowed();
        return;
    }
    m_parent->addChild(this);
    // Compared with the stored state, so moving between two visible parents runs no show or hide
    // hooks.
    if (m_parent->isVisible() != m_parentVisible) {
        if (m_parentVisible) {
            parentHid();
        } else {
            parentShowed();
        }
    }
    if (m_parent->isEnabled() != m_parentEnabled) {
        if (m_parentEnabled) {
            parentDisabled();
        } else {
            parentEnabled();
        }
    }
}

// Fades are run on roots, so the root's transparency stands for its whole tree.
Float cView::getRootAlpha() const {
    const cView* root = this;
    while (root->m_parent) root = root->m_parent;
    return root->m_transparency;
}

void cView::showTransparently() {
    QV_TRY
        if (m_parent) return;
        m_visible = true;
        if (isVisible()) showed();
        UI::getTransparenty().insert(this);
        // Set after showed(), which resets the state to 0. The transparency is not reset, so a
        // fade-in that interrupts a fade-out goes on from the present value.
        m_fadeState = 1;
    QV_CATCH("void cView::showTransparently()")
}

void cView::hideTransparently() {
    QV_TRY
        if (m_parent) return;
        UI::getTransparenty().insert(this);
        // The visible flag stays set during the fade; changeTransparency() calls hide() once the
        // transparency reaches 0.
        m_fadeState = 2;
        if (m_enabled) {
            // Processing stops at once; the own flag stays, so a later show()
            // resumes it.
            disabled();
            forEachChild(&cView::parentDisabled);
        }
    QV_CATCH("void cView::hideTransparently()")
}

void cView::discardTransparently() {
    QV_TRY
        if (m_parent) return;
        UI::getTransparenty().insert(this);
        m_fadeState = 3;
        // Here the own flags are cleared too, unlike in hideTransparently(), so showing an
        // ancestor or the view does not resume its steps.
        if (m_enabled) disable();
        if (m_absolute) absoluteDisable();
    QV_CATCH("void cView::discardTransparently()")
}

void cView::changeTransparency() {
    QV_TRY
        if (m_parent) return;
        // With a speed of 2 and a dt of 0.1 the step is 0.2, so a full fade takes about five
        // steps.
        const Float step = UI::getDt() * m_transparencySpeed;
        switch (m_fadeState) {
            case 1:
                m_transparency += step;
                if (m_transparency >= 1) m_fadeState = 0;
                break;
            case 2:
                m_transparency -= step;
                if (m_transparency <= 0) {
                    // hide() also sets the transparency to exactly 0, which removes the overshoot
                    // of the last step.
                    hide();
                    m_fadeState = 0;
                }
                break;
            case 3:
                m_transparency -= step;
                // Runs on past 0 before the view is discarded: with a step of 0.1 that is about
                // two more steps.
                if (m_transparency <= -0.2f) {
                    m_fadeState = 0;
                    hide();
                    // The view is still used after this call, by parentTransparenty() below and by
                    // the fading pass that reads its state, so discard() must not destroy it at
                    // once.
                    discard(this, String(kDiscardFadeWhere));
                }
                break;
            default: break;
        }
        parentTransparenty();
    QV_CATCH("void cView::changeTransparency()")
}

Bool cView::isValid(const cView* _view) {
    QV_TRY
        return liveViews().count(_view) != 0;
    QV_CATCH("Bool cView::isValid(const cView *_view)")
}

// A new view may reuse the address of a destroyed one. It then answers with its own serial, and
// comparing serials tells the two apart.
std::uint64_t cView::liveCreationSerial(const cView* _view) { return isValid(_view) ? _view->m_creationSerial : 0; }

// Serials are not handed out twice, so an old one gives null even when its address is in use
// again.
cView* cView::findLive(std::uint64_t _serial) {
    const auto it = liveBySerial().find(_serial);
    return it == liveBySerial().end() ? nullptr : it->second;
}

// Walks the live set: the method called must not add or remove children of this view, which could
// invalidate the iterator.
void cView::forEachChild(void (cView::*_method)()) {
    for (cView* child : m_children) (child->*_method)();
}

void cView::forEachChild(void (cView::*_method)(Bool), Bool _arg) {
    for (cView* child : m_children) (child->*_method)(_arg);
}

// The view comes before its children, and its set of children is read after the call, so the
// function must not destroy the view.
void cView::forEachInTree(void (*_function)(cView*)) {
    _function(this);
    for (cView* child : m_children) child->forEachInTree(_function);
}

// One call can run enabled() twice, here and again through showed(), and deeper views may hear of
// it more often still. Overrides have to bear repeats.
void cView::parentShowed() {
    m_parentVisible = true;
    // A view hidden by its own flag stops the news here, since its children stay hidden with it.
    if (!m_visible) return;
    if (m_enabled && m_parentEnabled) enabled();
    forEachChild(&cView::parentShowed);
    showed();
}

void cView::parentHid() {
    m_parentVisible = false;
    forEachChild(&cView::parentHid);
    hid();
}

void cView::parentEnabled() {
    m_parentEnabled = true;
    // The parent's state is recorded even when the view cannot run now. Its children hear nothing
    // yet; showed() or enable() tells them later.
    if (!(m_enabled && m_visible && m_parentVisible)) return;
    forEachChild(&cView::parentEnabled);
    enabled();
}

void cView::parentDisabled() {
    m_parentEnabled = false;
    forEachChild(&cView::parentDisabled);
    disabled();
}

// Works like parentEnabled(), but without the tests for visibility.
void cView::parentAbsoluteEnabled() {
    m_parentAbsolute = true;
    if (!m_absolute) return;
    forEachChild(&cView::parentAbsoluteEnabled);
    absoluteEnabled();
}

void cView::parentAbsoluteDisabled() {
    m_parentAbsolute = false;
    forEachChild(&cView::parentAbsoluteDisabled);
    absoluteDisabled();
}

}  // namespace Engine
