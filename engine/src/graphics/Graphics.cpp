// cGraphics: construction and configuration of the device, the frame, the
// device reset, the letterbox and the screen mapping.
#include "graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <limits>
#include <thread>

#include "graphics/DeviceResources.h"
#include "graphics/DirectXError.h"
#include "graphics/GraphicsResources.h"
#include "graphics/PyroLibrary.h"
#include "graphics/Texture.h"
#include "graphics/TextureAtlas.h"
#include "graphics/TextureMask.h"
#include "platform/clock/Clock.h"
#include "platform/window/Window.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/ShortageWait.h"
#include "system/TextConvert.h"
#include "system/Timer.h"

namespace Engine {

using namespace platform::gfx;

namespace {

// Copies the sixteen elements byte for byte, so their order stays the same: a shift in elements 12
// to 14 is still there on the device side. Turning a matrix round is left to transposed.
platform::gfx::sMatrix toDevice(const Matrix& _m) {
    platform::gfx::sMatrix out;
    std::memcpy(out.m, _m.m, sizeof out.m);
    return out;
}

// Swaps rows and columns into a new matrix: element 12, the x shift, ends up as element 3. The
// source is left as it was.
Matrix transposed(const Matrix& _m) {
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = _m.m[c * 4 + r];
    return out;
}

// Left-handed orthographic projection of the box l..r, b..t, zn..zf.
Matrix orthoOffCenterLH(Float l, Float r, Float b, Float t, Float zn, Float zf) {
    Matrix m;
    // For the box setupDevice passes at 800 by 600 (l 0, r 800, b 600, t 0), element 0 is 2/800
    // and element 12 is -1, so x 0 lands on -1 and x 800 on 1. Element 5 is -2/600 and element 13
    // is 1, so y 0 is the top edge.
    m.m[0] = 2.0f / (r - l);
    m.m[5] = 2.0f / (t - b);
    m.m[10] = 1.0f / (zf - zn);
    m.m[12] = (l + r) / (l - r);
    m.m[13] = (t + b) / (b - t);
    // With depths from -8000 to 8000 this is 0.5, so a sprite at z 0 lies in the middle of the
    // depth range.
    m.m[14] = zn / (zn - zf);
    return m;
}

platform::gfx::sColorValue toDevice(const DXColor& _c) { return {_c.r, _c.g, _c.b, _c.a}; }

// Without a constants object the target keeps what the caller put in, so callers set their default
// before the call.
template <class T>
void constant(const char16_t* _section, const char16_t* _key, T& _value) {
    if (iConstants* c = iConstants::getInstance()) c->getPropertyT(_section, _key, _value);
}

// The counterpart of constant for the player's settings, with the same rule: the target must hold
// its default beforehand.
template <class T>
void setting(const char16_t* _section, const char16_t* _key, T& _value) {
    if (iSettings* s = iSettings::getInstance()) s->getPropertyT(_section, _key, _value);
}

// Hands a new texture over to its caller, as the owner mark says. The constructor registers it
// with the resource manager as the maker of textures.
gsl::owner<iResourcePtr> textureCreator(const String& _path) { return new cTexture(_path); }

iGraphics* createGraphics(sContext& _context) { return iGraphics::create<cGraphics>(_context); }

// Hit-test masks of the UI come from the renderer's image reader.
void loadMask(const String& _texture, cMask& _result) {
    // The renderer is looked up at each call, so the loader holds no pointer that could outlive
    // it. Asking for a mask while there is none throws.
    iGraphics* graphics = iGraphics::getInstance();
    if (!graphics) throw "Graphics not created.";
    graphics->getMask(_texture, _result);
}

// The thread that draws: a wait on any other leaves its words to the frames.
std::atomic<std::thread::id> g_drawingThread{};

void waitScreen(const String& _words) {
    // A default thread id equals that of no running thread, so until the constructor stores its
    // own thread every caller is turned away here.
    if (std::this_thread::get_id() != g_drawingThread.load()) return;
    if (cGraphics* graphics = cGraphics::getInstance()) graphics->drawWaitScreen(_words.widen());
}

}  // namespace

// ------------------------------------------------------------ construction

cGraphics::cGraphics(HWND _hwnd) {
    QV_TRY
        try {
            m_hwnd = _hwnd ? _hwnd : platform::window().nativeHandle();
            m_material.diffuse = m_material.ambient = m_material.specular = m_material.emissive = {1, 1, 1, 1};
            m_material.power = 7.0f;
            // Made before setupDevice runs, since initPyro hands it to the particle library.
            m_pyroDevice = std::make_unique<cPyroDevice>(*this);
            // The resource kinds with device objects are made from now on.
            cResourceManager::setCreator(RESOURCE_TEXTURE, textureCreator);
            registerGraphicsResources();
            UI::setMaskLoader(loadMask);

            constant(u"graphics", u"show_texture_memory", m_showTextureMemory);

            // Stored before the callback is set, because waitScreen compares the calling thread
            // with it.
            g_drawingThread.store(std::this_thread::get_id());
            setWaitScreen(waitScreen);
            m_system = &graphicsSystem();
            // The work area must be known before windowSettingsTrouble and fitsWorkArea measure
            // the window against it.
            const platform::sRect workArea = platform::window().workArea();
            m_workAreaWidth = workArea.width;
            m_workAreaHeight = workArea.height;
            readDisplayMode();

            // The largest 4:3 rectangle of the desktop, centred.
            const Int dw = static_cast<Int>(m_desktopMode.width);
            const Int dh = static_cast<Int>(m_desktopMode.height);
            // A desktop of 1920 by 1080 gives min(1920, 1440) = 1440 by min(1080, 1440) = 1080,
            // with 240 pixels free on each side. One of 1280 by 1024 gives 1280 by 960, with 32
            // free above and below.
            m_visibleWidth = std::min(dw, dh * 4 / 3);
            m_visibleHeight = std::min(dh, dw * 3 / 4);
            m_offsetX = static_cast<Float>(dw - m_visibleWidth) * 0.5f;
            m_offsetY = static_cast<Float>(dh - m_visibleHeight) * 0.5f;

            // Needs the desktop's pixel format, so it comes after readDisplayMode.
            chooseDepthStencilFormat();
            m_params = sPresentParameters{};
            // A window the settings ask for that cannot be made gives way to
            // the default window.
            const String asked = askedWindowText();
            // The asked text was taken just before, because useDefaultWindow overwrites the
            // settings it is read from. An empty reason from here on means the settings' own
            // window is still in use.
            String why = windowSettingsTrouble();
            // Changes the settings only. prepareD3DParameters then reads them into the members.
            if (!why.empty()) useDefaultWindow();
            prepareD3DParameters();

            platform::window().show();
            platform::window().raise();

            HResult hr = m_system->createDevice(m_hwnd, m_params, m_device);
            // A second try makes sense only if the first was for another window than the default
            // one. If the default window itself failed, the error is raised below.
            if ((failed(hr) || !m_device) && !isDefaultWindow()) {
                why = "the graphics of this computer cannot make it";
                useDefaultWindow();
                prepareD3DParameters();
                hr = m_system->createDevice(m_hwnd, m_params, m_device);
            }
            // A call that reports success without giving a device counts as a failure too, and
            // gets an error code of its own.
            if (failed(hr) || !m_device) raiseDirectXError(failed(hr) ? hr : kErrNotAvailable, "CreateDevice(...)");
            // A size no window of the device can have, also where it would be
            // shown full screen (scaled down to nothing there).
            const UInt largest = m_device->getCaps().maxTargetSize;
            // Skipped when a reason is already set, as the size is then the default one. The width
            // is reported first if both are too large.
            if (why.empty() && (static_cast<UInt>(m_width) > largest || static_cast<UInt>(m_height) > largest)) {
                const Bool wide = static_cast<UInt>(m_width) > largest;
                why = "the graphics of this computer cannot make a window " +
                      decimal(wide ? m_width : m_height).narrow() + " pixels " + (wide ? "wide" : "high") + " (" +
                      decimal(largest).narrow() + " at most)";
                useDefaultWindow();
                prepareD3DParameters();
                // The device exists by now, so it is reset to the default window instead of being
                // made a second time.
                hr = m_device->reset(m_params);
                if (failed(hr)) raiseDirectXError(hr, "Reset(...)");
            }
            // Meshes, shaders and text targets make their objects on it.
            cDeviceResources::setDevice(m_device.get());
            // A new device starts a new texture-memory count: textures that
            // outlived an earlier renderer were no longer counted off.
            cDeviceResources::removeTextureMemory(cDeviceResources::getTextureMemory());

            // Needs the device, and the reserve that prepareD3DParameters read from the settings.
            resizeBuffers(m_reserve);
            m_device->setMaterial(m_material);
            setupDevice();
            // A saved frame is not presented, which works only if the device goes on showing the
            // last one.
            m_redrawSaving = m_device->keepsLastFrame();
            if (!why.empty()) tellDefaultWindow(asked, why);
        } catch (...) {
            // A constructor that throws gets no destructor call, so what was made so far is given
            // up here before the error goes on.
            releaseAll();
            throw;
        }
    QV_CATCH("cGraphics::cGraphics(HWND _hwnd)")
}

// The wait callback goes first, so that no wait draws through a renderer being taken apart. An
// error while saving is logged and its trace cleared, because it must not leave a destructor. The
// release runs either way.
cGraphics::~cGraphics() {
    setWaitScreen(nullptr);
    try {
        clearPyro();
        saveGraphicsParameters();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncGraphics::~cGraphics()"; });
        clearErrorTrace();
    }
    releaseAll();
}

// Gives up everything made on the device, and the device last. It serves the destructor as well as
// a constructor that failed half way, so each step copes with members that were not made yet.
void cGraphics::releaseAll() noexcept {
    clearPyro();
    cTextureAtlas::get().reset();
    m_leftBorder.reset();
    m_upBorder.reset();
    // The buffers are unlocked before they are released just below.
    if (m_lockedVertices || m_lockedIndices) unlockBuffers();
    // Goes over the addresses of the members, so that each pointer itself is set to null and a
    // later call finds nothing to release.
    for (iVertexBuffer** vb : {&m_borderVertices, &m_vertices}) {
        if (*vb) (*vb)->release();
        *vb = nullptr;
    }
    if (m_indices) m_indices->release();
    m_indices = nullptr;
    releaseSysFont();
    releaseWaitScreen();
    // Taken back only while it is still the loader set here. One that somebody else has put in
    // since stays.
    if (UI::getMaskLoader() == loadMask) UI::setMaskLoader(nullptr);
    // Another renderer may have set its own device in the meantime, so the shared pointer is
    // cleared only if it is this one's.
    if (m_device && cDeviceResources::getDevice() == m_device.get()) cDeviceResources::setDevice(nullptr);
    m_device.reset();
}

// Only stores the function that makes the renderer. Nothing is constructed until the factory is
// used.
void cGraphics::registerFactory() { setGraphicsFactory(createGraphics); }

void cGraphics::addTextureMemory(UInt _bytes) { cDeviceResources::addTextureMemory(_bytes); }

void cGraphics::removeTextureMemory(UInt _bytes) { cDeviceResources::removeTextureMemory(_bytes); }

UInt cGraphics::getTextureMemory() { return cDeviceResources::getTextureMemory(); }

// Writes the values in force, not those first read: a window too large for the work area, turned
// into full screen by prepareD3DParameters, is saved as full screen. Without a settings object
// nothing is written.
void cGraphics::saveGraphicsParameters() {
    iSettings* settings = iSettings::getInstance();
    if (!settings) return;
    settings->setPropertyT(u"graphics", u"width", m_width);
    settings->setPropertyT(u"graphics", u"height", m_height);
    settings->setPropertyT(u"graphics", u"fullscreen", m_is_full_screen);
    settings->setPropertyT(u"graphics", u"reserve_sprite_count", m_reserve);
}

void cGraphics::readDisplayMode() {
    const HResult hr = m_system->getDisplayMode(m_desktopMode);
    if (failed(hr)) raiseDirectXError(hr, "GetAdapterDisplayMode(...)");
}

// Tries 24 bits of depth with 8 of stencil first, then 15 with 1, each against the desktop's
// format. There is no fallback without a stencil, so a card with neither ends in an exception.
void cGraphics::chooseDepthStencilFormat() {
    if (succeeded(m_system->checkDepthStencilFormat(m_desktopMode.format, FMT_D24S8)))
        m_desktopDepthStencilFormat = FMT_D24S8;
    else if (succeeded(m_system->checkDepthStencilFormat(m_desktopMode.format, FMT_D15S1)))
        m_desktopDepthStencilFormat = FMT_D15S1;
    else
        throw "Default video card dosn't support stensil buffer.";
    m_depthStencilFormat = m_desktopDepthStencilFormat;
}

// ------------------------------------------------------------ configuration

void cGraphics::getGraphicsParameters() {
    QV_TRY
        setting(u"graphics", u"width", m_width);
        setting(u"graphics", u"height", m_height);
        setting(u"graphics", u"fullscreen", m_is_full_screen);
        setting(u"graphics", u"reserve_sprite_count", m_reserve);

        // The constants hold colours in parts, the members as one ARGB number, so each goes
        // through a DXColor and back.
        DXColor color(m_sysFontColor);
        constant(u"graphics", u"sys_font_color", color);
        m_sysFontColor = color.toARGB();
        constant(u"graphics", u"show_triangles", m_showTriangles);
        constant(u"graphics", u"show_fps", m_showFps);
        constant(u"graphics", u"show_cursor_pos", m_showCursorPos);
        color = DXColor(m_backColor);
        constant(u"graphics", u"back_color", color);
        m_backColor = color.toARGB();

        // The present number is the default, so reading again without a configured count keeps the
        // lights. A negative count is taken as none.
        Int configs = static_cast<Int>(m_lightConfigs.size());
        constant(u"lightConfig", u"count", configs);
        m_lightConfigs.resize(static_cast<size_t>(std::max(configs, 0)));
        for (size_t i = 0; i < m_lightConfigs.size(); ++i) {
            sLightConfig& config = m_lightConfigs[i];
            // The first configuration is read from section lights0, and its first light from keys
            // such as light_0_diffuse.
            const WString section = u"lights" + decimal(static_cast<UInt>(i));
            ULong count = static_cast<ULong>(config.m_lights.size());
            constant(section.c_str(), u"count", count);
            // Lights added by the resize start with type 0. Those already there keep their values
            // as defaults for the reads below.
            sLight unread;
            unread.type = 0;
            config.m_lights.resize(count, unread);
            constant(section.c_str(), u"ambient", config.m_ambient);
            for (ULong j = 0; j < count; ++j) {
                sLight& light = config.m_lights[j];
                const WString key = u"light_" + decimal(j) + u"_";
                auto field = [&](const char16_t* _name, auto& _value) {
                    constant(section.c_str(), (key + _name).c_str(), _value);
                };
                ULong type = light.type;
                field(u"type", type);
                light.type = type;
                DXColor diffuse(light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a);
                DXColor specular(light.specular.r, light.specular.g, light.specular.b, light.specular.a);
                DXColor ambient(light.ambient.r, light.ambient.g, light.ambient.b, light.ambient.a);
                field(u"diffuse", diffuse);
                field(u"specular", specular);
                field(u"ambient", ambient);
                light.diffuse = toDevice(diffuse);
                light.specular = toDevice(specular);
                light.ambient = toDevice(ambient);
                Vector3 position(light.position.x, light.position.y, light.position.z);
                // Starts fresh instead of from the stored light, unlike the position. The stored
                // direction is already turned over, and taking it as the default would turn its y
                // once more at each reset.
                Vector3 direction;
                field(u"position", position);
                field(u"direction", direction);
                light.position = {position.x, position.y, position.z};
                // The configured direction is given with y up; the device
                // wants it with y down.
                direction = Vector3(direction.x, -direction.y, direction.z);
                direction.normalize();
                light.direction = {direction.x, direction.y, direction.z};
                field(u"range", light.range);
                field(u"falloff", light.falloff);
                field(u"attenuation0", light.attenuation0);
                field(u"attenuation1", light.attenuation1);
                field(u"attenuation2", light.attenuation2);
                field(u"theta", light.theta);
                field(u"phi", light.phi);
            }
        }
    QV_CATCH("void cGraphics::getGraphicsParameters()")
}

namespace {

constexpr Int kDefaultWidth = 800;
constexpr Int kDefaultHeight = 600;
// The smallest window the game is played in: two fifths of the 800 by 600
// screen each way, where its smallest texts and buttons can still be read
// and hit. A smaller one (a window one pixel wide) would open unseen.
constexpr Int kLeastWidth = 320;
constexpr Int kLeastHeight = 240;
// The order in which askedWindowText lists the settings in the message to the player.
constexpr const char16_t* kWindowKeys[] = {u"width", u"height", u"fullscreen"};

// A window setting's text as the file has it; empty when it is not there.
WString windowSetting(const char16_t* _key) {
    WString text;
    setting(u"graphics", _key, text);
    return text;
}

// Whether the settings' reader finds a value of the type in the text (a
// text it cannot read leaves the target as it was: two targets that start
// apart then stay apart).
template <class T>
Bool readsAs(const WString& _text, T _one, T _other, T& _value) {
    // "800" makes both targets 800 and counts as read. "abc" leaves them at their different
    // starting values and does not. The two starts must differ, and the value is set even when the
    // answer is no.
    fromString(_one, _text);
    fromString(_other, _text);
    _value = _one;
    return _one == _other;
}

}  // namespace

// Joins the window settings that are present, as in width="1" height="600", for the message to the
// player. Settings without a text are left out, so the result can be empty.
String cGraphics::askedWindowText() {
    String text;
    for (const char16_t* key : kWindowKeys) {
        const WString value = windowSetting(key);
        if (value.empty()) continue;
        if (!text.empty()) text += " ";
        text += WString(key).narrow() + "=\"" + value.narrow() + "\"";
    }
    return text;
}

// Gives the first reason why the settings' window cannot be used, or an empty text if there is
// none. Each size is checked by itself, then both against the least size, then the full screen
// flag, then the room on the screen. The reasons are parts of a sentence, because
// tellDefaultWindow puts them after a colon.
String cGraphics::windowSettingsTrouble() {
    // A size the file does not give stays the default one.
    Int size[2] = {kDefaultWidth, kDefaultHeight};
    for (const Int axis : {0, 1}) {
        const char16_t* key = axis == 0 ? u"width" : u"height";
        const WString text = windowSetting(key);
        if (text.empty()) continue;
        // Filled in by readsAs. Only a size that passes every check below replaces the default in
        // the array.
        Int value = 0;
        const String name = WString(key).narrow();
        if (!readsAs<Int>(text, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), value)) {
            // Digits alone are a number, only one beyond any window.
            const size_t sign = text[0] == u'-' ? 1 : 0;
            // The length test matters for a lone minus sign: all_of over no characters is true,
            // and "-" would pass for a number.
            const bool digits = text.size() > sign &&
                                std::all_of(text.begin() + static_cast<std::ptrdiff_t>(sign), text.end(),
                                            [](char16_t c) { return c >= u'0' && c <= u'9'; });
            if (!digits) return "the " + name + " is not a number";
            // Cut to 40 characters, so that an endless row of digits does not fill the message.
            const String number = text.narrow().substr(0, 40);
            if (sign != 0) return "a window cannot be " + number + " pixels " + (axis == 0 ? "wide" : "high");
            return "the " + name + " " + number + " is too large";
        }
        // The game writes a size in decimal digits: "1e3" or "0800" would
        // be read as another size than the text says.
        if (!isWrittenInteger(text, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()))
            return "the " + name + " \"" + text.narrow().substr(0, 40) + "\" is not written as a whole number";
        // Reached by sizes that read well but make no window, such as 0 or -5.
        if (value <= 0)
            return "a window cannot be " + decimal(value).narrow() + " pixels " + (axis == 0 ? "wide" : "high");
        size[axis] = value;
    }
    // One side too small is enough: 800 by 200 is refused although its width is fine. A side
    // missing from the file counts with its default of 800 or 600.
    if (size[0] < kLeastWidth || size[1] < kLeastHeight)
        return "a window of " + decimal(size[0]).narrow() + " by " + decimal(size[1]).narrow() +
               " pixels is too small to play in (" + decimal(kLeastWidth).narrow() + " by " +
               decimal(kLeastHeight).narrow() + " at least)";
    const WString full = windowSetting(u"fullscreen");
    // Only the two texts the game itself uses are taken. Other words for yes or no are refused
    // instead of guessed at.
    if (!full.empty() && full != u"0" && full != u"1") return "fullscreen must be 0 (a window) or 1";
    // A window the screen cannot hold, frame included: the default window
    // is played in instead (full screen, where even that does not fit).
    Bool force = false;
    constant(u"graphics", u"force_windowed", force);
    Bool fullscreen = full == u"1";
    if (full.empty()) setting(u"graphics", u"fullscreen", fullscreen);
    // The default size is left out of this check, since it is what a refusal would lead to. If
    // even that does not fit, prepareD3DParameters goes to full screen. A forced window may be
    // larger than the screen.
    if (!fullscreen && !force && (size[0] != kDefaultWidth || size[1] != kDefaultHeight)) {
        const platform::sFrameExtents frame = platform::window().frameExtents();
        // The room is what the frame leaves of the work area: 1024 pixels with a frame of 8 on
        // each side hold a window of 1008.
        const Int roomWidth = m_workAreaWidth - frame.left - frame.right;
        const Int roomHeight = m_workAreaHeight - frame.top - frame.bottom;
        if (size[0] > roomWidth || size[1] > roomHeight)
            return "a window of " + decimal(size[0]).narrow() + " by " + decimal(size[1]).narrow() +
                   " pixels is larger than the screen holds (" + decimal(std::max(roomWidth, 0)).narrow() + " by " +
                   decimal(std::max(roomHeight, 0)).narrow() + " at most)";
    }
    return String();
}

// Looks at the members, not the settings, so the answer is right only after prepareD3DParameters
// has read them.
Bool cGraphics::isDefaultWindow() const {
    return m_width == kDefaultWidth && m_height == kDefaultHeight && !m_is_full_screen;
}

// Changes nothing in the members: the new values take effect when prepareD3DParameters reads the
// settings again. Without a settings object it does nothing.
void cGraphics::useDefaultWindow() {
    iSettings* settings = iSettings::getInstance();
    if (!settings) return;
    settings->setPropertyT(u"graphics", u"width", kDefaultWidth);
    settings->setPropertyT(u"graphics", u"height", kDefaultHeight);
    settings->setPropertyT(u"graphics", u"fullscreen", Bool(false));
}

void cGraphics::tellDefaultWindow(const String& _asked, const String& _why) {
    String file = "sys/settings.xml";
    // The full path on the disk is shown where a file manager can give it, otherwise the short
    // one.
    if (iFileManager* files = iFileManager::getInstance()) file = files->commonDiskPath(file);
    const String text = "The game's window cannot be made as the settings ask (" + _asked + " in \"" + file +
                        "\"): " + _why + ". It opens in its default window of " + decimal(kDefaultWidth).narrow() +
                        " by " + decimal(kDefaultHeight).narrow() + " instead, and the settings keep that from now on.";
    tellPlayer("Settings", text);
}

// Measures the window with its frame: 800 pixels with 8 of frame on each side need 816. A forced
// window counts as fitting whatever its size, so callers that want the real answer pass false.
Bool cGraphics::fitsWorkArea(Bool _force) {
    if (_force) return true;
    const platform::sFrameExtents frame = platform::window().frameExtents();
    return m_width + frame.left + frame.right <= m_workAreaWidth &&
           m_height + frame.top + frame.bottom <= m_workAreaHeight;
}

// Reads the configuration, places the window and fills m_params, but leaves the device alone. The
// caller then creates or resets the device with them, and setupDevice follows for the states and
// matrices.
void cGraphics::prepareD3DParameters() {
    QV_TRY
        getGraphicsParameters();
        Bool force = false;
        constant(u"graphics", u"force_windowed", force);
        // The change is written to the settings as well, because they are read again at the next
        // call and would bring the window back.
        if (!m_is_full_screen && !fitsWorkArea(force)) {
            m_is_full_screen = true;
            if (iSettings* settings = iSettings::getInstance())
                settings->setPropertyT(u"graphics", u"fullscreen", Bool(true));
        }
        // From the game's size to the letterboxed picture: 1440 by 1080 visible pixels for a game
        // of 800 by 600 give 1.8 both ways. Used for full screen only.
        m_scaleX = static_cast<Float>(m_visibleWidth) / static_cast<Float>(m_width);
        m_scaleY = static_cast<Float>(m_visibleHeight) / static_cast<Float>(m_height);
        // The whole picture, unless the branch for a forced window below makes it smaller.
        m_overlayRect = Rect(0, 0, static_cast<Float>(m_width), static_cast<Float>(m_height));
        m_params.deviceWindow = m_hwnd;

        platform::iWindow& window = platform::window();
        if (m_is_full_screen) {
            window.setFullscreen(true);
            m_depthStencilFormat = m_desktopDepthStencilFormat;
            // Full screen keeps the desktop's own mode. The game's picture is scaled into it by
            // the screen matrix instead of by a change of resolution.
            m_params.backBufferWidth = m_desktopMode.width;
            m_params.backBufferHeight = m_desktopMode.height;
            m_params.backBufferFormat = m_desktopMode.format;
            m_params.windowed = false;
            m_params.fullScreenRefreshRate = 0;
            m_params.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        } else {
            // The desktop's format may have changed since the last call, and both the back buffer
            // and the depth format have to match it.
            readDisplayMode();
            chooseDepthStencilFormat();
            window.setFullscreen(false);
            // Measured after the window has left full screen, so that the extents are those of the
            // window being placed.
            const platform::sFrameExtents frame = window.frameExtents();
            // Half of the free space goes on each side: a work area of 1920 with a window of 800
            // gives 560.
            Int left = static_cast<Int>(static_cast<Float>(m_workAreaWidth - m_width) * 0.5f);
            Int top = static_cast<Int>(static_cast<Float>(m_workAreaHeight - m_height) * 0.5f);
            // Asked without force to get the real answer. A window that does not fit reaches the
            // other branch only when it is forced, as it was turned into full screen above
            // otherwise.
            if (fitsWorkArea(false)) {
                // The outer rectangle with the frame, moved onto the screen.
                Int outerLeft = left - frame.left;
                Int outerTop = top - frame.top;
                // With a work area 640 high, a picture of 600 and a frame of 30 above and 5 below,
                // top is 20 and the frame would start at -10. It is moved to 0, and the client
                // area then begins at 30.
                if (outerTop < 0) outerTop = 0;
                if (outerLeft < 0) outerLeft = 0;
                window.setPosition({outerLeft + frame.left, outerTop + frame.top});
                window.setClientSize({m_width, m_height});
            } else {
                // Kept as a window of the configured outer size: the client
                // area is smaller and the back buffer is scaled into it.
                const Int frameWidth = frame.left + frame.right;
                const Int frameHeight = frame.top + frame.bottom;
                // A configured width of 800 with 16 pixels of frame leaves 784, and a scale of
                // 0.98. The least value of 1 keeps the scale above zero, as screenToVirtual
                // divides by it.
                const Int clientWidth = std::max(m_width - frameWidth, 1);
                const Int clientHeight = std::max(m_height - frameHeight, 1);
                m_overlayRect = Rect(0, 0, static_cast<Float>(clientWidth), static_cast<Float>(clientHeight));
                m_windowScaleX = static_cast<Float>(clientWidth) / static_cast<Float>(m_width);
                m_windowScaleY = static_cast<Float>(clientHeight) / static_cast<Float>(m_height);
                window.setPosition({left + frame.left, top + frame.top});
                window.setClientSize({clientWidth, clientHeight});
            }
            window.show();
            // The back buffer has the configured size even where the client area was made smaller
            // above. The game draws at full size and the picture is shrunk when shown.
            m_params.backBufferWidth = static_cast<UInt>(m_width);
            m_params.backBufferHeight = static_cast<UInt>(m_height);
            m_params.backBufferFormat = m_desktopMode.format;
            m_params.windowed = true;
            m_params.fullScreenRefreshRate = 0;
            m_params.presentationInterval = PRESENT_INTERVAL_DEFAULT;
        }
        m_params.swapEffect = SWAPEFFECT_DISCARD;
        m_params.backBufferCount = 1;
        m_params.enableAutoDepthStencil = true;
        // Set by either branch above: the desktop's format kept from before in full screen, a
        // newly chosen one for a window.
        m_params.autoDepthStencilFormat = m_depthStencilFormat;
        m_params.flags = 0;
    QV_CATCH("void cGraphics::prepareD3DParameters()")
}

// Asks the device first and sets the state only if it differs, which spares needless changes
// between batches. If the value cannot be read, it is set anyway.
void cGraphics::setRenderState(UInt _state, UInt _value) {
    UInt current = 0;
    if (failed(m_device->getRenderState(_state, current)) || current != _value)
        m_device->setRenderState(_state, _value);
}

// The same for texture stage 0, the only one touched here.
void cGraphics::setStageState(UInt _type, UInt _value) {
    UInt current = 0;
    if (failed(m_device->getTextureStageState(0, _type, current)) || current != _value)
        m_device->setTextureStageState(0, _type, _value);
}

void cGraphics::setFilters(UInt _min, UInt _mag) {
    setStageState(TSS_MINFILTER, _min);
    setStageState(TSS_MAGFILTER, _mag);
}

// Brings a new or freshly reset device into the state that drawing relies on: states, matrices,
// border and particle library. A reset puts the device's states back to their defaults, so all of
// them are set again. The configuration must have been read before.
void cGraphics::setupDevice() {
    QV_TRY
        Bool force = false;
        constant(u"graphics", u"force_windowed", force);
        // True only for a forced window that does not really fit. screenToVirtual and sameAsShown
        // go by it.
        m_windowScaling = force && !m_is_full_screen && !fitsWorkArea(false);

        setRenderState(RS_ALPHABLENDENABLE, 1);
        setRenderState(RS_ALPHATESTENABLE, 1);
        // With the reference at 0, a pixel whose alpha is 0 is thrown away and any other is
        // blended.
        setRenderState(RS_ALPHAFUNC, CMP_GREATER);
        setRenderState(RS_ALPHAREF, 0);
        // The usual transparency: the new colour times its alpha, plus what is there times one
        // minus that alpha.
        setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        setRenderState(RS_BLENDOP, BLENDOP_ADD);
        setRenderState(RS_LIGHTING, 0);
        setRenderState(RS_CULLMODE, CULL_NONE);
        // Without a depth test the order of drawing alone decides what lies on top.
        setRenderState(RS_ZENABLE, ZB_FALSE);
        setRenderState(RS_ZWRITEENABLE, 0);
        // Colour and alpha are the texture's times the vertex's, so a white, opaque vertex shows
        // the texture unchanged.
        setStageState(TSS_COLOROP, TOP_MODULATE);
        setStageState(TSS_COLORARG1, TA_TEXTURE);
        setStageState(TSS_COLORARG2, TA_DIFFUSE);
        setStageState(TSS_ALPHAOP, TOP_MODULATE);
        setStageState(TSS_ALPHAARG1, TA_TEXTURE);
        setStageState(TSS_ALPHAARG2, TA_DIFFUSE);
        setStageState(TSS_TEXCOORDINDEX, 0);
        setStageState(TSS_ADDRESSU, TADDRESS_CLAMP);
        setStageState(TSS_ADDRESSV, TADDRESS_CLAMP);
        UInt shader = 0;
        // On this kind of device the vertex format is set through the vertex shader call, so a
        // handle other than the sprite format has to be replaced before sprites are drawn.
        m_device->getVertexShader(shader);
        if (shader != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);

        // One unit is one pixel of the back buffer: the desktop's size in full screen, the
        // configured size in a window.
        const Float w = static_cast<Float>(m_is_full_screen ? static_cast<Int>(m_desktopMode.width) : m_width);
        const Float h = static_cast<Float>(m_is_full_screen ? static_cast<Int>(m_desktopMode.height) : m_height);
        m_projection = orthoOffCenterLH(0, w, h, 0, -8000, 8000);
        if (m_is_full_screen) {
            // Scaled first and shifted afterwards, so the shift is in desktop pixels. On 1920 by
            // 1080 the game's x of 400 becomes 400 * 1.8 + 240 = 960, the middle of the screen.
            m_screenMatrix = Matrix::scaling(Vector3(m_scaleX, m_scaleY, 1)) *
                             Matrix::translation(Vector3(m_offsetX, m_offsetY, 0));
            prepareFullscreenBorder();
        } else {
            m_screenMatrix.setIdentity();
        }
        m_view.setIdentity();
        m_device->setMaterial(m_material);
        m_device->setTransform(TS_PROJECTION, toDevice(m_projection));
        m_device->setTransform(TS_VIEW, toDevice(m_view));
        m_device->setTransform(worldMatrix(0), platform::gfx::sMatrix::identity());
        // View stands before projection because these matrices carry their shift in the last row
        // and are applied from left to right. The product is kept turned round.
        m_shaderMatrix = transposed(m_view * m_projection);
        // Returns at once after a reset, as the library is still there from the first time.
        initPyro();
    QV_CATCH("void cGraphics::setupDevice()")
}

// ------------------------------------------------------------ letterbox

void cGraphics::prepareFullscreenBorder() {
    QV_TRY
        iResourceManager* resources = iResourceManager::getInstance();
        auto fetch = [&](const char16_t* _key, cResourceRef<cTexture>& _texture) {
            // A texture once fetched is kept over later calls.
            if (_texture || !resources) return;
            iConstants* constants = iConstants::getInstance();
            String path;
            if (!constants || !constants->getPropertyT(u"graphics", _key, path) || path.empty()) return;
            cResourceRef<iResource> res(resources->getTexture(path));
            // The reference moves on to the border only if the resource really is a texture.
            // Otherwise res still holds it and gives it up at the end of the scope.
            if (dynamic_cast<cTexture*>(res.get())) _texture.reset(static_cast<cTexture*>(res.detach()));
        };
        fetch(u"left_border_texture", m_leftBorder);
        fetch(u"up_border_texture", m_upBorder);
        m_borderShown = m_leftBorder && m_upBorder;
        if (m_borderVertices) return;

        // Two bars of two triangles with three corners each.
        const UInt bytes = 12 * kVertexSize;
        HResult hr = m_device->createVertexBuffer(bytes, USAGE_WRITEONLY | USAGE_DYNAMIC, FVF_SPRITE, POOL_DEFAULT,
                                                  m_borderVertices);
        // A second try in the managed pool if the default one has no room.
        if (failed(hr))
            hr = m_device->createVertexBuffer(bytes, USAGE_WRITEONLY | USAGE_DYNAMIC, FVF_SPRITE, POOL_MANAGED,
                                              m_borderVertices);
        // The frame can do without bars: drawBorder returns when there is no buffer.
        if (failed(hr) || !m_borderVertices) return;
        void* data = nullptr;
        if (failed(m_borderVertices->lock(0, 0, data, 0)) || !data) return;
        // Must match the sprite vertex format member by member, since the device reads the buffer
        // as raw bytes. The assertion below guards the size, not the order.
        struct sVertex {
            Float x, y, z;
            UInt color;
            Float u, v;
        };
        static_assert(sizeof(sVertex) == kVertexSize);
        sVertex* v = static_cast<sVertex*>(data);
        std::memset(v, 0, bytes);

        Vector3 size;
        // A desktop wider than 4:3 has bars left and right, any other above and below. At exactly
        // 4:3 those have no height and show nothing.
        const Bool sideBars = m_offsetX > 0;
        constant(u"graphics", sideBars ? u"left_border_texture_size" : u"up_border_texture_size", size);
        // White lets the texture's own colours through. Without textures the bars are plain opaque
        // black.
        const UInt color = m_borderShown ? 0xFFFFFFFF : 0xFF000000;
        const Float dw = static_cast<Float>(m_desktopMode.width);
        const Float dh = static_cast<Float>(m_desktopMode.height);
        const Float vw = static_cast<Float>(m_visibleWidth);
        const Float vh = static_cast<Float>(m_visibleHeight);
        // Takes two opposite corners and writes six vertices. The last argument chooses the side
        // of the picture: 0 left, 1 right, 2 above, 3 below.
        auto quad = [&](sVertex* _q, Float _x1, Float _y1, Float _x2, Float _y2, Int _bar) {
            const sVertex p[4] = {{_x1, _y1, 0, color, 0, 0},
                                  {_x2, _y1, 0, color, 0, 0},
                                  {_x2, _y2, 0, color, 0, 0},
                                  {_x1, _y2, 0, color, 0, 0}};
            sVertex c[4];
            for (int i = 0; i < 4; ++i) {
                c[i] = p[i];
                if (!m_borderShown) continue;
                const Float x = c[i].x, y = c[i].y;
                // The texture meets the picture with its edge 1 on both sides
                // and repeats outwards.
                switch (_bar) {
                    case 0:
                        // With a bar of 240 pixels and a texture of 128, x 240 gives 1 and x 0
                        // gives 1 - 240/128 = -0.875. The texture is cut at the screen's edge, not
                        // at the picture's.
                        c[i].u = (x - m_offsetX) / size.x + 1;
                        c[i].v = y / size.y;
                        break;
                    case 1:
                        // The mirror image of the left bar: 1 where the picture ends, falling to
                        // the right, so both bars have the same edge towards the picture.
                        c[i].u = 1 - (x - (vw + m_offsetX)) / size.x;
                        c[i].v = y / size.y;
                        break;
                    case 2:
                        c[i].u = x / size.x;
                        c[i].v = (y - m_offsetY) / size.y + 1;
                        break;
                    default:
                        c[i].u = x / size.x;
                        c[i].v = 1 - (y - (vh + m_offsetY)) / size.y;
                        break;
                }
            }
            // The corners run round the rectangle from the top left. Both triangles share the
            // diagonal from corner 0 to corner 2.
            const int order[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i) _q[i] = c[order[i]];
        };
        if (sideBars) {
            quad(v, 0, 0, m_offsetX, dh, 0);
            // The second bar starts at vertex 6. Its far edge is the desktop's: 1440 + 2 * 240 =
            // 1920.
            quad(v + 6, vw + m_offsetX, 0, vw + 2 * m_offsetX, dh, 1);
        } else {
            quad(v, 0, 0, dw, m_offsetY, 2);
            quad(v + 6, 0, vh + m_offsetY, dw, vh + 2 * m_offsetY, 3);
        }
        m_borderVertices->unlock();
    QV_CATCH("void cGraphics::prepareFullscreenBorder()")
}

void cGraphics::showBorder(Bool _show) {
    if (_show == m_borderShown) return;
    m_borderShown = _show;
    if (m_is_full_screen) prepareFullscreenBorder();
}

// Drawn by endRender after the scene, over anything that reached beyond the picture. The positions
// are already desktop pixels, so the screen matrix has no part in it.
void cGraphics::drawBorder() {
    QV_TRY
        if (!m_borderVertices) return;
        setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        UInt shader = 0;
        m_device->getVertexShader(shader);
        if (shader != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);
        cTexture* texture = !m_borderShown ? nullptr : m_offsetX > 0 ? m_leftBorder.get() : m_upBorder.get();
        m_device->setTexture(0, texture ? texture->getDeviceTexture() : nullptr);
        // The bars' texture coordinates run outside 0 to 1 and need the texture to repeat. The
        // modes found here are put back afterwards, since sprites count on theirs staying as they
        // were.
        UInt addressU = TADDRESS_CLAMP, addressV = TADDRESS_CLAMP;
        m_device->getTextureStageState(0, TSS_ADDRESSU, addressU);
        m_device->getTextureStageState(0, TSS_ADDRESSV, addressV);
        setStageState(TSS_ADDRESSU, TADDRESS_WRAP);
        setStageState(TSS_ADDRESSV, TADDRESS_WRAP);
        m_device->setStreamSource(0, m_borderVertices, kVertexSize);
        m_device->drawPrimitive(PT_TRIANGLELIST, 0, 4);
        setStageState(TSS_ADDRESSU, addressU);
        setStageState(TSS_ADDRESSV, addressV);
    QV_CATCH("if (m_is_full_screen) borders")
}

// ------------------------------------------------------------ frame

void cGraphics::lockBuffers() {
    void* vertices = nullptr;
    void* indices = nullptr;
    m_lockedVertices = nullptr;
    m_lockedIndices = nullptr;
    if (!m_vertices || !m_indices) return;
    if (failed(m_vertices->lock(0, 0, vertices, LOCK_DISCARD))) return;
    if (failed(m_indices->lock(0, 0, indices, LOCK_DISCARD))) {
        m_vertices->unlock();
        return;
    }
    m_lockedVertices = static_cast<Byte*>(vertices);
    m_lockedIndices = static_cast<UInt16*>(indices);
}

// Can be called at any time, also twice: only what is locked is unlocked, and the pointers are
// cleared so nothing writes through them afterwards.
void cGraphics::unlockBuffers() {
    if (m_lockedVertices && m_vertices) m_vertices->unlock();
    if (m_lockedIndices && m_indices) m_indices->unlock();
    m_lockedVertices = nullptr;
    m_lockedIndices = nullptr;
}

// Shows the frame drawn last, carries out a waiting mode switch and opens the buffers for the next
// frame. If it returns early, m_frameBegun is not set, and the matching endRender does nothing
// unless a frame was already open.
void cGraphics::beginRender() {
    QV_TRY
        // The display went away: nothing is presented or drawn any more (the
        // program is on its way out), as while a lost device waits.
        if (platform::displayLost()) return;
        // Presenting comes before all else here, so the time between two calls is left to the
        // device for finishing the frame.
        if (!presentDrawnFrame()) return;
        if (m_switchRequest) {
            Bool onlyWindowed = false, onlyFullscreen = false, force = false;
            constant(u"graphics", u"only_windowed", onlyWindowed);
            constant(u"graphics", u"only_fullscreen", onlyFullscreen);
            constant(u"graphics", u"force_windowed", force);
            if (m_is_full_screen) {
                // reset finds the new mode in the settings. Going to a window also needs one that
                // fits the work area, or else prepareD3DParameters would turn it into full screen
                // again.
                if (fitsWorkArea(force) && !onlyFullscreen) reset();
            } else if (!onlyWindowed) {
                reset();
            }
        }
        // Images loaded since the last frame join the texture pages now,
        // while no page is drawn from.
        cTextureAtlas::get().pack(m_device.get());
        // After a possible reset, which releases the buffers and makes new ones.
        lockBuffers();
        m_pending = sChunk{};
        m_chunks.clear();
        m_output_vertex_counter = 0;
        m_index_counter = 0;
        m_frameBegun = true;

        if (iTimer* timer = iTimer::getInstance()) {
            const Float now = timer->getTime();
            // The rate is worked out again after more than 0.2 seconds: 15 frames counted in 0.25
            // seconds give 60. In between the old number stays.
            if (now - m_lastFpsTime > 0.2f) {
                m_fps = static_cast<Float>(m_framesCounted) / (now - m_lastFpsTime);
                m_lastFpsTime = now;
                m_framesCounted = 0;
            } else {
                ++m_framesCounted;
            }
        }
    QV_CATCH("void cGraphics::beginRender()")
}

// Shows the last drawn frame, if it has not been shown yet. The answer is false only while the
// device is lost and cannot be reset, and the caller then skips its frame.
Bool cGraphics::presentDrawnFrame() {
    if (m_framePresented) return true;
    const HResult hr = m_device->present();
    if (hr == kErrDeviceLost) {
        // A lost device can be reset only once it reports that it is ready for it. Until then a
        // short sleep keeps the loop from spinning.
        if (m_device->testCooperativeLevel() != kErrDeviceNotReset) {
            platform::clock().sleep(kLostWaitMs);
            return false;
        }
        reset();
    }
    // Also set after a reset: the lost frame cannot be shown any more, and the next one takes its
    // place.
    m_framePresented = true;
    return true;
}

// Opens the device's scene once for each frame, either in flush or in endRender. m_sceneBegun
// tells the later one that it is open, as a second clear would wipe what is already drawn.
void cGraphics::beginScene() {
    m_device->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, m_showTriangles ? 0xFF000000 : m_backColor, 0.0f, 0);
    m_device->beginScene();
    m_sceneBegun = true;
}

// Forgets the kept frame in either case, so the next one is drawn whole and not compared with one
// from before the switch.
void cGraphics::setRedrawSaving(Bool _on) {
    m_redrawSaving = _on;
    m_shown.valid = false;
}

// Compares the gathered frame with the copy of the last one. True means the screen shows it
// already. False means it must be drawn, with m_drawPart telling whether a part is enough. The
// buffers must still be locked, since the comparison reads from them.
Bool cGraphics::sameAsShown() {
    sShownFrame& shown = m_shown;
    // Read before anything is compared: a texture written from now on counts
    // for the next frame.
    const std::uint64_t content = platform::gfx::contentGeneration();
    const std::uint64_t repaints = platform::repaintRequests();
    const UInt vertexBytes = m_output_vertex_counter * kVertexSize;
    // A frame already drawn in parts, one with render units or shaders (whose
    // meshes, bones and constants are not in the buffers), one with overlay
    // text, or one drawn while the device was being reset is not compared.
    Bool comparable = m_redrawSaving && !m_sceneBegun && !m_resetting && m_lockedVertices && m_lockedIndices &&
                      m_overlayText.empty() && !m_showFps && !m_showTriangles && !m_showCursorPos &&
                      !m_showTextureMemory;
    // Looks for a single chunk that the buffers do not fully describe. One is enough to draw the
    // whole frame.
    if (comparable)
        for (const sChunk& chunk : m_chunks)
            if (chunk.m_unit || chunk.m_shader) {
                comparable = false;
                break;
            }
    m_drawPart = false;
    if (!comparable) {
        shown.valid = false;
        return false;
    }
    // What lies outside the buffers but changes the picture all the same: texture contents,
    // repaint requests, background, screen mode, border and triangle mode.
    const Bool sameSetting = shown.valid && shown.content == content && shown.repaints == repaints &&
                             shown.backColor == m_backColor && shown.fullScreen == m_is_full_screen &&
                             shown.borderShown == m_borderShown && shown.trianglesMode == m_trianglesMode;
    // Chunks and sizes are compared first. They are cheap, and equal sizes are what allows the
    // comparison of the bytes that follows.
    if (sameSetting && shown.chunks == m_chunks && shown.vertices.size() == vertexBytes &&
        shown.indices.size() == m_index_counter &&
        // An empty frame has no bytes to compare (and an empty copy no data pointer).
        std::equal(shown.vertices.begin(), shown.vertices.end(), m_lockedVertices) &&
        std::equal(shown.indices.begin(), shown.indices.end(), m_lockedIndices))
        return true;
    // The same setting on a target that still holds the last frame: only
    // what differs is drawn again, over it. A scaled screen's filtering and
    // the full screen's border are left out.
    m_drawPart = sameSetting && !m_is_full_screen && !m_windowScaling && m_device->keepsDrawnFrame() &&
                 changedArea(m_drawArea);
    // The copy is replaced only now, because changedArea above still needed the old frame. An
    // unchanged frame returns earlier and spares the copying.
    shown.valid = true;
    shown.content = content;
    shown.repaints = repaints;
    shown.backColor = m_backColor;
    shown.fullScreen = m_is_full_screen;
    shown.borderShown = m_borderShown;
    shown.trianglesMode = m_trianglesMode;
    shown.chunks = m_chunks;
    shown.vertices.assign(m_lockedVertices, m_lockedVertices + vertexBytes);
    shown.indices.assign(m_lockedIndices, m_lockedIndices + m_index_counter);
    return false;
}

namespace {

// Whether two chunks draw their triangles alike: the same texture, way of
// drawing and alpha reference (where their triangles lie aside).
Bool drawAlike(const cGraphics::sChunk& _a, const cGraphics::sChunk& _b) {
    return _a.m_texture == _b.m_texture && _a.m_renderType == _b.m_renderType && _a.m_alphaRef == _b.m_alphaRef &&
           _a.m_shader == _b.m_shader && _a.m_constants == _b.m_constants && _a.m_unit == _b.m_unit;
}

// Whether chunks draw the index list in order, each going on where the one
// before ended, up to its end.
Bool inOrder(const std::vector<cGraphics::sChunk>& _chunks, UInt _indices) {
    // Chunks of 2 and 3 triangles must start at indices 0 and 6 and end at 15. The sum is kept in
    // 64 bits so that large counts cannot wrap round and seem to fit.
    std::uint64_t next = 0;
    for (const cGraphics::sChunk& chunk : _chunks) {
        if (chunk.m_firstIndex != next) return false;
        next += 3ull * chunk.m_triangleCount;
    }
    return next == _indices;
}

}  // namespace

// Finds the rectangle of the back buffer that covers every triangle differing from the kept frame.
// False means that no smaller area can be given and the frame is drawn whole. It needs the locked
// buffers and the old copy in m_shown.
Bool cGraphics::changedArea(platform::gfx::sRect& _area) const {
    const sShownFrame& shown = m_shown;
    const UInt vertexBytes = m_output_vertex_counter * kVertexSize;
    // The same triangles in the same order, each drawn from the same place in
    // the vertices: a pixel that no differing triangle reaches meets the same
    // fragments in both frames. Where the list splits into chunks does not
    // matter, only how each triangle is drawn.
    if (shown.vertices.size() != vertexBytes || shown.indices.size() != m_index_counter || m_index_counter == 0 ||
        !std::equal(shown.indices.begin(), shown.indices.end(), m_lockedIndices) ||
        !inOrder(shown.chunks, m_index_counter) || !inOrder(m_chunks, m_index_counter))
        return false;
    const platform::gfx::sPresentParameters& params = m_device->getPresentParameters();
    const Float width = static_cast<Float>(params.backBufferWidth);
    const Float height = static_cast<Float>(params.backBufferHeight);
    // The box starts inside out, so the first point sets all four sides. If nothing differs it
    // stays so and is refused at the end.
    Float left = width, top = height, right = 0, bottom = 0;
    // Positions are pretransformed: back buffer pixels.
    auto reach = [&](const Byte* _vertex) {
        Float xy[2];
        // The position is the first thing in a vertex. It is copied out because the buffer is only
        // bytes here.
        std::memcpy(xy, _vertex, sizeof xy);
        // A position that is not a finite number gives no usable box, so the whole frame is drawn.
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1])) return false;
        left = std::min(left, xy[0]);
        right = std::max(right, xy[0]);
        top = std::min(top, xy[1]);
        bottom = std::max(bottom, xy[1]);
        return true;
    };
    // Both only move forward along with the triangles. inOrder has shown that the chunks cover all
    // indices without a gap, so neither runs past its last chunk.
    size_t was = 0, is = 0;  // the chunks drawing the triangle, before and now
    for (UInt i = 0; i < m_index_counter; i += 3) {
        while (i >= shown.chunks[was].m_firstIndex + 3 * shown.chunks[was].m_triangleCount) ++was;
        while (i >= m_chunks[is].m_firstIndex + 3 * m_chunks[is].m_triangleCount) ++is;
        // Another texture or way of drawing changes the triangle.
        Bool differs = !drawAlike(shown.chunks[was], m_chunks[is]);
        for (UInt c = 0; c < 3; ++c) {
            const std::size_t at = std::size_t(m_lockedIndices[i + c]) * kVertexSize;
            // An index beyond the vertices written has nothing to be compared with, and the frame
            // is drawn whole.
            if (at + kVertexSize > vertexBytes) return false;
            differs = differs || std::memcmp(&shown.vertices[at], m_lockedVertices + at, kVertexSize) != 0;
        }
        if (!differs) continue;
        // Both places count: where the triangle was, to uncover what lies behind it, and where it
        // is now.
        for (UInt c = 0; c < 3; ++c) {
            const std::size_t at = std::size_t(m_lockedIndices[i + c]) * kVertexSize;
            if (!reach(&shown.vertices[at]) || !reach(m_lockedVertices + at)) return false;
        }
    }
    // A pixel's centre may lie up to half a pixel either way of the
    // positions: a pixel more on each side.
    const Float x0 = std::max(std::floor(left) - 1, 0.0f), y0 = std::max(std::floor(top) - 1, 0.0f);
    // Differences from x 10.3 to 20.2 give an area from 9 to 22, held within the target.
    const Float x1 = std::min(std::ceil(right) + 1, width), y1 = std::min(std::ceil(bottom) + 1, height);
    if (!(x0 < x1 && y0 < y1)) return false;  // nothing drawn differs, or all of it is off the target
    // An area as large as the target saves nothing over drawing the frame whole.
    if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) return false;
    _area = {static_cast<Int>(x0), static_cast<Int>(y0), static_cast<Int>(x1), static_cast<Int>(y1)};
    return true;
}

// Ends the gathering and either draws the frame or finds it already on the screen. A drawn frame
// is not presented here but in the next beginRender.
void cGraphics::endRender() {
    QV_TRY
        if (!m_frameBegun) return;
        dropEffectBlock();
        // Comes before the comparison and the drawing, which both go through the finished chunks.
        closePending();
        if (platform::lookForDisplayLoss()) {
            // The display went away during the frame: it is dropped, nothing
            // of it reaching the OpenGL library.
            dropFrame();
            return;
        }
        // The words of a wait that lasts, over whatever the frame shows.
        const WString waitWords = m_waitTexture ? waitWordsToDraw().widen() : WString();
        if (!waitWords.empty()) {
            // Drawn whole, and not kept as a frame to compare the next with.
            m_shown.valid = false;
            m_drawPart = false;
        }
        // The words are tested first, so a frame that carries them is not compared and leaves no
        // copy behind.
        if (waitWords.empty() && sameAsShown()) {
            // The screen already shows this frame: nothing is drawn and, the
            // last frame having been presented, nothing is presented.
            unlockBuffers();
            m_overlayText.clear();
            m_triangles = 0;
            m_frameBegun = false;
            m_output_vertex_counter = 0;
            m_index_counter = 0;
            ++m_savedFrames;
            m_frameSaved = true;
            return;
        }
        m_frameSaved = false;
        // The device cannot draw from buffers that are still locked. sameAsShown, which reads
        // them, is done by now.
        unlockBuffers();
        if (!m_sceneBegun) {
            // The area is set before beginScene, whose clear would otherwise wipe the parts that
            // are not drawn again. If it cannot be set, the frame is drawn whole. A scene opened
            // by flush has been cleared already and gets no area.
            if (m_drawPart && succeeded(m_device->setDrawArea(&m_drawArea))) ++m_partFrames;
            beginScene();
        }
        m_drawPart = false;
        renderScene();
        // Cleared only after a frame has been drawn, so the first one after a reset is not
        // compared.
        m_resetting = false;
        setRenderState(RS_STENCILENABLE, 0);
        // The border, the overlay and the wait words follow the scene in this order, each lying
        // over the ones before.
        if (m_is_full_screen) drawBorder();
        drawOverlay();
        drawWaitWords(waitWords);
        m_device->endScene();
        m_sceneBegun = false;
        m_frameBegun = false;
        // Leaves the frame for presentDrawnFrame to show.
        m_framePresented = false;
        m_output_vertex_counter = 0;
        m_index_counter = 0;
    QV_CATCH("void cGraphics::endRender()")
}

// Puts the frame's state back without a call to draw or end the scene. m_framePresented is left
// alone, so the dropped frame is not taken for one waiting to be shown.
void cGraphics::dropFrame() {
    unlockBuffers();
    m_chunks.clear();
    m_pending = sChunk{};
    m_overlayText.clear();
    m_triangles = 0;
    m_sceneBegun = false;
    m_frameBegun = false;
    m_output_vertex_counter = 0;
    m_index_counter = 0;
}

// Draws what has been gathered so far in the middle of a frame and empties the lists. The scene
// stays open for the rest, and because of that endRender draws this frame without comparing it.
// With _relock the gathering can go on at once.
void cGraphics::flush(Bool _relock) {
    dropEffectBlock();
    unlockBuffers();
    closePending();
    // As at the frame's end: once the display went away what was gathered
    // is dropped undrawn.
    if (!platform::lookForDisplayLoss()) {
        if (!m_sceneBegun) beginScene();
        renderScene();
    }
    m_chunks.clear();
    m_pending = sChunk{};
    // The next lock throws the buffers' contents away, so writing starts at the front again.
    m_output_vertex_counter = 0;
    m_index_counter = 0;
    if (_relock) lockBuffers();
}

// Resets the device to the settings' mode and builds again what was lost. Buffers and text objects
// made on the device are released first, as a device refuses a reset while objects in its default
// pool exist.
void cGraphics::reset() {
    QV_TRY
        m_resetting = true;
        m_shown.valid = false;
        m_effectBlock = 0;  // the reset drops every state block
        for (iVertexBuffer** vb : {&m_borderVertices, &m_vertices}) {
            if (*vb) (*vb)->release();
            *vb = nullptr;
        }
        if (m_indices) m_indices->release();
        m_indices = nullptr;
        releaseSysFont();
        releaseWaitScreen();

        // A reset that keeps failing is given up after a while instead of
        // holding the frame loop: the mode in force before is tried once,
        // and if even that fails the failure is reported.
        const Bool previousMode = m_is_full_screen;
        HResult hr = kErrInvalidCall;
        for (UInt attempt = 0; attempt < kResetAttempts; ++attempt) {
            // Repeated for each attempt, because the desktop's format or the window's room may
            // have changed while it slept.
            prepareD3DParameters();
            hr = m_device->reset(m_params);
            if (succeeded(hr)) break;
            platform::clock().sleep(kResetRetryMs);
        }
        if (failed(hr)) {
            // The mode goes through the settings, since prepareD3DParameters reads it from there
            // and would otherwise try the failed one again.
            if (iSettings* settings = iSettings::getInstance())
                settings->setPropertyT(u"graphics", u"fullscreen", previousMode);
            prepareD3DParameters();
            hr = m_device->reset(m_params);
            if (failed(hr)) raiseDirectXError(hr, "Reset(...)");
        }

        // In full screen it also makes the border's vertex buffer again, which was released above.
        // The sprite buffers follow in resizeBuffers.
        setupDevice();
        resizeBuffers(m_reserve);
        if (m_waitWanted) prepareWaitScreen();
        // Reached only after a reset that worked, because a failed one leaves by the exception
        // above.
        m_switchRequest = false;
        platform::window().restore();
        platform::window().show();
        platform::window().raise();
    QV_CATCH("void cGraphics::reset()")
}

// ------------------------------------------------------------ screen mapping

void cGraphics::getScreenPosition(Rect& _out) {
    platform::iWindow& window = platform::window();
    if (!window.exists()) return;
    if (m_is_full_screen) {
        const platform::sRect desktop = window.desktopBounds();
        _out = Rect(static_cast<Float>(desktop.x), static_cast<Float>(desktop.y),
                    static_cast<Float>(desktop.x + desktop.width), static_cast<Float>(desktop.y + desktop.height));
    } else {
        const platform::sPoint position = window.position();
        const platform::sSize size = window.clientSize();
        _out = Rect(static_cast<Float>(position.x), static_cast<Float>(position.y),
                    static_cast<Float>(position.x + size.width), static_cast<Float>(position.y + size.height));
    }
}

void cGraphics::screenToVirtual(const Vector2& _in, Vector2& _out) {
    _out = _in;
    if (m_is_full_screen) {
        // Undoes the screen matrix, first the shift and then the scale: 960 on a desktop 1920 wide
        // gives (960 - 240) / 1.8 = 400.
        _out.x = (_in.x - m_offsetX) / m_scaleX;
        _out.y = (_in.y - m_offsetY) / m_scaleY;
    } else if (m_windowScaling) {
        // Undoes the shrinking of a forced window: at a scale of 0.98 the client's x of 392 is the
        // game's 400.
        _out.x = _in.x / m_windowScaleX;
        _out.y = _in.y / m_windowScaleY;
    }
}

void cGraphics::virtualToScreen(const Vector2& _in, Vector2& _out) {
    Rect position;
    getScreenPosition(position);
    _out = Vector2(_in.x + position.x1, _in.y + position.y1);
    if (m_is_full_screen) {
        _out.x = _out.x * m_scaleX + m_offsetX;
        _out.y = _out.y * m_scaleY + m_offsetY;
    }
}

// ------------------------------------------------------------ particle library
// (the overlay, the system font and screenshots: GraphicsOverlay.cpp)

void cGraphics::initPyro() {
    QV_TRY
        if (m_pyro) return;
        m_pyro = platform::createParticleLibrary();
        if (!m_pyro) return;
        m_pyro->init(m_pyroDevice.get());
        // Also keeps the coming frame from being compared with the last, until endRender has drawn
        // it.
        m_resetting = true;
        setPyroLibrary(m_pyro.get());
    QV_CATCH("void cGraphics::initPyro()")
}

// Withdraws the shared pointer before the shutdown, so nobody reaches a library that is closing,
// and only if it is still this one. An error in the shutdown is dropped, as none may leave here.
// The destructor calls it twice, and the second call finds nothing to do.
void cGraphics::clearPyro() noexcept {
    if (!m_pyro) return;
    if (Engine::getPyroLibrary() == m_pyro.get()) setPyroLibrary(nullptr);
    try {
        m_pyro->shutdown();
    } catch (...) {
        clearErrorTrace();
    }
    m_pyro.reset();
}

}  // namespace Engine
