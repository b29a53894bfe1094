#pragma once
// The views of the tutorial's tips.
//
// iTip: the base. The tip's own picture is its panel; it fades in and out at
// FADE_SPEED alpha units per second of real (unscaled) time and, with an
// auto-hide timer, starts to fade out by itself after that many seconds of
// game (scaled) time. A tip never deletes itself: faded out, it hides, and
// the tutorial discards it. Its destructor tells the tutorial that it ends.
//
// cBlockingTip: a root view (panel, arrow, text, OK button) whose arrow
// points at a point of the screen; also the simple tip, with another layout.
// cFlyingTip: a panel with an arrow and a text that hangs beside a point of
// its parent and moves with it, placed again beside that point when it leaves
// the screen. cBigTip: a flying tip with one more picture, placed where its
// layout says.
//
// Placement at a point p (blocking and flying tips): the body lies towards
// the screen's centre. Right of the centre the tip is mirrored sideways and
// lies left of p; below the centre it lies above p unmirrored, else below p
// mirrored vertically. A point on the centre counts as left and upper half.
// The arrow's corner lies on p.
//
// Layouts: root attributes "BodyOffset", (flying tips) "FitText" and (blocking tips) "WideText"; child
// "Panel" (the tip itself, with
// "autoHideTimer") and the members by name: "Arrow", "Text", "OkButton"
// (blocking), "Pic" (big). A missing child leaves its member as constructed.
//
// Main thread only.
#include "Ui/Picture.h"
#include "system/String.h"

namespace Engine {
class cMultilineText;
class cTextAnimButton;
}  // namespace Engine

class iTip : public Engine::cPicture {
public:
    static constexpr Engine::Float FADE_SPEED = 3.3f;

    explicit iTip(Engine::cView* _parent);
    // Tells the tutorial, when there is one, that the tip ends.
    ~iTip() override;

    // The auto-hide countdown (game time), then one fade step (real time),
    // then the picture's step.
    void process() override;
    // The picture's attributes, then "autoHideTimer"; the countdown starts
    // from the timer.
    void loadXML(Engine::iXML* _xml) override;
    // The tip's text; nothing in the base.
    virtual void setText(const Engine::WString& _text);

    // -1 switches auto-hide off; any other value sets the timer and the
    // time left to it.
    void setAutoHideTimer(Engine::Float _seconds);
    Engine::Float getAutoHideTimer() const { return m_autoHideTimer; }
    Engine::Float getTimeLeft() const { return m_timeLeft; }
    // +1 fading in, -1 fading out, 0 still.
    Engine::Float getFadeDirection() const { return m_fadeDirection; }
    void setFadeDirection(Engine::Float _direction) { m_fadeDirection = _direction; }

    // The OK button's click: the tutorial hides the button's tip (fading).
    static void onButtonOk(Engine::cView* _sender);

protected:
    Engine::Float m_fadeDirection = 0;
    Engine::Float m_timeLeft = -1;
    Engine::Float m_autoHideTimer = 0;
};

class cBlockingTip : public iTip {
public:
    cBlockingTip();
    ~cBlockingTip() override;

    // Rolls the arrow's animation by the real frame time, then the tip's step.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void setAlpha(const Engine::Float& _alpha) override;
    // Places the tip so that its arrow points at the position.
    void setPosition(const Engine::Vector2& _position) override;
    // The text laid out at once, and the panel fitted to it (fitToText).
    void setText(const Engine::WString& _text) override;
    void updateLayout(const Engine::Vector2& _pos);
    // Places the tip so that its arrow points at the position, its body on
    // the side asked: left or right of the position, above or below it, and
    // slid as a flying tip's body slides (cFlyingTip::placeAt).
    void placeAt(const Engine::Vector2& _pos, Engine::Bool _left, Engine::Bool _above,
                 const Engine::Vector2& _slide = Engine::Vector2(0, 0));
    // How far its body may slide back towards its point (as a flying tip's).
    Engine::Vector2 getMaxSlideBack() const;
    // Its text box as wide as the layout's "WideText" asks, or back to the
    // layout's own width: the text is laid out again and the panel fitted
    // to it, wider by as much. A wide tip takes fewer lines and stands
    // lower: between two rows of the field it keeps clear of both.
    void setWide(Engine::Bool _wide);
    // Whether its layout gives it a wider form.
    Engine::Bool canWiden() const;
    // The panel as large as its text needs: the layout's panel is drawn for
    // a text filling its text box; a text of fewer lines takes a panel
    // shorter by the lines it leaves empty (the OK button moves up with the
    // panel's lower edge), one narrower than its box a panel narrower by the
    // width it leaves empty, never narrower than the OK button with the
    // panel's side margins. The panel shrinks about its centre; a longer
    // text grows it the same way. With _arrowAtTop (the tip hangs below its
    // point, its arrow in an upper corner) the text starts below the arrow's
    // reach into the panel.
    void fitToText(Engine::Bool _arrowAtTop);

    Engine::cPicture* getArrow() const { return m_arrow; }
    Engine::cMultilineText* getTextView() const { return m_text; }
    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    const Engine::Vector2& getBodyOffset() const { return m_bodyOffset; }

private:
    Engine::cPicture* m_arrow = nullptr;
    Engine::cMultilineText* m_text = nullptr;
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::Vector2 m_bodyOffset{0, 0};
    // The panel's and the text box's sizes as the layout gives them, and
    // where the OK button stands from the panel's centre then.
    Engine::Vector2 m_layoutSize{0, 0};
    Engine::Vector2 m_layoutTextBox{0, 0};
    Engine::Vector2 m_layoutOkOffset{0, 0};
    Engine::Vector2 m_layoutTextOffset{0, 0};
    // The text's extent and its number of lines as setText laid it out.
    Engine::Vector2 m_textSize{0, 0};
    Engine::Float m_textLines = 0;
    // The layout's "WideText" (the text box's width in the wide form, 0 for
    // none) and whether the tip is in that form.
    Engine::Float m_wideTextWidth = 0;
    Engine::Bool m_wide = false;

    // Measures the text as laid out now, then fits the panel to it.
    void measureText();
};

class cFlyingTip : public iTip {
public:
    static constexpr const char* LAYOUT = "Tutorial/FlyingTip.xml";

    // The members only (a big tip places itself by its layout).
    explicit cFlyingTip(Engine::cView* _parent);
    // Reads its own layout and places itself beside the point.
    cFlyingTip(Engine::cView* _parent, const Engine::Vector2& _pos);
    ~cFlyingTip() override;

    // Places the tip again when it leaves the screen, rolls the arrow's
    // animation by the real frame time, then the tip's step.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void setAlpha(const Engine::Float& _alpha) override;
    // The text laid out at once; the panel fitted to it (fitToText) and,
    // once placed, placed again at its point.
    void setText(const Engine::WString& _text) override;
    // Places the tip beside the point and keeps the offset to it.
    void updatePos(const Engine::Vector2& _pos);
    // The side its body opens to from its point, and how much farther than
    // its layout says the body stands sideways from it, for a point whose
    // neighbourhood the caller knows (what the body or the arrow must leave
    // in sight); then placed again at the point. Above or below the point
    // the body stands as the point's half of the screen gives.
    enum eSide { SIDE_BY_POINT = -1, SIDE_RIGHT = 0, SIDE_LEFT = 1 };
    void placeBeside(const Engine::Vector2& _pos, eSide _side, Engine::Float _slide = 0);
    // Places the tip so that its arrow points at the position, its body on
    // the side asked: left or right of the position, above or below it, and
    // _slide farther from it than its layout says, sideways (x) and up or
    // down (y); a negative slide brings it nearer: sideways under or over
    // the point, or up or down beside it (then it stands off sideways far
    // enough that the arrow reaches into its side no deeper than into its
    // end at a corner). It keeps that side and slide when it is placed
    // again.
    void placeAt(const Engine::Vector2& _pos, Engine::Bool _left, Engine::Bool _above,
                 const Engine::Vector2& _slide = Engine::Vector2(0, 0));
    // How far the body may slide back towards its point, sideways (x) or up
    // or down (y), one way at a time, with the arrow still standing against
    // it: the arrow's far end keeps as far inside the panel's far edges as
    // the layout puts it inside the near ones. 0 for a tip without an arrow.
    Engine::Vector2 getMaxSlideBack() const;
    // With a layout that asks for it ("FitText"), the panel as large as its
    // text needs: as wide as its widest line with the layout's side margins
    // (never wider than the layout's panel), as tall as its lines with the
    // layout's end margins, and at each end at least the room the arrow
    // reaches into the panel's corner, so that no line lies under it. The
    // text stays at the panel's centre. Without it, the layout's panel.
    void fitToText();
    // Whether its layout fits the panel to the text (FitText).
    Engine::Bool fitsText() const { return m_fitText; }

    Engine::cPicture* getArrow() const { return m_arrow; }
    Engine::cMultilineText* getTextView() const { return m_text; }
    // The tip's position minus the point it was placed for.
    const Engine::Vector2& getPointOffset() const { return m_pointOffset; }
    const Engine::Vector2& getBodyOffset() const { return m_bodyOffset; }

private:
    Engine::cMultilineText* m_text = nullptr;
    Engine::cPicture* m_arrow = nullptr;
    Engine::Vector2 m_pointOffset{0, 0};
    Engine::Vector2 m_bodyOffset{0, 0};
    eSide m_side = SIDE_BY_POINT;
    // 1 above the point, 0 below it, -1 by the point.
    Engine::Int m_above = -1;
    Engine::Vector2 m_slide{0, 0};
    // Whether it has been placed at a point (its point is its position less
    // m_pointOffset).
    Engine::Bool m_placed = false;
    // The layout's "FitText", and the panel's and the text box's sizes and
    // the text's offset from the panel's centre as the layout gives them.
    Engine::Bool m_fitText = false;
    Engine::Vector2 m_layoutSize{0, 0};
    Engine::Vector2 m_layoutTextBox{0, 0};
    Engine::Vector2 m_layoutTextOffset{0, 0};
};

class cBigTip : public cFlyingTip {
public:
    explicit cBigTip(Engine::cView* _parent);
    ~cBigTip() override;

    void loadXML(Engine::iXML* _xml) override;
    void setAlpha(const Engine::Float& _alpha) override;

    Engine::cPicture* getPic() const { return m_pic; }

private:
    Engine::cPicture* m_pic = nullptr;
};
