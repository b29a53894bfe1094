/*
 * Turns a press on a track or its thumb into a drag, and the cursor's place during that drag into
 * a value. The press handlers of both views lead to startDrag and the releases to endDrag, with
 * the box's m_dragging as the shared flag that makes one press or release count once. While the
 * flag is set, process maps the cursor to a value, stores it, reports it and then moves the thumb.
 * process and placeSlider take the track's ends from the same trackEnds, so the thumb lands under
 * the cursor that produced the value.
 */
#include "Ui/ScrollBox.h"

#include <cmath>

#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

// ================================================================ cSlider

cScrollBox::cSlider::cSlider(cView* _parent) : cButton(_parent) {}

cScrollBox::cSlider::~cSlider() = default;

// Gives null when the parent is no scroll box, so the callers test the result before they touch
// the drag flag.
cScrollBox* cScrollBox::cSlider::box() const { return dynamic_cast<cScrollBox*>(getParent()); }

void cScrollBox::cSlider::clicked() {
    QV_TRY
        cButtonPrototype::clicked();
        cScrollBox* owner = box();
        if (owner && !owner->m_dragging) owner->startDrag();
    QV_CATCH("void cScrollBox::cSlider::clicked()")
}

void cScrollBox::cSlider::unclicked() {
    QV_TRY
        cButtonPrototype::unclicked();
        cScrollBox* owner = box();
        if (owner && owner->m_dragging) owner->endDrag();
    QV_CATCH("void cScrollBox::cSlider::unclicked()")
}

void cScrollBox::cSlider::hid() {
    cScrollBox* owner = box();
    if (owner && owner->m_dragging) owner->endDrag();
    cButtonPrototype::hid();
}

// ================================================================ cScrollBox

cScrollBox::cScrollBox(cView* _parent) : cButton(_parent) {
    QV_TRY
        m_slider = treeOwned(new cSlider(this));
    QV_CATCH("cScrollBox::cScrollBox(cView *_parent)")
}

cScrollBox::~cScrollBox() {
    // The thumb goes first, while the box is still whole: its hooks reach
    // back to the box.
    deleteView(m_slider);
    m_slider = nullptr;
}

void cScrollBox::loadXML(iXML* _xml) {
    QV_TRY
        cButton::loadXML(_xml);
        const iXML& xml = *_xml;
        iXML* slider = nullptr;
        if (xml.get("Slider", slider)) m_slider->loadXML(slider);
        fromString(m_max, xml[u"Max"]);
        fromString(m_min, xml[u"Min"]);
        fromString(m_value, xml[u"Value"]);
        // Starts at 0, so an element without Layout gives a horizontal track, whatever setLayout
        // chose before.
        Int layout = 0;
        fromString(layout, xml[u"Layout"]);
        m_layout = layout;
        // Has to come last: the thumb's place depends on the range, the value and the layout read
        // above, and it replaces any position the Slider element gave the thumb.
        placeSlider();
    QV_CATCH("void cScrollBox::loadXML(iXML* xml_doc)")
}

void cScrollBox::trackEnds(Float& _lo, Float& _hi) const {
    // For another layout the ends stay equal, which process takes as a track of no length, so a
    // drag there never changes the value.
    _lo = _hi = 0;
    if (m_layout == 0) {
        _lo = m_position.x - m_size.x * 0.5f;
        _hi = m_position.x + m_size.x * 0.5f;
    } else if (m_layout == 1) {
        _lo = m_position.y - m_size.y * 0.5f;
        _hi = m_position.y + m_size.y * 0.5f;
    }
}

void cScrollBox::placeSlider() {
    QV_TRY
        if (m_layout != 0 && m_layout != 1) {
            m_slider->setPosition(m_position);
            return;
        }
        Float lo = 0;
        Float hi = 0;
        trackEnds(lo, hi);
        // With Max equal to Min every value maps to the near end.
        const Float range = m_max - m_min;
        const Float share = range != 0 ? (m_value - m_min) / range : 0.0f;
        // With Min 0, Max 10 and a track from 100 to 300, the value 4 has the share 0.4 and lies
        // at 180. The share is not limited, so a value outside the range puts the thumb beyond the
        // track.
        const Float along = lo + share * (hi - lo);
        if (m_layout == 0) {
            m_slider->setPosition(Vector2(along, m_position.y));
        } else {
            m_slider->setPosition(Vector2(m_position.x, along));
        }
    QV_CATCH("void cScrollBox::placeSlider()")
}

void cScrollBox::setPosition(Float _value) {
    m_value = _value;
    placeSlider();
}

void cScrollBox::process() {
    QV_TRY
        if (!m_dragging) return;
        const Vector2& cursor = cursorPosition();
        Float lo = 0;
        Float hi = 0;
        trackEnds(lo, hi);
        // A track of no length, or no range of values, has no mapping: the
        // value stays as it is.
        if (hi == lo || m_max == m_min) return;
        Float p = std::fabs(m_layout == 0 ? cursor.x : cursor.y);
        Float v = 0;
        if (p <= lo) {
            v = m_min;
        } else if (p >= hi) {
            // Exactly Max, whatever the rounding of the mapping.
            v = m_max;
        } else {
            // On a track from 100 to 300 with Min 0 and Max 10, a cursor at 250 gives 150 * 10 /
            // 200 + 0 = 7.5.
            v = (p - lo) * (m_max - m_min) / (hi - lo) + m_min;
        }
        // An exact comparison is enough here: an unmoved cursor runs through the same arithmetic
        // and gives the identical number, so a resting drag reports nothing.
        if (v == m_value) return;
        // Stored before the callback, so getValue already gives the new value there. The thumb is
        // placed after it, from whatever value the callback leaves behind.
        m_value = v;
        if (m_onChange) m_onChange(this, v);
        placeSlider();
    QV_CATCH("void cScrollBox::process()")
}

void cScrollBox::clicked() {
    QV_TRY
        cButtonPrototype::clicked();
        if (!m_dragging) startDrag();
    QV_CATCH("void cScrollBox::clicked()")
}

void cScrollBox::unclicked() {
    cButtonPrototype::unclicked();
    if (m_dragging) endDrag();
}

void cScrollBox::startDrag() {
    m_dragging = true;
    if (m_onDrag) m_onDrag(this, true);
}

void cScrollBox::endDrag() {
    // Cleared before the callback: if that hides the thumb, hid finds no drag running and does not
    // report the end a second time.
    m_dragging = false;
    if (m_onDrag) m_onDrag(this, false);
}

const fDragEvent& cScrollBox::getOnDrag() const { return m_onDrag; }
void cScrollBox::setOnDrag(const fDragEvent& _event) { m_onDrag = _event; }
const fScrollEvent& cScrollBox::getOnChange() const { return m_onChange; }
void cScrollBox::setOnChange(const fScrollEvent& _event) { m_onChange = _event; }

}  // namespace Engine
