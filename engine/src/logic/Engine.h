#pragma once
// The engine root. The application fills an sContext, creates one cEngine
// from it, gives it an idle callback and calls process, which pumps window
// messages and runs a frame whenever the queue is empty, until the window
// closes.
//
// The constructor builds the engine services in a fixed order, refusing to
// start a second copy of the program on the same per-user folder right after
// the file manager (which knows that folder): the second copy says why on
// standard error, raises the first and exits with code 0.
//
//   file manager, resource manager, constants, settings, the window,
//   renderer, input, timer, sound (unless the context turns it off),
//   frame driver, localised strings
//
// and the destructor deletes them in this order:
//
//   frame driver, localised strings, sound, timer, input, renderer,
//   settings, constants, resource manager, file manager, then the window.
//
// windowProc turns window messages into the frame driver's pause and
// inactive flags, the sound pause, the input devices' acquisition, typed
// keys and characters, the cursor, and the switch between a window and full
// screen (Alt+Enter, the maximise button).
#include "graphics/Sprite.h"
#include "platform/window/Window.h"
#include "system/Context.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

// The window's icon, a picture in the data folder.
inline constexpr const char* kWindowIconFile = "icon.png";

class iEngine : public cSingleton<iEngine> {
public:
    // Copies the context's start and exit callbacks and their argument.
    explicit iEngine(const sContext& _context);
    ~iEngine() override = default;

    // Runs until the quit message; answers what onExit answers. The base
    // calls the idle callback once.
    virtual Bool process();
    // Switches between a window and full screen; the base does nothing.
    virtual void switchFullscreen();
    // The context's callbacks with their argument; true when there is none.
    virtual Bool onStart();
    virtual Bool onExit();
    // Dispatches the queued messages up to the quit message; the base does
    // nothing.
    virtual void peekMessageOut();
    virtual HWND getHWND() = 0;
    virtual HINSTANCE getHINSTANCE() = 0;

    // Run after every frame; the application assigns them after creating the
    // engine.
    void (*m_idleCallback)(void*) = nullptr;
    void* m_idleUserData = nullptr;
    Bool (*m_onStart)(void*) = nullptr;
    Bool (*m_onExit)(void*) = nullptr;
    void* m_userData = nullptr;
    // While true the full-screen switch is refused (the screen loader holds
    // it while it loads).
    Bool m_fullscreenLocked = false;
};

class cEngine : public iEngine {
public:
    static cEngine* getInstance() { return static_cast<cEngine*>(iEngine::getInstance()); }

    // A constructor that throws leaves the services it built so far alive:
    // the caller's shutdown path deletes them.
    explicit cEngine(sContext& _context);
    // Never throws: a service whose destructor fails is logged to "error"
    // and the rest are deleted all the same.
    ~cEngine() override;

    // The message loop.
    Bool process() override;
    void switchFullscreen() override;
    void peekMessageOut() override;
    HWND getHWND() override { return m_hwnd; }
    HINSTANCE getHINSTANCE() override { return m_hinstance; }

    // Creates the engine's hidden window titled by constants
    // "game"/"window_title" and answers its handle; throws
    // "Can't create window." when the system refuses.
    HWND createWindow(HINSTANCE _h_instance, WString _window_class_name);

    // What the engine does with one window message.
    static void windowProc(const platform::sWindowMessage& _message);

    // The class name the engine registered with its window (empty when it
    // uses the context's window).
    const WString& getWindowClass() const { return m_windowClass; }
    // The per-user folder the single-instance check claimed (empty: no
    // check was made).
    const WString& getInstanceName() const { return m_instanceName; }

private:
    HINSTANCE m_hinstance = nullptr;
    HWND m_hwnd = nullptr;
    WString m_windowClass;
    WString m_instanceName;
    Bool m_ownsWindow = false;
};

// Allocates and constructs the engine.
cEngine* createEngine(sContext& _context);

// The class and instance name of the program: "quorvin_" followed by the
// window class when one is given, else by the executable's file name (with
// its extension), lower-cased. Empty when the executable's name is empty.
WString getWindowClassName(const WString& _executable_name, const char16_t* _window_class);

// Each start-up step ("+cFileManager", ..., "+window", ...) and shutdown
// step ("-cLogic", ..., "-window") is reported here as soon as it is done;
// only services that are really built or deleted are reported. For tests.
typedef void (*ENGINE_STEP_HOOK)(const char* _step);
void setEngineStepHook(ENGINE_STEP_HOOK _hook);

// The engine's fatal-error report: the message goes to the "error" log, a
// modal box with the caption and the warning icon shows it (also when the
// log cannot be written), the callback runs when given, and the quit
// message ends the message loop. Never throws from the log or the box.
void showFatalError(const String& _message, const String& _caption, void (*_callback)());

// Small platform helpers.
// The system's text for the last error of this thread, or empty.
String getLastErrorText();
// The folder logs go to first.
WString getLogDirectory();
// A wide text narrowed (Latin-1 byte for byte, the rest through
// Windows-1252); null gives an empty text.
String wideToNarrow(const char16_t* _text);
void hideSystemCursor();
void showSystemCursor();
// The mouse position in desktop pixels.
void getSystemCursorPos(Int& _x, Int& _y);
// An empty function for empty slots.
void noOperation();

}  // namespace Engine
