#pragma once
// cFieldObject<T>: what an object standing on the field adds to an engine
// view class T (a picture, a particle effect or a button).
//
// The control's position is the ground point: the point that touches the
// field and whose y orders the drawing (depth = ground y + bottom_deep). The
// picture and the hit test are raised by HeightOffset and shifted by an
// offset that follows the mirror flags, so a click hits the picture where it
// is seen. The waving keys are only read and kept (with a wave clock started
// at half a period); a derived class that waves does it in its own process.
//
// Keys (all optional, a missing one keeps the current value): HeightOffset,
// offset, bottom_deep, wave_x, wave_y, waving_period, wave_angle_swing.
//
// Instances in use: cPicture, cPyroEffect, cAnimButton, cLightButton and
// cTextButtonT<cLightButton, cTextCoinStar>. On the button instances
// pointInRect replaces the button's hit test; on the others it is new.
//
// Main thread only.
#include <cmath>
#include <type_traits>

#include "Ui/ButtonPrototype.h"
#include "Ui/Control.h"
#include "Ui/PyroEffect.h"
#include "system/ErrorTrace.h"
#include "system/Math.h"
#include "system/String.h"
#include "system/XML.h"

template <class T>
class cFieldObject : public T {
public:
    // RenderType bit set for objects that wave.
    static constexpr Engine::UInt WAVING_RENDER_BIT = 0x80;
    static constexpr bool IS_BUTTON = std::is_base_of_v<Engine::cButtonPrototype, T>;
    static constexpr bool IS_EFFECT = std::is_base_of_v<Engine::cPyroEffect, T>;

    explicit cFieldObject(Engine::cView* _parent) : T(_parent) {}
    // Copies T and every field (used for copies of prototype pictures and
    // effects).
    cFieldObject(const cFieldObject& _src)
        : T(_src),
          m_bottomDeep(_src.m_bottomDeep),
          m_waveX(_src.m_waveX),
          m_waveY(_src.m_waveY),
          m_wavingPeriod(_src.m_wavingPeriod),
          m_waveTime(_src.m_waveTime),
          m_waveAngleSwing(_src.m_waveAngleSwing),
          m_basePosition(_src.m_basePosition),
          m_heightOffset(_src.m_heightOffset),
          m_offset(_src.m_offset) {}
    cFieldObject& operator=(const cFieldObject&) = delete;
    ~cFieldObject() override = default;

    void loadXML(Engine::iXML* _xml) override {
        QV_TRY
            T::loadXML(_xml);
            const Engine::iXML& xml = *_xml;
            Engine::fromString(m_heightOffset, xml[u"HeightOffset"]);
            Engine::fromString(m_offset, xml[u"offset"]);
            Engine::fromString(m_bottomDeep, xml[u"bottom_deep"]);
            Engine::fromString(m_waveX, xml[u"wave_x"]);
            Engine::fromString(m_waveY, xml[u"wave_y"]);
            Engine::fromString(m_wavingPeriod, xml[u"waving_period"]);
            Engine::fromString(m_waveAngleSwing, xml[u"wave_angle_swing"]);
            m_waveTime = m_wavingPeriod * 0.5f;
            m_basePosition = this->getPosition();
            if (m_wavingPeriod != 0) this->setRenderType(this->getRenderType() | WAVING_RENDER_BIT);
            this->setDirty();
        QV_CATCH("void cFieldObject::loadXML(iXML *xml_doc)")
    }

    // Keeps the ground point, moves the subtree and re-sorts by ground y +
    // bottom_deep.
    void setPosition(const Engine::Vector2& _position) override {
        QV_TRY
            m_basePosition = _position;
            T::setPosition(_position);
            this->setDeep(_position.y + m_bottomDeep);
        QV_CATCH("void cFieldObject::setPosition(const Vector2 &_position)")
    }

    // Builds the records HeightOffset higher than the ground point.
    // The ground point comes back exactly as it was: adding the height back
    // would round it off (a point near the top under a greater height moves
    // a little each time the object is drawn).
    void makeTransform() override {
        QV_TRY
            const Engine::Float ground = this->m_position.y;
            this->m_position.y -= m_heightOffset;
            try {
                T::makeTransform();
            } catch (...) {
                this->m_position.y = ground;
                throw;
            }
            this->m_position.y = ground;
        QV_CATCH("void cFieldObject::makeTransform()")
    }

    // The whole texture in a grid of columns x rows (no tiling, no atlas),
    // the quad turned around the position, then shifted by the mirrored
    // offset.
    void makeSprite(Engine::iGraphics::sSprite& _sprite, Engine::UInt _frame, Engine::Float _alpha) override {
        QV_TRY
            using Engine::Float;
            // The base gives the colour; texture cell and corners are ours.
            T::makeSprite(_sprite, _frame, _alpha);
            const Engine::UInt columns = this->getAnimColumns() ? this->getAnimColumns() : 1;
            const Engine::UInt rows = this->getAnimRows() ? this->getAnimRows() : 1;
            const Float cellX = 1.0f / static_cast<Float>(columns);
            const Float cellY = 1.0f / static_cast<Float>(rows);
            const Float left = static_cast<Float>(_frame % columns) * cellX;
            const Float top = static_cast<Float>(_frame / columns) * cellY;
            _sprite.m_left = this->m_inverseX ? left + cellX : left;
            _sprite.m_right = this->m_inverseX ? left : left + cellX;
            _sprite.m_top = this->m_inverseY ? top + cellY : top;
            _sprite.m_bottom = this->m_inverseY ? top : top + cellY;

            const Float a = this->m_angle * Engine::kDegToRad;
            const Float c = std::cos(a);
            const Float s = std::sin(a);
            const Float hw = this->m_size.x * 0.5f;
            const Float hh = this->m_size.y * 0.5f;
            const Engine::Vector2 shift = mirroredOffset();
            auto place = [&](Engine::iGraphics::sCorner& _corner, Float _x, Float _y) {
                _corner.x = this->m_position.x + (_x * c + _y * s) + shift.x;
                _corner.y = this->m_position.y + (-_x * s + _y * c) + shift.y;
            };
            place(_sprite.m_topLeft, -hw, -hh);
            place(_sprite.m_topRight, hw, -hh);
            place(_sprite.m_bottomLeft, -hw, hh);
            place(_sprite.m_bottomRight, hw, hh);
        QV_CATCH("void cFieldObject::makeSprite(iGraphics::sSprite &_sprite, UInt _frame)")
    }

    // The hit test where the picture is drawn: HeightOffset higher and
    // shifted by the mirrored offset. It overrides the hit test of a T that
    // has one (a button) and is new on a T that has none (a picture), so it
    // cannot be marked override.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    virtual Engine::Bool pointInRect(const Engine::Vector2& _pnt) {
        const Engine::Vector2 p = _pnt - mirroredOffset();
        this->m_position.y -= m_heightOffset;
        Engine::Bool inside = false;
        try {
            if constexpr (IS_BUTTON) {
                inside = T::pointInRect(p);
            } else {
                inside = this->isPointInside(p);
            }
        } catch (...) {
            this->m_position.y += m_heightOffset;
            throw;
        }
        this->m_position.y += m_heightOffset;
        return inside;
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    virtual void setHeightOffset(Engine::Float _height) {
        m_heightOffset = _height;
        this->setDirty();
    }
    virtual void setOffset(const Engine::Vector2& _offset) {
        m_offset = _offset;
        this->setDirty();
    }

    // The point at which the picture is drawn: effects and flying coins
    // start there.
    Engine::Vector2 getGroundPos() const {
        return Engine::Vector2(this->getPosition().x, this->getPosition().y - m_heightOffset);
    }

    Engine::Float getHeightOffset() const { return m_heightOffset; }
    const Engine::Vector2& getFieldOffset() const { return m_offset; }
    Engine::Float getBottomDeep() const { return m_bottomDeep; }
    Engine::Float getWaveX() const { return m_waveX; }
    Engine::Float getWaveY() const { return m_waveY; }
    Engine::Float getWavingPeriod() const { return m_wavingPeriod; }
    Engine::Float getWaveAngleSwing() const { return m_waveAngleSwing; }
    Engine::Float& waveTime() { return m_waveTime; }
    const Engine::Vector2& getBasePosition() const { return m_basePosition; }

protected:
    // The offset, x negated when mirrored horizontally, y when vertically.
    Engine::Vector2 mirroredOffset() const {
        return Engine::Vector2(this->m_inverseX ? -m_offset.x : m_offset.x,
                               this->m_inverseY ? -m_offset.y : m_offset.y);
    }

    Engine::Float m_bottomDeep = 0;
    Engine::Float m_waveX = 0;
    Engine::Float m_waveY = 0;
    Engine::Float m_wavingPeriod = 0;
    Engine::Float m_waveTime = 0;
    Engine::Float m_waveAngleSwing = 0.4f;
    Engine::Vector2 m_basePosition{0, 0};
    Engine::Float m_heightOffset = 0;
    Engine::Vector2 m_offset{0, 0};
};
