#pragma once
// cScrollBox: a slider. A track (a button) with a draggable thumb (the nested
// cSlider, also a button) that maps the thumb's place along the track to a
// value between Min (left or top end) and Max (right or bottom end).
//
// A press on the track or on the thumb starts a drag; while it lasts the
// value follows the cursor along the track every frame, and the owner hears
// of each change once through the change callback; the release of that press
// (wherever the cursor is) or hiding the thumb ends it. A cursor beyond an end
// gives exactly Min or Max.
#include "Ui/Button.h"

namespace Engine {

// The new value of a scroll box after a drag moved it.
typedef void (*fScrollEvent)(cView* _sender, Float _value);
// A drag started (true) or ended (false).
typedef void (*fDragEvent)(cView* _sender, Bool _dragging);

class cScrollBox : public cButton {
public:
    // The thumb; its parent is always its scroll box.
    class cSlider : public cButton {
    public:
        explicit cSlider(cView* _parent);
        ~cSlider() override;

        // A press on the thumb starts a drag of its box.
        void clicked() override;
        // The release ends the box's drag.
        void unclicked() override;
        // Hiding the thumb (with the box, too) ends the box's drag.
        void hid() override;

    private:
        cScrollBox* box() const;
    };

    explicit cScrollBox(cView* _parent);
    // Scroll boxes are built from their elements, never copied.
    cScrollBox(const cScrollBox&) = delete;
    ~cScrollBox() override;

    // Follows the cursor while dragging; nothing else per frame.
    void process() override;
    // The button's attributes, the child element Slider (the thumb), Max,
    // Min, Value and Layout (0 horizontal, 1 vertical); then places the thumb.
    void loadXML(iXML* _xml) override;
    // A press on the track starts a drag.
    void clicked() override;
    void unclicked() override;

    virtual const fDragEvent& getOnDrag() const;
    virtual void setOnDrag(const fDragEvent& _event);
    virtual const fScrollEvent& getOnChange() const;
    virtual void setOnChange(const fScrollEvent& _event);

    // Shows a value that comes from elsewhere: no callback, no clamping.
    void setPosition(Float _value);
    using cButton::setPosition;
    // Puts the thumb's centre where Value lies along the track (its own size
    // is not taken into account).
    void placeSlider();

    cSlider* getSlider() const { return m_slider; }
    Int getLayout() const { return m_layout; }
    void setLayout(Int _layout) { m_layout = _layout; }
    Bool isDragging() const { return m_dragging; }
    Float getMax() const { return m_max; }
    void setMax(Float _max) { m_max = _max; }
    Float getMin() const { return m_min; }
    void setMin(Float _min) { m_min = _min; }
    Float getValue() const { return m_value; }

private:
    void startDrag();
    void endDrag();
    // The track's ends on the layout axis (both 0 for another layout).
    void trackEnds(Float& _lo, Float& _hi) const;

    // A child of the box: the view tree deletes it.
    cSlider* m_slider = nullptr;
    Int m_layout = 0;
    Bool m_dragging = false;
    Float m_max = 0;
    Float m_min = 0;
    Float m_value = 0;
    fScrollEvent m_onChange = nullptr;
    fDragEvent m_onDrag = nullptr;
};

}  // namespace Engine
