#pragma once
// cGraphics: the engine's one renderer. It owns the graphics device (through
// the platform device layer), draws the frame into the game's window, in a
// window or full screen, and implements both renderer interfaces: iGraphics
// (controls, the frame driver and the game) and iGraphicsFactory (resources).
//
// The virtual screen. Everything is placed in a virtual screen of the
// configured size (settings "graphics"/"width" and "height", 800 x 600 by
// default). In a window it maps one to one onto the back buffer; in full
// screen the back buffer is the desktop and the virtual screen is scaled into
// its largest 4:3 rectangle, centred, with bars beside or above and below it.
//
// A window the settings ask for that cannot be made (a size or mode that
// cannot be read, a size that is not positive or larger than the device
// can make, a device that refuses it) gives way to the default window, 800 x
// 600 in a window: the player is told in a box naming the settings file and
// the values, and the settings hold the default from then on, so the values
// that failed are not written back.
//
// One frame: beginRender presents the previous frame (a presentation's result
// thus decides about the device one frame later: a lost device is reset when
// it can be), carries out a pending display-mode switch and locks the sprite
// buffers; every render call queues its geometry (sprites are written
// straight into the locked buffers and batched into chunks of equal device
// state); endRender clears, draws the chunks, the bars and the overlay.
//
// Threads: main thread, except the factory operations (see
// GraphicsFactory.h) and the texture-memory count.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/GraphicsFactory.h"
#include "graphics/Sprite.h"
#include "platform/graphics/Device.h"
#include "platform/particles/Particles.h"
#include "platform/text/TextRasteriser.h"
#include "system/Context.h"
#include "system/Math.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cGraphics : public iGraphics, public iGraphicsFactory {
public:
    // Render-type bits of a control (cControl::getRenderType).
    enum eRenderType : UInt {
        RT_MULTIPLY_DEST = 0x0001,  // as RT_MODULATE; point magnification in scaled output
        RT_NO_ALPHA = 0x0002,       // alpha blending and alpha test off
        RT_MASK = 0x0004,           // also written into the stencil buffer
        RT_MASKED = 0x0008,         // drawn only where the stencil holds 1
        RT_LINEAR = 0x0020,
        RT_MODULATE = 0x0040,  // source x destination colour + destination x source alpha
        RT_ANISOTROPIC = 0x0080,
        RT_ALPHAREF_A0 = 0x0100,
        RT_MIRROR = 0x0200,
        RT_ALPHAREF = 0x0400,  // the control's own alpha reference
        RT_ADDITIVE = 0x0800,
        RT_MULTIPLICATIVE = 0x1000,
    };

    // A light configuration of the constants: lights and ambient colour.
    struct sLightConfig {
        std::vector<platform::gfx::sLight> m_lights;
        DXColor m_ambient;
    };

    // One draw of the frame: a run of sprites (and particles) of equal
    // device state, or a render unit.
    struct sChunk {
        platform::gfx::iTexture* m_texture = nullptr;
        UInt m_firstIndex = 0;
        UInt m_triangleCount = 0;
        UInt m_vertexCount = 0;
        UInt m_renderType = 0;
        UInt m_firstVertex = 0;
        Byte m_alphaRef = 0;
        SHADER m_shader = 0;
        const SHADER_CONSTANTS* m_constants = nullptr;
        const sUnit* m_unit = nullptr;

        bool operator==(const sChunk&) const = default;
    };

    // Bytes of one sprite vertex: position, packed colour, one texture
    // coordinate pair (vertex format 0x142).
    static constexpr UInt kVertexSize = 24;
    // Device resets tried before going back to the previous display mode.
    static constexpr UInt kResetAttempts = 10;
    static constexpr UInt kResetRetryMs = 100;
    static constexpr UInt kLostWaitMs = 10;

    static cGraphics* getInstance() { return static_cast<cGraphics*>(iGraphics::getInstance()); }
    // Makes the engine root construct a cGraphics in the renderer's place of
    // its start-up order (the graphics system must be installed first).
    static void registerFactory();

    // Creates the device on the window (null: the window service's own
    // window), sizes and shows the window. Throws when no device can be
    // made.
    explicit cGraphics(HWND _hwnd);
    explicit cGraphics(const sContext& _context) : cGraphics(_context.m_hwnd) {}
    // Writes the graphics settings back and releases everything.
    ~cGraphics() override;

    // ---- iGraphics
    platform::iParticleLibrary* getPyroLibrary() override { return m_pyro.get(); }
    sTextureLockedDat lockTexture(cTexturePtr _texture) override;
    void unlockTexture(cTexturePtr _texture) override;
    void beginRender() override;
    void endRender() override;
    Int getHeight() override { return m_height; }
    Int getWidth() override { return m_width; }
    void setFullscreenRequest(Bool _request) override { m_switchRequest = _request; }
    Bool getFullscreenRequest() override { return m_switchRequest; }
    UInt getSpriteReserve() override { return m_reserve; }
    void resizeBuffers(UInt _count) override;
    void screenshot(const WString& _name, const Rect& _area) override;
    void render(sPyroData& _data) override;
    void render(const sUnit& _unit, UInt _renderType, Byte _alphaRef) override;
    void render(const sSprite& _sprite, cTexture* _texture, UInt _renderType, Byte _alphaRef) override;
    void render(const sSprite& _sprite, const String& _texture, UInt _renderType, Byte _alphaRef) override;
    void textOut(const WString& _string) override;
    void getScreenPosition(Rect& _out) override;
    void showTriangles(Bool _show) override;
    void getMask(const String& _texture, cMask& _res) override;
    void getColorMask(const String& _texture, std::vector<DXColor>& _colors, UInt& _width, UInt& _height) override;
    Bool fitsWorkArea(Bool _force) override;
    void screenToVirtual(const Vector2& _in, Vector2& _out) override;
    void virtualToScreen(const Vector2& _in, Vector2& _out) override;
    Bool isBorderShown() override { return m_borderShown; }
    void showBorder(Bool _show) override;
    const Matrix* getScreenMatrix() override { return &m_screenMatrix; }
    const Matrix* getProjectionMatrix() override { return &m_projection; }
    const Matrix* getViewMatrix() override { return &m_view; }
    void createTexture(UInt _width, UInt _height, UInt _pixelFormat, platform::gfx::iTexture*& _res) override;
    // The one texture-memory count of the device's objects (text targets
    // keep it through the device-resources seam too).
    void addTextureMemory(UInt _bytes) override;
    void removeTextureMemory(UInt _bytes) override;
    UInt getTextureMemory() override;

    // ---- iGraphicsFactory
    void getResource(UInt _count, platform::gfx::iIndexBuffer*& _res, eResourceLoadType _load_type) override;
    void getResource(UInt _vertices_count, UInt _vertex_size, ULong _fvf, platform::gfx::iVertexBuffer*& _res,
                     eResourceLoadType _load_type) override;
    platform::gfx::HResult createShader(const void* _bytes, const ULong& _size, SHADER& _handle) override;
    void getResource(const void* _source, const ULong& _source_size, platform::gfx::iTexture*& _res,
                     eResourceLoadType _load_type, sImageInfo* _info, ULong _w, ULong _h) override;
    void releaseResource(const SHADER& _res) override;

    // ---- state, for the engine root, the overlay and tests
    platform::gfx::iGraphicsDevice* getDevice() const { return m_device.get(); }
    Bool isFullScreen() const { return m_is_full_screen; }
    Bool isWindowScaling() const { return m_windowScaling; }
    Vector2 getWindowScale() const { return {m_windowScaleX, m_windowScaleY}; }
    Vector2 getScale() const { return {m_scaleX, m_scaleY}; }
    Vector2 getOffset() const { return {m_offsetX, m_offsetY}; }
    Int getVisibleWidth() const { return m_visibleWidth; }
    Int getVisibleHeight() const { return m_visibleHeight; }
    const platform::gfx::sDisplayMode& getDesktopMode() const { return m_desktopMode; }
    const platform::gfx::sPresentParameters& getPresentParameters() const { return m_params; }
    UInt getDepthStencilFormat() const { return m_depthStencilFormat; }
    const Rect& getOverlayRect() const { return m_overlayRect; }
    const std::vector<sLightConfig>& getLightConfigs() const { return m_lightConfigs; }
    Bool isResetting() const { return m_resetting; }
    Bool isFrameBegun() const { return m_frameBegun; }
    // Redraw saving: a frame that would show exactly what the last drawn one
    // shows (the same sprites, the same texture contents, no repaint asked by
    // the window) is neither drawn nor presented; the screen keeps the last
    // one. On by default where the device keeps its last frame (OpenGL).
    void setRedrawSaving(Bool _on);
    Bool isRedrawSaving() const { return m_redrawSaving; }
    // Frames left undrawn by redraw saving since the renderer was made.
    std::uint64_t getSavedFrameCount() const { return m_savedFrames; }
    // Frames that redraw saving drew only where they differ from the frame
    // drawn last, over it (where the device keeps its drawn frame through a
    // present: the software renderers), since the renderer was made.
    std::uint64_t getPartFrameCount() const { return m_partFrames; }
    Bool wasFrameSaved() const override { return m_frameSaved; }
    UInt getBackColor() const { return m_backColor; }
    // The chunks queued so far this frame (the pending one not included).
    const std::vector<sChunk>& getChunks() const { return m_chunks; }
    const sChunk& getPendingChunk() const { return m_pending; }
    UInt getOutputVertexCount() const { return m_output_vertex_counter; }
    UInt getOutputIndexCount() const { return m_index_counter; }
    UInt getTriangleCount() const { return m_triangles; }
    const WString& getOverlayText() const { return m_overlayText; }
    // The text the overlay drew in the last frame (lines of textOut, then
    // the switched-on counters).
    const WString& getLastOverlayText() const { return m_lastOverlayText; }
    // The overlay lines of the switched-on counters, as the frame's end adds
    // them (without the final line break that textOut gives).
    WString composeOverlay() const;
    // Whether a switched-on line of the overlay has something to show.
    bool overlayLinesWanted() const;
    // The system font's device objects, null while the font is released
    // (around a device reset) or before it first drew text.
    platform::gfx::iTexture* getSysFontTexture() const { return m_sysFontTexture; }
    platform::gfx::iVertexBuffer* getSysFontVertices() const { return m_sysFontVertices; }
    // Whether the overlay has its face; looks it up when not yet done.
    Bool hasSysFont() {
        crateSysFont();
        return m_sysFont;
    }
    // The words of a wait that lasts (see system/ShortageWait.h) are drawn
    // with objects of their own, made here at once (the face, a texture and
    // a quad), so that drawing them asks the system for no descriptor and
    // little memory while it has none to spare; made again after a reset.
    // From then on every frame draws such words over itself, and
    // drawWaitScreen draws them alone.
    void prepareWaitScreen();
    // A frame of its own with the words on black, shown at once: for a wait
    // that holds the main thread. Nothing inside a frame, without the
    // objects or once the display went away.
    void drawWaitScreen(const WString& _words);
    Bool isTrianglesMode() const { return m_trianglesMode; }
    // The vertex capacity of the sprite buffers, after the 16-bit index
    // limit.
    UInt getVertexCapacity() const;
    UInt getIndexCapacity() const { return m_indexCapacity; }

private:
    // The particle library's device adapter: textures come from the
    // resource manager, quads join the frame's sprite buffers.
    class cPyroDevice : public platform::iParticleDevice {
    public:
        explicit cPyroDevice(cGraphics& _owner) : m_owner(_owner) {}
        platform::ParticleTexture createTexture(const std::string& _name) override;
        void releaseTexture(platform::ParticleTexture _texture) override;
        void drawQuads(platform::ParticleTexture _texture, platform::eParticleBlend _blend,
                       const platform::sParticleQuad* _quads, std::size_t _count) override;
        sQuadRoom reserveQuads(platform::ParticleTexture _texture, platform::eParticleBlend _blend,
                               std::size_t _count) override;
        void commitQuads(std::size_t _count) override;

    private:
        cGraphics& m_owner;
    };

    void getGraphicsParameters();
    void prepareD3DParameters();
    // The window the settings ask for, as the file has it (width="..."
    // height="..." fullscreen="..."); empty when they ask for none.
    String askedWindowText();
    // Why the asked window cannot even be tried (a value that cannot be
    // read or is not written as the game writes a whole number, a size
    // below 320 by 240 where nothing could be seen, fullscreen other than
    // 0 or 1, a window other than the default that the screen's work area
    // cannot hold with its frame); empty when it can.
    String windowSettingsTrouble();
    // Whether the window in force is the default one.
    Bool isDefaultWindow() const;
    // The settings are set to the default window.
    void useDefaultWindow();
    // Tells the player that the window asked for gave way to the default.
    void tellDefaultWindow(const String& _asked, const String& _why);
    void setupDevice();
    void chooseDepthStencilFormat();
    void readDisplayMode();
    void reset();
    void prepareFullscreenBorder();
    void saveGraphicsParameters();
    void releaseAll() noexcept;
    // The frame's first flush opens the scene; endRender then only draws
    // the rest.
    void beginScene();
    // Ends the frame under way undrawn.
    void dropFrame();
    // Presents the frame drawn last when it is not on screen yet. False when
    // the device is lost and cannot be reset yet (after a short wait): the
    // frame stays to be presented.
    Bool presentDrawnFrame();
    // Draws what is queued now and starts the buffers over (a frame whose
    // sprites do not fit the buffers); relock false leaves them unlocked.
    void flush(Bool _relock);
    void lockBuffers();
    void unlockBuffers();
    void bindSpriteBuffers();

    void cutChunk(const platform::gfx::iTexture* _texture, UInt _renderType, Byte _alphaRef, SHADER _shader,
                  const SHADER_CONSTANTS* _constants);
    void closePending();
    // Deletes the particle effects' state block (see m_effectBlock).
    void dropEffectBlock();
    void renderScene();
    void drawSprites(const sChunk& _chunk);
    void drawUnitGeometry(const sUnit& _unit, Bool _full);
    void switchTo3D(Int _config, Bool _lit);
    void switchTo2D();
    // Applies a dirty emitter's scale and position (all of them while the
    // device is new or reset).
    void placeEmitter(sPyroData& _data);
    // The device texture a sprite is drawn from and the mapping of its
    // image coordinates into it.
    struct sTextureMap {
        platform::gfx::iTexture* m_texture = nullptr;
        Float m_u0 = 0, m_v0 = 0, m_uSpan = 1, m_vSpan = 1;
    };
    static sTextureMap mapTexture(const cTexture* _texture, Float _uMin, Float _uMax, Float _vMin, Float _vMax,
                                  UInt _renderType, Bool _shader);
    // Room for the geometry in the locked buffers, in a chunk of that state
    // (a new one when it differs); false when nothing can be queued.
    Bool reserveGeometry(UInt _vertices, UInt _indices, platform::gfx::iTexture* _texture, UInt _renderType,
                         Byte _alphaRef, SHADER _shader, const SHADER_CONSTANTS* _constants);
    void commitGeometry(UInt _vertices, UInt _indices);
    // The quads of an effect queued in the frame, as sprites.
    void queueParticles(const cTexture* _texture, UInt _renderType, const platform::sParticleQuad* _quads,
                        std::size_t _count);
    // Room for particle quads in the locked buffers, written in place by
    // the emitter and closed by commitParticles; none when they do not fit
    // at once (then queueParticles splits them).
    platform::iParticleDevice::sQuadRoom reserveParticles(const cTexture* _texture, UInt _renderType,
                                                          std::size_t _count);
    void commitParticles(std::size_t _count);
    void drawBorder();
    void drawOverlay();
    // Whether the frame queued now shows what the frame drawn last shows;
    // when it does not, the queued one is kept as the last drawn. Reads the
    // locked buffers: called before they are unlocked.
    Bool sameAsShown();
    // The rectangle of the back buffer outside which the frame queued now
    // draws exactly what the frame drawn last drew: the reach of every
    // triangle that differs, as it was and as it is. False when the two
    // frames do not match triangle for triangle or the whole target
    // differs. Reads the locked buffers and the last drawn frame.
    Bool changedArea(platform::gfx::sRect& _area) const;

    // Read-compare-write: a state is written only when it differs.
    void setRenderState(UInt _state, UInt _value);
    void setStageState(UInt _type, UInt _value);
    void setFilters(UInt _min, UInt _mag);

    void crateSysFont();
    void releaseSysFont();
    void releaseWaitScreen();
    // The wait's words, wrapped to the overlay's width, over the frame
    // drawn now (inside its scene).
    void drawWaitWords(const WString& _words);
    // Puts the bitmap's coverage into the texture as the alpha of the
    // colour and draws it as one quad at (left, top) through the vertices.
    void drawTextBitmap(const platform::sTextBitmap& _bitmap, platform::gfx::iTexture* _texture, UInt _textureWidth,
                        UInt _textureHeight, platform::gfx::iVertexBuffer* _vertices, Int _left, Int _top);
    void initPyro();
    void clearPyro() noexcept;

    void decodeInto(const void* _source, UInt _size, platform::gfx::iTexture*& _res, sImageInfo* _info, ULong _w,
                    ULong _h, UInt _pool, const char* _expression);
    // Reads an image file for a mask; false for a texture container the
    // masks leave unread.
    [[nodiscard]] Bool readMaskImage(const String& _path, UInt& _width, UInt& _height, std::vector<UInt>& _pixels);

    // 1. The particle library and its device adapter.
    std::unique_ptr<platform::iParticleLibrary> m_pyro;
    std::unique_ptr<cPyroDevice> m_pyroDevice;
    // 2. Particle emitters re-apply scale and position while set.
    Bool m_resetting = false;
    // 3. The window.
    HWND m_hwnd = nullptr;
    // 4. The device and the system that made it.
    platform::gfx::iGraphicsSystem* m_system = nullptr;
    std::unique_ptr<platform::gfx::iGraphicsDevice> m_device;
    // 5. Projection, view and the shader matrix transpose(view x projection).
    Matrix m_projection;
    Matrix m_view;
    Matrix m_shaderMatrix;
    // 6. A pending request to apply the display mode of the settings.
    Bool m_switchRequest = false;
    // 7.
    platform::gfx::sPresentParameters m_params;
    // 8. The display mode in force; window scaling when a window is kept
    // smaller than the configured size.
    Bool m_is_full_screen = false;
    Bool m_windowScaling = false;
    Float m_windowScaleX = 1;
    Float m_windowScaleY = 1;
    // 9.
    Bool m_framePresented = true;
    Bool m_frameBegun = false;
    Bool m_sceneBegun = false;
    // 10. Clear colour.
    UInt m_backColor = 0xFF000000;
    // 11.
    platform::gfx::sMaterial m_material;
    // 12. Sprite buffers and their capacities; the locked pointers.
    platform::gfx::iIndexBuffer* m_indices = nullptr;
    platform::gfx::iVertexBuffer* m_vertices = nullptr;
    platform::gfx::iVertexBuffer* m_borderVertices = nullptr;
    UInt m_reserve = 1024;
    // The state block that restores the device around particle effects,
    // kept from one effect to the next while the frame is queued and given
    // up before it is drawn (0 none; a device reset drops it), and whether
    // an effect is using it.
    UInt m_effectBlock = 0;
    Bool m_effectBlockBusy = false;
    UInt m_vertexCapacity = 0;
    UInt m_indexCapacity = 0;
    Byte* m_lockedVertices = nullptr;
    UInt16* m_lockedIndices = nullptr;
    // 13. The frame's queue.
    std::vector<sChunk> m_chunks;
    sChunk m_pending;
    UInt m_output_vertex_counter = 0;
    UInt m_index_counter = 0;
    // 14. Overlay.
    WString m_overlayText;
    WString m_lastOverlayText;
    // The system font: the text rasteriser's face at height 16 (looked up
    // by crateSysFont when the overlay first has text, not before the first
    // frame: finding the face reads the whole font configuration), and the
    // texture and quad the overlay text is drawn with (made at the first
    // text, given up by releaseSysFont).
    Bool m_sysFont = false;
    Bool m_sysFontLooked = false;  // crateSysFont ran since the last release
    platform::gfx::iTexture* m_sysFontTexture = nullptr;
    UInt m_sysFontTextureWidth = 0;
    UInt m_sysFontTextureHeight = 0;
    platform::gfx::iVertexBuffer* m_sysFontVertices = nullptr;
    // The wait screen's objects (prepareWaitScreen): asked for once, they
    // stay for every device.
    Bool m_waitWanted = false;
    platform::gfx::iTexture* m_waitTexture = nullptr;
    UInt m_waitTextureWidth = 0;
    UInt m_waitTextureHeight = 0;
    platform::gfx::iVertexBuffer* m_waitVertices = nullptr;
    Rect m_overlayRect;
    UInt m_triangles = 0;
    // 15. Debug switches.
    Bool m_showTriangles = false;
    Bool m_showFps = false;
    Bool m_showCursorPos = false;
    Bool m_showTextureMemory = false;
    UInt m_sysFontColor = 0xFFFFFFFF;
    // 17.
    Bool m_trianglesMode = false;
    // 18.
    platform::gfx::sDisplayMode m_desktopMode;
    // 19.
    UInt m_depthStencilFormat = platform::gfx::FMT_D24S8;
    UInt m_desktopDepthStencilFormat = platform::gfx::FMT_D24S8;
    // 20. Virtual screen, work area, letterbox.
    Int m_width = 800;
    Int m_height = 600;
    Int m_workAreaWidth = 0;
    Int m_workAreaHeight = 0;
    Int m_visibleWidth = 0;
    Int m_visibleHeight = 0;
    Float m_scaleX = 1;
    Float m_scaleY = 1;
    Float m_offsetX = 0;
    Float m_offsetY = 0;
    Matrix m_screenMatrix;
    // 21.
    std::vector<sLightConfig> m_lightConfigs;
    // 22.
    Float m_lastFpsTime = 0;
    Float m_fps = 0;
    UInt m_framesCounted = 0;
    // 23. Bar textures.
    cResourceRef<cTexture> m_leftBorder;
    cResourceRef<cTexture> m_upBorder;
    Bool m_borderShown = false;
    // 24. Redraw saving: what the frame drawn last was made of; valid false
    // when it cannot be compared (never drawn, drawn in parts, with meshes,
    // shaders or overlay text).
    struct sShownFrame {
        Bool valid = false;
        std::vector<sChunk> chunks;
        std::vector<Byte> vertices;
        std::vector<UInt16> indices;
        std::uint64_t content = 0;
        std::uint64_t repaints = 0;
        UInt backColor = 0;
        Bool fullScreen = false;
        Bool borderShown = false;
        Bool trianglesMode = false;
    };
    Bool m_redrawSaving = false;
    sShownFrame m_shown;
    std::uint64_t m_savedFrames = 0;
    Bool m_frameSaved = false;
    // The frame queued now is drawn within m_drawArea only.
    Bool m_drawPart = false;
    platform::gfx::sRect m_drawArea;
    std::uint64_t m_partFrames = 0;
};

}  // namespace Engine
