/*
 * Drives a popup whose visibility, delay and fade are separate states. showTip makes the tip
 * visible at alpha 0 and starts the delay; process counts that down, then moves the alpha, which
 * setAlpha passes on to the texts and pictures. updatePos remembers the anchor relative to the
 * owner, and place works out the side and the final position, so process can repeat the placement
 * after the owner has moved. A static set of live tips lets hideAll reach them without knowing
 * their owners.
 */
#include "Game/hud/HouseTip.h"

#include <algorithm>

#include <vector>

#include "Ui/MultilineTextBox.h"
#include "Ui/ScreenArea.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cHouseTip::TIPS cHouseTip::liveTips;

namespace {

Float realDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getRealDt() : 0.0f;
}

}  // namespace

cHouseTip::cHouseTip(cView* _parent) : cPicture(_parent) {
    QV_TRY
        liveTips.insert(this);
    QV_CATCH("cHouseTip::cHouseTip(cView *_parent)")
}

cHouseTip::~cHouseTip() {
    try {
        hide();
        disable();
    } catch (...) {
        logErrorOf([] { return "cHouseTip::~cHouseTip: " + errorTrace(); });
        clearErrorTrace();
    }
    // Outside the try block, so the tip leaves the set even when hiding throws; otherwise hideAll
    // would later walk onto a destroyed tip.
    liveTips.erase(this);
}

void cHouseTip::loadXML(iXML* _xml) {
    QV_TRY
        const iXML& xml = *_xml;
        fromString(m_showDelayTime, xml[u"ShowDelayTime"]);

        iXML* child = nullptr;
        if (_xml->get(String("Panel"), child)) {
            cPicture::loadXML(child);
            fromString(m_ownDeep, (*child)[u"deep"]);
            fromString(m_offset, (*child)[u"Offset"]);
        }
        iXML* item = nullptr;
        if (_xml->get(String("Texts"), child)) {
            for (UInt i = 0; child->get(i, item); ++i) {
                auto* text = treeOwned(new cMultilineText(this));
                text->loadXML(item);
                text->setAlpha(0);
                // Shown but transparent: the children follow the panel's alpha, and showTexts can
                // still switch single tags off.
                text->show();
                text->enable();
                const String tag = (*item)[u"Tag"].narrow();
                // A text without a tag still fades with the panel as its child, but setText and
                // showTexts cannot reach it.
                if (!tag.empty()) m_texts.emplace(tag, text);
            }
        }
        if (_xml->get(String("Pics"), child)) {
            for (UInt i = 0; child->get(i, item); ++i) {
                auto* pic = treeOwned(new cPicture(this));
                pic->loadXML(item);
                pic->setAlpha(0);
                pic->show();
                pic->enable();
                m_pics.emplace((*item)[u"Tag"].narrow(), pic);
            }
        }
        setAlpha(0);
        hide();
    QV_CATCH("void cHouseTip::loadXML(iXML *xml_doc)")
}

void cHouseTip::process() {
    QV_TRY
        const Vector2& p = getPosition();
        // Out of the screen (its owner moved): beside its own anchor again,
        // above or below it as the screen has room.
        if (reachesPastScreen(p, getSize(), screenSize())) {
            // place leaves m_anchor alone, so repeated corrections start from the same anchor and
            // do not drift. A tip never given an anchor uses its present position, and updatePos
            // then records one for later frames.
            if (m_anchored)
                place(ownerPosition() + m_anchor, false);
            else
                updatePos(Vector2(p.x + m_offset.x, p.y + m_offset.y), false);
        }
        const Float rdt = realDt();
        if (rdt != 0) {
            // Delay and fade exclude each other within a frame: the frame that uses up the delay
            // does not fade yet, the next one does. A frame with no real time changes neither.
            if (m_delayTimer > 0) {
                m_delayTimer -= rdt;
            } else if (m_fadeDirection != 0) {
                stepFade(*this, m_fadeDirection, rdt * FADE_SPEED);
            }
        }
        cPicture::process();
    QV_CATCH("void cHouseTip::process()")
}

void cHouseTip::showTip() {
    m_fadeDirection = 1;
    // Tested before show, which would make the tip count as visible. A tip already shown keeps its
    // running delay, so calling showTip again during the wait does not restart it.
    if (!isOwnVisible()) m_delayTimer = m_showDelayTime;
    show();
}

Vector2 cHouseTip::ownerPosition() const {
    const auto* owner = dynamic_cast<const cControl*>(getParent());
    // A parent that is not a control counts as standing at the origin, which makes the stored
    // anchor a plain screen position.
    return owner ? owner->getPosition() : Vector2(0, 0);
}

void cHouseTip::updatePos(const Vector2& _pos, Bool _keepBelow) {
    // With the owner at x 100 and the anchor at 120, 20 is stored; once the owner is at 300,
    // process places the tip beside 320.
    QV_TRY
        m_anchor = Vector2(_pos.x - ownerPosition().x, _pos.y - ownerPosition().y);
        m_anchored = true;
        place(_pos, _keepBelow);
    QV_CATCH("void cHouseTip::updatePos(const Vector2 &_pos)")
}

void cHouseTip::place(const Vector2& _pos, Bool _keepBelow) {
    QV_TRY
        const Vector2 screen = screenSize();
        const Vector2& size = getSize();
        Float x;
        // Positions are panel centres. On a screen 800 wide, an anchor at 600, a panel 200 wide
        // and an offset of 30 give 600 - 100 - 30 = 470, so the panel's right edge is at 570, 30
        // short of the anchor. An anchor exactly in the middle takes the other branch.
        if (_pos.x > screen.x * 0.5f) {
            x = _pos.x - size.x / 2 - m_offset.x;
            setInverseX(true);
        } else {
            setInverseX(false);
            x = _pos.x + size.x / 2 + m_offset.x;
        }
        Float y;
        if (!_keepBelow && _pos.y > screen.y * 0.5f) {
            y = _pos.y - size.y / 2 - m_offset.y;
            setInverseY(true);
        } else {
            setInverseY(false);
            y = _pos.y + size.y / 2 + m_offset.y;
        }
        // Kept on the screen along the side it stands on: a tip wider than
        // the room beside its anchor slides in rather than leaving it.
        if (size.x <= screen.x) x = std::clamp(x, size.x / 2, screen.x - size.x / 2);
        if (size.y <= screen.y) y = std::clamp(y, size.y / 2, screen.y - size.y / 2);
        cControl::setPosition(Vector2(x, y));
    QV_CATCH("void cHouseTip::place(const Vector2 &_pos, Bool _keepBelow)")
}

void cHouseTip::setText(const WString& _string, const String& _tag) {
    QV_TRY
        auto range = m_texts.equal_range(_tag);
        // Several texts may share a tag and all of them get the string; an unknown tag gives an
        // empty range and changes nothing.
        for (auto it = range.first; it != range.second; ++it) it->second->setText(_string, false);
    QV_CATCH("void cHouseTip::setText(const WString &_string, const String &_tag)")
}

cPicture* cHouseTip::getPic(const String& _tag) const {
    auto it = m_pics.find(_tag);
    return it == m_pics.end() ? nullptr : it->second;
}

void cHouseTip::showTexts(Bool _show, const String& _tag) {
    auto range = m_texts.equal_range(_tag);
    for (auto it = range.first; it != range.second; ++it) {
        if (_show)
            it->second->show();
        else
            it->second->hide();
    }
}

void cHouseTip::showPics(Bool _show, const String& _tag) {
    auto range = m_pics.equal_range(_tag);
    for (auto it = range.first; it != range.second; ++it) {
        if (_show)
            it->second->show();
        else
            it->second->hide();
    }
}

void cHouseTip::hid() {
    QV_TRY
        cPicture::hid();
        // Hiding can cut a fade short, so the alpha is reset here and the next showTip fades in
        // from 0.
        setAlpha(0);
    QV_CATCH("void cHouseTip::hid()")
}

void cHouseTip::setAlpha(const Float& _alpha) {
    QV_TRY
        cPicture::setAlpha(_alpha);
        // Copied first: a child's setAlpha must not disturb the walk.
        const std::vector<cView*> children(getChildren().begin(), getChildren().end());
        for (cView* child : children) {
            // Children take the panel's value as it is, not multiplied with their own, so a
            // separate alpha on a child lasts only until the next call. Children that are not
            // controls are skipped.
            if (auto* control = dynamic_cast<cControl*>(child)) control->setAlpha(_alpha);
        }
    QV_CATCH("void cHouseTip::setAlpha(const Float &v)")
}

// 0 stands for no depth of its own; with a deep of 5 the panel stays at 5 whatever depth is passed
// in.
void cHouseTip::setDeep(const Float& _deep) { cPicture::setDeep(m_ownDeep != 0 ? m_ownDeep : _deep); }

void cHouseTip::hideAll() {
    // Walks a copy, so the loop stays valid if hiding a tip changes the live set.
    QV_TRY
        const std::vector<cHouseTip*> tips(liveTips.begin(), liveTips.end());
        for (cHouseTip* tip : tips) {
            if (tip->isOwnVisible()) tip->hide();
        }
    QV_CATCH("void cHouseTip::hideAll()")
}
