#pragma once
// Text buttons: any button kind with a label drawn on top of it.
//
// cTextButtonT<_BaseClass, _TextClass> derives from the button kind and owns
// one label, the nested cBtnText over the text class, as a child view (the
// view tree deletes it with the button). While the button is hovered the
// letters of the label step out of their line, alternately down and up by
// Offset, at Speed units per second; when the hover ends they glide back.
// This hover wave moves the label's glyph sprites in place, so it needs a
// label drawn from its sprite list; a label with no glyph sprites (a
// true-type one) simply does not wave. Each letter's way is counted from
// the place the text's layout gave it (its top on a whole pixel), and a
// letter back from the wave stands exactly there again; a new layout puts
// every letter on its new place, and a wave still under way goes on from
// there.
//
// The label also reads a colour, an offset and a letter scale per button
// state from its element; only cTextAnimButton applies them on every state
// change. An absent Multiplier means the label's own scale as loaded.
//
// Instances: cTextButton (over cButton, the list box rows, copyable),
// cTextButtonT<cAnimButton> and cTextAnimButton (menus and panels).
//
// Main thread only.
#include <cmath>
#include <vector>

#include "Ui/Button.h"
#include "Ui/Text.h"
#include "graphics/Sprite.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

template <class _BaseClass, class _TextClass = cTextLine>
class cTextButtonT : public _BaseClass {
public:
    // Button states 0 disabled, 1 normal, 2 hover, 3 pressed.
    static constexpr Int STATE_COUNT = 4;

    class cBtnText : public _TextClass {
    public:
        using SPRITES = typename _TextClass::SPRITES;

        explicit cBtnText(cView* _parent) : _TextClass(_parent) {
            for (Int i = 0; i < STATE_COUNT; ++i) {
                m_stateColors[i] = this->getColor();
                m_stateMultipliers[i] = this->getMultiplier();
            }
        }
        // The text, the wave settings and the state tables; the copy's
        // letters stand still until its button changes state.
        cBtnText(const cBtnText& _src)
            : _TextClass(_src), m_hover(_src.m_hover), m_offset(_src.m_offset), m_speed(_src.m_speed), m_moving(false) {
            for (Int i = 0; i < STATE_COUNT; ++i) {
                m_stateColors[i] = _src.m_stateColors[i];
                m_stateOffsets[i] = _src.m_stateOffsets[i];
                m_stateMultipliers[i] = _src.m_stateMultipliers[i];
            }
        }
        cBtnText& operator=(const cBtnText&) = delete;
        ~cBtnText() override = default;

        // The text's step (which lays the glyphs out when needed), then one
        // step of the hover wave while letters travel.
        void process() override {
            QV_TRY
                _TextClass::process();
                if (!m_moving) return;
                SPRITES& letters = this->m_sprites;
                // Sprites that no layout of this label made stand where they
                // are found.
                if (m_rest.size() != letters.size()) restAt(letters);
                const Float step = m_speed * UI::getDt();
                Bool changed = false;
                Float side = 1;
                for (size_t i = 0; i < letters.size(); ++i, side = -side) {
                    Float& shift = m_rest[i].shift;
                    const Float target = m_hover ? m_offset * side : 0.0f;
                    if (shift == target) continue;
                    changed = true;
                    const Float dir = target > shift ? 1.0f : -1.0f;
                    shift += step * dir;
                    // Reached or passed: land exactly on the target.
                    if ((target - shift) * dir <= 0) shift = target;
                    placeLetter(letters[i], m_rest[i]);
                }
                m_moving = changed;
            QV_CATCH("void cTextButtonT<_BaseClass>::cBtnText::process()")
        }

        // The text's layout, whose places the wave starts from and returns
        // to: a new layout stands every letter on its line.
        void makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha) override {
            QV_TRY
                _TextClass::makeSprites(_sprites, _frame, _alpha);
                if (&_sprites == &this->m_sprites) restAt(_sprites);
            QV_CATCH("void cTextButtonT<_BaseClass>::cBtnText::makeSprites()")
        }

        // The text's attributes, then Offset, Speed and the state tables:
        // color_disabled / color_hover / color_pressed, offset with
        // offset_disabled / offset_hover / offset_pressed, and Multiplier
        // with Multiplier_disabled / Multiplier_hover / Multiplier_pressed.
        void loadXML(iXML* _xml) override {
            QV_TRY
                _TextClass::loadXML(_xml);
                const iXML& xml = *_xml;
                fromString(m_offset, xml[u"Offset"]);
                fromString(m_speed, xml[u"Speed"]);

                for (DXColor& c : m_stateColors) c = this->getColor();
                fromString(m_stateColors[0], xml[u"color_disabled"]);
                fromString(m_stateColors[2], xml[u"color_hover"]);
                fromString(m_stateColors[3], xml[u"color_pressed"]);

                Vector2 offset(0, 0);
                fromString(offset, xml[u"offset"]);
                for (Vector2& o : m_stateOffsets) o = offset;
                fromString(m_stateOffsets[0], xml[u"offset_disabled"]);
                fromString(m_stateOffsets[2], xml[u"offset_hover"]);
                fromString(m_stateOffsets[3], xml[u"offset_pressed"]);

                // Without a Multiplier the label keeps the scale its text
                // loaded: a scale of 0 would draw the letters at zero size.
                Float multiplier = this->getMultiplier();
                fromString(multiplier, xml[u"Multiplier"]);
                for (Float& m : m_stateMultipliers) m = multiplier;
                fromString(m_stateMultipliers[0], xml[u"Multiplier_disabled"]);
                fromString(m_stateMultipliers[2], xml[u"Multiplier_hover"]);
                fromString(m_stateMultipliers[3], xml[u"Multiplier_pressed"]);
            QV_CATCH("void cTextButtonT<_BaseClass>::cBtnText::loadXML(::Engine::iXML* xml_doc)")
        }

        Bool isHover() const { return m_hover; }
        Bool isMoving() const { return m_moving; }
        Float getWaveOffset() const { return m_offset; }
        Float getWaveSpeed() const { return m_speed; }
        const DXColor& getStateColor(Int _state) const { return m_stateColors[_state]; }
        const Vector2& getStateOffset(Int _state) const { return m_stateOffsets[_state]; }
        Float getStateMultiplier(Int _state) const { return m_stateMultipliers[_state]; }

        // How far the letters step out of their line under hover; 0 keeps
        // the label still (a price that must stay readable on its button).
        void setWaveOffset(Float _offset) {
            m_offset = _offset;
            m_moving = true;
        }

        // Set by the button's state changes: hover in state 2, and the
        // letters start towards their targets.
        void setWave(Bool _hover) {
            m_hover = _hover;
            m_moving = true;
        }

    private:
        // A letter's top and bottom as laid out, and how far the wave has
        // moved it from there.
        struct sRest {
            Float top;
            Float bottom;
            Float shift;
        };

        // The letters' places as they stand now, none of them moved.
        void restAt(const SPRITES& _letters) {
            m_rest.clear();
            m_rest.reserve(_letters.size());
            for (const iGraphics::sSprite& letter : _letters)
                m_rest.push_back({letter.m_topLeft.y, letter.m_bottomLeft.y, 0.0f});
        }

        // Set from the place rather than moved by the step, so that a
        // letter with no shift is exactly where the layout put it.
        static void placeLetter(iGraphics::sSprite& _letter, const sRest& _rest) {
            _letter.m_topLeft.y = _letter.m_topRight.y = _rest.top + _rest.shift;
            _letter.m_bottomLeft.y = _letter.m_bottomRight.y = _rest.bottom + _rest.shift;
        }

        Bool m_hover = false;
        Float m_offset = 100.0f;
        Float m_speed = 200.0f;
        Bool m_moving = false;
        // One place for each glyph sprite of the last layout.
        std::vector<sRest> m_rest;
        DXColor m_stateColors[STATE_COUNT];
        Vector2 m_stateOffsets[STATE_COUNT];
        Float m_stateMultipliers[STATE_COUNT] = {};
    };

    explicit cTextButtonT(cView* _parent) : _BaseClass(_parent) {
        QV_TRY
            m_label = treeOwned(new cBtnText(this));
        QV_CATCH("cTextButtonT<_BaseClass>::cTextButtonT(cView *_parent)")
    }
    // The button, UseTextPosition and a copy of the label under the copy.
    cTextButtonT(const cTextButtonT& _button) : _BaseClass(_button), m_useTextPosition(_button.m_useTextPosition) {
        QV_TRY
            m_label = treeOwned(new cBtnText(*_button.m_label));
            m_label->setParent(this);
        QV_CATCH("cTextButtonT<_BaseClass>::cTextButtonT(const cTextButton& _button)")
    }
    cTextButtonT& operator=(const cTextButtonT&) = delete;
    // The label goes with the view tree.
    ~cTextButtonT() override = default;

    // The button's attributes, the child element Text into the label and
    // UseTextPosition; the label goes onto the button (unless it keeps its
    // own position) and one unit above it.
    void loadXML(iXML* _xml) override {
        QV_TRY
            _BaseClass::loadXML(_xml);
            iXML* text = nullptr;
            if (_xml->get(String("Text"), text)) m_label->loadXML(text);
            fromString(m_useTextPosition, (*_xml)[u"UseTextPosition"]);
            if (!m_useTextPosition) m_label->setPosition(this->getPosition());
            m_label->setDeep(this->getDeep() + 1.0f);
            this->setDirty();
        QV_CATCH("void cTextButtonT<_BaseClass>::loadXML(iXML* xml_doc)")
    }

    // The button's alpha, then the label's.
    void setAlpha(const Float& _alpha) override {
        _BaseClass::setAlpha(_alpha);
        if (m_label) m_label->setAlpha(_alpha);
    }

    // The button's state change, then the label's wave: out for hover, back
    // to the line for the other states.
    void setState(eButtonState _state) override {
        QV_TRY
            _BaseClass::setState(_state);
            if (_state < 0 || _state >= STATE_COUNT || !m_label) return;
            m_label->setWave(_state == BUTTON_HOVER);
        QV_CATCH("void cTextButtonT<_BaseClass>::setState(eButtonState _state)")
    }

    // An unchanged text is not laid out again.
    void setText(const WString& _str) {
        QV_TRY
            if (_str == m_label->getText()) return;
            m_label->setText(_str);
        QV_CATCH("void cTextButtonT<_BaseClass>::setText(const WString& _str)")
    }

    cBtnText* getLabel() const { return m_label; }
    Bool getUseTextPosition() const { return m_useTextPosition; }

protected:
    Bool m_useTextPosition = false;
    // A child of the button.
    cBtnText* m_label = nullptr;
};

// The list box row: a texture button with a label; copyable.
class cTextButton : public cTextButtonT<cButton> {
public:
    explicit cTextButton(cView* _parent);
    cTextButton(const cTextButton& _button);
    ~cTextButton() override;
};

// The menu button: an animation button whose label takes the colour, scale
// and offset of each state.
class cTextAnimButton : public cTextButtonT<cAnimButton> {
public:
    explicit cTextAnimButton(cView* _parent);
    ~cTextAnimButton() override;

    void setState(eButtonState _state) override;
};

}  // namespace Engine
