/*
 * Drives the award picture as a small state machine, advanced once per frame by process and once
 * more by each setMode. Growing runs by itself through MODE_FIRST_GROWN to MODE_GROWN; after that
 * the picture waits until its owner sets another mode. For the flight the owner must call
 * setTarget before setMode(MODE_FLYING), since setMode takes the first step at once. Sizes and
 * speeds come from loadXML, which the constructor runs itself.
 */
#include "progression/Award.h"

#include <string>

#include "Sound/SoundManager.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {


Float dot(const Vector2& _a, const Vector2& _b) { return _a.x * _b.x + _a.y * _b.y; }

}  // namespace

cAward::cAward(cView* _parent, const cAwardManager::eAwardType _award) : cPicture(_parent), m_award(_award) {
    QV_TRY
        iResourceManager* resources = iResourceManager::getInstance();
        const cResourceRef<iXML> doc(resources ? resources->getXML(String("Awards/Awards.xml")) : nullptr);
        if (!doc) throw String("Layout not found: Awards/Awards.xml");
        loadXML(doc.get());
        setRenderType(getRenderType() | RT_FILTER);
        // Has to follow loadXML, which records the layout's size as m_fullSize; emptied earlier,
        // the picture would have nothing to grow to.
        setSize(Vector2(0, 0));
    QV_CATCH("cAward::cAward(cView *_parent, const cAwardManager::eAwardType _award)")
}

cAward::~cAward() {
    hide();
    disable();
}

void cAward::loadXML(iXML* _xml) {
    QV_TRY
        iXML* awards = nullptr;
        if (!_xml->get(String("Awards"), awards)) throw String("Awards is not found.");
        // Awards count from 0 in the enum but from 1 in the layout: value 0 reads the element
        // Award1.
        const String name = String("Award") + String(std::to_string(static_cast<Int>(m_award) + 1));
        iXML* award = nullptr;
        if (!awards->get(name, award)) throw name + " is not found.";
        award->getNode(String("Congratulation"), m_congratulation);
        iXML* child = nullptr;
        if (award->get(String("Effect"), child)) {
            cPicture::loadXML(child);
            // The layout position is where growth begins; PositionPanel is where it ends.
            m_start = getPosition();
            fromString(m_positionPanel, (*child)[u"PositionPanel"]);
            fromString(m_moveSpeed, (*child)[u"MoveSpeed"]);
            fromString(m_appearScaleSpeed, (*child)[u"AppearScaleSpeed"]);
        }
        if (award->get(String("Button"), child)) fromString(m_buttonSize, (*child)[u"size"]);
        // The sound is an attribute of the root, so all awards share one fanfare.
        const WString sound = (*_xml)[u"Sound"];
        if (!sound.empty()) {
            iResourceManager* resources = iResourceManager::getInstance();
            if (resources) m_sound.reset(resources->getSound(sound.narrow()));
        }
        m_fullSize = getSize();
    QV_CATCH("void cAward::loadXML(iXML *xml_doc)")
}

void cAward::stopSound() { m_sound.reset(); }

void cAward::setMode(const eMode _mode) {
    m_mode = _mode;
    setAnimPosition(0.0f);
    step();
}

void cAward::process() {
    QV_TRY
        cPicture::process();
        step();
    QV_CATCH("void cAward::process()")
}

void cAward::step() {
    const Float dt = frameDt();
    switch (m_mode) {
        case MODE_GROWING: {
            // With a speed of 2 and frames of 0.1 s the scale gains 0.2 per step and is full after
            // five. It is capped at 1, so the picture never overshoots its size or the panel
            // position.
            m_scale += m_appearScaleSpeed * dt;
            if (m_scale >= 1) {
                m_scale = 1;
                m_mode = MODE_FIRST_GROWN;
                setRenderType(getRenderType() & ~RT_FILTER);
                // The mode has just changed, so the fanfare starts once per growth. After
                // stopSound there is no sound and nothing plays.
                if (m_sound.get()) {
                    if (onFanfare)
                        onFanfare(this);
                    else if (iSoundManager* sounds = iSoundManager::getInstance())
                        sounds->playSoundImmediately(m_sound.get());
                }
            }
            setSize(m_fullSize * m_scale);
            setPosition(m_start + (m_positionPanel - m_start) * m_scale);
            break;
        }
        // Lasts a single step, to rewind the animation once the picture has its full size.
        case MODE_FIRST_GROWN:
            setAnimPosition(0.0f);
            m_mode = MODE_GROWN;
            break;
        case MODE_FLYING: {
            Vector2 position = getPosition();
            Vector2 stepVec = m_target - position;
            const Float left = stepVec.length();
            // Scales the direction to this frame's distance; the check avoids dividing by zero
            // when already at the target.
            if (left > 0) stepVec = stepVec * (m_moveSpeed * dt / left);
            position += stepVec;
            // Once the step reaches or passes the target, the rest of the way no longer points
            // along the step. From x 90 to target 100, a step of 15 leads to 105; the rest is -5,
            // the product -75, and the picture snaps to 100. A zero step also counts as landed.
            if (dot(stepVec, m_target - position) <= 0) {
                position = m_target;
                m_mode = MODE_LANDED;
            }
            setPosition(position);
            setRenderType(getRenderType() | RT_FILTER);
            // A target on the panel position leaves no distance to scale by:
            // the pop-up takes the button size at once.
            const Float whole = (m_target - m_positionPanel).length();
            const Float t = whole > 0 ? (m_target - position).length() / whole : 0.0f;
            Vector2 size;
            // The longer side runs from full to button size and the other follows in proportion,
            // so the picture is not distorted. A 400 by 200 picture with button width 100 is 250
            // by 125 at t 0.5.
            if (m_fullSize.y < m_fullSize.x) {
                size.x = m_buttonSize.x + (m_fullSize.x - m_buttonSize.x) * t;
                size.y = m_fullSize.x > 0 ? m_fullSize.y * size.x / m_fullSize.x : 0.0f;
            } else {
                size.y = m_buttonSize.y + (m_fullSize.y - m_buttonSize.y) * t;
                size.x = m_fullSize.y > 0 ? m_fullSize.x * size.y / m_fullSize.y : 0.0f;
            }
            setSize(size);
            break;
        }
        default: break;
    }
}
