/*
 * Sets up and tears down the engine around one panel test. The constructor redirects the user data
 * folder by environment variable, start() builds the services in dependency order, and stop()
 * takes them down again, views first. In between, a test queues input on the fake devices or sets
 * the cursor, and frame() carries it to the views. Mode switches and messages land in globals
 * shared by all instances, so only one world should live at a time.
 */
#include "MainMenu/PanelWorld.h"

#include <cstdlib>

#include "Common/SystemMessage.h"
#include "MainMenu/MenuLinks.h"
#include "Sound/SoundManager.h"
#include "Ui/Control.h"
#include "Ui/Scavenger.h"
#include "engine/src/logic/EngineTestSupport.h"
#include "graphics/Font.h"
#include "graphics/Texture.h"
#include "input/Input.h"
#include "platform/paths/Paths.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "support/BuiltData.h"

namespace qvtest {

using namespace Engine;

// The header only forward-declares this type. It must be complete here, where the constructor and
// destructor handle the unique_ptr that owns it.
class cPanelGraphics : public RecordingGraphics {};

namespace {

std::vector<int> g_modes;
std::vector<std::pair<fMessageClosed, void*>> g_messages;

void recordMode(Int _mode) { g_modes.push_back(_mode); }

// What stands for a shown message: the panel only tests it for null.
cView* g_messageStand = nullptr;

// The result is null until start() has made the root view, and the root view from then until
// stop().
cView* recordMessage(fMessageClosed _onOk, void* _data) {
    g_messages.emplace_back(_onOk, _data);
    return g_messageStand;
}

}  // namespace

// Positions are centres: a control at x 100 with width 40 spans 80 to 120. Touching edges count as
// inside.
bool inside(const cControl& inner, const cControl& outer) {
    const Vector2 a = inner.getPosition() - inner.getSize() * 0.5f;
    const Vector2 b = inner.getPosition() + inner.getSize() * 0.5f;
    const Vector2 c = outer.getPosition() - outer.getSize() * 0.5f;
    const Vector2 d = outer.getPosition() + outer.getSize() * 0.5f;
    return a.x >= c.x && a.y >= c.y && b.x <= d.x && b.y <= d.y;
}

// Returned by reference so that a test installing its own menu switch can append to the same
// record.
std::vector<int>& cPanelWorld::modes() { return g_modes; }
int cPanelWorld::messages() { return static_cast<int>(g_messages.size()); }

// Answers the newest message first. The entry is copied and removed before its callback runs, so a
// callback may raise another message.
void cPanelWorld::closeMessage() {
    if (g_messages.empty()) return;
    auto [onOk, data] = g_messages.back();
    g_messages.pop_back();
    if (onOk) onOk(data);
}

cPanelWorld::cPanelWorld() {
    const char* data = std::getenv("QV_DATA_DIR");
    if (!data) return;
    // The folder above the data folder: "/x/bin/Data" gives "/x/bin". The value must not end in a
    // slash, or only that slash would be stripped.
    m_bin = std::filesystem::path(data).parent_path();
    m_ready = true;
    g_modes.clear();
    g_messages.clear();
    // Copied before setenv, which may invalidate the pointer. The flag tells an unset variable
    // from an empty one when the destructor restores it.
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
        m_hadXdg = true;
        m_previousXdg = xdg;
    }
    // Nothing of the tests may reach the real home.
    ::setenv("XDG_DATA_HOME", m_user.path().c_str(), 1);
    common("sys/settings.xml", "<main><graphics width='800' height='600'/></main>");
}

// Services stop while the variable still points at the temporary folder, since the settings write
// their file on the way out.
cPanelWorld::~cPanelWorld() {
    stop();
    if (!m_ready) return;
    if (m_hadXdg)
        ::setenv("XDG_DATA_HOME", m_previousXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

void cPanelWorld::common(const std::string& relative, const std::string& bytes) const {
    m_user.write(std::string(kAppDirectory) + "/" + relative, bytes);
}

std::string cPanelWorld::readCommon(const std::string& relative) const {
    return m_user.read(std::string(kAppDirectory) + "/" + relative);
}

// Joins bytes in pairs, low byte first: FF FE 41 00 becomes FEFF and 0041, which leaves "A".
// Without the unsigned casts a byte over 7F would sign-extend and spoil the high half. An odd last
// byte is dropped.
std::u16string cPanelWorld::readCommonText(const std::string& relative) const {
    const std::string bytes = readCommon(relative);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return text;
}

bool cPanelWorld::commonExists(const std::string& relative) const {
    return std::filesystem::exists(m_user.path() / kAppDirectory / relative);
}

// Calling it again while running does nothing, even with another argument.
void cPanelWorld::start(bool soundDisabled) {
    if (!m_ready || m_started) return;
    m_started = true;
    m_previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_user.path());  // the "error" log lands here
    iLogManager::getInstance()->closeAll();
    platform::setPaths(std::make_unique<platform::cFixedPaths>(m_bin.string() + "/", m_user.path().string() + "/"));
    auto library = std::make_unique<platform::cNullSoundLibrary>();
    // Ownership moves to the platform below, so this pointer and m_devices may be used only until
    // stop().
    m_sound = library.get();
    // Must come before the sound manager is built, so that it meets the failure.
    if (soundDisabled) m_sound->forceResult("init", -1);
    platform::setSoundLibrary(std::move(library));
    auto devices = std::make_unique<platform::cFakeInputSystem>();
    m_devices = devices.get();
    platform::setInputSystem(std::move(devices));

    m_context.m_dataFolder = "Data";
    m_files = std::make_unique<cFileManager>(m_context, String(m_bin.string() + "/").widen(), "pack", nullptr);
    m_resources = std::make_unique<cResourceManager>();
    cResourceManager::setCreator(RESOURCE_TEXTURE, qvtest::pngTexture);
    cFont::registerCreator();
    m_constants = std::make_unique<cConstants>("sys/constants.xml");
    m_settings = std::make_unique<cSettings>("sys/settings.xml");
    m_graphics = std::make_unique<cPanelGraphics>();
    m_input = std::make_unique<cInput>(m_context);
    m_input->acquireDevices();
    // A fixed step keeps timing independent of the machine: 10 frames stand for half a second.
    m_timer = std::make_unique<ManualTimer>(0.05f);
    m_soundManager = std::make_unique<cSoundManager>();
    m_logic = std::make_unique<CursorLogic>();
    // Far outside the 800 by 600 window, so no control lies under the cursor before the first
    // moveTo().
    m_logic->cursor = Vector2(-1000, -1000);
    setMenuSwitch(recordMode);
    setMessageOpener(recordMessage);
    m_root = std::make_unique<cView>(nullptr);
    g_messageStand = m_root.get();
    m_root->show();
    m_root->enable();
}

void cPanelWorld::stop() {
    if (!m_started) return;
    m_started = false;
    // Views go while the services they use still exist.
    m_root.reset();
    g_messageStand = nullptr;
    cScavenger::freeAll();
    setMenuSwitch(nullptr);
    setMessageOpener(nullptr);
    // The instance may already be null, for example after the last player was deleted; delete then
    // does nothing.
    delete cProfile::getInstance();
    cProfile::clearProps();
    m_logic.reset();
    m_soundManager.reset();
    m_timer.reset();
    m_input.reset();
    m_graphics.reset();
    m_settings.reset();
    m_constants.reset();
    m_resources.reset();
    // Creators are static and would otherwise carry over into the next world.
    cResourceManager::setCreator(RESOURCE_TEXTURE, nullptr);
    cResourceManager::setCreator(RESOURCE_SOUND, nullptr);
    cResourceManager::setCreator(RESOURCE_FONT, nullptr);
    m_files.reset();
    platform::setInputSystem(nullptr);
    platform::setSoundLibrary(nullptr);
    platform::setPaths(nullptr);
    iLogManager::getInstance()->closeAll();
    std::filesystem::current_path(m_previousFolder);
    clearErrorTrace();
}

// Input is processed first so the views react to it in the same frame. Freeing waits until the
// pass over the views has ended.
void cPanelWorld::frame() {
    m_input->process();
    UI::runProcessPass();
    cScavenger::freeAll();
}

void cPanelWorld::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

// A backspace goes in as a character too, so "Anna\b" takes five frames.
void cPanelWorld::type(const std::u16string& chars) {
    for (char16_t c : chars) {
        m_input->insertChar(c);
        frame();
    }
}

// Both records are queued before the one frame, unlike a mouse click, whose press and release get
// a frame each.
void cPanelWorld::key(std::uint8_t code) {
    m_devices->key(code, true);
    m_devices->key(code, false);
    frame();
}

// The position comes from the logic object; the one-unit device move only supplies a movement
// record.
void cPanelWorld::moveTo(Float x, Float y) {
    m_logic->cursor = Vector2(x, y);
    m_devices->mouseMove(1, 0);
    frame();
}

void cPanelWorld::press() {
    m_devices->mouseButton(0, true);
    frame();
}

void cPanelWorld::release() {
    m_devices->mouseButton(0, false);
    frame();
}

void cPanelWorld::clickAt(Float x, Float y) {
    moveTo(x, y);
    press();
    release();
}

void cPanelWorld::click(const cControl& control) { clickAt(control.getPosition().x, control.getPosition().y); }

// Needs a started world, as the renderer does not exist before start().
void cPanelWorld::setWindowFits(bool fits) { m_graphics->fits = fits; }
std::vector<std::string>& cPanelWorld::graphicsCalls() { return m_graphics->calls; }

}  // namespace qvtest
