#include "shell/WinMain.h"

#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Levels.h"
#include "Sound/SoundManager.h"
#include "graphics/Sprite.h"
#include "input/Input.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/window/Window.h"
#include "Common/Audio.h"
#include "shell/MainLoop.h"
#include "shell/Protection.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/StringManager.h"
#include "system/Timer.h"

using namespace Engine;

namespace {

// Runs one step of the shutdown; a failure goes to the "error" log and the
// shutdown goes on.
template <class Step>
void shutdownStep(Step _step) noexcept {
    try {
        _step();
    } catch (...) {
        const String trace = errorTrace();
        clearErrorTrace();
        logError(trace.empty() ? String("Shutdown step failed.") : trace);
    }
}

template <class T>
void deleteInstance() noexcept {
    shutdownStep([] { T::destroy(); });
}

// An engine whose constructor failed leaves the services it built behind:
// they go here, in the engine's own order.
void deleteEngineServices() noexcept {
    deleteInstance<iLogic>();
    deleteInstance<iStringManager>();
    deleteInstance<iSoundManager>();
    deleteInstance<iTimer>();
    deleteInstance<cInput>();
    deleteInstance<iGraphics>();
    deleteInstance<iSettings>();
    deleteInstance<iConstants>();
    deleteInstance<iResourceManager>();
    deleteInstance<iFileManager>();
    shutdownStep([] {
        if (platform::window().exists()) platform::window().destroy();
    });
}

// The trace an exception stands for: the convention's String (a copy of
// the trace), or a text thrown where nobody caught it.
void takeException() noexcept {
    try {
        throw;
    } catch (const std::string& _text) {
        errorTrace() = _text;
    } catch (const char* _text) {
        errorTrace() = _text ? _text : "";
    } catch (...) {
    }
}

constexpr const char* kDisplayLostText = "The display connection was lost: the game ended.";

// The display went away where the program cannot go back to its loop: the
// same end as a close, run right here (nothing of the display is touched on
// the way; see platform::displayLost).
void endOnDisplayLoss() {
    logError(kDisplayLostText);
    shutdownGame();
}

}  // namespace

void destroyGameSingletons() {
    // The screen (main menu, level, ...) goes before the managers it uses.
    shutdownStep([] {
        if (cMainLoop* loop = cMainLoop::getInstance()) loop->destroyAllLoops();
    });
    // A gallery the manager opened in a level goes before the manager.
    deleteInstance<cAwards>();
    deleteInstance<cAwardManager>();
    deleteInstance<cTutorial>();
    deleteInstance<cMainLoop>();
    // Saved here so that a failure is logged; the destructor then writes
    // nothing more.
    shutdownStep([] {
        if (cBestTimes* times = cBestTimes::getInstance()) times->save();
    });
    deleteInstance<cBestTimes>();
    deleteInstance<cLevels>();
    shutdownStep([] {
        if (cProfile* profile = cProfile::getInstance()) profile->save();
    });
    deleteInstance<cProfile>();
    deleteInstance<cAudio>();
}

void shutdownGame() {
    shutdownStep([] {
        if (iLogic* logic = iLogic::getInstance()) logic->setInactive(true);
    });
    destroyGameSingletons();
    // Saved here so that a failure is logged; the destructors then write
    // only what changed since.
    shutdownStep([] {
        if (iSettings* settings = iSettings::getInstance()) settings->save();
    });
    shutdownStep([] {
        if (iStringManager* strings = iStringManager::getInstance()) strings->saveDump();
    });
    if (cEngine::getInstance())
        deleteInstance<iEngine>();
    else
        deleteEngineServices();
}

Int wWinMain(HINSTANCE _instance, HINSTANCE, const char16_t*, Int) {
    // The log service first: from now on the "error" log gets what goes
    // wrong, the crash report included.
    iLogManager::getInstance();
    platform::setDisplayLostHook(endOnDisplayLoss);
    cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
    // The file manager keeps a reference to the context: it outlives the
    // engine.
    sContext context;
    try {
        context.m_hwnd = nullptr;
        context.m_hinstance = _instance;
        context.m_dataFolder = "Data";
        createEngine(context);
        protection.loadConstants();
        cMainLoop::create(0);
        cEngine* engine = cEngine::getInstance();
        engine->m_idleCallback = onEngineFrame;
        engine->m_idleUserData = nullptr;
        engine->process();
        // The display's loss ends the loop as a close does.
        if (platform::displayLost()) logError(kDisplayLostText);
    } catch (...) {
        takeException();
        shutdownStep([] {
            if (cEngine::getInstance() && platform::window().exists()) platform::window().hide();
        });
        shutdownStep([&protection] { protection.showError(); });
        shutdownStep([&protection] { protection.openLink(); });
        shutdownGame();
        clearErrorTrace();
        // A launcher or a script must be able to tell a failed start.
        return 1;
    }
    shutdownGame();
    return 0;
}
