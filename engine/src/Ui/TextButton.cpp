/*
 * Instantiates the text button template for both button kinds and makes the animated button's
 * label follow its state.
 */
#include "Ui/TextButton.h"

namespace Engine {

template class cTextButtonT<cButton>;
template class cTextButtonT<cAnimButton>;

cTextButton::cTextButton(cView* _parent) : cTextButtonT<cButton>(_parent) {}

cTextButton::cTextButton(const cTextButton& _button) : cTextButtonT<cButton>(_button) {}

cTextButton::~cTextButton() = default;

cTextAnimButton::cTextAnimButton(cView* _parent) : cTextButtonT<cAnimButton>(_parent) {}

cTextAnimButton::~cTextAnimButton() = default;

void cTextAnimButton::setState(eButtonState _state) {
    cTextButtonT<cAnimButton>::setState(_state);
    // The state indexes the label's tables, so only 0 to 3 may pass.
    if (_state < 0 || _state >= STATE_COUNT || !m_label) return;
    m_label->setColor(m_label->getStateColor(_state));
    m_label->setMultiplier(m_label->getStateMultiplier(_state));
    // Counted from the button's position, so offsets never add up over repeated changes.
    if (!m_useTextPosition) m_label->setPosition(getPosition() + m_label->getStateOffset(_state));
}

}  // namespace Engine
