/*
 * Runs a tuft of grass through growing, withering and removal. Two quantities carry its life:
 * m_amount is the grass there is, and the progress value is the part of it that is shown. While
 * m_growing is set, process raises the shown value towards m_amount; afterwards it lowers m_amount
 * and lets the shown value follow, until the tuft is discarded at zero. restore enters the cycle
 * directly at withering. A static change counter goes up whenever a tuft is made, moved or
 * destroyed.
 */
#include "Game/scenery/Grass.h"

#include <algorithm>

#include "Game/effects/FoodDropEffect.h"
#include "Game/level/Level.h"
#include "Sound/SoundManager.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The landing water drop plays the drop sound of the tuft it reveals.
void playTuftDropSound(cView* _grass) {
    // A view of another type, or a null one, fails the cast and stays silent.
    if (cGrass* grass = dynamic_cast<cGrass*>(_grass)) grass->playDropSound();
}

}  // namespace

cGrass::cGrass(cView* _parent) : cProgressAnim(_parent), m_number(++s_lastNumber) {
    ++s_changes;
    cFoodDropEffect::setDropSound(&playTuftDropSound);
}

cGrass::~cGrass() {
    ++s_changes;
    try {
        // The tile is found by position, which is why makeTransform must always put the ground
        // point back.
        if (cLevel* level = cLevel::getInstance()) level->clearGrassTile(getPosition());
    } catch (...) {
        logErrorOf([] { return "cGrass::~cGrass(): " + errorTrace(); });
        clearErrorTrace();
    }
}

iXML* cGrass::getXml() {
    QV_TRY
        return cResourceManager::getInstance()->getXML("Game/Grass.xml");
    QV_CATCH("cGrass::getXml")
}

void cGrass::loadXML(iXML* _xml) {
    // Read ahead of the base's keys because setPosition tests this flag: a position set during the
    // base's loading then already gives the depth.
    QV_TRY
        readAttribute(_xml, u"AutoDeep", m_autoDeep);
        cProgressAnim::loadXML(_xml);
        readAttribute(_xml, u"Radius", m_radius);
        readAttribute(_xml, u"Lifespan", m_lifespan);
        readAttribute(_xml, u"FloweringTime", m_floweringTime);
        readAttribute(_xml, u"Value", m_amount);
        readAttribute(_xml, u"HeightOffset", m_heightOffset);
        iXML* state = nullptr;
        if (_xml->get(String("GrassState"), state) && state) {
            m_grassState.loadXML(state);
            m_hasGrassState = true;
        }
        const WString sound = (*_xml)[u"DropSound"];
        if (!sound.empty()) m_dropSound.reset(cResourceManager::getInstance()->getSound(sound.narrow()));
    QV_CATCH("cGrass::loadXML")
}

void cGrass::setPosition(const Vector2& _position) {
    QV_TRY
        cControl::setPosition(_position);
        // Counted even when the new position equals the old one.
        ++s_changes;
        if (m_autoDeep) setDeep(_position.y);
    QV_CATCH("void cGrass::setPosition")
}

void cGrass::makeTransform() {
    QV_TRY
        if (!m_autoDeep) {
            cControl::makeTransform();
            return;
        }
        // The height offset is lent to m_position only for the base's calculation: with y 300 and
        // an offset of 12 the transform is built at 288 and y returns to 300. Without the
        // restoring on failure the tuft would climb by the offset each time.
        m_position.y -= m_heightOffset;
        try {
            cControl::makeTransform();
        } catch (...) {
            m_position.y += m_heightOffset;
            throw;
        }
        m_position.y += m_heightOffset;
    QV_CATCH("void cGrass::makeTransform")
}

void cGrass::playDropSound() {
    if (!m_dropSound) return;
    if (iSoundManager* sound = iSoundManager::getInstance()) sound->playSoundImmediately(m_dropSound.get());
}

void cGrass::restore(Float _amount) {
    QV_TRY
        m_amount = _amount;
        m_growing = false;
        // The amount may exceed what the picture can show: 30 with a maximum of 20 shows 20, while
        // m_amount keeps 30.
        cProgressAnim::setValue(std::min(_amount, getMaxValue()));
        if (m_hasGrassState) static_cast<cState&>(*this) = m_grassState;
        setDirty();
        show();
        // Only an enabled view is processed: without it the tuft would stand
        // still, neither withering nor showing what the animals eat of it.
        enable();
    QV_CATCH("void cGrass::restore")
}

void cGrass::process() {
    QV_TRY
        cProgressAnim::process();
        const Float maximum = getMaxValue();
        // Taken before this frame's changes, so the test further down sees growth as finished one
        // call after the shown value has reached m_amount.
        const Float shown = cProgressAnim::getValue();
        iTimer* timer = iTimer::getInstance();
        const Float dt = timer ? timer->getDt() : 0.0f;
        if (shown < m_amount && m_growing) {
            // No flowering time grows the tuft at once.
            const Float grown = m_floweringTime > 0 ? shown + dt * maximum / m_floweringTime : m_amount;
            cProgressAnim::setValue(std::min(grown, m_amount));
        }
        if (!m_growing) {
            // No lifespan withers it at once.
            m_amount = m_lifespan > 0 ? m_amount - dt * maximum / m_lifespan : 0.0f;
            cProgressAnim::setValue(m_amount);
        }
        // Also ends growth early when setValue has lowered m_amount to the shown value or below
        // it.
        if (shown >= m_amount) {
            m_growing = false;
            if (m_hasGrassState) static_cast<cState&>(*this) = m_grassState;
            setDirty();
        }
        if (m_amount <= 0) discard(this, String("Game/scenery/Grass.cpp process"));
    QV_CATCH("cGrass::process")
}
