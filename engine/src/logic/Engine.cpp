#include "logic/Engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Sound/SoundManager.h"
#include "input/Input.h"
#include "logic/Logic.h"
#include "platform/image/Image.h"
#include "platform/instance/SingleInstance.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/paths/Paths.h"
#include "platform/window/Utf8.h"
#include "system/AppPaths.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/StringManager.h"
#include "system/TextConvert.h"
#include "system/Timer.h"

namespace Engine {

namespace {

ENGINE_STEP_HOOK g_stepHook = nullptr;

void reportStep(const char* _step) {
    if (g_stepHook) g_stepHook(_step);
}

// Deletes a service when it exists and reports the step. Every service's
// destructor catches its own failures, so nothing leaves here.
template <class T>
void deleteService(T* _instance, const char* _step) {
    if (!_instance) return;
    // A published service belongs to its slot.
    deleteOwned(_instance);
    reportStep(_step);
}

// The window layer's cursor, for the input manager.
HCURSOR currentCursor() { return platform::window().cursor(); }
void setCurrentCursor(HCURSOR _cursor) { platform::window().setCursor(_cursor); }

// Constants "graphics"/"ShowSysCursor": the arrow or no cursor at all.
platform::tCursor defaultCursor() {
    Bool show = true;
    if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"graphics", u"ShowSysCursor", show);
    return show ? platform::window().arrowCursor() : platform::kNoCursor;
}

Bool constantFlag(const char16_t* _section, const char16_t* _name) {
    Bool value = false;
    if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(_section, _name, value);
    return value;
}

Bool settingFlag(const char16_t* _section, const char16_t* _name) {
    Bool value = false;
    if (iSettings* settings = iSettings::getInstance()) settings->getPropertyT(_section, _name, value);
    return value;
}

void pauseSound(Bool _pause) {
    if (iSoundManager* sound = iSoundManager::getInstance()) sound->pause(_pause);
}

// The effects of the window being restored from the task bar.
void onRestored() {
    if (iLogic* logic = iLogic::getInstance()) logic->setInactive(false);
    pauseSound(false);
}

// A second copy on the same per-user folder says why it ends, on standard
// error (a dialog would need a display this copy may not have).
void tellSecondCopy(const String& _folder, int _pid) {
    String running = "Another copy of the game is running on the same saved games (\"" + _folder + "\"";
    if (_pid > 0) running += ", process " + std::to_string(_pid);
    std::fprintf(stderr, "%s): this copy ends, and the running one is asked to come to the front.\n", running.c_str());
    std::fflush(stderr);
}

// A lock that could not be taken the usual way at the start: the player is
// told why, as of any other trouble with the saved games.
void tellLockTrouble(const std::string& _words) {
    if (!_words.empty()) tellPlayer("Saved games", _words);
}

// The error texts are narrow bytes: UTF-8 when they come from paths and the
// system, Latin-1 otherwise. The message box takes UTF-8.
std::string toBoxText(const String& _text) {
    if (platform::validUtf8(_text) == _text) return _text;
    return toUTF8(_text.widen());
}

}  // namespace

// ---------------------------------------------------------------- iEngine

iEngine::iEngine(const sContext& _context)
    : m_onStart(_context.m_onStart), m_onExit(_context.m_onExit), m_userData(_context.m_userData) {}

Bool iEngine::process() {
    if (m_idleCallback) m_idleCallback(m_idleUserData);
    return true;
}

void iEngine::switchFullscreen() { noOperation(); }

Bool iEngine::onStart() { return m_onStart ? m_onStart(m_userData) : true; }

Bool iEngine::onExit() { return m_onExit ? m_onExit(m_userData) : true; }

void iEngine::peekMessageOut() { noOperation(); }

// ---------------------------------------------------------------- cEngine

WString getWindowClassName(const WString& _executable_name, const char16_t* _window_class) {
    if (_executable_name.empty()) return WString();
    WString name(u"Quorvin_");
    name += _window_class ? WString(_window_class) : _executable_name;
    return toLower(name);
}

cEngine::cEngine(sContext& _context) : iEngine(_context) {
    QV_TRY
#if defined(__GLIBC__)
        // Large buffers (decoded images, texture copies, whole files) are
        // mapped one by one and go back to the system when freed. Left to
        // itself the C library raises that bound to the size of the first
        // such buffer freed and keeps later ones in its heaps, whose freed
        // memory mostly stays with the process.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
        m_hinstance = _context.m_hinstance;
        m_hwnd = _context.m_hwnd;

        platform::iPaths& paths = platform::paths();
        const WString className = getWindowClassName(fromUTF8(paths.executableName()), _context.m_windowClass);

        new cFileManager(_context, getExecutableFolder(), "pack", _context.m_fileFilter);
        reportStep("+cFileManager");

        // One copy per per-user folder (the file manager knows it now): a
        // second copy only brings the first one forward and ends here, before
        // anything is read from or written to that folder.
        if (_context.m_singleInstance) {
            const String folder = toDiskPath(iFileManager::getInstance()->getCommonDir());
            m_instanceName = fromDiskPath(folder);
            if (!platform::startSingleInstance(folder, true)) {
                tellSecondCopy(folder, platform::singleInstance().runningPid());
                std::exit(0);
            }
            tellLockTrouble(platform::singleInstance().lockTrouble());
        }
        new cResourceManager();
        reportStep("+cResourceManager");
        new cConstants("sys/constants.xml");
        reportStep("+cConstants");
        new cSettings("sys/settings.xml");
        reportStep("+cSettings");

        if (!_context.m_hwnd) {
            m_hwnd = createWindow(m_hinstance, className);
            _context.m_hwnd = m_hwnd;
            m_ownsWindow = true;
            reportStep("+window");
        }
        setCursorHooks(sCursorHooks{currentCursor, setCurrentCursor});

        if (GRAPHICS_FACTORY factory = getGraphicsFactory()) {
            factory(_context);
            reportStep("+cGraphics");
        }
        new cInput(_context);
        reportStep("+cInput");
        new cTimer();
        reportStep("+cTimer");
        if (!_context.m_noSound) {
            new cSoundManager();
            reportStep("+cSoundManager");
        }
        new cLogic();
        reportStep("+cLogic");
        new cStringManager();
        reportStep("+cStringManager");
    QV_CATCH("cEngine::cEngine(sContext &context)")
}

cEngine::~cEngine() {
    deleteService(iLogic::getInstance(), "-cLogic");
    deleteService(iStringManager::getInstance(), "-cStringManager");
    deleteService(iSoundManager::getInstance(), "-cSoundManager");
    deleteService(iTimer::getInstance(), "-cTimer");
    deleteService(cInput::getInstance(), "-cInput");
    deleteService(iGraphics::getInstance(), "-cGraphics");
    deleteService(iSettings::getInstance(), "-cSettings");
    deleteService(iConstants::getInstance(), "-cConstants");
    deleteService(iResourceManager::getInstance(), "-cResourceManager");
    deleteService(iFileManager::getInstance(), "-cFileManager");
    setCursorHooks(sCursorHooks{});
    if (m_ownsWindow) {
        platform::window().destroy();
        m_windowClass.clear();
        reportStep("-window");
    }
    // The name is free for the next copy once the window is gone.
    if (!m_instanceName.empty()) platform::singleInstance().release();
}

cEngine* createEngine(sContext& _context) { return static_cast<cEngine*>(iEngine::create<cEngine>(_context)); }

namespace {

// The program's icon: a picture of the data folder. Without one the window
// keeps the system's icon; a picture that cannot be read is reported to the
// "error" log.
void setWindowIcon(platform::iWindow& _window) {
    iFileManager* files = iFileManager::getInstance();
    if (!files) return;
    try {
        if (!files->isExist(kWindowIconFile)) return;
        std::vector<Byte> bytes;
        const ULong size = files->readFile(kWindowIconFile, bytes);
        platform::image::sImage image;
        std::string error;
        if (!platform::image::decodeImage(bytes.data(), size, image, error)) {
            logError(String("The window icon \"") + kWindowIconFile + "\" cannot be read: " + error);
            return;
        }
        _window.setIcon(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height));
    } catch (...) {
        const String trace = errorTrace();
        clearErrorTrace();
        logError(trace.empty() ? String("The window icon cannot be read.") : trace);
    }
}

}  // namespace

HWND cEngine::createWindow(HINSTANCE _h_instance, WString _window_class_name) {
    (void)_h_instance;  // the window layer needs no instance handle
    QV_TRY
        WString title;
        if (iConstants* constants = iConstants::getInstance()) constants->getPropertyT(u"game", u"window_title", title);
        if (_window_class_name.empty()) _window_class_name = title;

        platform::iWindow& window = platform::window();
        platform::sWindowCreate params;
        params.title = toUTF8(title);
        if (!window.create(params)) {
            // The reason goes with the fatal error (which is logged once).
            const std::string why = window.errorText();
            throw String("Can't create window." + (why.empty() ? String() : String(" " + why)));
        }
        m_windowClass = _window_class_name;
        setWindowIcon(window);

        window.setCursor(defaultCursor());
        return window.nativeHandle();
    QV_CATCH("HWND cEngine::createWindow(HINSTANCE _h_instance, WString _window_class_name)")
}

Bool cEngine::process() {
    QV_TRY
        onStart();
        platform::iWindow& window = platform::window();
        for (;;) {
            platform::sWindowMessage message;
            if (window.peekMessage(message)) {
                if (message.type == platform::eWindowMessage::Quit) return onExit();
                windowProc(message);
                continue;
            }
            // The queue is empty: one frame, then the game's own step. The
            // timer paces the loop.
            // A lock the start could not take for a moment and that still
            // did not come is told here, once.
            if (!m_instanceName.empty()) tellLockTrouble(platform::singleInstance().takeLateTrouble());
            if (iLogic* logic = iLogic::getInstance()) logic->process();
            if (m_idleCallback) m_idleCallback(m_idleUserData);
        }
    QV_CATCH("void cEngine::process()")
}

void cEngine::peekMessageOut() {
    QV_TRY
        platform::iWindow& window = platform::window();
        for (;;) {
            platform::sWindowMessage message;
            if (!window.peekMessage(message)) continue;
            if (message.type == platform::eWindowMessage::Quit) return;
            windowProc(message);
        }
    QV_CATCH("cEngine::peekMessageOut")
}

void cEngine::switchFullscreen() {
    iSettings* settings = iSettings::getInstance();
    iGraphics* graphics = iGraphics::getInstance();
    if (m_fullscreenLocked || !settings || !iConstants::getInstance() || !graphics) return;

    const Bool full = settingFlag(u"graphics", u"fullscreen");
    const Bool onlyWindowed = constantFlag(u"graphics", u"only_windowed");
    const Bool onlyFullscreen = constantFlag(u"graphics", u"only_fullscreen");

    Bool value = !full;
    if (onlyWindowed) {
        if (!full) return;
    } else if (onlyFullscreen) {
        if (full) return;
    } else if (full) {
        // Back to a window only when the framed window fits the work area.
        if (!graphics->fitsWorkArea(false)) return;
    }
    settings->setPropertyT(u"graphics", u"fullscreen", value);
    // The renderer applies whatever the setting now says.
    graphics->setFullscreenRequest(true);
}

void cEngine::windowProc(const platform::sWindowMessage& _message) {
    using platform::eWindowMessage;
    iLogic* logic = iLogic::getInstance();
    cInput* input = cInput::getInstance();
    platform::iWindow& window = platform::window();
    const Bool minimized = _message.minimized || window.isMinimized();

    switch (_message.type) {
        case eWindowMessage::Close:
            // The window itself lives until the engine ends: the renderer
            // draws into it up to its own end.
            window.postQuit();
            break;

        case eWindowMessage::Deactivate:
            if (input) input->unacquireDevices();
            if (logic) logic->setPause(true);
            pauseSound(true);
            break;

        case eWindowMessage::Activate:
            if (minimized) {
                // Activated from the task bar while still minimised.
                if (logic) {
                    logic->setInactive(true);
                    logic->setPause(true);
                }
                pauseSound(true);
            } else {
                if (logic) logic->setInactive(false);
                if (input) input->acquireDevices();
                if (logic) logic->setPause(false);
                pauseSound(false);
            }
            break;

        case eWindowMessage::Minimize:
            if (logic) logic->setInactive(true);
            pauseSound(true);
            break;

        case eWindowMessage::Restore: onRestored(); break;

        case eWindowMessage::Raise:
            // Another copy asked for this window; the layer has restored it.
            if (_message.minimized) onRestored();
            break;

        case eWindowMessage::Maximize: {
            // The maximise button switches to full screen; it never enlarges
            // the window and never switches back.
            cEngine* engine = getInstance();
            if (engine && engine->m_fullscreenLocked) break;
            if (minimized) window.restore();
            onRestored();
            iSettings* settings = iSettings::getInstance();
            iGraphics* graphics = iGraphics::getInstance();
            if (settings && graphics) {
                if (!constantFlag(u"graphics", u"only_windowed") && !settingFlag(u"graphics", u"fullscreen")) {
                    settings->setPropertyT(u"graphics", u"fullscreen", true);
                    graphics->setFullscreenRequest(true);
                }
            }
            break;
        }

        case eWindowMessage::AltEnter:
            if (cEngine* engine = getInstance()) engine->switchFullscreen();
            break;

        case eWindowMessage::MouseMove:
            if (input && input->getCursor())
                window.setCursor(input->getCursor());
            else
                window.setCursor(defaultCursor());
            break;

        case eWindowMessage::KeyDown:
            if (input) input->insertKey(_message.key);
            break;

        case eWindowMessage::Char:
            if (input) input->insertChar(_message.unit);
            break;

        case eWindowMessage::None:
        case eWindowMessage::Quit: break;
    }
}

// ---------------------------------------------------------------- free functions

void setEngineStepHook(ENGINE_STEP_HOOK _hook) { g_stepHook = _hook; }

void showFatalError(const String& _message, const String& _caption, void (*_callback)()) {
    // The box must come up whatever the log does.
    logError(_message);

    platform::sMessageBox box;
    box.caption = toBoxText(_caption);
    box.text = toBoxText(_message);
    box.icon = platform::eMessageIcon::Warning;
    platform::messageBox().show(box);

    if (_callback) _callback();

    platform::window().postQuit();
    if (iEngine* engine = iEngine::getInstance()) engine->peekMessageOut();
}

String getLastErrorText() {
    String text;
    return lastErrorText(text);
}

WString getLogDirectory() { return u"."; }

String wideToNarrow(const char16_t* _text) { return _text ? WString(_text).narrow() : String(); }

void hideSystemCursor() { platform::window().showCursor(false); }

void showSystemCursor() { platform::window().showCursor(true); }

void getSystemCursorPos(Int& _x, Int& _y) {
    platform::iWindow& window = platform::window();
    const platform::sPoint origin = window.position();
    const platform::sPoint cursor = window.cursorPosition();
    _x = origin.x + cursor.x;
    _y = origin.y + cursor.y;
}

void noOperation() {}

}  // namespace Engine
