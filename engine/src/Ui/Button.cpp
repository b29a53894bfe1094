/*
 * Turns a button's state into what is seen on screen. The prototype's setState calls the virtual
 * setStatePicture and stores the state afterwards; the classes here answer with a texture, an
 * animation frame, or a texture plus a light. Each loadXML runs its base class first, because the
 * textures, frames and light build on what that load has set. The tick of a check box stands apart
 * from the states: it follows m_checked, which a release flips and process brings to the screen.
 */
#include "Ui/Button.h"

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Throws when there is no manager, so callers use the result without a test.
iResourceManager& resources() {
    iResourceManager* manager = iResourceManager::getInstance();
    if (!manager) throw String("Resource manager not created.");
    return *manager;
}

// A slot keeps a reference of its own, so a pointer borrowed from elsewhere needs one added before
// it goes into a slot.
iResourcePtr takeRef(iResourcePtr _res) { return _res ? _res->addRef() : nullptr; }

// Destructors never throw: the trace goes to the error log.
template <class F>
void guarded(const char* _name, F&& _body) {
    // An exception leaving a destructor would end the program, so the outer handlers stop it here.
    // The trace is cleared once logged, so that it does not run into that of a later error.
    try {
        QV_TRY
            _body();
        QV_CATCH(_name)
    } catch (const String& trace) {
        logError(trace);
        clearErrorTrace();
    } catch (...) {
        logError(_name);
        clearErrorTrace();
    }
}

}  // namespace

// ================================================================ cButton

cButton::cButton(cView* _parent) : cButtonPrototype(_parent) {}

cButton::cButton(const cButton& _src)
    : cButtonPrototype(_src),
      m_normal(_src.m_normal),
      m_pressed(_src.m_pressed),
      m_hover(_src.m_hover),
      m_disabled(_src.m_disabled) {}

// When the prototype's destructor later sets BUTTON_DISABLED, this part of the object is gone: the
// virtual call reaches the prototype's empty setStatePicture and touches none of these slots.
cButton::~cButton() {
    guarded("cButton::~cButton()", [this] {
        for (sStateTexture* slot : {&m_normal, &m_pressed, &m_hover, &m_disabled}) slot->texture.reset();
    });
}

void cButton::loadXML(iXML* _xml) {
    QV_TRY
        cButtonPrototype::loadXML(_xml);
        const iXML& xml = *_xml;
        // All slots are emptied before any is filled, so a load that fails halfway leaves empty
        // slots, which setStatePicture skips, and no textures of an earlier load.
        for (sStateTexture* slot : {&m_normal, &m_pressed, &m_hover, &m_disabled}) slot->texture.reset();
        // The normal slot comes first because takeTexture copies its name for states without a
        // path.
        m_normal.texture.reset(takeRef(getPicture()));
        m_normal.name = m_normal.texture ? xml[u"Picture"].narrow() : String();
        takeTexture(m_pressed, xml[u"texture_pressed"], m_normal);
        takeTexture(m_hover, xml[u"texture_hover"], m_normal);
        takeTexture(m_disabled, xml[u"texture_disabled"], m_normal);
    QV_CATCH("void cButton::loadXML(iXML* xml_doc)")
}

// Needs the picture already loaded and _normal already filled. With Picture "a" and only
// texture_hover "b" given, the normal, pressed and disabled slots each hold their own reference to
// "a" under the name "a", and the hover slot holds "b".
void cButton::takeTexture(sStateTexture& _slot, const WString& _path, const sStateTexture& _normal) {
    _slot.texture.reset();
    if (_path.empty()) {
        // A state without its own texture shows the normal picture.
        _slot.texture.reset(takeRef(getPicture()));
        _slot.name = _normal.name;
    } else {
        _slot.name = _path.narrow();
        // The reference that getTexture returns goes straight to the slot; unlike the shared
        // picture above, it gets no extra addRef.
        _slot.texture.reset(resources().getTexture(_slot.name));
    }
}

const cButton::sStateTexture* cButton::stateTexture(eButtonState _state) const {
    switch (_state) {
        case BUTTON_DISABLED: return &m_disabled;
        case BUTTON_NORMAL: return &m_normal;
        case BUTTON_HOVER: return &m_hover;
        case BUTTON_PRESSED: return &m_pressed;
        default: return nullptr;
    }
}

// The pointer is lent: the slot keeps its reference, so a caller that stores the texture must add
// one of its own.
iResourcePtr cButton::getStateTexture(eButtonState _state) const {
    const sStateTexture* slot = stateTexture(_state);
    return slot ? slot->texture.get() : nullptr;
}

void cButton::setStateTexture(eButtonState _state, const String& _path) {
    if (_path.empty()) return;
    sStateTexture* slot = nullptr;
    switch (_state) {
        case BUTTON_DISABLED: slot = &m_disabled; break;
        case BUTTON_NORMAL: slot = &m_normal; break;
        case BUTTON_HOVER: slot = &m_hover; break;
        case BUTTON_PRESSED: slot = &m_pressed; break;
        default: return;
    }
    slot->name = _path;
    slot->texture.reset(resources().getTexture(_path));
}

void cButton::setStatePicture(eButtonState _state) {
    const sStateTexture* slot = stateTexture(_state);
    if (slot && slot->texture) {
        // An atlas texture is found again by the sub-image's path, which
        // also renews the region the picture shows.
        if (!slot->name.empty() && resources().isAtlasImage(slot->texture.get())) {
            setPicture(slot->name);
        } else {
            setPictureResource(slot->texture.get());
        }
    }
    // Runs also for an empty slot or an unknown state, where the picture itself stays as it was.
    setDirty();
}

// ================================================================ cAnimButton

cAnimButton::cAnimButton(cView* _parent) : cButtonPrototype(_parent) {}

cAnimButton::cAnimButton(const cAnimButton& _src)
    : cButtonPrototype(_src),
      m_frameNormal(_src.m_frameNormal),
      m_framePressed(_src.m_framePressed),
      m_frameHover(_src.m_frameHover),
      m_frameDisabled(_src.m_frameDisabled) {}

cAnimButton::~cAnimButton() = default;

// During a change made through setState, m_state still holds the old state here, so the frame must
// be chosen from the argument.
void cAnimButton::setStatePicture(eButtonState _state) {
    QV_TRY
        switch (_state) {
            case BUTTON_DISABLED: setAnimFrame(m_frameDisabled); break;
            case BUTTON_NORMAL: setAnimFrame(m_frameNormal); break;
            case BUTTON_HOVER: setAnimFrame(m_frameHover); break;
            case BUTTON_PRESSED: setAnimFrame(m_framePressed); break;
            default: break;
        }
    QV_CATCH("void cAnimButton::setStatePicture(eButtonState _state)")
}

void cAnimButton::loadXML(iXML* _xml) {
    QV_TRY
        cButtonPrototype::loadXML(_xml);
        const iXML& xml = *_xml;
        fromString(m_frameNormal, xml[u"frame_normal"]);
        fromString(m_framePressed, xml[u"frame_pressed"]);
        fromString(m_frameHover, xml[u"frame_hover"]);
        fromString(m_frameDisabled, xml[u"frame_disabled"]);
        // The state chooses the frame; the animation never runs by itself.
        setPlayAnimation(false);
        const eButtonState state = isEnabled() ? BUTTON_NORMAL : BUTTON_DISABLED;
        // The state may have been taken while the view part loaded, before
        // the frames were known: show its frame now.
        if (state == m_state) {
            // setState returns early for an unchanged state. If BUTTON_NORMAL was taken while
            // m_frameNormal was still 0 and the XML then gives frame 3, only this direct call
            // brings frame 3 up.
            setStatePicture(state);
        } else {
            // A hover taken during the load is also reset to normal here; the next mouse move over
            // the button brings it back.
            setState(state);
        }
    QV_CATCH("void cAnimButton::loadXML(iXML* xml_doc)")
}

// ================================================================ cCheckButton

cCheckButton::cCheckButton(cView* _parent) : cAnimButton(_parent), m_tick(new cPicture(this)) {}

// The tick is copied as a new picture and put under this box, so each box has its own tick in its
// own view tree.
cCheckButton::cCheckButton(const cCheckButton& _src)
    : cAnimButton(_src), m_tick(new cPicture(*_src.m_tick)), m_checked(_src.m_checked) {
    m_tick->setParent(this);
}

cCheckButton::~cCheckButton() = default;

// Compares first, so repeated calls from process do not show or hide a tick that is already right.
void cCheckButton::updateTick() {
    if (m_tick->isVisible() == m_checked) return;
    if (m_checked) {
        m_tick->show();
    } else {
        m_tick->hide();
    }
}

void cCheckButton::process() {
    QV_TRY
        cAnimButton::process();
        // setChecked and unclicked change only the flag; this call makes the tick catch up.
        updateTick();
    QV_CATCH("void cCheckButton::process()")
}

void cCheckButton::loadXML(iXML* _xml) {
    QV_TRY
        cAnimButton::loadXML(_xml);
        iXML* tick = nullptr;
        if (_xml->get("Tick", tick)) m_tick->loadXML(tick);
        fromString(m_checked, (*_xml)[u"Checked"]);
        updateTick();
    QV_CATCH("void cCheckButton::loadXML(iXML* xml_doc)")
}

// The prototype's release runs first, so a click callback still reads the old value from
// isChecked, while the check callback runs after the flip and receives the new one.
void cCheckButton::unclicked() {
    QV_TRY
        cAnimButton::unclicked();
        // Every release that ends a press begun on the box toggles it, also
        // away from the box (then without the click callback).
        m_checked = !m_checked;
        if (m_onCheck) m_onCheck(this, m_checked);
    QV_CATCH("void cCheckButton::unclicked()")
}

const fCheckEvent& cCheckButton::getOnCheck() const { return m_onCheck; }
void cCheckButton::setOnCheck(const fCheckEvent& _event) { m_onCheck = _event; }
const Bool& cCheckButton::isChecked() const { return m_checked; }
// Does not run the check callback, so a callback may set the value without calling itself again.
void cCheckButton::setChecked(const Bool& _checked) { m_checked = _checked; }

// ================================================================ cLightButton

cLightButton::cLightButton(cView* _parent) : cButton(_parent), m_light(this) {}

// The light is a member, so its copy has to be placed under this button explicitly. Its own
// visible and enabled flags are then applied through the regular calls, so that the copied light
// starts in the same condition as the source's.
cLightButton::cLightButton(const cLightButton& _src)
    : cButton(_src), m_light(_src.m_light), m_lightDisabled(_src.m_lightDisabled), m_multAlpha(_src.m_multAlpha) {
    m_light.setParent(this);
    if (_src.m_light.isOwnVisible()) {
        m_light.show();
    } else {
        m_light.hide();
    }
    if (_src.m_light.isOwnEnabled()) {
        m_light.enable();
    } else {
        m_light.disable();
    }
    m_light.setPosition(getPosition());
}

cLightButton::~cLightButton() = default;

// The whole cState part is copied first and the setters follow, so that their values have the last
// word. Without _withPosition the light keeps its place, since as a child it moves along with the
// button.
void cLightButton::updateLight(Bool _withPosition) {
    QV_TRY
        static_cast<cState&>(m_light) = static_cast<const cState&>(*this);
        if (_withPosition) m_light.setPosition(getPosition());
        m_light.setSize(getSize());
        m_light.setInverseX(getInverseX());
        m_light.setInverseY(getInverseY());
        // At the default factor of 0.7 the light has 70 percent of the button's alpha and fades
        // along with it.
        m_light.setAlpha(getAlpha() * m_multAlpha);
        m_light.setAnimFrame(getAnimFrame());
        m_light.setDirty();
    QV_CATCH("void cLightButton::updateLight")
}

// The flag keeps setStatePicture from showing the light again on the next hover or press.
void cLightButton::disableLight() {
    m_lightDisabled = true;
    m_light.hide();
}

void cLightButton::loadXML(iXML* _xml) {
    QV_TRY
        cButton::loadXML(_xml);
        if (!m_lightDisabled) {
            // The button's position was stored by the load without moving
            // its children, so the light is placed here too.
            updateLight(true);
            m_light.setRenderType(LIGHT_RENDER_TYPE);
            // The small step puts the light just in front: a button at depth 5 gets its light at
            // 5.001.
            m_light.setDeep(getDeep() + 0.001f);
        }
        // The updateLight above still used the former factor. That does not show, because the
        // light is hidden next and setStatePicture updates it again when it appears.
        fromString(m_multAlpha, (*_xml)[u"MultAlpha"]);
        m_light.hide();
    QV_CATCH("void cLightButton::loadXML(iXML *xml_doc)")
}

// The button takes its new texture first, so updateLight copies the look of the new state and not
// of the one being left.
void cLightButton::setStatePicture(eButtonState _state) {
    QV_TRY
        cButton::setStatePicture(_state);
        switch (_state) {
            case BUTTON_DISABLED:
            case BUTTON_NORMAL: m_light.hide(); break;
            case BUTTON_HOVER:
            case BUTTON_PRESSED:
                if (!m_lightDisabled) {
                    m_light.show();
                    updateLight(false);
                }
                break;
            default: break;
        }
    QV_CATCH("void cLightButton::setStatePicture(eButtonState _state)")
}

// Changes of size, alpha or frame made while the light shows reach it here, before the button's
// own transform is built; a hidden light is left alone until it is shown.
void cLightButton::makeTransform() {
    QV_TRY
        if (m_light.isOwnVisible()) updateLight(false);
        cButton::makeTransform();
    QV_CATCH("void cLightButton::makeTransform()")
}

}  // namespace Engine
