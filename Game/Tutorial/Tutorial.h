#pragma once
// The tutorial: one-shot tips shown to the player where the situation they
// explain first occurs. The manager owns the 80 tip texts
// ("Tutorial/Tutorial.xml": Tips with one element per tip name, its text in
// "String"), remembers per player which tips were shown (profile Bools named
// after the tips, shared by both game modes), lets one tip be on screen at a
// time and creates and removes the tip views (Tip.h).
//
// It exists only while the map or a level runs; the screen switcher creates
// it for them, clears it before every switch and deletes it while the main
// menu runs. While it lives, tip buttons show no hover tip as long as a
// tutorial tip is up.
//
// A blocking or simple tip disables its target while it is up; the target
// comes back however the tip ends: OK, a hide, a clear, its own auto-hide
// fade or its deletion. It blocks only once it stands: faded fully in, with
// no click under way (the left button up). Until then its OK takes no press
// and its target still works, so a click the player began, or aimed before
// the tip could be seen, goes where it was meant and is not cut off by the
// tip: a press on the empty well as the hungry tip comes up fills the well.
// The level such a tip is about holds from the tip's first frame, however:
// its animals, intruders and clocks stop (View.h, setHeld) while its input
// still works, so nothing walks away from under the arrow as the tip fades
// in. A view the tip blocks stays blocked while the tip stands, even when
// a panel that was over it enables it again as it closes. A trade screen is
// never blocked: its tips ask for clicks on its buttons (sell one, sell all,
// add to the order), and which of them work stays as it is while the tip is
// up; the tip's OK alone waits for the tip to stand.
//
// Main thread only.
#include <array>

#include "Game/Tutorial/TutorialHook.h"
#include "Ui/View.h"
#include "Ui/ViewHandle.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {
struct Vector2;
}  // namespace Engine

class iTip;

// The kinds of tip view.
enum eTipType : Engine::UInt {
    TIP_BLOCKING = 0,
    TIP_SIMPLE = 1,
    TIP_FLYING = 2,
    TIP_WATERING = 3,
    TIP_FISH_FEEDING = 4
};

class cTutorial : public Engine::cView, public Engine::cSingleton<cTutorial> {
public:
    static constexpr const char* TEXTS_FILE = "Tutorial/Tutorial.xml";
    static constexpr const char* BLOCKING_LAYOUT = "Tutorial/BlockingTip.xml";
    static constexpr const char* SIMPLE_LAYOUT = "Tutorial/SimpleTip.xml";
    static constexpr const char* WATERING_LAYOUT = "Tutorial/WateringTip.xml";
    static constexpr const char* FISH_FEEDING_LAYOUT = "Tutorial/FishFeedingTip.xml";

    // Reads the shown flags of the current player (a missing one is created
    // false) and the texts, then shows and enables itself. Throws "Object
    // already exist." for a second manager; "Tip strings are not found.",
    // "Tip is not found." or "TipString <name> is empty." for bad texts.
    explicit cTutorial(Engine::cView* _parent);
    ~cTutorial() override;

    static cTutorial* getInstance() { return Engine::cSingleton<cTutorial>::getInstance(); }

    // Discards the active tip once it is no longer visible.
    void process() override;
    // The view's attributes, then the texts.
    void loadXML(Engine::iXML* _xml) override;

    // Releases the view the tutorial blocks and discards the tip on screen.
    void clear();

    // Whether tip _tip may show now: not shown to this player, no tip up.
    Engine::Bool isPossible(eTip _tip) const;
    // Shows tip _tip of kind _type for _target, at _pos where the kind uses
    // a point; true when a tip was created. Refused while a tip is up, and
    // for a simple tip while something falls onto the field (unless a trade
    // screen is shown); for a target outside a shown trade screen, which
    // covers it, until the screen closes; while a question (a yes/no panel)
    // is open. Does not look at the shown flag:
    // one-shot callers ask isPossible first.
    Engine::Bool tryShowTip(eTip _tip, Engine::cView* _target, const Engine::Vector2* _pos, eTipType _type);
    // Hides the active tip when it is _tip.
    void hideTip(eTip _tip, Engine::Bool _force);
    // Releases the blocked view, then hides the active tip: at once with
    // _force, else it fades out and process discards it. Nothing when _tip
    // is not the active tip.
    void hideTip(iTip* const _tip, Engine::Bool _force);
    // Records _tip as shown without showing it.
    void complete(eTip _tip);
    // Records _tip as not shown to this player: it comes again where its
    // situation next occurs. The tip on screen stays.
    void forget(eTip _tip);
    // A tip view ends: when it is the active one, it is forgotten and the
    // view it blocks comes back.
    void onTipFinised(iTip* _tip);
    // A tip view starts to fade out by itself: the view it blocks comes back.
    void onTipFading(iTip* _tip);

    Engine::Bool isShown(eTip _tip) const;
    eTip getActiveTipId() const { return m_activeTipId; }
    // What the active tip is about (the view it was shown for), null when
    // none or gone.
    Engine::cView* getActiveTarget() const { return m_activeTip ? m_activeTarget.get() : nullptr; }
    // The tip on screen, null when none.
    iTip* getActiveTip() const { return m_activeTip; }
    // Whether the active tip waits hidden under a trade screen that opened
    // over what it points at, or while a question is open; it comes back
    // when the screen or the question closes.
    Engine::Bool isActiveTipCovered() const { return m_activeTip && m_tipCovered; }
    // The view a blocking or simple tip keeps disabled, null when none (also
    // while the tip has not yet come to stand).
    Engine::cView* getBlockedView() const { return m_blockedView.get(); }
    // Whether the active tip is a blocking or simple one that does not block
    // yet (fading in, or a click under way).
    Engine::Bool isBlockPending() const { return m_activeTip && m_blockPending; }
    // Whether a left click is under way: pressed, not yet released.
    Engine::Bool isClickUnderWay() const { return m_clickUnderWay; }
    // Whether a press at the point is the tip's own: it lands on the panel
    // of a blocking or simple tip (one with an OK) that stands. Such a press
    // reaches nothing under the tip. A tip still fading in lets presses
    // through (see above).
    Engine::Bool takesPressAt(const Engine::Vector2& _pnt) const;
    const Engine::WString& getText(eTip _tip) const;

private:
    // Holds the level a blocking or simple tip is shown for (its animals,
    // intruders and clocks stop) from the tip's first frame until the tip
    // releases what it blocks; any other target is left to the block.
    void holdLevel(Engine::cView* _target);
    void releaseBlockedView();
    void forgetActiveTip();
    // The blocking tip stands: its OK takes presses, its target is disabled.
    void blockWhenStanding();
    static void onMousePress(void* _tutorial);
    static void onMouseRelease(void* _tutorial);

    iTip* m_activeTip = nullptr;
    eTip m_activeTipId = Tip_Boar;
    // What the active tip is about (may go before the tip does, and another
    // view be made at its address: the handles name only the view given).
    Engine::tViewHandle<Engine::cView> m_activeTarget;
    Engine::Bool m_tipCovered = false;
    Engine::tViewHandle<Engine::cView> m_blockedView;
    // A blocking or simple tip shown but not yet standing, and the view it
    // will block then (may be none).
    Engine::Bool m_blockPending = false;
    Engine::tViewHandle<Engine::cView> m_pendingTarget;
    // The level the active tip holds, none when it holds none.
    Engine::tViewHandle<Engine::cView> m_heldLevel;
    Engine::Bool m_clickUnderWay = false;
    std::array<Engine::WString, TIP_COUNT> m_texts;
    std::array<Engine::Bool, TIP_COUNT> m_shown{};
};
