#pragma once
// cHouseTip: the hover popup of the game. A panel picture with tagged text
// lines and tagged pictures, shown beside an anchor point after a short
// delay, faded in and out, mirrored towards the side of the anchor that faces
// the screen centre, and placed anew when it would stick out of the screen.
//
// Every tip button holds one as a member. The owner decides when it should
// appear (showTip) and go (fade direction -1, or hide at once) and fills in
// its texts and pictures; the tip runs the delay, the fade and the placement.
// The delay and the fade use the unscaled frame time, so a time scale does
// not slow tips down.
//
// Layout: ShowDelayTime; child Panel (the tip's own picture, with deep and
// Offset), child Texts (multi-line texts, each with a Tag) and child Pics
// (pictures, each with a Tag). Offset is the gap between the anchor and the
// panel's near edges: half the anchored control's size and a little more
// keeps the tip off the control it explains; a negative one draws the tip
// back over the anchor.
//
// Main thread only.
#include "system/OrderedSet.h"
#include <map>
#include <set>

#include "Ui/Picture.h"
#include "system/String.h"

namespace Engine {
class cMultilineText;
}

class cHouseTip : public Engine::cPicture {
public:
    typedef std::multimap<Engine::String, Engine::cMultilineText*> TEXTS;
    typedef std::multimap<Engine::String, Engine::cPicture*> PICS;
    typedef Engine::tOrderedSet<cHouseTip*> TIPS;

    // The fade runs at this many alpha units per second.
    static constexpr Engine::Float FADE_SPEED = 3.3f;

    explicit cHouseTip(Engine::cView* _parent);
    cHouseTip(const cHouseTip&) = delete;
    cHouseTip& operator=(const cHouseTip&) = delete;
    // Hides and disables the tip and leaves the set of live tips.
    ~cHouseTip() override;

    // Off-screen correction, the delay or one fade step, then the picture's
    // step.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // Also drops the alpha to 0.
    void hid() override;
    // The tip's alpha and that of every direct child.
    void setAlpha(const Engine::Float& _alpha) override;
    // The panel's own depth (deep) when it has one.
    void setDeep(const Engine::Float& _deep) override;

    // Asks the tip to appear: fading in, after the delay when it was hidden;
    // a tip still fading out fades back in at once.
    void showTip();
    // Places the tip beside the anchor, towards the screen centre; with
    // keepBelow always below the anchor, unmirrored vertically. A tip that
    // would reach past the screen slides along its side to stay on it. The
    // anchor is kept relative to the tip's owner (its parent control): a tip
    // pushed out of the screen by its owner's move is placed again beside it.
    void updatePos(const Engine::Vector2& _pos, Engine::Bool _keepBelow);
    // Gives the text to every text line with that tag.
    void setText(const Engine::WString& _string, const Engine::String& _tag);
    // The first picture with that tag, or null.
    Engine::cPicture* getPic(const Engine::String& _tag) const;
    void showTexts(Engine::Bool _show, const Engine::String& _tag);
    void showPics(Engine::Bool _show, const Engine::String& _tag);

    // +1 fading in, -1 fading out, 0 still.
    Engine::Float getFadeDirection() const { return m_fadeDirection; }
    void setFadeDirection(Engine::Float _direction) { m_fadeDirection = _direction; }
    Engine::Float getShowDelayTime() const { return m_showDelayTime; }
    Engine::Float getDelayLeft() const { return m_delayTimer; }
    const Engine::Vector2& getOffset() const { return m_offset; }
    const TEXTS& getTexts() const { return m_texts; }
    const PICS& getPics() const { return m_pics; }

    // Hides every live tip that is shown.
    static void hideAll();
    static const TIPS& getLiveTips() { return liveTips; }

    // Every live tip: the constructor enters it, the destructor removes it.
    static TIPS liveTips;

private:
    void place(const Engine::Vector2& _pos, Engine::Bool _keepBelow);
    Engine::Vector2 ownerPosition() const;

    Engine::Vector2 m_offset{0, 0};
    Engine::Vector2 m_anchor{0, 0};
    Engine::Bool m_anchored = false;
    Engine::Float m_fadeDirection = 0;
    Engine::Float m_showDelayTime = 0;
    Engine::Float m_delayTimer = 0;
    TEXTS m_texts;
    PICS m_pics;
    Engine::Float m_ownDeep = 0;
};
