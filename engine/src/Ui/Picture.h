#pragma once
// cPicture: the common concrete control. Every frame in which it is processed
// it runs its process callback, advances its animation when PlayAnimation is
// on and runs its frame callbacks. cProgressAnim shows a value between 0 and
// a maximum as the frame of its animation.
#include "Ui/Control.h"

namespace Engine {

class cPicture : public cControl {
public:
    typedef void (*PICTURE_CALLBACK)(cPicture*);

    explicit cPicture(cView* _parent);
    // The control's copy plus the three callbacks.
    cPicture(const cPicture& _src);
    cPicture& operator=(const cPicture& _src) = default;
    ~cPicture() override;

    Int getType() const override;
    void process() override;
    void loadXML(iXML* _xml) override;
    // Also queues the shown callback as a frame callback, so it runs from
    // the next process on until it returns true.
    void showed() override;
    // Also calls the hidden callback at once.
    void hid() override;

    // Called with the picture when it is hidden.
    PICTURE_CALLBACK m_hiddenCallback = nullptr;
    // A frame callback queued whenever the picture is shown.
    FRAME_CALLBACK m_shownCallback = nullptr;
    // Called first in every process.
    PICTURE_CALLBACK m_processCallback = nullptr;
};

class cProgressAnim : public cPicture {
public:
    explicit cProgressAnim(cView* _parent);
    cProgressAnim(const cProgressAnim& _src);
    cProgressAnim& operator=(const cProgressAnim& _src) = default;
    ~cProgressAnim() override;

    // The picture's attributes, then ProgressMaxValue and
    // ProgressCurrentValue. The value read is not shown until setValue is
    // called with a different one.
    void loadXML(iXML* _xml) override;

    // Shows the value: animation position = value x anim_length / maximum.
    // The same value again does nothing.
    void setValue(Float _value);
    Float getValue() const { return m_value; }
    Float getMaxValue() const { return m_maxValue; }
    void setMaxValue(Float _max) { m_maxValue = _max; }

private:
    Float m_maxValue = 100;
    Float m_value = 0;
};

}  // namespace Engine
