/*
 * Callers' logical values pass through setValue, which caps them and in inverse mode takes the
 * complement, then through store, which keeps the result and feeds the base bar; getValue undoes
 * the complement.
 */
#include "Game/buildings/HouseProgress.h"

#include <algorithm>

#include "system/ErrorTrace.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

cHouseProgress::cHouseProgress(cView* _parent, Bool _inverse)
    : cProgressFloat(_parent), m_substrate(this), m_mask(this), m_inverse(_inverse) {}

cHouseProgress::~cHouseProgress() = default;

void cHouseProgress::loadXML(iXML* _xml_doc) {
    QV_TRY
        fromString(m_ownDeep, (*_xml_doc)[u"deep"]);
        cProgressFloat::loadXML(_xml_doc);
        iXML* child = nullptr;
        if (_xml_doc->get(String("Substrate"), child)) m_substrate.loadXML(child);
        child = nullptr;
        if (_xml_doc->get(String("Mask"), child)) m_mask.loadXML(child);
        // The loaded value is logical, so inverse mode flips it once the maximum is known: 30 of
        // 100 is stored as 70.
        m_stored = getCurrentValue();
        if (m_inverse) store(getMaxValue() - m_stored);
    QV_CATCH("void cHouseProgress::loadXML(iXML *_xml_doc)")
}

void cHouseProgress::setInverseX(const Bool& _inverse) {
    cProgressFloat::setInverseX(_inverse);
    m_substrate.setInverseX(_inverse);
}

void cHouseProgress::setDeep(const Float& _deep) {
    static_cast<void>(_deep);
    cProgressFloat::setDeep(m_ownDeep);
}

void cHouseProgress::setValue(Float _value) {
    const Float v = std::min(_value, getMaxValue());
    store(m_inverse ? getMaxValue() - v : v);
}

void cHouseProgress::setMaxValue(Float _max) {
    // Must be read before the maximum changes, because inverse mode computes it from the maximum.
    // Stored 70 of 100 means 30; with a new maximum of 50, 20 is stored.
    const Float logical = getValue();
    cProgressFloat::setMaxValue(_max);
    if (logical > _max) {
        setValue(_max);
    } else if (m_inverse) {
        // The stored complement follows the new maximum, so the logical value
        // stays what it was.
        store(_max - logical);
    }
}

void cHouseProgress::store(Float _stored) {
    m_stored = _stored;
    setCurrentValue(_stored);
}

// Uses m_stored, so negative values survive: -10 of 100, stored inversely as 110, returns -10.
Float cHouseProgress::getValue() const { return m_inverse ? getMaxValue() - m_stored : m_stored; }
