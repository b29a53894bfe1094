#pragma once
// cProgressFloat: a bar that shows the part of its picture that a value
// between 0 and a maximum covers. One edge of the quad, chosen by Side, moves
// inwards by the empty share and the texture coordinate of that edge moves
// with it, so the picture is cut, not squeezed:
//   Side 0  the left edge moves (fills from the right edge leftwards)
//   Side 1  the right edge moves (fills from the left edge rightwards)
//   Side 2  the top edge moves (fills from the bottom upwards)
//   Side 3  the bottom edge moves (fills from the top downwards)
//   other   the whole picture shows
// An optional child picture, the Lid, sits on the middle of the moving edge.
#include "Ui/Picture.h"

namespace Engine {

class cProgressFloat : public cPicture {
public:
    explicit cProgressFloat(cView* _parent);
    // Copies the values and Side, and the Lid as a child of the copy.
    cProgressFloat(const cProgressFloat& _src);
    cProgressFloat& operator=(const cProgressFloat&) = delete;
    ~cProgressFloat() override;

    // The picture's attributes, ProgressMaxValue, ProgressCurrentValue, Side
    // (missing: 0) and the child element Lid; then redraws.
    void loadXML(iXML* _xml) override;
    // Builds the cut sprite while the dirty flag is up. The current value is
    // clamped to 0..maximum here (the stored value changes); a maximum of 0
    // or below shows an empty bar.
    void makeTransform() override;

    virtual const UInt& getSide() const;
    // Takes effect at the next progressChanged.
    virtual void setSide(const UInt& _side);

    // Store the value and redraw; no check of the value.
    void setMaxValue(Float _value);
    void setCurrentValue(Float _value);
    Float getMaxValue() const { return m_maxValue; }
    Float getCurrentValue() const { return m_currentValue; }
    // Redraws the bar and moves the Lid to the moving edge.
    void progressChanged();

    cPicture* getLid() const { return m_lid; }

private:
    Float m_maxValue = 100;
    Float m_currentValue = 0;
    UInt m_side = 2;
    // A child of the bar: the view tree deletes it.
    cPicture* m_lid = nullptr;
};

}  // namespace Engine
