#include "Game/Tutorial/Tip.h"

#include <algorithm>

#include "Game/Tutorial/Tutorial.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/ScreenArea.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

Float realDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getRealDt() : 0.0f;
}

Float gameDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getDt() : 0.0f;
}

// Mirrors the tip towards the screen's centre (or to the side asked: 0 right,
// 1 left; above or below as asked: 1 above, 0 below), moves it (children
// with it) so that its body lies beside p, and puts the arrow's corner on p.
// With a button, the button is mirrored about the tip's centre whenever the
// tip's sideways mirroring changes, before the move.
void placeAtPoint(iTip& _tip, cPicture* _arrow, cControl* _button, const Vector2& _bodyOffset, const Vector2& _p,
                  Int _side = -1, Int _above = -1) {
    const Vector2 screen = screenSize();
    const Vector2 size = _tip.getSize();
    const Bool mirrorX = _side < 0 ? _p.x > screen.x * 0.5f : _side == 1;
    if (_button && mirrorX != _tip.getInverseX()) {
        const Vector2& button = _button->getPosition();
        _button->setPosition(Vector2(2 * _tip.getPosition().x - button.x, button.y));
    }
    const Float x = mirrorX ? _p.x - size.x / 2 - _bodyOffset.x : _p.x + size.x / 2 + _bodyOffset.x;
    // Below the centre the tip stands above the point as drawn; above it,
    // it hangs below the point upside down.
    const Bool below = _above < 0 ? _p.y > screen.y * 0.5f : _above == 1;
    const Float y = below ? _p.y - size.y / 2 - _bodyOffset.y : _p.y + size.y / 2 + _bodyOffset.y;
    _tip.setInverseX(mirrorX);
    _tip.setInverseY(!below);
    if (_arrow) {
        _arrow->setInverseX(mirrorX);
        _arrow->setInverseY(!below);
    }
    _tip.cControl::setPosition(Vector2(x, y));
    if (_arrow) {
        const Vector2& arrow = _arrow->getSize();
        // On the body's side of the point, however far the body slid.
        _arrow->setPosition(
            Vector2(_p.x + arrow.x / 2 * (mirrorX ? -1.0f : 1.0f), _p.y + arrow.y / 2 * (below ? -1.0f : 1.0f)));
    }
}

// How far a tip's body may slide back towards its point, sideways (x) or up
// or down (y), with the arrow still standing against it: the arrow's far end
// lies arrow - body offset inside the panel's near edges, and slid back it
// keeps as far from the far edges. 0 for a tip without an arrow.
Vector2 slideBackLimit(const cPicture* _arrow, const Vector2& _bodyOffset, const Vector2& _size) {
    if (!_arrow) return Vector2(0, 0);
    const Vector2 inside = _arrow->getSize() - _bodyOffset;
    return Vector2(std::max(0.0f, _size.x - 2 * inside.x), std::max(0.0f, _size.y - 2 * inside.y));
}

// A slide as a tip keeps it: slid up or down beside its point, the body
// stands off sideways far enough that the arrow, which then reaches into its
// side, ends (with a little air) in the room the panel leaves beside its text.
Vector2 keptSlide(const cPicture* _arrow, const Vector2& _bodyOffset, const Vector2& _slide, Float _sideRoom) {
    Vector2 slide = _slide;
    if (_arrow && _slide.y < 0) slide.x = std::max(slide.x, _arrow->getSize().x - _bodyOffset.x - _sideRoom + 2);
    return slide;
}

// Loads the child of that tag into the view when both exist.
template <class View>
void loadMember(View* _view, iXML* _xml, const char* _tag) {
    iXML* child = nullptr;
    if (_view && _xml->get(String(_tag), child) && child) _view->loadXML(child);
}

void hideAndDisable(iTip& _tip, const char* _where) {
    try {
        _tip.hide();
        _tip.disable();
    } catch (...) {
        logError(String(_where) + ": " + errorTrace());
        clearErrorTrace();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// iTip

iTip::iTip(cView* _parent) : cPicture(_parent) {}

iTip::~iTip() {
    try {
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->onTipFinised(this);
    } catch (...) {
        logErrorOf([] { return "iTip::~iTip: " + errorTrace(); });
        clearErrorTrace();
    }
}

void iTip::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        fromString(m_autoHideTimer, (*_xml)[u"autoHideTimer"]);
        m_timeLeft = m_autoHideTimer;
    QV_CATCH("void cTip::loadXML(iXML *xml_doc)")
}

void iTip::setText(const WString&) {}

void iTip::setAutoHideTimer(Float _seconds) {
    if (_seconds == -1) {
        m_timeLeft = -1;
        m_autoHideTimer = 0;
    } else {
        m_autoHideTimer = _seconds;
        m_timeLeft = _seconds;
    }
}

void iTip::process() {
    QV_TRY
        if (m_autoHideTimer > 0) {
            m_timeLeft -= gameDt();
            if (m_timeLeft <= 0 && m_fadeDirection != -1) {
                m_fadeDirection = -1;
                // The view the tip blocks comes back as the fade-out starts,
                // as after OK.
                if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->onTipFading(this);
            }
        }
        if (m_fadeDirection != 0) stepFade(*this, m_fadeDirection, realDt() * FADE_SPEED);
        cPicture::process();
    QV_CATCH("void cTip::process()")
}

void iTip::onButtonOk(cView* _sender) {
    QV_TRY
        auto* tip = _sender ? dynamic_cast<iTip*>(_sender->getParent()) : nullptr;
        cTutorial* tutorial = cTutorial::getInstance();
        if (tip && tutorial) tutorial->hideTip(tip, false);
    QV_CATCH("void cTip::onButtonOk(cView *_sender)")
}

// ---------------------------------------------------------------------------
// cBlockingTip

cBlockingTip::cBlockingTip() : iTip(nullptr) {
    QV_TRY
        m_arrow = treeOwned(new cPicture(this));
        m_text = treeOwned(new cMultilineText(this));
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_okButton->setOnClick(&iTip::onButtonOk);
    QV_CATCH("cBlockingTip::cBlockingTip()")
}

cBlockingTip::~cBlockingTip() { hideAndDisable(*this, "cBlockingTip::~cBlockingTip"); }

void cBlockingTip::loadXML(iXML* _xml) {
    QV_TRY
        iXML* panel = nullptr;
        if (_xml->get(String("Panel"), panel) && panel) iTip::loadXML(panel);
        fromString(m_bodyOffset, (*_xml)[u"BodyOffset"]);
        fromString(m_wideTextWidth, (*_xml)[u"WideText"]);
        loadMember(m_arrow, _xml, "Arrow");
        loadMember(m_text, _xml, "Text");
        loadMember(m_okButton, _xml, "OkButton");
        m_layoutSize = getSize();
        if (m_text) m_layoutTextBox = m_text->getSize();
        if (m_okButton) m_layoutOkOffset = m_okButton->getPosition() - getPosition();
        if (m_text) m_layoutTextOffset = m_text->getPosition() - getPosition();
        setAlpha(0);
    QV_CATCH("void cBlockingTip::loadXML(iXML *xml_doc)")
}

void cBlockingTip::process() {
    QV_TRY
        if (m_arrow) m_arrow->rollAnimation(realDt());
        iTip::process();
    QV_CATCH("void cBlockingTip::process()")
}

void cBlockingTip::setAlpha(const Float& _alpha) {
    QV_TRY
        iTip::setAlpha(_alpha);
        if (m_arrow) m_arrow->setAlpha(_alpha);
        if (m_text) m_text->setAlpha(_alpha);
        if (m_okButton) m_okButton->setAlpha(_alpha);
    QV_CATCH("void cBlockingTip::setAlpha(const Float &_alpha)")
}

void cBlockingTip::setPosition(const Vector2& _position) { updateLayout(_position); }

void cBlockingTip::updateLayout(const Vector2& _pos) {
    QV_TRY
        fitToText(_pos.y <= screenSize().y * 0.5f);
        placeAtPoint(*this, m_arrow, m_okButton, m_bodyOffset, _pos);
    QV_CATCH("void cBlockingTip::updateLayout(const Vector2 &_pos)")
}

void cBlockingTip::placeAt(const Vector2& _pos, Bool _left, Bool _above, const Vector2& _slide) {
    QV_TRY
        fitToText(!_above);
        // The room the panel leaves beside its widest line.
        const Float sideRoom = (getSize().x - m_textSize.x) / 2;
        placeAtPoint(*this, m_arrow, m_okButton, m_bodyOffset + keptSlide(m_arrow, m_bodyOffset, _slide, sideRoom),
                     _pos, _left ? 1 : 0, _above ? 1 : 0);
    QV_CATCH("void cBlockingTip::placeAt(const Vector2 &_pos, Bool _left, Bool _above, const Vector2 &_slide)")
}

Vector2 cBlockingTip::getMaxSlideBack() const { return slideBackLimit(m_arrow, m_bodyOffset, getSize()); }

void cBlockingTip::setText(const WString& _text) {
    QV_TRY
        if (m_text) m_text->setText(_text, true);
        measureText();
    QV_CATCH("void cBlockingTip::setText(const WString &_text)")
}

void cBlockingTip::measureText() {
    // Measured once per layout of the text: every placement fits the panel
    // again.
    if (m_text) {
        m_textSize = m_text->getLines().empty() ? Vector2(0, 0) : m_text->getTextSize();
        m_textLines = static_cast<Float>(m_text->getLines().size());
    }
    fitToText(getInverseY());
}

Bool cBlockingTip::canWiden() const { return m_text && m_wideTextWidth > m_layoutTextBox.x; }

void cBlockingTip::setWide(Bool _wide) {
    QV_TRY
        if (!canWiden() || _wide == m_wide) return;
        m_wide = _wide;
        m_text->setSize(Vector2(_wide ? m_wideTextWidth : m_layoutTextBox.x, m_text->getSize().y));
        m_text->makeLines();
        measureText();
    QV_CATCH("void cBlockingTip::setWide(Bool _wide)")
}

void cBlockingTip::fitToText(Bool _arrowAtTop) {
    QV_TRY
        // A layout without a text box (none given) keeps its panel.
        if (!m_text || m_layoutSize.x <= 0 || m_layoutSize.y <= 0 || m_layoutTextBox.x <= 0 || m_layoutTextBox.y <= 0 ||
            m_textLines <= 0)
            return;
        const Vector2& text = m_textSize;
        const Float lines = m_textLines;
        // What the text leaves empty of its box, down and across.
        const Float spareY = m_layoutTextBox.y - lines * m_text->getTextInterlinear();
        // The panel's picture stretches with it, its rim too: a wider text
        // box keeps the layout's margins in proportion.
        const Float sideMargins = (m_layoutSize.x - m_layoutTextBox.x) * m_text->getSize().x / m_layoutTextBox.x;
        const Float widest = m_text->getSize().x + sideMargins;
        const Float okWidth = m_okButton ? m_okButton->getSize().x : 0;
        const Float width = std::max(std::min(widest, text.x + sideMargins), okWidth + sideMargins);
        // The room above the text in the layout, and how far a shown arrow
        // reaches into the panel from its corner (with a little air).
        const Float above = m_layoutTextOffset.y - m_layoutTextBox.y / 2 + m_layoutSize.y / 2;
        const Float reach = m_arrow && m_arrow->isOwnVisible() ? m_arrow->getSize().y - m_bodyOffset.y + 2 : 0;
        const Float lower = _arrowAtTop ? std::max(0.0f, reach - above) : 0;
        const Float height = m_layoutSize.y - spareY + lower;
        const Vector2 centre = getPosition();
        const Float mirror = getInverseX() ? -1.0f : 1.0f;
        setSize(Vector2(width, height));
        m_text->setPosition(centre + Vector2(m_layoutTextOffset.x, m_layoutTextOffset.y + lower / 2));
        // The OK button keeps its place above the panel's lower edge and its
        // side of the centre within the panel, mirrored with the tip.
        if (m_okButton) {
            const Float room = std::max(0.0f, (width - sideMargins - okWidth) / 2);
            const Float x = std::clamp(m_layoutOkOffset.x, -room, room);
            m_okButton->setPosition(centre + Vector2(mirror * x, m_layoutOkOffset.y - spareY / 2 + lower / 2));
        }
    QV_CATCH("void cBlockingTip::fitToText(Bool _arrowAtTop)")
}

// ---------------------------------------------------------------------------
// cFlyingTip

cFlyingTip::cFlyingTip(cView* _parent) : iTip(_parent) {
    QV_TRY
        m_text = treeOwned(new cMultilineText(this));
        m_arrow = treeOwned(new cPicture(this));
    QV_CATCH("cFlyingTip::cFlyingTip(cView *_parent)")
}

cFlyingTip::cFlyingTip(cView* _parent, const Vector2& _pos) : cFlyingTip(_parent) {
    QV_TRY
        loadLayout(*this, String(LAYOUT));
        updatePos(_pos);
    QV_CATCH("cFlyingTip::cFlyingTip(cView *_parent, const Vector2 &_pos)")
}

cFlyingTip::~cFlyingTip() { hideAndDisable(*this, "cFlyingTip::~cFlyingTip"); }

void cFlyingTip::loadXML(iXML* _xml) {
    QV_TRY
        iXML* panel = nullptr;
        if (_xml->get(String("Panel"), panel) && panel) iTip::loadXML(panel);
        fromString(m_bodyOffset, (*_xml)[u"BodyOffset"]);
        fromString(m_fitText, (*_xml)[u"FitText"]);
        loadMember(m_text, _xml, "Text");
        loadMember(m_arrow, _xml, "Arrow");
        m_layoutSize = getSize();
        if (m_text) {
            m_layoutTextBox = m_text->getSize();
            m_layoutTextOffset = m_text->getPosition() - getPosition();
        }
        setAlpha(0);
    QV_CATCH("void cFlyingTip::loadXML(iXML *xml_doc)")
}

void cFlyingTip::process() {
    QV_TRY
        const Vector2& p = getPosition();
        if (reachesPastScreen(p, getSize(), screenSize())) {
            const Vector2 point(p.x - m_pointOffset.x, p.y - m_pointOffset.y);
            updatePos(point);
            // The side its caller chose no longer keeps it on the screen (its
            // point has walked to the left or right edge): it opens sideways
            // towards the centre, above or below the point as before.
            const Float half = getSize().x / 2, x = getPosition().x;
            if (m_side != SIDE_BY_POINT && (x - half < 0 || x + half > screenSize().x)) {
                m_side = SIDE_BY_POINT;
                updatePos(point);
            }
        }
        if (m_arrow) m_arrow->rollAnimation(realDt());
        iTip::process();
    QV_CATCH("void cFlyingTip::process()")
}

void cFlyingTip::setAlpha(const Float& _alpha) {
    QV_TRY
        iTip::setAlpha(_alpha);
        if (m_arrow) m_arrow->setAlpha(_alpha);
        if (m_text) m_text->setAlpha(_alpha);
    QV_CATCH("void cFlyingTip::setAlpha(const Float &_alpha)")
}

void cFlyingTip::setText(const WString& _text) {
    QV_TRY
        if (m_text) m_text->setText(_text, true);
        fitToText();
        if (m_placed) {
            const Vector2& p = getPosition();
            updatePos(Vector2(p.x - m_pointOffset.x, p.y - m_pointOffset.y));
        }
    QV_CATCH("void cFlyingTip::setText(const WString &_text)")
}

void cFlyingTip::fitToText() {
    QV_TRY
        if (!m_fitText || !m_text || m_layoutSize.x <= 0 || m_layoutSize.y <= 0 || m_layoutTextBox.x <= 0 ||
            m_layoutTextBox.y <= 0 || m_text->getLines().empty())
            return;
        const Vector2 text = m_text->getTextSize();
        const Float lines = static_cast<Float>(m_text->getLines().size());
        const Float sideMargins = m_layoutSize.x - m_layoutTextBox.x;
        const Float endMargins = m_layoutSize.y - m_layoutTextBox.y;
        // How far the arrow reaches into the panel's corner from its end
        // (with a little air): the text keeps below it at either end, as the
        // tip hangs below its point or stands above it.
        const Float reach = m_arrow ? m_arrow->getSize().y - m_bodyOffset.y + 2 : 0;
        const Float width = std::min(m_layoutSize.x, text.x + sideMargins);
        const Float height = lines * m_text->getTextInterlinear() + std::max(endMargins, 2 * reach);
        const Vector2 centre = getPosition();
        setSize(Vector2(width, height));
        m_text->setPosition(centre + m_layoutTextOffset);
    QV_CATCH("void cFlyingTip::fitToText()")
}

Vector2 cFlyingTip::getMaxSlideBack() const { return slideBackLimit(m_arrow, m_bodyOffset, getSize()); }

void cFlyingTip::updatePos(const Vector2& _pos) {
    QV_TRY
        placeAtPoint(*this, m_arrow, nullptr, m_bodyOffset + m_slide, _pos, m_side, m_above);
        const Vector2& p = getPosition();
        m_pointOffset = Vector2(p.x - _pos.x, p.y - _pos.y);
        m_placed = true;
    QV_CATCH("void cFlyingTip::updatePos(const Vector2 &_pos)")
}

void cFlyingTip::placeBeside(const Vector2& _pos, eSide _side, Float _slide) {
    QV_TRY
        m_side = _side;
        m_above = -1;
        m_slide = Vector2(_slide, 0);
        updatePos(_pos);
    QV_CATCH("void cFlyingTip::placeBeside(const Vector2 &_pos, eSide _side, Float _slide)")
}

void cFlyingTip::placeAt(const Vector2& _pos, Bool _left, Bool _above, const Vector2& _slide) {
    QV_TRY
        m_side = _left ? SIDE_LEFT : SIDE_RIGHT;
        m_above = _above ? 1 : 0;
        m_slide = keptSlide(m_arrow, m_bodyOffset, _slide,
                            m_layoutTextBox.x > 0 ? (m_layoutSize.x - m_layoutTextBox.x) / 2 : 0);
        updatePos(_pos);
    QV_CATCH("void cFlyingTip::placeAt(const Vector2 &_pos, Bool _left, Bool _above, const Vector2 &_slide)")
}

// ---------------------------------------------------------------------------
// cBigTip

cBigTip::cBigTip(cView* _parent) : cFlyingTip(_parent) {
    QV_TRY
        m_pic = treeOwned(new cPicture(this));
    QV_CATCH("cBigTip::cBigTip(cView *_parent)")
}

cBigTip::~cBigTip() { hideAndDisable(*this, "cBigTip::~cBigTip"); }

void cBigTip::loadXML(iXML* _xml) {
    QV_TRY
        cFlyingTip::loadXML(_xml);
        loadMember(m_pic, _xml, "Pic");
        setAlpha(0);
    QV_CATCH("void cBigTip::loadXML(iXML *xml_doc)")
}

void cBigTip::setAlpha(const Float& _alpha) {
    QV_TRY
        cFlyingTip::setAlpha(_alpha);
        if (m_pic) m_pic->setAlpha(_alpha);
    QV_CATCH("void cBigTip::setAlpha(const Float &_alpha)")
}
