#pragma once
// cHouseProgress: the small bar drawn on a building (production time,
// overload, the well's water, the depot's fullness). A value-cut bar with a
// substrate picture under it and a mask picture over it, a draw depth of its
// own ("deep"; whatever depth an owner asks for is ignored) and an inverse
// mode in which the bar stores maximum - value, so that it empties as the
// value grows. Callers always read and write the plain (logical) value.
//
// Layout: the bar's attributes, deep, and the optional children Substrate
// and Mask.
//
// Main thread only.
#include "Ui/Picture.h"
#include "Ui/ProgressFloat.h"

class cHouseProgress : public Engine::cProgressFloat {
public:
    cHouseProgress(Engine::cView* _parent, Engine::Bool _inverse);
    cHouseProgress(const cHouseProgress&) = delete;
    cHouseProgress& operator=(const cHouseProgress&) = delete;
    ~cHouseProgress() override;

    // deep, the bar's keys, Substrate and Mask; in inverse mode
    // ProgressCurrentValue is read as a logical value too.
    void loadXML(Engine::iXML* _xml_doc) override;
    // Mirrors the bar and its substrate; the mask stays as it is.
    void setInverseX(const Engine::Bool& _inverse) override;
    // Always the bar's own depth.
    void setDeep(const Engine::Float& _deep) override;

    // Clamped to the maximum from above only.
    void setValue(Engine::Float _value);
    // A logical value above the new maximum comes down to it.
    void setMaxValue(Engine::Float _max);
    Engine::Float getValue() const;

    Engine::Bool isInverse() const { return m_inverse; }
    Engine::Float getOwnDeep() const { return m_ownDeep; }
    // The value as stored (the complement in inverse mode), before the
    // drawing clamps it to 0..maximum.
    Engine::Float getStoredValue() const { return m_stored; }
    Engine::cPicture& getSubstrate() { return m_substrate; }
    Engine::cPicture& getMask() { return m_mask; }

private:
    // Keeps the stored value as given (values below 0 included) and hands it
    // to the bar for drawing.
    void store(Engine::Float _stored);

    Engine::cPicture m_substrate;
    Engine::cPicture m_mask;
    Engine::Float m_ownDeep = 0;
    const Engine::Bool m_inverse;
    Engine::Float m_stored = 0;
};
