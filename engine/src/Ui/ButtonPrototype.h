#pragma once
// cButtonPrototype: the base of every clickable control (menu and panel
// buttons, check boxes, scroll thumbs, list rows and the field objects the
// player clicks). A picture with a visual state, callbacks for press, click
// and hovering, a click and a hover sound, an optional hit-test mask taken
// from a texture's alpha and an optional deep-processing rule.
//
// The button is driven by input events only: while it is effectively visible
// and enabled it has three handlers bound at the input manager (left button
// pressed, left button released, mouse movement); they read the cursor that
// the frame driver refreshed at the start of the frame. How a state looks is left to the derived kinds
// through setStatePicture.
//
// Deep processing: the buttons that use it and are shown form one set; of
// the members under the cursor only the one with the greatest depth (drawn on
// top) reacts. Members shadow whether or not they are enabled or locked;
// buttons without the rule neither shadow nor are shadowed.
//
// One ordinary click runs, in order: press (click sound unless SoundOnUnclick,
// state pressed, unhover callback, press callback), then release over the
// button (click sound if SoundOnUnclick, state hover, hover callback, click
// callback). A release away gives state normal and the unhover callback, no
// click. Callbacks may change anything but must hand a button that ends to
// discard, never delete it.
#include "system/OrderedSet.h"
#include <functional>
#include <set>

#include "Ui/Picture.h"
#include "graphics/Mask.h"
#include "input/Controls.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

namespace Engine {

enum eButtonState : Int {
    BUTTON_NO_STATE = -1,  // just built: the first setState always takes effect
    BUTTON_DISABLED = 0,
    BUTTON_NORMAL = 1,
    BUTTON_HOVER = 2,
    BUTTON_PRESSED = 3,
};

// Every button callback receives the button that sends it.
typedef void (*fButtonEvent)(cView* _sender);

class cButtonPrototype : public cPicture {
public:
    // Ordered by creation: the order in which equal depths are met.
    typedef tOrderedSet<cButtonPrototype*> DEEP_SET;
    typedef void* USER_DATA;

    explicit cButtonPrototype(cView* _parent);
    // Copies the picture, the state, the callbacks and the user data, takes
    // its own references on the sounds, copies the mask and SoundOnUnclick,
    // starts with sound enable on and stores IsDeepProcessing (the copy is not
    // shown, so it does not join the deep set yet).
    cButtonPrototype(const cButtonPrototype& _src);
    cButtonPrototype& operator=(const cButtonPrototype&) = delete;
    // Unbinds (state 0), releases the sounds and leaves the deep set.
    ~cButtonPrototype() override;

    // The picture's per-frame step only: the button does nothing per frame.
    void process() override;
    // The picture's attributes, then IsDeepProcessing, SoundOnUnclick,
    // texture_mask and the child element Sounds (Click, Hover).
    void loadXML(iXML* _xml) override;
    // Join and leave the deep set (with IsDeepProcessing on).
    void showed() override;
    void hid() override;
    // Bind the three handlers, test the cursor once; unbind and go to state 0.
    void enabled() override;
    void disabled() override;

    // setStatePicture first (while the old state is still stored), then the
    // store; an unchanged state does nothing.
    virtual void setState(eButtonState _state);
    // The look of a state, for the derived kinds; empty here.
    virtual void setStatePicture(eButtonState _state);
    virtual const fButtonEvent& getOnClick() const;
    virtual void setOnClick(const fButtonEvent& _event);
    virtual const fButtonEvent& getOnPress() const;
    virtual void setOnPress(const fButtonEvent& _event);
    // Kept for the owner, never interpreted.
    virtual const USER_DATA& getUserData() const;
    virtual void setUserData(const USER_DATA& _data);
    virtual const fButtonEvent& getOnHover() const;
    virtual void setOnHover(const fButtonEvent& _event);
    virtual const fButtonEvent& getOnUnhover() const;
    virtual void setOnUnhover(const fButtonEvent& _event);
    virtual const Bool& getSoundOnUnclick() const;
    virtual void setSoundOnUnclick(const Bool& _value);
    virtual const Bool& getSoundEnable() const;
    virtual void setSoundEnable(const Bool& _value);
    // The hit test in virtual screen coordinates: the turned rectangle, and
    // with a mask the mask's cell under the point (the mask follows the
    // control's mirroring and angle; its scale plays no part).
    virtual Bool pointInRect(const Vector2& _pnt);
    // The four transitions; each does nothing while the button is locked.
    virtual void clicked();
    virtual void unclicked();
    virtual void hovered();
    virtual void unhovered();

    eButtonState getState() const { return m_state; }

    // An empty path drops the mask from the hit test; any other loads the
    // grid of that texture, in force when it is not empty.
    void setTextureMask(const String& _path);
    Bool hasMask() const { return m_hasMask; }
    const cMask& getMask() const { return m_mask; }

    // Joins or leaves the deep set at once when the button is shown.
    void setDeepProcessing(Bool _deep);
    Bool getDeepProcessing() const { return m_isDeepProcessing; }

    // The held sounds (null when none).
    iResourcePtr getClickSound() const { return m_clickSound.get(); }
    iResourcePtr getHoverSound() const { return m_hoverSound.get(); }

    // The input handlers, bound with the button as their view.
    static void onMouseDown(void* _instance);
    static void onMouseUp(void* _instance);
    static void onMouseMove(eControl _control, Int _value, void* _instance);

    // The deep rule: the member with the greatest depth (above -1000000)
    // whose pointInRect holds at the point, or null.
    static cButtonPrototype* getDeepButtonAt(const Vector2& _pnt);
    // True when the button is that member.
    static Bool passesDeepRule(cButtonPrototype* _button, const Vector2& _pnt);
    // The deep-processing button a press at the point goes to: the deep
    // rule's pick at the first deep-processing handler of the press.
    static cButtonPrototype* pressWinner(const Vector2& _pnt);
    // True when the button is a member and no member lies deeper.
    static Bool isDeepest(const cButtonPrototype* _button);
    static const DEEP_SET& getDeepSet();

protected:
    // The frame driver's cursor position in virtual screen coordinates.
    static const Vector2& cursorPosition();

    eButtonState m_state = BUTTON_NO_STATE;
    fButtonEvent m_onClick = nullptr;
    fButtonEvent m_onHover = nullptr;
    fButtonEvent m_onUnhover = nullptr;
    fButtonEvent m_onPress = nullptr;
    USER_DATA m_userData = nullptr;
    cResourceRef<iResource> m_clickSound;
    cResourceRef<iResource> m_hoverSound;
    cMask m_mask;
    Bool m_hasMask = false;
    Bool m_soundEnable = true;
    Bool m_soundOnUnclick = false;
    Bool m_isDeepProcessing = false;

private:
    void playSound(iResourcePtr _sound) const;
    // Replaces a held sound by the one at that path.
    static void takeSound(cResourceRef<iResource>& _slot, const String& _path);
};

}  // namespace Engine
