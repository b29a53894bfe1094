#pragma once
// The concrete buttons. Each keeps the input behaviour of cButtonPrototype
// and shows its state in its own way:
//   cButton       one texture per state (Picture, texture_pressed,
//                 texture_hover, texture_disabled; a missing one shows the
//                 normal picture);
//   cAnimButton   one frame of its picture per state (frame_normal,
//                 frame_pressed, frame_hover, frame_disabled);
//   cCheckButton  an animation button with a tick that shows while Checked;
//                 every release that ends a press begun on it toggles it;
//   cLightButton  a texture button with a light: a copy of its look drawn
//                 just above it with a share of its alpha while it is
//                 hovered or pressed.
#include "Ui/ButtonPrototype.h"
#include "system/ResourceRef.h"

namespace Engine {

class cButton : public cButtonPrototype {
public:
    explicit cButton(cView* _parent);
    // Takes its own reference on each state texture of the source.
    cButton(const cButton& _src);
    ~cButton() override;

    // The prototype's attributes, then the state textures; sets no state.
    void loadXML(iXML* _xml) override;
    // The state's texture becomes the picture (none: the picture stays).
    void setStatePicture(eButtonState _state) override;

    // The texture of a state (0 to 3), or null.
    iResourcePtr getStateTexture(eButtonState _state) const;
    // Loads the file as the texture of a state; an empty path changes
    // nothing. The picture follows at the next setStatePicture.
    void setStateTexture(eButtonState _state, const String& _path);

private:
    struct sStateTexture {
        sStateTexture() = default;
        // A copy takes its own reference.
        sStateTexture(const sStateTexture& _other)
            : texture(_other.texture ? _other.texture->addRef() : nullptr), name(_other.name) {}
        sStateTexture& operator=(const sStateTexture&) = delete;

        cResourceRef<iResource> texture;
        // The path it was asked for by: an atlas sub-image resolves to the
        // atlas texture, and its region is found again by this name.
        String name;
    };
    const sStateTexture* stateTexture(eButtonState _state) const;
    void takeTexture(sStateTexture& _slot, const WString& _path, const sStateTexture& _normal);

    sStateTexture m_normal;
    sStateTexture m_pressed;
    sStateTexture m_hover;
    sStateTexture m_disabled;
};

class cAnimButton : public cButtonPrototype {
public:
    explicit cAnimButton(cView* _parent);
    cAnimButton(const cAnimButton& _src);
    ~cAnimButton() override;

    // The prototype's attributes, then the four frames; stops the picture's
    // own animation and shows state 1 when enabled, else 0.
    void loadXML(iXML* _xml) override;
    // The state's frame.
    void setStatePicture(eButtonState _state) override;

    UInt getFrameNormal() const { return m_frameNormal; }
    UInt getFramePressed() const { return m_framePressed; }
    UInt getFrameHover() const { return m_frameHover; }
    UInt getFrameDisabled() const { return m_frameDisabled; }

protected:
    UInt m_frameNormal = 0;
    UInt m_framePressed = 0;
    UInt m_frameHover = 0;
    UInt m_frameDisabled = 0;
};

// The new value of a check box after a toggle.
typedef void (*fCheckEvent)(cView* _sender, Bool _checked);

class cCheckButton : public cAnimButton {
public:
    explicit cCheckButton(cView* _parent);
    // Takes Checked and a copy of the tick, not the check callback.
    cCheckButton(const cCheckButton& _src);
    ~cCheckButton() override;

    // The button's step, then the tick follows Checked.
    void process() override;
    // The animation button's attributes, the child element Tick and Checked.
    void loadXML(iXML* _xml) override;
    // The prototype's release, then Checked flips and the callback runs, also
    // when the cursor has left the box.
    void unclicked() override;

    virtual const fCheckEvent& getOnCheck() const;
    virtual void setOnCheck(const fCheckEvent& _event);
    // Setting it changes the tick at the next process (or loadXML).
    virtual const Bool& isChecked() const;
    virtual void setChecked(const Bool& _checked);

    cPicture* getTick() const { return m_tick; }

private:
    void updateTick();

    fCheckEvent m_onCheck = nullptr;
    // A child of the box: the view tree deletes it.
    cPicture* m_tick = nullptr;
    Bool m_checked = false;
};

class cLightButton : public cButton {
public:
    // Render flags of the light.
    static constexpr UInt LIGHT_RENDER_TYPE = 0x101;

    explicit cLightButton(cView* _parent);
    // The light is a copy of the source's, with its own flags, placed at the
    // copy's position.
    cLightButton(const cLightButton& _src);
    ~cLightButton() override;

    // The button's attributes, then the light takes the look and MultAlpha,
    // and starts hidden.
    void loadXML(iXML* _xml) override;
    // The light follows the look while it shows.
    void makeTransform() override;
    // The texture, then the light shows for hover and pressed and hides
    // for normal and disabled.
    void setStatePicture(eButtonState _state) override;

    // Copies the button's look into the light: state, size, mirroring,
    // alpha times MultAlpha, frame; with withPosition also the position.
    void updateLight(Bool _withPosition);
    // Hides the light for good.
    void disableLight();

    cPicture& getLight() { return m_light; }
    Bool isLightDisabled() const { return m_lightDisabled; }
    Float getMultAlpha() const { return m_multAlpha; }
    void setMultAlpha(Float _mult) { m_multAlpha = _mult; }

private:
    // A member, not a separately allocated child: destroyed before the
    // button part, which takes it out of the button's children first.
    cPicture m_light;
    Bool m_lightDisabled = false;
    Float m_multAlpha = 0.7f;
};

}  // namespace Engine
