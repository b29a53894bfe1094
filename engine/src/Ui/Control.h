#pragma once
// The drawable view: a rectangle of a given size centred on a position,
// turned by an angle (degrees, positive counter-clockwise on screen), with a
// colour and alpha, a draw depth, texture tiling and mirroring, an animation
// clock over the frames of its picture, and the material and lighting values
// of a 3-D mesh. Its cState base holds the picture, mesh and animation.
//
// The draw walk reads the render type, alpha reference and the multi-sprite
// and cross-fade flags of every shown control each frame: their getters are
// plain reads, not virtual.
//
// Every setter raises the dirty flag only when the value really changes; the
// render records (one sprite, a sprite list, a second sprite for the
// cross-fade between frames, a render unit for a mesh) are rebuilt from the
// properties by the next getSprite, getSprites or getUnit while the flag is
// up. The root's transparency is read at rebuild time, so every control of a
// fading tree is rebuilt in each frame of the fade.
#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include "Ui/State.h"
#include "Ui/View.h"
#include "graphics/Sprite.h"
#include "system/Math.h"

namespace Engine {

class cControl;
class iPyroControl;

namespace UI {

// The draw order: by depth, equal depths by creation (the earlier made is
// drawn first), so the same scene draws the same way on every run. Total
// also over a NaN depth, which sorts first.
struct sDeepLess {
    bool operator()(const cControl* _a, const cControl* _b) const;
};
// The effectively visible controls, in creation order; the draw pass keeps
// them sorted by sDeepLess.
typedef tOrderedSet<cControl*> CONTROL_SET;

const CONTROL_SET& getShownControls();
// The shown controls in draw order as the next draw pass walks them.
const std::vector<cControl*>& getDrawOrder();

}  // namespace UI

class cControl : public cView, public cState {
public:
    // Called once per frame by cPicture::process; returning true removes it.
    typedef Bool (*FRAME_CALLBACK)(cControl*);
    typedef std::list<FRAME_CALLBACK> FRAME_CALLBACKS;
    typedef std::vector<iGraphics::sSprite> SPRITES;

    // Animation flow bits.
    static constexpr UInt ANIM_PINGPONG = 1;
    static constexpr UInt ANIM_FORWARD = 2;
    static constexpr UInt ANIM_BACKWARD = 4;
    // Render-type bit for mirrored texture addressing, set for tiling.
    static constexpr UInt RENDER_MIRROR_ADDRESS = 0x200;

    explicit cControl(cView* _parent);
    // Copies every property and the state (new resource references); no
    // parent, no children, no frame callbacks, default records.
    cControl(const cControl& _src);
    // Clones the look of another control: state, angle, alpha, position,
    // size, render type, animation position, mirroring, mesh values and
    // animation flow, then its depth through setDeep.
    cControl& operator=(const cControl& _src);
    ~cControl() override;

    Int getType() const override;
    // The particle effect this control is, when its class says so (the
    // draw step asks every effect each frame: no cast needed).
    virtual iPyroControl* asPyroControl() { return nullptr; }
    // Counts an animation blend down.
    void process() override;
    // The view's attributes, then the control's, then the state's.
    void loadXML(iXML* _xml) override;
    void showed() override;
    void hid() override;
    void parentTransparenty() override;

    virtual const Float& getAngle() const;
    virtual void setAngle(const Float& _angle);
    // The alpha channel of the colour.
    virtual const Float& getAlpha() const;
    virtual void setAlpha(const Float& _alpha);
    virtual const Vector2& getSize() const;
    virtual void setSize(const Vector2& _size);
    const Byte& getAlphaRef() const { return m_alphaRef; }
    virtual void setAlphaRef(const Byte& _ref);
    virtual const Float& getAnimPosition() const;
    virtual void setAnimPosition(const Float& _position);
    virtual const Vector2& getTile() const;
    virtual void setTile(const Vector2& _tile);
    virtual const Bool& getInverseX() const;
    virtual void setInverseX(const Bool& _inverse);
    virtual const Bool& getInverseY() const;
    virtual void setInverseY(const Bool& _inverse);
    const Bool& getDoubleAnimRender() const { return m_doubleAnim; }
    virtual void setDoubleAnimRender(const Bool& _double);
    const Bool& getMultiSprites() const { return m_multiSprites; }
    virtual void setMultiSprites(const Bool& _multi);
    virtual const DXColor& getColor() const;
    virtual void setColor(const DXColor& _color);
    virtual const Vector3& getScale() const;
    virtual void setScale(const Vector3& _scale);
    // Radians.
    virtual const Float& getYaw() const;
    virtual void setYaw(const Float& _yaw);
    virtual const Float& getPitch() const;
    virtual void setPitch(const Float& _pitch);
    virtual const Bool& getLightingEnable() const;
    virtual void setLightingEnable(const Bool& _lighting);
    virtual const UInt& getLightTable() const;
    virtual void setLightTable(const UInt& _table);
    virtual const DXColor& getAmbientColor() const;
    virtual void setAmbientColor(const DXColor& _color);
    virtual const DXColor& getSpecularColor() const;
    virtual void setSpecularColor(const DXColor& _color);
    virtual const DXColor& getEmissiveColor() const;
    virtual void setEmissiveColor(const DXColor& _color);
    virtual const Float& getPower() const;
    virtual void setPower(const Float& _power);
    // Plain stores, without the dirty flag.
    virtual const Bool& getIsAniblend() const;
    virtual void setIsAniblend(const Bool& _blend);
    virtual const Float& getAnimBlendLeft() const;
    virtual void setAnimBlendLeft(const Float& _left);
    virtual const Float& getAnimBlendTime() const;
    virtual void setAnimBlendTime(const Float& _time);

    // Moves the control and its whole subtree rigidly: every child control
    // gets its own setPosition with its position moved by the same delta.
    // Always raises the dirty flag.
    virtual void setPosition(const Vector2& _position);
    // Plain stores, without the dirty flag.
    const UInt& getRenderType() const { return m_renderType; }
    virtual void setRenderType(const UInt& _type);
    virtual const UInt& getAnimFlow() const;
    virtual void setAnimFlow(const UInt& _flow);
    // The frame the animation clock stands on.
    virtual UInt getAnimFrame() const;
    // Moves the clock to the start of a frame (limited to the length).
    virtual void setAnimFrame(UInt _frame);
    // Changes the depth of the control and its subtree (children keep their
    // offset) and re-sorts the shown set.
    virtual void setDeep(const Float& _deep);
    // True when the point lies inside the turned rectangle, edges included.
    virtual Bool isPointInside(const Vector2& _point) const;
    // Run when a non-looping animation has run past its end.
    virtual void animationFinished();
    virtual void makeUnit(iGraphics::sUnit& _unit);
    // Rebuilds the records while the dirty flag is up.
    virtual void makeTransform();
    virtual void makeSprite(iGraphics::sSprite& _sprite, UInt _frame, Float _alpha);
    virtual void makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha);

    // The control's sprite after makeTransform (the first of the list with
    // multi sprites).
    const iGraphics::sSprite& getSprite();
    const SPRITES& getSprites();
    // The second sprite of the cross-fade (valid after getSprite).
    const iGraphics::sSprite& getSecondSprite() const { return m_sprite2; }
    const iGraphics::sUnit& getUnit();
    // Asks the cache for what drawing the control reads (the view's flags,
    // the state's resources, the render type, flags and sprite) and for its
    // picture's texture, a few controls ahead of their turn in the draw walk:
    // each control is read once a frame and is seldom still cached.
    void prefetchForDraw() const;
    void prefetchTexture() const;

    const Vector2& getPosition() const { return m_position; }
    void setPositionXY(Float _x, Float _y);
    const Float& getDeep() const { return m_deep; }
    // Through setColor, from 0xAARRGGBB.
    void setColorARGB(UInt _argb);
    Bool isDirty() const { return m_dirty; }
    void setDirty() { m_dirty = true; }
    // Whether the control is in the shown set.
    Bool isShown() const;

    // A value the owner keeps to tell its controls apart in shared
    // callbacks; wide enough for a pointer.
    std::intptr_t getUserValue() const { return m_userValue; }
    void setUserValue(std::intptr_t _value) { m_userValue = _value; }

    // Appends a frame callback; null is ignored.
    void addFrameCallback(FRAME_CALLBACK _callback);
    // Calls every frame callback; those that return true are removed. A
    // callback appended meanwhile runs in the same walk.
    void runFrameCallbacks();
    const FRAME_CALLBACKS& getFrameCallbacks() const { return m_frameCallbacks; }

    // Calls a control operation on every child control.
    void applyToChildren(void (cControl::*_method)(const Vector2&), const Vector2& _arg);
    void applyToChildren(void (cControl::*_method)(const Float&), const Float& _arg);

    // Advances the animation clock by dt along the flow.
    void rollAnimation(Float _dt);
    // The frame after f: wraps with a looping animation, else stays on the
    // last frame.
    UInt nextAnimFrame(UInt _frame) const;
    // Brings a time back into 0..anim_length.
    Float wrapAnimationTime(Float _time) const;

    // Starts an animation blend on a visible skinned mesh with blending on.
    void setAnimation(iResourcePtr _animation) override;
    // A new mesh resets the blend.
    void setMesh(iResourcePtr _mesh) override;

protected:
    void shiftPosition(const Vector2& _delta);
    void shiftDeep(const Float& _delta);

    Float m_angle = 0;
    Vector2 m_position;
    Vector2 m_size{1, 1};
    Vector2 m_tile;
    // What a frame's drawing reads of the control, kept together from here
    // to the end of m_sprite (see prefetchForDraw).
    UInt m_renderType = 0;
    Byte m_alphaRef = 0;
    Bool m_inverseX = false;
    Bool m_inverseY = false;
    Bool m_doubleAnim = false;
    Bool m_multiSprites = false;
    Bool m_dirty = true;
    Bool m_lighting = false;
    iGraphics::sSprite m_sprite;
    SPRITES m_sprites;
    iGraphics::sSprite m_sprite2;
    iGraphics::sUnit m_unit;
    Float m_animPosition = 0;
    std::intptr_t m_userValue = 0;
    FRAME_CALLBACKS m_frameCallbacks;
    Vector3 m_scale{1, 1, 1};
    Float m_yaw = 0;
    Float m_pitch = 0;
    UInt m_lightTable = 0;
    DXColor m_ambient{1, 1, 1, 1};
    DXColor m_specular{1, 1, 1, 1};
    DXColor m_emissive{1, 1, 1, 1};
    Float m_power = 0;
    DXColor m_color{1, 1, 1, 1};
    Float m_blendLeft = 0;
    Float m_blendTime = 0.15f;
    Bool m_aniblend = false;
    UInt m_animFlow = ANIM_PINGPONG;
    Float m_deep = 0;
    // Whether the shown set lists this control (the set is searched by
    // depth; the destructor makes sure it leaves however it was ordered).
    Bool m_listedShown = false;
};

// One step of a fade by _step alpha in _direction (1 in, -1 out): at either
// end the direction becomes 0, and a control faded out is hidden.
void stepFade(cControl& _control, Float& _direction, Float _step);

}  // namespace Engine
