/*
 * Holds the set of shown controls and their draw order, and turns a control's fields into the
 * sprite, sprite list or mesh record that gets drawn. Property changes, tree moves and the
 * animation clock mostly just store values and mark the record dirty; getSprite, getSprites and
 * getUnit call makeTransform, which rebuilds it on demand. Showing, hiding and depth changes are
 * noted in one shared draw-order record. The next draw pass or getDrawOrder folds those notes into
 * a sorted snapshot before it is walked. Pointers in the snapshot and in the note lists may
 * outlive their controls, so the order in which that refresh works matters.
 */
#include "Ui/Control.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "graphics/Animation.h"
#include "graphics/Mesh.h"
#include "graphics/Texture.h"
#include "system/ErrorTrace.h"
#include "system/NextChange.h"
#include "system/Timer.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Created on first use, so a control shown during static initialisation already finds it. Members
// are looked up by address, which lets a control's depth change while it is listed.
UI::CONTROL_SET& shownControls() {
    static UI::CONTROL_SET s;
    return s;
}

// The shown set in draw order as the last draw pass (or getDrawOrder) left
// it, kept up to date from the changes since: entries and removals are
// noted as they happen and folded in by the next pass, so a frame in which a
// few controls come and go costs the changes, not a sort of every control.
struct sDrawOrder {
    // Between passes this may still point at controls that are gone. Its entries may be read only
    // after refreshDrawOrder has taken out the noted addresses or copied the set anew.
    std::vector<cControl*> snapshot;
    // Controls that entered the set since, in any order, maybe twice; some
    // may have left it again (and be gone).
    std::vector<cControl*> added;
    // Addresses that left the set since; the controls may be gone, and a new
    // control may have entered at the same address.
    std::vector<const void*> removed;
    // The snapshot is taken again and sorted: at first, and when the changes
    // noted outgrow what folding them in would save.
    Bool rebuild = true;
    // A listed control's depth changed: an insertion pass sorts the
    // snapshot again.
    Bool stale = false;
    // Scratch of the merge.
    std::vector<cControl*> merged;

    // More changes than this and a new snapshot is cheaper.
    [[nodiscard]] size_t changeLimit() const { return snapshot.size() / 2 + 64; }
    // With 100 controls in the snapshot the limit is 100 / 2 + 64 = 114, so the 115th change asks
    // for a rebuild. The notes are then worthless and are cleared, and shownEntered and shownLeft
    // record nothing more until the rebuild is done.
    void noteChange() {
        if (added.size() + removed.size() > changeLimit()) {
            rebuild = true;
            added.clear();
            removed.clear();
        }
    }
};
sDrawOrder& drawOrder() {
    static sDrawOrder s;
    return s;
}

// Call it only when the set really took the control in. While a rebuild is pending there is
// nothing to note, because the rebuild copies the whole set.
void shownEntered(cControl* _control) {
    sDrawOrder& order = drawOrder();
    if (order.rebuild) return;
    order.added.push_back(_control);
    order.noteChange();
}
// Runs from the destructor too, so the address is kept as a plain pointer that nobody can read
// through. A control that leaves and comes back sits in both lists; the refresh handles removals
// before additions, so it ends up listed once.
void shownLeft(const cControl* _control) {
    sDrawOrder& order = drawOrder();
    if (order.rebuild) return;
    order.removed.push_back(static_cast<const void*>(_control));
    order.noteChange();
}

// Kept between passes to reuse its memory. There is a single list, so two draw passes cannot be
// nested.
std::vector<cControl*>& drawDropped() {
    static std::vector<cControl*> s;
    return s;
}

// One channel of a packed colour: 255 from 1 on, 0 up to 0 (and for NaN),
// else rounded.
UInt packChannel(Float _c) {
    // Both ends are settled before the multiplication, so lround sees only values between 0 and 1:
    // 0.5 gives 127.5, rounded to 128.
    if (_c >= 1) return 255;
    // Negated on purpose: a NaN fails the comparison and so lands here instead of reaching lround.
    if (!(_c > 0)) return 0;
    return static_cast<UInt>(std::lround(_c * 255.0f));
}

// The bytes run alpha, red, green, blue from the top, the order setColorARGB takes apart: opaque
// red (1, 0, 0, 1) packs to 0xFFFF0000.
UInt packColor(Float _r, Float _g, Float _b, Float _a) {
    return (packChannel(_a) << 24) | (packChannel(_r) << 16) | (packChannel(_g) << 8) | packChannel(_b);
}

// The flag is raised on a real change and never lowered here, so writing the same value every
// frame costs no rebuild. A NaN differs from itself and therefore marks the record dirty each
// time.
template <class T>
void setDirtyField(T& _field, const T& _value, Bool& _dirty) {
    if (_field != _value) {
        _field = _value;
        _dirty = true;
    }
}

}  // namespace

namespace UI {

// The numeric test comes first because a NaN compares false with everything; left in the plain
// comparison it would break the strict ordering that std::sort and std::merge rely on.
bool sDeepLess::operator()(const cControl* _a, const cControl* _b) const {
    const Float a = _a->getDeep();
    const Float b = _b->getDeep();
    const bool aNumber = !std::isnan(a);
    const bool bNumber = !std::isnan(b);
    // A NaN depth goes before every number: NaN against 5 gives true, 5 against NaN gives false.
    if (aNumber != bNumber) return bNumber;
    if (aNumber) {
        if (a < b) return true;
        if (b < a) return false;
    }
    // Equal depths, or two NaN depths, fall back to age: the control created earlier comes first
    // and is drawn below the later one.
    return _a->getCreationSerial() < _b->getCreationSerial();
}

const CONTROL_SET& getShownControls() { return shownControls(); }

namespace {

// Brings the snapshot up to date: the controls that left are dropped, a
// change of depth is sorted in by an insertion pass (controls move a little
// at a time), the controls that entered are sorted and merged in. The order
// is total (sDeepLess), so this gives the same order a full sort would.
void refreshDrawOrder() {
    // Removals must come first: both sorts and the merge read depths through the pointers, and
    // until the removals are applied some of those pointers may lead to controls that are gone.
    sDrawOrder& order = drawOrder();
    std::vector<cControl*>& snapshot = order.snapshot;
    const sDeepLess less;
    // The full sort reads the present depths of the present members, so notes and the stale mark
    // from before are settled by it and can be dropped.
    if (order.rebuild) {
        snapshot.assign(shownControls().begin(), shownControls().end());
        std::sort(snapshot.begin(), snapshot.end(), less);
        order.rebuild = false;
        order.stale = false;
        order.added.clear();
        order.removed.clear();
        return;
    }
    if (!order.removed.empty()) {
        // Only addresses are compared: these controls may be gone.
        std::vector<const void*>& removed = order.removed;
        // Sorted once so that each snapshot entry needs just a binary search. An address that was
        // left and taken again is erased here as well; it returns through the added list.
        std::sort(removed.begin(), removed.end());
        std::erase_if(snapshot, [&](const cControl* _control) {
            return std::binary_search(removed.begin(), removed.end(), static_cast<const void*>(_control));
        });
        removed.clear();
    }
    // What is left of the snapshot never left the set: live controls.
    if (order.stale) {
        // With depths 1, 2, 5, 3 only the last entry moves, past the 5. A snapshot that is already
        // in order costs one comparison per entry.
        for (size_t i = 1; i < snapshot.size(); ++i) {
            cControl* control = snapshot[i];
            size_t j = i;
            for (; j > 0 && less(control, snapshot[j - 1]); --j) snapshot[j] = snapshot[j - 1];
            snapshot[j] = control;
        }
        order.stale = false;
    }
    if (!order.added.empty()) {
        std::vector<cControl*>& added = order.added;
        // Once each, and only those still in the set (the set is asked by
        // address, so a control that entered and is gone is never read).
        std::sort(added.begin(), added.end(), std::less<const cControl*>());
        // std::unique drops equal neighbours only, which is why the list was sorted by address
        // first.
        added.erase(std::unique(added.begin(), added.end()), added.end());
        std::erase_if(added, [](const cControl* _control) { return shownControls().count(_control) == 0; });
        // From here on the entries are known to be listed, so their depths may be read.
        std::sort(added.begin(), added.end(), less);
        std::vector<cControl*>& merged = order.merged;
        merged.clear();
        merged.reserve(snapshot.size() + added.size());
        std::merge(snapshot.begin(), snapshot.end(), added.begin(), added.end(), std::back_inserter(merged), less);
        // The old buffer stays behind as the scratch of the next merge, so a steady number of
        // controls soon needs no new memory. Its leftover pointers are not read; the next merge
        // clears them.
        snapshot.swap(merged);
        added.clear();
    }
}

}  // namespace

// The reference is to the live snapshot: the next refresh rewrites it, and a control destroyed
// meanwhile stays in it until then.
const std::vector<cControl*>& getDrawOrder() {
    refreshDrawOrder();
    return drawOrder().snapshot;
}

// The function given may show, hide or destroy controls, but must not start another pass or call
// getDrawOrder, since both refresh the very snapshot this loop is walking. Controls shown during
// the pass wait for the next one.
void forEachShownControl(void (*_function)(cControl*)) {
    // A snapshot in draw order: a draw step may show or hide controls.
    refreshDrawOrder();
    std::vector<cControl*>& snapshot = drawOrder().snapshot;
    std::vector<cControl*>& dropped = drawDropped();
    dropped.clear();
    // The shown set holds live controls; only once a draw step destroyed a
    // view may a later one in the snapshot be gone.
    const UInt destroyed = cView::getDestroyedCount();
    // Controls are fetched a few turns ahead, their textures nearer: only
    // while no view has gone, as a later control may be one of them.
    constexpr size_t kControlsAhead = 4, kTexturesAhead = 2;
    const size_t count = snapshot.size();
    for (size_t i = 0; i < count; ++i) {
        cControl* control = snapshot[i];
        const Bool intact = cView::getDestroyedCount() == destroyed;
        if (intact) {
            // On turn 10 this fetches control 14 and the texture of control 12. Control 12 was
            // itself fetched on turn 8, so reading its texture pointer will rarely have to wait
            // for memory.
            if (i + kControlsAhead < count) snapshot[i + kControlsAhead]->prefetchForDraw();
            if (i + kTexturesAhead < count) snapshot[i + kTexturesAhead]->prefetchTexture();
        }
        // While no view has been destroyed the validity lookup is skipped. Afterwards it has to
        // succeed before isVisible may touch the control, which the order of the next test
        // ensures.
        const Bool checked = intact || cView::isValid(control);
        if (!checked || !control->isVisible()) {
            dropped.push_back(control);
            continue;
        }
        _function(control);
    }
    // A control that a draw step hid has already been taken out by hid; erase then returns 0 and
    // its departure is not noted a second time.
    for (cControl* control : dropped) {
        // By address only: the control may be gone.
        if (shownControls().erase(control)) shownLeft(control);
    }
    dropped.clear();
}

}  // namespace UI

// ---------------------------------------------------------------- life cycle

cControl::cControl(cView* _parent) : cView(_parent) { m_transparency = 1; }

// The frame callbacks, the built sprites and the mesh record are not taken over, nor is the mark
// of being listed. The dirty flag starts on, so the first request builds the copy's own record.
cControl::cControl(const cControl& _src)
    : cView(_src),
      cState(_src),
      m_angle(_src.m_angle),
      m_position(_src.m_position),
      m_size(_src.m_size),
      m_tile(_src.m_tile),
      m_renderType(_src.m_renderType),
      m_alphaRef(_src.m_alphaRef),
      m_inverseX(_src.m_inverseX),
      m_inverseY(_src.m_inverseY),
      m_doubleAnim(_src.m_doubleAnim),
      m_multiSprites(_src.m_multiSprites),
      m_dirty(true),
      m_lighting(_src.m_lighting),
      m_animPosition(_src.m_animPosition),
      m_userValue(_src.m_userValue),
      m_scale(_src.m_scale),
      m_yaw(_src.m_yaw),
      m_pitch(_src.m_pitch),
      m_lightTable(_src.m_lightTable),
      m_ambient(_src.m_ambient),
      m_specular(_src.m_specular),
      m_emissive(_src.m_emissive),
      m_power(_src.m_power),
      m_color(_src.m_color),
      m_blendLeft(_src.m_blendLeft),
      m_blendTime(_src.m_blendTime),
      m_aniblend(_src.m_aniblend),
      m_animFlow(_src.m_animFlow),
      m_deep(_src.m_deep) {}

// Takes less than the copy constructor does: of the colour only the alpha, while tiling, alpha
// reference, the double and multi sprite switches, the user value and the blend settings stay this
// control's own. Its place in the view tree is not touched either.
cControl& cControl::operator=(const cControl& _src) {
    if (this == &_src) return *this;
    cState::operator=(_src);
    m_angle = _src.m_angle;
    m_color.a = _src.m_color.a;
    m_position = _src.m_position;
    m_size = _src.m_size;
    m_renderType = _src.m_renderType;
    m_animPosition = _src.m_animPosition;
    m_inverseX = _src.m_inverseX;
    m_inverseY = _src.m_inverseY;
    m_lighting = _src.m_lighting;
    m_scale = _src.m_scale;
    m_yaw = _src.m_yaw;
    m_pitch = _src.m_pitch;
    m_lightTable = _src.m_lightTable;
    m_ambient = _src.m_ambient;
    m_specular = _src.m_specular;
    m_emissive = _src.m_emissive;
    m_power = _src.m_power;
    m_animFlow = _src.m_animFlow;
    // Goes through setDeep so that the children's depths shift along and a listed control gets
    // sorted again. The position above is stored directly and leaves the children where they are.
    setDeep(_src.m_deep);
    m_dirty = true;
    return *this;
}

cControl::~cControl() {
    // Leaves the shown set; the view's part disables and tells the children.
    cControl::hid();
    // Has an effect only if the view's part of hiding led to the control being listed again; its
    // address must not stay in the set once the memory is released.
    if (shownControls().erase(this)) shownLeft(this);
}

Int cControl::getType() const { return 1; }

void cControl::process() {
    QV_TRY
        if (m_aniblend) {
            // With a blend time of 0.5 and steps of 0.1 the weight of the old pose runs 0.8, 0.6,
            // 0.4, 0.2, 0. The step that reaches the end writes the 0, and later calls skip the
            // branch.
            if (m_blendLeft > 0) {
                m_blendLeft = std::max(0.0f, m_blendLeft - UI::getDt());
                // A blend time of zero gives weight 0 at once instead of a division by zero.
                m_unit.m_blendWeight = m_blendTime > 0 ? m_blendLeft / m_blendTime : 0.0f;
            }
        }
        cView::process();
    QV_CATCH("void cControl::process()")
}

void cControl::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        const iXML& xml = *_xml;

        // Starts from 0 and not from the current depth, so loading an element without this
        // attribute puts the control at depth 0.
        Float deep = 0;
        fromString(deep, xml[u"deep"]);
        setDeep(deep);
        fromString(m_position, xml[u"position"]);
        fromString(m_size, xml[u"size"]);
        // Stays in degrees and is converted where it is used, unlike pitch and yaw below, which
        // are stored in radians.
        fromString(m_angle, xml[u"angle"]);
        fromString(m_tile, xml[u"tile"]);
        UInt alphaRef = m_alphaRef;
        fromString(alphaRef, xml[u"AlphaRef"]);
        // Only the low byte is kept: 300 is stored as 44.
        m_alphaRef = static_cast<Byte>(alphaRef & 0xFF);
        m_animPosition = 0;
        fromString(m_animPosition, xml[u"anim_position"]);
        fromString(m_color, xml[u"color"]);
        // Read after the colour so that a separate alpha attribute wins over the alpha given
        // there.
        fromString(m_color.a, xml[u"alpha"]);
        fromString(m_renderType, xml[u"RenderType"]);
        // Has to follow the reading of RenderType, which would overwrite the added flag.
        if (m_tile.x > 0 && m_tile.y > 0) m_renderType |= RENDER_MIRROR_ADDRESS;
        m_animFlow = ANIM_FORWARD;
        fromString(m_animFlow, xml[u"AnimFlow"]);
        fromString(m_inverseX, xml[u"InverceX"]);
        fromString(m_inverseY, xml[u"InverceY"]);
        fromString(m_doubleAnim, xml[u"DoubleAnimRender"]);
        fromString(m_multiSprites, xml[u"MultiSprites"]);
        // Degrees in the data; only a value read here is converted, so a
        // second load does not rescale radians already stored.
        Float degrees = NAN;
        fromString(degrees, xml[u"pitch"]);
        if (!std::isnan(degrees)) m_pitch = degrees * kDegToRad;
        degrees = NAN;
        fromString(degrees, xml[u"yaw"]);
        if (!std::isnan(degrees)) m_yaw = degrees * kDegToRad;
        fromString(m_scale, xml[u"scale"]);
        fromString(m_lighting, xml[u"LightingEnable"]);
        // Read as a signed number so that the data may say -1; makeUnit casts the stored value
        // back and gets -1 again.
        Int lightTable = static_cast<Int>(m_lightTable);
        fromString(lightTable, xml[u"LightTable"]);
        m_lightTable = static_cast<UInt>(lightTable);
        fromString(m_ambient, xml[u"AmbientColor"]);
        fromString(m_specular, xml[u"SpecularColor"]);
        fromString(m_emissive, xml[u"EmissiveColor"]);
        fromString(m_power, xml[u"Power"]);
        fromString(m_blendTime, xml[u"AnimBlendTime"]);
        fromString(m_aniblend, xml[u"IsAniblend"]);

        cState::loadXML(_xml);
        m_dirty = true;
    QV_CATCH("void cControl::loadXML(iXML* xml_doc)")
}

// The insert reports whether the control is new to the set, so being shown twice is noted once.
// The mark beside it spares setDeep a lookup in the set.
void cControl::showed() {
    if (shownControls().insert(this).second) shownEntered(this);
    m_listedShown = true;
    cView::showed();
}

// A control that is not listed, for instance one a draw pass has already dropped, skips the note,
// but the view's part still runs.
void cControl::hid() {
    if (shownControls().erase(this)) {
        m_listedShown = false;
        shownLeft(this);
    }
    cView::hid();
}

// The root alpha is multiplied into the packed colour and the materials, so a change further up
// the tree makes the built record outdated.
void cControl::parentTransparenty() {
    m_dirty = true;
    cView::parentTransparenty();
}

// ---------------------------------------------------------------- properties

const Float& cControl::getAngle() const { return m_angle; }
void cControl::setAngle(const Float& _v) { setDirtyField(m_angle, _v, m_dirty); }
const Float& cControl::getAlpha() const { return m_color.a; }
void cControl::setAlpha(const Float& _v) { setDirtyField(m_color.a, _v, m_dirty); }
const Vector2& cControl::getSize() const { return m_size; }
void cControl::setSize(const Vector2& _v) { setDirtyField(m_size, _v, m_dirty); }
void cControl::setAlphaRef(const Byte& _v) { setDirtyField(m_alphaRef, _v, m_dirty); }
const Float& cControl::getAnimPosition() const { return m_animPosition; }
void cControl::setAnimPosition(const Float& _v) { setDirtyField(m_animPosition, _v, m_dirty); }
const Vector2& cControl::getTile() const { return m_tile; }
void cControl::setTile(const Vector2& _v) { setDirtyField(m_tile, _v, m_dirty); }
const Bool& cControl::getInverseX() const { return m_inverseX; }
void cControl::setInverseX(const Bool& _v) { setDirtyField(m_inverseX, _v, m_dirty); }
const Bool& cControl::getInverseY() const { return m_inverseY; }
void cControl::setInverseY(const Bool& _v) { setDirtyField(m_inverseY, _v, m_dirty); }
void cControl::setDoubleAnimRender(const Bool& _v) { setDirtyField(m_doubleAnim, _v, m_dirty); }
void cControl::setMultiSprites(const Bool& _v) { setDirtyField(m_multiSprites, _v, m_dirty); }
const DXColor& cControl::getColor() const { return m_color; }
void cControl::setColor(const DXColor& _v) { setDirtyField(m_color, _v, m_dirty); }
const Vector3& cControl::getScale() const { return m_scale; }
void cControl::setScale(const Vector3& _v) { setDirtyField(m_scale, _v, m_dirty); }
const Float& cControl::getYaw() const { return m_yaw; }
void cControl::setYaw(const Float& _v) { setDirtyField(m_yaw, _v, m_dirty); }
const Float& cControl::getPitch() const { return m_pitch; }
void cControl::setPitch(const Float& _v) { setDirtyField(m_pitch, _v, m_dirty); }
const Bool& cControl::getLightingEnable() const { return m_lighting; }
void cControl::setLightingEnable(const Bool& _v) { setDirtyField(m_lighting, _v, m_dirty); }
const UInt& cControl::getLightTable() const { return m_lightTable; }
void cControl::setLightTable(const UInt& _v) { setDirtyField(m_lightTable, _v, m_dirty); }
const DXColor& cControl::getAmbientColor() const { return m_ambient; }
void cControl::setAmbientColor(const DXColor& _v) { setDirtyField(m_ambient, _v, m_dirty); }
const DXColor& cControl::getSpecularColor() const { return m_specular; }
void cControl::setSpecularColor(const DXColor& _v) { setDirtyField(m_specular, _v, m_dirty); }
const DXColor& cControl::getEmissiveColor() const { return m_emissive; }
void cControl::setEmissiveColor(const DXColor& _v) { setDirtyField(m_emissive, _v, m_dirty); }
const Float& cControl::getPower() const { return m_power; }
void cControl::setPower(const Float& _v) { setDirtyField(m_power, _v, m_dirty); }
const Bool& cControl::getIsAniblend() const { return m_aniblend; }
// The setters from here on that leave the dirty flag alone store values which neither makeSprite
// nor makeUnit reads: the blend settings, the render type and the animation flow.
void cControl::setIsAniblend(const Bool& _v) { m_aniblend = _v; }
const Float& cControl::getAnimBlendLeft() const { return m_blendLeft; }
void cControl::setAnimBlendLeft(const Float& _v) { m_blendLeft = _v; }
const Float& cControl::getAnimBlendTime() const { return m_blendTime; }
void cControl::setAnimBlendTime(const Float& _v) { m_blendTime = _v; }
void cControl::setRenderType(const UInt& _v) { m_renderType = _v; }
const UInt& cControl::getAnimFlow() const { return m_animFlow; }
void cControl::setAnimFlow(const UInt& _v) { m_animFlow = _v; }

void cControl::setPositionXY(Float _x, Float _y) { setPosition(Vector2(_x, _y)); }

// 0x80FF0000 gives red 1, green and blue 0 and alpha 128 / 255, about 0.502; packColor turns that
// back into the same number.
void cControl::setColorARGB(UInt _argb) {
    const Float k = 1.0f / 255.0f;
    setColor(DXColor(static_cast<Float>((_argb >> 16) & 0xFF) * k, static_cast<Float>((_argb >> 8) & 0xFF) * k,
                     static_cast<Float>(_argb & 0xFF) * k, static_cast<Float>((_argb >> 24) & 0xFF) * k));
}

// Tells whether the control is listed, not whether it is visible: one that became invisible
// without hid stays listed until a draw pass drops it.
Bool cControl::isShown() const { return shownControls().count(this) != 0; }

// ---------------------------------------------------------------- tree moves

void cControl::setPosition(const Vector2& _position) {
    // Positions are absolute, so children are moved by the same offset: when the parent goes from
    // (10, 10) to (15, 10), a child at (12, 20) goes to (17, 20). The offset needs the old
    // position and is therefore taken before the store.
    QV_TRY
        applyToChildren(&cControl::shiftPosition, _position - m_position);
        m_position = _position;
        m_dirty = true;
    QV_CATCH("void cControl::setPosition(const Vector2& _position)")
}

// Going through setPosition makes the child move its own children in turn, so the offset reaches
// the whole subtree.
void cControl::shiftPosition(const Vector2& _delta) {
    setPosition(m_position + _delta);
    m_dirty = true;
}

void cControl::setDeep(const Float& _deep) {
    // Children keep their distance in depth: a parent going from 10 to 12 takes a child at 11 to
    // 13. As with the position, the difference must be formed before the new value is stored.
    QV_TRY
        const Float value = _deep;  // _deep may alias m_deep
        applyToChildren(&cControl::shiftDeep, value - m_deep);
        // A move within the shown set changes only the draw order, which
        // the next draw pass sorts again.
        if (value != m_deep && m_listedShown) drawOrder().stale = true;
        m_deep = value;
        m_dirty = true;
    QV_CATCH("void cControl::setDeep(const Float& v)")
}

void cControl::shiftDeep(const Float& _delta) {
    setDeep(m_deep + _delta);
    m_dirty = true;
}

void cControl::applyToChildren(void (cControl::*_method)(const Vector2&), const Vector2& _arg) {
    // Children that are not controls have no position to move.
    for (cView* child : m_children) {
        if (cControl* control = dynamic_cast<cControl*>(child)) (control->*_method)(_arg);
    }
}

// The depth counterpart of the overload above; the parameter type of the method passed in selects
// between the two.
void cControl::applyToChildren(void (cControl::*_method)(const Float&), const Float& _arg) {
    for (cView* child : m_children) {
        if (cControl* control = dynamic_cast<cControl*>(child)) (control->*_method)(_arg);
    }
}

// ---------------------------------------------------------------- animation clock

void cControl::rollAnimation(Float _dt) {
    QV_TRY
        const Float length = getAnimLength();
        // Forward is tested first, so it wins if both direction flags are set. With neither the
        // position stands still.
        if (m_animFlow & ANIM_FORWARD) {
            m_animPosition += _dt;
        } else if (m_animFlow & ANIM_BACKWARD) {
            m_animPosition -= _dt;
        }
        // The overshoot is reflected and the direction turned: with length 2 a step to 2.2 becomes
        // 1.8 running backwards, and a step to -0.2 becomes 0.2 running forwards.
        if (m_animFlow & ANIM_PINGPONG) {
            if ((m_animFlow & ANIM_FORWARD) && m_animPosition > length) {
                m_animPosition = 2 * length - m_animPosition;
                m_animFlow = (m_animFlow & ~ANIM_FORWARD) | ANIM_BACKWARD;
            } else if ((m_animFlow & ANIM_BACKWARD) && m_animPosition < 0) {
                m_animPosition = -m_animPosition;
                m_animFlow = (m_animFlow & ~ANIM_BACKWARD) | ANIM_FORWARD;
            }
        }
        m_dirty = true;

        // The next picture, in game time (the clock may run at a multiple of
        // it): a still screen waits for it. Blended frames change every
        // frame; a mesh's frames are not compared; a clock that does not run,
        // or stands on the end of an animation that does not loop, tells
        // nothing.
        const Float step = frameDt();
        if (!(_dt > 0) || !(step > 0) || getMesh()) return;
        if (m_doubleAnim) {
            changeWithin(0);
            return;
        }
        const Bool forward = (m_animFlow & ANIM_FORWARD) != 0;
        if (!forward && !(m_animFlow & ANIM_BACKWARD)) return;
        const Bool bounces = (m_animFlow & ANIM_PINGPONG) != 0;
        if (!getAnimLoop() && !bounces && (forward ? m_animPosition >= length : m_animPosition <= 0)) return;
        const Float left = timeToNextCell(wrapAnimationTime(m_animPosition), length, getFramesCount(), forward);
        // Converts from the animation's clock to game time: with _dt 0.04 in a frame of 0.02 the
        // clock runs twice as fast, so 0.1 left on it is 0.05 of game time. A negative result
        // announces no change.
        if (left >= 0) changeWithin(left * step / _dt);
    QV_CATCH("cControl::rollAnimation")
}

// With length 2 and 4 frames, position 1.1 gives 0.55 * 4 = 2.2, frame 2. There must be at least
// one frame, since frames - 1 is unsigned.
UInt cControl::getAnimFrame() const {
    const Float length = getAnimLength();
    const UInt frames = getFramesCount();
    // Tested before the division, so a length of 0 with the position at 0 ends here and never
    // divides.
    if (m_animPosition >= length) return frames - 1;
    // Before the start (the clock runs backwards between rebuilds) or NaN.
    if (!(m_animPosition > 0)) return 0;
    const UInt frame = static_cast<UInt>(m_animPosition / length * static_cast<Float>(frames));
    // Rounding just below the end may bring the product up to the frame count, which would be one
    // frame too far.
    return std::min(frame, frames - 1);
}

void cControl::setAnimFrame(UInt _frame) {
    // Setting the frame already showing leaves the position inside it alone, so repeated calls do
    // not hold the clock at the frame's start.
    QV_TRY
        if (getAnimFrame() == _frame) return;
        const Float length = getAnimLength();
        // Goes to the start of the frame: frame 2 of 4 with length 2 gives 1.0. A number beyond
        // the last frame is clamped to the length, which shows the last frame.
        const Float position = static_cast<Float>(_frame) * length / static_cast<Float>(getFramesCount());
        m_animPosition = std::clamp(position, 0.0f, length);
        m_dirty = true;
    QV_CATCH("void cControl::setAnimFrame(UInt _frame)")
}

// With 4 frames, 3 is followed by 0 when looping and by 3 again when not.
UInt cControl::nextAnimFrame(UInt _frame) const {
    const UInt frames = getFramesCount();
    if (_frame + 1 < frames) return _frame + 1;
    return getAnimLoop() ? (_frame + 1) % frames : frames - 1;
}

// With length 2 and looping, 5.5 becomes 5.5 - 2 * 2 = 1.5 and -0.5 becomes -0.5 + 2 = 1.5.
// Without looping the time is held between 0 and the length. A time equal to the length is left as
// it is.
Float cControl::wrapAnimationTime(Float _time) const {
    const Float length = getAnimLength();
    const Bool loop = getAnimLoop();
    if (_time > length) _time = loop ? _time - std::trunc(_time / length) * length : length;
    if (_time < 0) _time = loop ? _time - (std::trunc(_time / length) - 1) * length : 0;
    return _time;
}

// A hook for derived kinds. makeTransform calls it before building the record, so fields changed
// here still go into that record.
void cControl::animationFinished() {}

// ---------------------------------------------------------------- records

void cControl::makeTransform() {
    // Does nothing unless the record is dirty. Code that changes a field read by makeSprite or
    // makeUnit must therefore raise m_dirty, or the old picture stays.
    QV_TRY
        if (!m_dirty) return;
        // Must come before the wrap, which pulls the position back to the length and would hide
        // that the end was passed.
        if (m_animPosition > getAnimLength() && !getAnimLoop()) animationFinished();
        m_animPosition = wrapAnimationTime(m_animPosition);
        // A mesh takes precedence: the sprites are not rebuilt while there is one.
        if (getMesh()) {
            makeUnit(m_unit);
            m_dirty = false;
            return;
        }
        const UInt frame = getAnimFrame();
        if (!m_doubleAnim) {
            if (m_multiSprites) {
                makeSprites(m_sprites, frame, 1);
            } else {
                makeSprite(m_sprite, frame, 1);
            }
        } else {
            // t is the share of the current frame that has passed. At 0.25 the current frame has
            // alpha 1 and the next 0.5, at 0.5 both have 1, at 0.75 it is 0.5 and 1. At the end of
            // an animation that does not loop t is 1 and the second sprite carries the last frame.
            const Float frameLength = getAnimLength() / static_cast<Float>(getFramesCount());
            const Float t = (m_animPosition - static_cast<Float>(frame) * frameLength) / frameLength;
            makeSprite(m_sprite, frame, std::min(2 * (1 - t), 1.0f));
            makeSprite(m_sprite2, nextAnimFrame(frame), std::min(2 * t, 1.0f));
        }
        m_dirty = false;
    QV_CATCH("void cControl::makeTransform()")
}

void cControl::makeSprite(iGraphics::sSprite& _sprite, UInt _frame, Float _alpha) {
    QV_TRY
        const Bool tiled = m_tile.x > 0 && m_tile.y > 0;
        const UInt columns = getAnimColumns();
        // Frames are numbered row by row: with 8 columns, frame 10 is column 2 of row 1. The
        // column count must not be 0.
        const UInt column = _frame % columns;
        const UInt row = _frame / columns;

        Vector2 base(0, 0);
        Vector2 extent(1, 1);
        const cTexture* texture = getTexture();
        // An atlas entry wins over tiling, as coordinates beyond its rectangle would read the
        // neighbouring entries. A texture without a size is passed over here to avoid dividing by
        // zero.
        if (getAtlasIndex() >= 0 && texture && texture->getTextureWidth() && texture->getTextureHeight()) {
            const Float w = static_cast<Float>(texture->getTextureWidth());
            const Float h = static_cast<Float>(texture->getTextureHeight());
            base = Vector2(getAtlasX() / w, getAtlasY() / h);
            extent = Vector2(getAtlasWidth() / w, getAtlasHeight() / h);
        } else if (tiled) {
            // The picture repeats by going beyond 1: a width of 200 with a tile of 50 gives an
            // extent of 4.
            extent = Vector2(m_size.x / m_tile.x, m_size.y / m_tile.y);
        }

        const Vector2 cell(extent.x / static_cast<Float>(columns), extent.y / static_cast<Float>(getAnimRows()));
        const Float left = base.x + static_cast<Float>(column) * cell.x;
        const Float top = base.y + static_cast<Float>(row) * cell.y;
        // Mirroring swaps the texture edges and leaves the corners in place, so the rectangle that
        // isPointInside tests is not affected.
        _sprite.m_left = m_inverseX ? left + cell.x : left;
        _sprite.m_right = m_inverseX ? left : left + cell.x;
        _sprite.m_top = m_inverseY ? top + cell.y : top;
        _sprite.m_bottom = m_inverseY ? top : top + cell.y;

        // On a screen with y downwards a positive angle turns
        // counter-clockwise.
        const Float a = m_angle * kDegToRad;
        const Float c = std::cos(a);
        const Float s = std::sin(a);
        const Float hw = m_size.x * 0.5f;
        const Float hh = m_size.y * 0.5f;
        // Turns an offset from the centre, which is what m_position means here: at 90 degrees (10,
        // 0) becomes (0, -10), upwards on the screen. isPointInside undoes exactly this turn, so
        // the two must be changed together.
        auto place = [&](iGraphics::sCorner& _corner, Float _x, Float _y) {
            _corner.x = m_position.x + (_x * c + _y * s);
            _corner.y = m_position.y + (-_x * s + _y * c);
        };
        place(_sprite.m_topLeft, -hw, -hh);
        place(_sprite.m_topRight, hw, -hh);
        place(_sprite.m_bottomLeft, -hw, hh);
        place(_sprite.m_bottomRight, hw, hh);

        // The three alphas multiply: root 0.5, own 0.5 and a blend of 1 give 0.25, packed as 64.
        const UInt color = packColor(m_color.r, m_color.g, m_color.b, getRootAlpha() * m_color.a * _alpha);
        _sprite.m_topLeft.color = _sprite.m_topRight.color = color;
        _sprite.m_bottomLeft.color = _sprite.m_bottomRight.color = color;
    QV_CATCH("void cControl::makeSprite(iGraphics::sSprite& _sprite, UInt _frame)")
}

void cControl::makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha) {
    // This version makes a single sprite, the same one makeSprite alone would give.
    QV_TRY
        _sprites.resize(1);
        makeSprite(_sprites[0], _frame, _alpha);
    QV_CATCH("void cControl::makeSprites( std::vector<iGraphics::sSprite >& _sprites, UInt _frame, Float _alpha )")
}

void cControl::makeUnit(iGraphics::sUnit& _unit) {
    // Leaves the blend weight and blend pose in the record untouched; process, setMesh and
    // setAnimation maintain those between rebuilds.
    QV_TRY
        _unit.m_mesh = getMesh();
        _unit.m_animation = getAnimation();
        _unit.m_texture = getPicture();
        if (const cAnimation* animation = dynamic_cast<const cAnimation*>(getAnimation())) {
            // Stretches the control's clock onto the animation's own length: position 0.5 of 2 in
            // an animation 4 long gives time 1.0.
            _unit.m_time = m_animPosition * animation->getLength() / getAnimLength();
        }
        // The axis matrix turns the y and z axes over: screen y runs down.
        const Matrix flip = Matrix::fromAxes(Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1), Vector3(0, 0, 0));
        // Yaw and pitch are already radians here. The flat angle takes no part in a mesh's
        // placement, and the depth serves as its z coordinate.
        _unit.m_world = flip * Matrix::scaling(m_scale) * Matrix::rotationAxis(Vector3(0, 1, 0), -m_yaw) *
                        Matrix::rotationAxis(Vector3(1, 0, 0), -m_pitch) *
                        Matrix::translation(Vector3(m_position.x, m_position.y, m_deep));
        _unit.m_lit = m_lighting;
        _unit.m_lightTable = static_cast<Int>(m_lightTable);
        const Float r = getRootAlpha();
        // Works on a copy, so the stored colours keep their own alpha and repeated rebuilds do not
        // fade them further.
        auto fade = [r](DXColor _c) {
            _c.a *= r;
            return _c;
        };
        _unit.m_material.m_ambient = fade(m_ambient);
        _unit.m_material.m_diffuse = fade(m_color);
        _unit.m_material.m_specular = fade(m_specular);
        _unit.m_material.m_emissive = fade(m_emissive);
        _unit.m_material.m_power = m_power;
    QV_CATCH("void cControl::makeUnit(iGraphics::sUnit& _unit)")
}

const iGraphics::sSprite& cControl::getSprite() {
    // The reference returned is to the control's own record, which the next rebuild overwrites.
    QV_TRY
        makeTransform();
        if (m_multiSprites && !m_sprites.empty()) return m_sprites.front();
        return m_sprite;
    QV_CATCH("const iGraphics::sSprite& cControl::getSprite()")
}

void cControl::prefetchForDraw() const {
    const char* first = reinterpret_cast<const char*>(this);
    const char* end = reinterpret_cast<const char*>(&m_sprite + 1);
    for (const char* p = first; p < end; p += 64) __builtin_prefetch(p);
    // The object need not start on a 64-byte boundary. Starting 48 bytes into one and 100 bytes
    // long, it spans three blocks, while the loop touches just the first two.
    __builtin_prefetch(end - 1);
}

void cControl::prefetchTexture() const {
    if (const cTexture* texture = cachedTexture()) texture->prefetch();
}

const cControl::SPRITES& cControl::getSprites() {
    // The list is filled only while multi sprites are on and neither a mesh nor double animation
    // is in use; otherwise it holds whatever was last built.
    QV_TRY
        makeTransform();
        return m_sprites;
    QV_CATCH("const iGraphics::sSprite& cControl::getSprite()")
}

const iGraphics::sUnit& cControl::getUnit() {
    QV_TRY
        makeTransform();
        return m_unit;
    QV_CATCH("const iGraphics::sUnit& cControl::getUnit()")
}

// ---------------------------------------------------------------- hit test

Bool cControl::isPointInside(const Vector2& _point) const {
    // The position is the centre and the edges count as inside: for size (100, 40) at (200, 100)
    // the point (250, 120) still hits.
    Vector2 d = _point - m_position;
    const Float a = getAngle() * kDegToRad;
    if (a != 0) {
        // The inverse of the sprite's rotation.
        const Float c = std::cos(a);
        const Float s = std::sin(a);
        // At 90 degrees the offset (0, -10) goes back to (10, 0), so the bounds can be tested
        // against the unturned half sizes.
        d = Vector2(d.x * c - d.y * s, d.x * s + d.y * c);
    }
    const Float hw = m_size.x / 2;
    const Float hh = m_size.y / 2;
    return -hw <= d.x && d.x <= hw && -hh <= d.y && d.y <= hh;
}

// ---------------------------------------------------------------- callbacks

void cControl::addFrameCallback(FRAME_CALLBACK _callback) {
    // Null is refused here because runFrameCallbacks calls the entries without a check.
    if (_callback) m_frameCallbacks.push_back(_callback);
}

void cControl::runFrameCallbacks() {
    auto it = m_frameCallbacks.begin();
    while (it != m_frameCallbacks.end()) {
        // Moves on before the call, so that erasing the current entry leaves the iterator usable.
        // A callback that returns true is finished and removed. It must not destroy the control,
        // whose list is used again right after the call.
        auto current = it++;
        if ((*current)(this)) m_frameCallbacks.erase(current);
    }
}

// ---------------------------------------------------------------- mesh animation

void cControl::setMesh(iResourcePtr _mesh) {
    // The stored blend pose belongs to the bones of the old mesh, so a different mesh ends the
    // blend, while setting the same mesh again lets it run on. The comparison needs the old mesh
    // and so precedes the store.
    if (_mesh != getMesh()) {
        m_blendLeft = 0;
        m_unit.m_blendWeight = 0;
    }
    cState::setMesh(_mesh);
}

void cControl::setAnimation(iResourcePtr _animation) {
    QV_TRY
        cAnimation* old = dynamic_cast<cAnimation*>(getAnimation());
        // The mesh asked for is the one in the built record, so a control whose record has not
        // been built with a mesh yet switches without blending.
        if (m_aniblend && getAnimation() && m_unit.m_mesh) {
            if (isVisible()) {
                const iMesh* mesh = dynamic_cast<const iMesh*>(m_unit.m_mesh);
                const std::vector<Matrix>* bones = mesh ? mesh->getBones() : nullptr;
                // A pose can be mixed only bone by bone, so the mesh must have as many bones as
                // the old animation has nodes. The blend then starts with the full weight on the
                // old pose, and process runs it down.
                if (old && bones && bones->size() == old->getNodeCount()) {
                    m_blendLeft = m_blendTime;
                    m_unit.m_blendWeight = 1;
                } else {
                    m_blendLeft = 0;
                    m_unit.m_blendWeight = 0;
                }
                // The old pose, a little later than last shown, to blend from.
                if (old) {
                    old->setTime(old->getCurrentTime() + 0.01f, bones);
                    m_unit.m_blendPose = old->getFrames();
                }
            } else {
                m_blendLeft = 0;
                m_unit.m_blendWeight = 0;
            }
            // Stored only after the old pose was taken, while the state still held the old
            // animation.
            cState::setAnimation(_animation);
        } else {
            cState::setAnimation(_animation);
            m_unit.m_blendWeight = 0;
        }
    QV_CATCH("void cControl::setAnimation(iResourcePtr _resource)")
}

// The direction belongs to the caller and is set to 0 when the fade ends. From alpha 0.1 with
// direction -1 and step 0.25 the sum is -0.15, so the control gets alpha 0 and is hidden. Landing
// exactly on 0 does not end a fade out; the next step does.
void stepFade(cControl& _control, Float& _direction, Float _step) {
    Float alpha = _control.getAlpha() + _direction * _step;
    if (alpha < 0) {
        alpha = 0;
        _direction = 0;
        _control.hide();
    } else if (alpha >= 1) {
        alpha = 1;
        _direction = 0;
    }
    _control.setAlpha(alpha);
}

}  // namespace Engine
