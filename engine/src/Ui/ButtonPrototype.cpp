#include "Ui/ButtonPrototype.h"

#include <cmath>

#include "Sound/SoundManager.h"
#include "graphics/TextureMask.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FrameDriver.h"
#include "system/XML.h"

namespace Engine {

namespace {

cButtonPrototype::DEEP_SET& deepSet() {
    static cButtonPrototype::DEEP_SET s;
    return s;
}

// A depth no member can beat: buttons at or below it never pass.
constexpr Float kNoDepth = -1000000.0f;

cButtonPrototype* buttonOf(void* _instance) {
    // Bound as cView*; the input manager hands that pointer back.
    return static_cast<cButtonPrototype*>(static_cast<cView*>(_instance));
}

iResourcePtr takeRef(iResourcePtr _res) { return _res ? _res->addRef() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- life cycle

cButtonPrototype::cButtonPrototype(cView* _parent) : cPicture(_parent) {}

cButtonPrototype::cButtonPrototype(const cButtonPrototype& _src)
    : cPicture(_src),
      m_state(_src.m_state),
      m_onClick(_src.m_onClick),
      m_onHover(_src.m_onHover),
      m_onUnhover(_src.m_onUnhover),
      m_onPress(_src.m_onPress),
      m_userData(_src.m_userData),
      m_clickSound(takeRef(_src.m_clickSound.get())),
      m_hoverSound(takeRef(_src.m_hoverSound.get())),
      m_hasMask(_src.m_hasMask),
      m_soundEnable(true),
      m_soundOnUnclick(_src.m_soundOnUnclick),
      // Only the flag: the copy has not been shown (the copied visible flag
      // alone does not make it shown), so it joins the set when it is.
      m_isDeepProcessing(_src.m_isDeepProcessing) {
    if (_src.m_hasMask) m_mask = _src.m_mask;
}

cButtonPrototype::~cButtonPrototype() {
    try {
        QV_TRY
            disabled();
        QV_CATCH("cButtonPrototype::~cButtonPrototype()")
    } catch (const String& trace) {
        logError(trace);
        clearErrorTrace();
    } catch (...) {
        logError("cButtonPrototype::~cButtonPrototype()");
        clearErrorTrace();
    }
    m_clickSound.reset();
    m_hoverSound.reset();
    deepSet().erase(this);
}

void cButtonPrototype::process() {
    QV_TRY
        cPicture::process();
    QV_CATCH("void cButtonPrototype::process()")
}

void cButtonPrototype::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        const iXML& xml = *_xml;
        Bool deep = false;
        fromString(deep, xml[u"IsDeepProcessing"]);
        setDeepProcessing(deep);
        fromString(m_soundOnUnclick, xml[u"SoundOnUnclick"]);
        setTextureMask(xml[u"texture_mask"].narrow());
        iXML* sounds = nullptr;
        if (xml.get("Sounds", sounds)) {
            const WString& click = (*sounds)[u"Click"];
            if (!click.empty()) takeSound(m_clickSound, click.narrow());
            const WString& hover = (*sounds)[u"Hover"];
            if (!hover.empty()) takeSound(m_hoverSound, hover.narrow());
        }
    QV_CATCH("void cButtonPrototype::loadXML(iXML* xml_doc)")
}

void cButtonPrototype::takeSound(cResourceRef<iResource>& _slot, const String& _path) {
    iResourceManager* manager = iResourceManager::getInstance();
    if (!manager) throw String("Resource manager not created.");
    _slot.reset(manager->getSound(_path));
}

// ---------------------------------------------------------------- view hooks

void cButtonPrototype::showed() {
    cPicture::showed();
    if (m_isDeepProcessing) deepSet().insert(this);
}

void cButtonPrototype::hid() {
    cPicture::hid();
    if (m_isDeepProcessing) deepSet().erase(this);
}

void cButtonPrototype::enabled() {
    cPicture::enabled();
    if (cInput* input = cInput::getInstance()) {
        input->bind(CONTROL_MOUSE_LEFT_PRESSED, &cButtonPrototype::onMouseDown, this);
        input->bind(CONTROL_MOUSE_LEFT_RELEASED, &cButtonPrototype::onMouseUp, this);
        input->bindMouse(&cButtonPrototype::onMouseMove, this);
    }
    onMouseMove(CONTROL_MOUSE_X, 0, static_cast<cView*>(this));
    if (!pointInRect(cursorPosition())) setState(BUTTON_NORMAL);
}

void cButtonPrototype::disabled() {
    QV_TRY
        cPicture::disabled();
        if (cInput* input = cInput::getInstance()) {
            input->unbind(CONTROL_MOUSE_LEFT_PRESSED, ControlHandler{&cButtonPrototype::onMouseDown, this});
            input->unbind(CONTROL_MOUSE_LEFT_RELEASED, ControlHandler{&cButtonPrototype::onMouseUp, this});
            input->unbindMouse(&cButtonPrototype::onMouseMove, this);
        }
        setState(BUTTON_DISABLED);
    QV_CATCH("void cButtonPrototype::disabled()")
}

const Vector2& cButtonPrototype::cursorPosition() {
    if (iLogic* logic = iLogic::getInstance()) return logic->getCursorPosition();
    // No frame driver: the cursor rests at the origin, as the driver's does
    // before its first frame.
    static const Vector2 origin;
    return origin;
}

// ---------------------------------------------------------------- state and accessors

void cButtonPrototype::setState(eButtonState _state) {
    QV_TRY
        if (_state == m_state) return;
        setStatePicture(_state);
        m_state = _state;
    QV_CATCH("cButtonPrototype::setState")
}

void cButtonPrototype::setStatePicture(eButtonState) {}

const fButtonEvent& cButtonPrototype::getOnClick() const { return m_onClick; }
void cButtonPrototype::setOnClick(const fButtonEvent& _event) { m_onClick = _event; }
const fButtonEvent& cButtonPrototype::getOnPress() const { return m_onPress; }
void cButtonPrototype::setOnPress(const fButtonEvent& _event) { m_onPress = _event; }
const cButtonPrototype::USER_DATA& cButtonPrototype::getUserData() const { return m_userData; }
void cButtonPrototype::setUserData(const USER_DATA& _data) { m_userData = _data; }
const fButtonEvent& cButtonPrototype::getOnHover() const { return m_onHover; }
void cButtonPrototype::setOnHover(const fButtonEvent& _event) { m_onHover = _event; }
const fButtonEvent& cButtonPrototype::getOnUnhover() const { return m_onUnhover; }
void cButtonPrototype::setOnUnhover(const fButtonEvent& _event) { m_onUnhover = _event; }
const Bool& cButtonPrototype::getSoundOnUnclick() const { return m_soundOnUnclick; }
void cButtonPrototype::setSoundOnUnclick(const Bool& _value) { m_soundOnUnclick = _value; }
const Bool& cButtonPrototype::getSoundEnable() const { return m_soundEnable; }
void cButtonPrototype::setSoundEnable(const Bool& _value) { m_soundEnable = _value; }

// ---------------------------------------------------------------- hit test

Bool cButtonPrototype::pointInRect(const Vector2& _pnt) {
    QV_TRY
        if (!isPointInside(_pnt)) return false;
        if (!m_hasMask) return true;
        const Vector2& size = getSize();
        // A control of no extent has no pixel under any point.
        if (!(size.x != 0 && size.y != 0)) return false;

        // Into the control's own frame: undo the turn first and then the
        // mirroring, the reverse of how the sprite is built (mirroring flips
        // the picture inside the quad, the angle turns the quad), so the mask
        // stays on the drawn pixels also when both apply.
        const Vector2 d = _pnt - getPosition();
        const Float a = getAngle() * kDegToRad;
        const Float c = std::cos(a);
        const Float s = std::sin(a);
        Float x = d.x * c - d.y * s;
        Float y = d.x * s + d.y * c;
        if (getInverseX()) x = -x;
        if (getInverseY()) y = -y;

        const Float u = x + size.x * 0.5f;
        const Float v = y + size.y * 0.5f;
        // (W - 1) and (H - 1): the right and bottom edges map to the last
        // column and row.
        Float column = static_cast<Float>(m_mask.getWidth() - 1) * u / size.x;
        Float row = static_cast<Float>(m_mask.getHeight() - 1) * v / size.y;
        if (column < 0) column = 0;
        if (row < 0) row = 0;
        return m_mask.isSet(static_cast<Int>(column), static_cast<Int>(row));
    QV_CATCH("Bool cButtonPrototype::pointInRect(const Vector2& pnt)")
}

void cButtonPrototype::setTextureMask(const String& _path) {
    if (_path.empty()) {
        m_hasMask = false;
        return;
    }
    UI::loadTextureMask(_path, m_mask);
    m_hasMask = m_mask.getWidth() > 0 && m_mask.getHeight() > 0;
}

// ---------------------------------------------------------------- deep processing

void cButtonPrototype::setDeepProcessing(Bool _deep) {
    if (_deep == m_isDeepProcessing) return;
    m_isDeepProcessing = _deep;
    if (!isVisible()) return;
    if (_deep) {
        deepSet().insert(this);
    } else {
        deepSet().erase(this);
    }
}

cButtonPrototype* cButtonPrototype::getDeepButtonAt(const Vector2& _pnt) {
    Float best = kNoDepth;
    cButtonPrototype* candidate = nullptr;
    for (cButtonPrototype* member : deepSet()) {
        if (member->getDeep() > best && member->pointInRect(_pnt)) {
            candidate = member;
            best = member->getDeep();
        }
    }
    return candidate;
}

Bool cButtonPrototype::passesDeepRule(cButtonPrototype* _button, const Vector2& _pnt) {
    return _button && getDeepButtonAt(_pnt) == _button;
}

Bool cButtonPrototype::isDeepest(const cButtonPrototype* _button) {
    if (!deepSet().count(_button)) return false;
    for (const cButtonPrototype* member : deepSet()) {
        if (member->getDeep() > _button->getDeep()) return false;
    }
    return true;
}

const cButtonPrototype::DEEP_SET& cButtonPrototype::getDeepSet() { return deepSet(); }

// ---------------------------------------------------------------- input handlers

// The deep-processing button that one press goes to: picked once, before
// the first of the press's handlers acts, so that a button leaving the set
// in its own click (a good picked up from the field) does not hand the same
// press on to the button under it. Outside the input's dispatch the rule is
// applied afresh.
cButtonPrototype* cButtonPrototype::pressWinner(const Vector2& _pnt) {
    cInput* input = cInput::getInstance();
    if (!input || !input->isDispatching()) return getDeepButtonAt(_pnt);
    struct sPress {
        Bool known = false;
        UInt serial = 0;
        cButtonPrototype* winner = nullptr;
    };
    static sPress press;
    if (!press.known || press.serial != input->getEventSerial()) {
        press.known = true;
        press.serial = input->getEventSerial();
        press.winner = getDeepButtonAt(_pnt);
    }
    return press.winner;
}

void cButtonPrototype::onMouseDown(void* _instance) {
    cButtonPrototype* button = buttonOf(_instance);
    const Vector2& cursor = cursorPosition();
    if (!button->pointInRect(cursor)) return;
    if (button->m_isDeepProcessing && pressWinner(cursor) != button) return;
    button->clicked();
}

void cButtonPrototype::onMouseUp(void* _instance) {
    // The release goes to the button that took the press, wherever the
    // cursor is.
    cButtonPrototype* button = buttonOf(_instance);
    if (button->m_state == BUTTON_PRESSED) button->unclicked();
}

void cButtonPrototype::onMouseMove(eControl, Int, void* _instance) {
    cButtonPrototype* button = buttonOf(_instance);
    const Vector2& cursor = cursorPosition();
    if (button->pointInRect(cursor)) {
        switch (button->m_state) {
            case BUTTON_HOVER:
                if (button->m_isDeepProcessing && !passesDeepRule(button, cursor)) button->unhovered();
                break;
            case BUTTON_PRESSED: break;
            default:
                if (!button->m_isDeepProcessing || passesDeepRule(button, cursor)) {
                    button->hovered();
                } else {
                    button->unhovered();
                }
                break;
        }
    } else if (button->m_state == BUTTON_HOVER) {
        // A pressed button stays pressed while the cursor is away: the
        // release decides.
        button->unhovered();
    }
}

// ---------------------------------------------------------------- transitions

void cButtonPrototype::playSound(iResourcePtr _sound) const {
    if (!m_soundEnable || !_sound) return;
    if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(_sound);
}

void cButtonPrototype::clicked() {
    QV_TRY
        if (isLocked()) return;
        if (!m_soundOnUnclick) playSound(m_clickSound.get());
        if (isEnabled()) {
            setState(BUTTON_PRESSED);
            if (m_onUnhover) m_onUnhover(this);
            if (m_onPress) m_onPress(this);
        } else {
            setState(BUTTON_DISABLED);
        }
    QV_CATCH("void cButtonPrototype::clicked()")
}

void cButtonPrototype::unclicked() {
    QV_TRY
        if (isLocked()) return;
        if (m_soundOnUnclick) playSound(m_clickSound.get());
        if (pointInRect(cursorPosition())) {
            setState(BUTTON_HOVER);
            if (m_onHover) m_onHover(this);
            if (m_onClick) m_onClick(this);
        } else {
            unhovered();
        }
    QV_CATCH("void cButtonPrototype::unclicked()")
}

void cButtonPrototype::hovered() {
    QV_TRY
        if (isLocked()) return;
        setState(BUTTON_HOVER);
        if (m_onHover) m_onHover(this);
        // The callback may have changed the state.
        if (m_state == BUTTON_HOVER) playSound(m_hoverSound.get());
    QV_CATCH("void cButtonPrototype::hovered()")
}

void cButtonPrototype::unhovered() {
    QV_TRY
        if (isLocked()) return;
        setState(BUTTON_NORMAL);
        if (m_onUnhover) m_onUnhover(this);
    QV_CATCH("void cButtonPrototype::unhovered()")
}

}  // namespace Engine
