#pragma once
// The records that controls hand to the renderer: a sprite (a quad with four
// transformed corners, their colours and a texture rectangle) and a render
// unit (a mesh with its animation, world matrix, material and lights).
//
// They are nested in the renderer's interface iGraphics, through which
// controls, the frame driver and the game reach the renderer (cGraphics,
// graphics/Graphics.h). One renderer exists at a time.
#include <vector>

#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace platform {
class iParticleLibrary;
}
namespace platform::gfx {
class iTexture;
}

namespace Engine {

struct sContext;
class cTexture;
class cMask;
struct sPyroData;
typedef cTexture* cTexturePtr;

// A locked level 0 of a texture: its bits, the texture's own sizes and the
// row pitch in bytes. bits is null when the texture could not be locked.
struct sTextureLockedDat {
    void* m_bits = nullptr;
    UInt m_reserved = 0;
    UInt m_width = 0;
    UInt m_height = 0;
    Int m_pitch = 0;
};

class iGraphics : public cSingleton<iGraphics> {
public:
    ~iGraphics() override = default;

    // One vertex-shader constant entry of a sprite: `count` registers from
    // `first` on, read from `data`.
    struct sShaderConstant {
        UInt m_first = 0;
        const Float* m_data = nullptr;
        UInt m_count = 0;
    };
    typedef std::vector<sShaderConstant> SHADER_CONSTANTS;

    // A corner of a sprite, in virtual screen units, with its colour packed
    // 0xAARRGGBB.
    struct sCorner {
        Float x = 0;
        Float y = 0;
        UInt color = 0xFFFFFFFF;
    };

    // A textured quad. The corners need not form a rectangle; the renderer
    // draws the quad as a grid of (n + 1) x (n + 1) vertices, interpolating
    // positions, colours and texture coordinates. The texture travels beside
    // the record.
    struct sSprite {
        sCorner m_topLeft;
        sCorner m_topRight;
        sCorner m_bottomLeft;
        sCorner m_bottomRight;
        // n >= 1.
        UInt m_subdivisions = 1;
        // The sprite's vertex shader, or null. The record holds one
        // reference: copies take their own, the destructor releases it.
        cResourceRef<iResource> m_shader;
        // Texture coordinates of the top-left (left, top) and bottom-right
        // (right, bottom) corners.
        Float m_left = 0;
        Float m_top = 0;
        Float m_right = 1;
        Float m_bottom = 1;
        // Constants handed to the vertex shader, or null. Not owned.
        const SHADER_CONSTANTS* m_constants = nullptr;

        sSprite() = default;
        sSprite(const sSprite& _other);
        sSprite(sSprite&& _other) noexcept;
        sSprite& operator=(const sSprite& _other);
        sSprite& operator=(sSprite&& _other) noexcept;
        ~sSprite();

        // Replaces the held shader: a new reference to the new one, the old
        // one released.
        void setShader(iResourcePtr _shader);
    };

    // The material of a render unit.
    struct sMaterial {
        DXColor m_diffuse;
        DXColor m_ambient;
        DXColor m_specular;
        DXColor m_emissive;
        Float m_power = 0;
    };

    // The render unit of a control that shows a 3-D mesh. The pointers are
    // not counted: the control's state holds the resources, and the unit
    // must stay unchanged and alive until the frame's rendering has ended.
    struct sUnit {
        // The mesh (a mesh resource).
        iResourcePtr m_mesh = nullptr;
        // The animation (an animation resource); null for a static mesh.
        iResourcePtr m_animation = nullptr;
        // The texture (a texture resource), or null.
        iResourcePtr m_texture = nullptr;
        // Animation time in seconds.
        Float m_time = 0;
        Matrix m_world;
        sMaterial m_material;
        Bool m_lit = false;
        // Index into the renderer's light configurations.
        Int m_lightTable = 0;
        // A second pose of bone matrices, mixed in by the blend weight.
        std::vector<Matrix> m_blendPose;
        Float m_blendWeight = 0;
    };

    // ---- the renderer's operations
    // The particle library, null until the device is set up.
    virtual platform::iParticleLibrary* getPyroLibrary() = 0;
    // Locks level 0 of a texture whole for writing; unlockTexture ends it.
    virtual sTextureLockedDat lockTexture(cTexturePtr _texture) = 0;
    virtual void unlockTexture(cTexturePtr _texture) = 0;
    // Presents the previous frame (handling a lost device and a pending
    // display-mode switch) and opens the frame's sprite buffers.
    virtual void beginRender() = 0;
    // Draws what the frame queued, the letterbox bars and the overlay.
    virtual void endRender() = 0;
    // Whether the last frame ended was left undrawn, the screen showing it
    // already (nothing on it changed).
    virtual Bool wasFrameSaved() const { return false; }
    // The virtual screen (800 x 600 unless the settings say otherwise).
    virtual Int getHeight() = 0;
    virtual Int getWidth() = 0;
    // True asks the next beginRender to apply the display mode of the
    // settings ("graphics"/"fullscreen"); false withdraws the request.
    virtual void setFullscreenRequest(Bool _request) = 0;
    virtual Bool getFullscreenRequest() = 0;
    virtual UInt getSpriteReserve() = 0;
    // Recreates the sprite buffers for that many sprites per batch.
    virtual void resizeBuffers(UInt _count) = 0;
    virtual void screenshot(const WString& _name, const Rect& _area) = 0;
    // Queue particle data, a render unit or a sprite into the frame.
    virtual void render(sPyroData& _data) = 0;
    virtual void render(const sUnit& _unit, UInt _renderType, Byte _alphaRef) = 0;
    virtual void render(const sSprite& _sprite, cTexture* _texture, UInt _renderType, Byte _alphaRef) = 0;
    // An empty path queues the sprite without texture.
    virtual void render(const sSprite& _sprite, const String& _texture, UInt _renderType, Byte _alphaRef) = 0;
    // Appends a line to the debug overlay of this frame.
    virtual void textOut(const WString& _string) = 0;
    // The window's client rectangle (its whole rectangle in full screen) in
    // desktop pixels; unchanged when there is no window.
    virtual void getScreenPosition(Rect& _out) = 0;
    virtual void showTriangles(Bool _show) = 0;
    // Alpha hit-test grid and colours of an image file.
    virtual void getMask(const String& _texture, cMask& _res) = 0;
    virtual void getColorMask(const String& _texture, std::vector<DXColor>& _colors, UInt& _width, UInt& _height) = 0;
    // Whether the virtual screen with the window's frame fits the desktop's
    // work area (always true when forced).
    virtual Bool fitsWorkArea(Bool _force) = 0;
    // Client pixels to the virtual screen, and the virtual screen to desktop
    // pixels.
    virtual void screenToVirtual(const Vector2& _in, Vector2& _out) = 0;
    virtual void virtualToScreen(const Vector2& _in, Vector2& _out) = 0;
    virtual Bool isBorderShown() = 0;
    virtual void showBorder(Bool _show) = 0;
    virtual const Matrix* getScreenMatrix() = 0;
    virtual const Matrix* getProjectionMatrix() = 0;
    virtual const Matrix* getViewMatrix() = 0;
    // Textures: an empty managed A8R8G8B8 texture of one level, and the
    // texture-memory count (bytes) they keep up to date.
    virtual void createTexture(UInt _width, UInt _height, UInt _pixelFormat, platform::gfx::iTexture*& _res) = 0;
    virtual void addTextureMemory(UInt _bytes) = 0;
    virtual void removeTextureMemory(UInt _bytes) = 0;
    virtual UInt getTextureMemory() = 0;
};

// The renderer's construction. The renderer registers its factory here; the
// engine calls it in the renderer's place in the start-up order (null: the
// engine runs without a renderer).
typedef iGraphics* (*GRAPHICS_FACTORY)(sContext& _context);
void setGraphicsFactory(GRAPHICS_FACTORY _factory);
GRAPHICS_FACTORY getGraphicsFactory();

}  // namespace Engine
