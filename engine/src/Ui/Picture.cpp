/*
 * Gives pictures their per-frame work and lets a progress picture show a value through its
 * animation position. process calls the process callback directly, while showed hands the shown
 * callback to the frame callback list that process runs later. cProgressAnim adds no per-frame
 * work: it moves the position only when setValue brings a different value.
 */
#include "Ui/Picture.h"

#include <algorithm>

#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

cPicture::cPicture(cView* _parent) : cControl(_parent) {}

cPicture::cPicture(const cPicture& _src)
    : cControl(_src),
      m_hiddenCallback(_src.m_hiddenCallback),
      m_shownCallback(_src.m_shownCallback),
      m_processCallback(_src.m_processCallback) {}

cPicture::~cPicture() = default;

Int cPicture::getType() const { return 2; }

void cPicture::process() {
    QV_TRY
        if (m_processCallback) m_processCallback(this);
        // PlayAnimation is read after the process callback, so a callback that switches it takes
        // effect in the same frame.
        if (getPlayAnimation()) rollAnimation(UI::getDt());
        runFrameCallbacks();
        cControl::process();
    QV_CATCH("void cPicture::process()")
}

void cPicture::loadXML(iXML* _xml) {
    QV_TRY
        cControl::loadXML(_xml);
    QV_CATCH("void cPicture::loadXML(iXML* xml_doc)")
}

void cPicture::showed() {
    cControl::showed();
    // showed() may come more than once for one change: queue it once.
    if (m_shownCallback &&
        std::find(m_frameCallbacks.begin(), m_frameCallbacks.end(), m_shownCallback) == m_frameCallbacks.end()) {
        addFrameCallback(m_shownCallback);
    }
}

void cPicture::hid() {
    cControl::hid();
    if (m_hiddenCallback) m_hiddenCallback(this);
}

cProgressAnim::cProgressAnim(cView* _parent) : cPicture(_parent) {}

cProgressAnim::cProgressAnim(const cProgressAnim& _src)
    : cPicture(_src), m_maxValue(_src.m_maxValue), m_value(_src.m_value) {
    m_dirty = true;
}

cProgressAnim::~cProgressAnim() = default;

void cProgressAnim::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        fromString(m_maxValue, (*_xml)[u"ProgressMaxValue"]);
        fromString(m_value, (*_xml)[u"ProgressCurrentValue"]);
        m_dirty = true;
    QV_CATCH("void cProgressAnim::loadXML(iXML* xml_doc)")
}

void cProgressAnim::setValue(Float _value) {
    if (_value == m_value) return;
    m_value = _value;
    // With a maximum of 100 and an animation length of 2, a value of 25 gives position 0.5.
    // setMaxValue alone moves nothing; the new maximum counts from the next differing value.
    setAnimPosition(_value * getAnimLength() / m_maxValue);
    m_dirty = true;
}

}  // namespace Engine
