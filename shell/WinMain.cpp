#include "shell/WinMain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Sound/SoundManager.h"
#include "graphics/Sprite.h"
#include "input/Input.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/clock/Clock.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/window/EndBound.h"
#include "platform/window/Window.h"
#include "Common/Audio.h"
#include "shell/MainLoop.h"
#include "shell/Protection.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/ShortageWait.h"
#include "system/StringManager.h"
#include "system/Timer.h"
#include "system/keeper/UserFileKeeper.h"

using namespace Engine;

namespace {

// Runs one step of the shutdown; a failure goes to the "error" log and the
// shutdown goes on.
template <class Step>
void shutdownStep(Step _step) noexcept {
    try {
        _step();
    } catch (...) {
        // Whatever it threw, and even with no memory for its words: the
        // shutdown goes on.
        try {
            const String trace = errorTrace();
            clearErrorTrace();
            logError(trace.empty() ? String("Shutdown step failed.") : trace);
        } catch (...) {
            clearErrorTrace();
        }
    }
}

template <class T>
void deleteInstance() noexcept {
    shutdownStep([] { T::destroy(); });
}

// Runs a save of the end as a step of the shutdown: what it came to.
sSaveOutcome runEndSave(const std::function<void()>& _save) noexcept {
    return runSave([&_save] { shutdownStep([&_save] { _save(); }); });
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

// The trace an exception stands for, whatever its kind: the convention's
// String (a copy of the trace), a text (narrow or wide) thrown where nobody
// caught it, no memory, or a standard exception's own words (a system
// error of the file layer or of a thread). Of another kind, the trace so
// far. No memory even for those words leaves the trace empty: the report
// then says the failure had no words.
void takeException() noexcept {
    try {
        String& trace = errorTrace();
        try {
            throw;
        } catch (const std::string& _text) {
            trace = _text;
        } catch (const char* _text) {
            trace = _text ? _text : "";
        } catch (const std::u16string& _text) {
            trace = WString(_text).narrow();
        } catch (const char16_t* _text) {
            trace = WString(_text ? _text : u"").narrow();
        } catch (const std::bad_alloc&) {
            trace = "Not enough memory.";
        } catch (const std::exception& _error) {
            const char* words = _error.what();
            trace = words && *words ? words : "unknown error";
        } catch (...) {
        }
    } catch (...) {
        clearErrorTrace();
    }
}

// The end under way has something of the player's that its files do not
// hold yet (a level being played, a level kept unsaved, progress, best
// times, settings): set as it begins, cleared once its saves all ran. Read
// from any thread (see endCutShortStatus).
std::atomic<bool> g_endHasToSave{false};

// Whether memory holds anything of the player's that a file does not.
bool somethingToSave() noexcept {
    try {
        if (cLevel::getInstance() || cUserFileKeeper::hasUnwritten()) return true;
        if (const cProfile* profile = cProfile::getInstance(); profile && profile->isUnsaved()) return true;
        if (const cBestTimes* times = cBestTimes::getInstance(); times && times->isUnsaved()) return true;
        if (const iSettings* settings = iSettings::getInstance(); settings && settings->isUnsaved()) return true;
        return false;
    } catch (...) {
        clearErrorTrace();
        return true;
    }
}

// What the main thread last found unsaved (see watchUnsavedPlay), for the
// waits of other threads; the main thread itself looks.
std::atomic<bool> g_unsavedPlay{false};
std::atomic<std::thread::id> g_mainThread{};

// Whether an open of the game's own file that meets a shortage the system
// has now waits on past its usual wait: while the player has something
// unsaved and no end has begun or been asked for.
bool keepWaitingOutShortage() {
    if (gameEnding() || platform::terminationAsked()) return false;
    if (std::this_thread::get_id() == g_mainThread.load()) return somethingToSave();
    return g_unsavedPlay.load();
}

// The exit status when the end is cut short where it runs (the display's
// loss met again inside it): what it had not saved yet is lost.
int endCutShortStatus() { return lostAtEnd() || g_endHasToSave.load() ? kExitPlayLost : 0; }

constexpr const char* kDisplayLostText = "The display connection was lost: the game ended.";

// The display went away where the program cannot go back to its loop: the
// same end as a close, run right here (nothing of the display is touched on
// the way; see platform::displayLost).
void endOnDisplayLoss() {
    logError(kDisplayLostText);
    shutdownGame();
    // The caller ends the process with code 0 on return.
    if (lostAtEnd()) std::_Exit(kExitPlayLost);
}

// What the end of the game could not save, in the order the saves ran, one
// per what it is (a later save of the same is joined to it): tried again
// while a shortage that passes keeps them back (see waitOutEndShortage),
// then told together once they all ran (see reportLosses).
struct sLoss {
    const char* what;
    std::function<void()> save;
    sWriteFailure failure;
};
std::vector<sLoss> g_losses;

// Keeps a save the end could not make for the end's words and its tries.
void noteLoss(const char* _what, std::function<void()> _save, sWriteFailure _failure) noexcept {
    try {
        for (sLoss& loss : g_losses) {
            if (std::strcmp(loss.what, _what) != 0) continue;
            // Told once, and tried again whole.
            loss.save = [first = std::move(loss.save), then = std::move(_save)] {
                first();
                then();
            };
            // A shortage on either part keeps the whole waiting.
            if (!isShortage(loss.failure.error)) loss.failure = std::move(_failure);
            return;
        }
        g_losses.push_back({_what, std::move(_save), std::move(_failure)});
    } catch (...) {
    }
}

// A save step of the end whose failure costs the player: run like any step,
// and a write it could not make is kept for the end's one wait and its
// words. What memory holds nothing of that a file lacks (_unsaved says
// false; there may be no file at all) is written all the same, but a write
// the disk refuses then loses nothing: it is only logged, as such.
void savingStep(const char* _what, std::function<void()> _save, std::function<bool()> _unsaved = nullptr) noexcept {
    bool unsaved = true;
    if (_unsaved) shutdownStep([&_unsaved, &unsaved] { unsaved = _unsaved(); });
    const sSaveOutcome outcome = runEndSave(_save);
    if (!outcome.writeFailed) return;
    if (!unsaved) {
        shutdownStep([_what] {
            logError(String(_what) + " was not written; nothing of it was unsaved, so nothing of it is lost.");
        });
        return;
    }
    noteLoss(_what, std::move(_save), outcome.lastFailure);
}

// The longest the end waits, over all its saves together, for a shortage
// the system has now (no descriptor or memory to spare) to pass before it
// gives up what it could not save.
constexpr std::uint32_t kEndShortageWaitMs = 60000;

// The saves of the end held back by a shortage that passes.
bool shortOf(const sLoss& _loss) noexcept { return isShortage(_loss.failure.error); }

// "A", "A and B", "A, B and C", each first letter but the first's in lower
// case as the words go on.
String namesOf(const std::vector<const sLoss*>& _losses) {
    String names;
    for (size_t i = 0; i < _losses.size(); ++i) {
        String what(_losses[i]->what);
        if (i > 0) {
            names += i + 1 == _losses.size() ? " and " : ", ";
            if (!what.empty() && what.front() >= 'A' && what.front() <= 'Z')
                what.front() = char(what.front() - 'A' + 'a');
        }
        names += what;
    }
    return names;
}

// The words said when the end is cut short during its wait: what of the
// player's is then lost.
String cutShortWords() {
    String text;
    for (const sLoss& loss : g_losses) text += notSavedWords(loss.what, loss.failure, String()) + "\n";
    return text + "The game was ended at once: what was not saved is lost.\n";
}

// The end's one wait: the saves that met a shortage that passes are all
// tried again after each pause, each one whenever another went through or
// the shortage passed, until none is held back or kEndShortageWaitMs went
// by since the wait began. The player is told once what the end waits for;
// what still fails then stays in g_losses for the end's words. A further
// termination signal meanwhile ends the game at once with those words.
void waitOutEndShortage() noexcept {
    try {
        std::vector<const sLoss*> waiting;
        for (const sLoss& loss : g_losses)
            if (shortOf(loss)) waiting.push_back(&loss);
        if (waiting.empty()) return;
        const int error = waiting.front()->failure.error;
        const String names = namesOf(waiting);
        const bool several = waiting.size() > 1;
        sWaitOut wait;
        wait.firstPause = 20;
        wait.longestPause = 500;
        wait.bound = kEndShortageWaitMs;
        // The screen says what the end waits for as long as the wait lasts.
        std::uint64_t shown = 0;
        wait.begins = [&names, several, error, &shown] {
            shutdownStep([&names, several, error, &shown] {
                platform::endAtOnceOnTermination(cutShortWords().c_str(), kExitPlayLost);
                const String words = names + " cannot be saved now (" + systemErrorWords(error) +
                                     "): the game waits up to " + intToString(Int(kEndShortageWaitMs / 1000)) +
                                     " seconds for the system to spare what it needs before it ends. " +
                                     lossRemedyWords(error) + (several ? " to save them." : " to save it.");
                shown = showWaitWords(words);
                tellPlayerOfWait(words);
            });
        };
        wait.tryAgain = [] {
            bool stillShort = false;
            bool saved = false;
            for (auto it = g_losses.begin(); it != g_losses.end();) {
                if (!shortOf(*it)) {
                    ++it;
                    continue;
                }
                const sSaveOutcome outcome = runEndSave(it->save);
                if (!outcome.writeFailed) {
                    const char* what = it->what;
                    shutdownStep(
                        [what] { logError(String(what) + " was saved once the system spared what it needed."); });
                    it = g_losses.erase(it);
                    saved = true;
                    continue;
                }
                it->failure = outcome.lastFailure;
                stillShort = stillShort || shortOf(*it);
                ++it;
            }
            if (saved) shutdownStep([] { platform::endAtOnceOnTermination(cutShortWords().c_str(), kExitPlayLost); });
            if (stillShort) return eTried::Lasts;
            return g_losses.empty() ? eTried::Passed : eTried::Failed;
        };
        try {
            (void)waitOut(wait);
        } catch (...) {
            clearWaitWords(shown);
            throw;
        }
        clearWaitWords(shown);
    } catch (...) {
        clearErrorTrace();
    }
    platform::endAtOnceOnTermination(nullptr, 0);
}

// Says what the end could not save, naming the folder and the reason, before
// the game ends: in a box where a window takes the player's answer (the game
// then tries once more once it is closed, so space made meanwhile saves it),
// else on standard error. What still fails is lost, and the log says so.
// True when something was told.
bool reportLosses() noexcept {
    if (g_losses.empty()) return false;
    // What to do is what the first refusal of a write asks for (space only
    // for a full disk); a file that could not be read is never written over,
    // so trying it once more saves nothing.
    const sLoss* refused = nullptr;
    for (const sLoss& loss : g_losses)
        if (!loss.failure.unread) {
            refused = &loss;
            break;
        }
    bool waits = refused && platform::messageBox().waitsForThePlayer();
    try {
        String text;
        for (const sLoss& loss : g_losses) text += notSavedWords(loss.what, loss.failure, String()) + "\n";
        const String ends = "The game ends now: what was not saved is lost.";
        // A box that cannot be made asks nothing of the player: the words
        // written out instead say what the end then is.
        if (waits)
            waits = tellPlayerOfLossInBox(text + "The game ends now. " + lossRemedyWords(refused->failure.error) +
                                              " before you close this box: the game then tries once more. "
                                              "Otherwise what was not saved is lost.",
                                          text + ends);
        else
            tellPlayerOfLoss(text + ends);
        if (waits) {
            for (sLoss& loss : g_losses) {
                const sSaveOutcome outcome = runEndSave(loss.save);
                if (outcome.writeFailed) {
                    noteLostAtEnd();
                    logError(notSavedWords(loss.what, outcome.lastFailure, "It is lost."));
                } else {
                    logError(String(loss.what) + " was saved once space was made.");
                }
            }
        } else {
            noteLostAtEnd();
        }
    } catch (...) {
        noteLostAtEnd();
        clearErrorTrace();
    }
    g_losses.clear();
    return true;
}

// The records that hold what the saves above wrote, deleted once nothing of
// them is to be saved again.
void deleteRecords() noexcept {
    deleteInstance<cBestTimes>();
    deleteInstance<cLevels>();
    deleteInstance<cProfile>();
    deleteInstance<cAudio>();
}

// Set while shutdownGame runs: the records then stay until the end has told
// what it could not save and tried once more.
std::atomic<bool> g_ending{false};
// The end under way follows a fatal error (exit status 1).
std::atomic<bool> g_fatalEnd{false};

// How long the engine's teardown may take once everything is saved: a
// graphics driver whose teardown waits for a worker it could not make
// never returns, and nothing of the player's is left to lose.
constexpr unsigned kTeardownSeconds = 5;

}  // namespace

void destroyGameSingletons() {
    g_losses.clear();
    // The screen (main menu, level, ...) goes before the managers it uses.
    shutdownStep([] {
        if (cMainLoop* loop = cMainLoop::getInstance()) loop->destroyAllLoops();
    });
    // A gallery the manager opened in a level goes before the manager.
    deleteInstance<cAwards>();
    deleteInstance<cAwardManager>();
    deleteInstance<cTutorial>();
    deleteInstance<cMainLoop>();
    // Saved here so that a failure is told; the destructors then write
    // nothing more. First what the disk did not take before (the unfinished
    // level left above, if its own save failed; other players' progress), as
    // the keeper of the player's files holds it.
    std::vector<const char*> kept;
    shutdownStep([&kept] { kept = cUserFileKeeper::unwrittenSubjects(); });
    for (const char* subject : kept) savingStep(subject, [subject] { (void)cUserFileKeeper::writeUnwritten(subject); });
    savingStep(
        "The list of best times",
        [] {
            if (cBestTimes* times = cBestTimes::getInstance()) times->save();
        },
        [] {
            const cBestTimes* times = cBestTimes::getInstance();
            return !times || times->isUnsaved();
        });
    savingStep(
        cProfile::kProgressSubject,
        [] {
            if (cProfile* profile = cProfile::getInstance())
                profile->save();
            else
                (void)cProfile::saveKeptProgress();
        },
        [] {
            const cProfile* profile = cProfile::getInstance();
            return !profile || profile->isUnsaved() || cProfile::hasKeptProgress();
        });
    if (g_ending.load()) return;
    waitOutEndShortage();
    deleteRecords();
}

void shutdownGame() {
    // Runs once at a time: a second call while one runs (the fallback of a
    // lost display connection, reached from inside the end) leaves the end
    // to the first.
    if (g_ending.exchange(true)) return;
    g_endHasToSave.store(somethingToSave());
    // The end's record of what it lost starts empty here (see lostAtEnd).
    setGameEnding(true);
    shutdownStep([] {
        if (iLogic* logic = iLogic::getInstance()) logic->setInactive(true);
    });
    destroyGameSingletons();
    // Saved here so that a failure is told; the destructors then write
    // only what changed since.
    savingStep(
        "The settings file",
        [] {
            if (iSettings* settings = iSettings::getInstance()) settings->save();
        },
        [] {
            const iSettings* settings = iSettings::getInstance();
            return !settings || settings->isUnsaved();
        });
    // Every save of the end ran once: what a shortage held back is tried
    // again, all of it in one wait.
    waitOutEndShortage();
    // Once the player was told what the disk refused, the writes the
    // records' destructors still try are only logged: no further box holds
    // the end up.
    std::optional<cCostlySave> told;
    if (reportLosses()) told.emplace();
    // Every save of the end ran: what they could not save is in lostAtEnd.
    g_endHasToSave.store(false);
    deleteRecords();
    shutdownStep([] {
        if (iStringManager* strings = iStringManager::getInstance()) strings->saveDump();
    });
    // Everything is saved: the program ends with its status however long
    // the teardown below (and the exit after it) would take.
    platform::boundTheEnd(kTeardownSeconds,
                          g_fatalEnd.load() ? 1 : (lostAtEnd() ? static_cast<int>(kExitPlayLost) : 0));
    if (cEngine::getInstance())
        deleteInstance<iEngine>();
    else
        deleteEngineServices();
    // A save the records or the engine made on their way out that failed
    // was told as lost, and noted so: the status says what the words said.
    told.reset();
    cProfile::forgetKept();
    platform::boundTheEnd(0, 0);
    setShortagePatience(nullptr);
    g_unsavedPlay.store(false);
    setGameEnding(false);
    // A termination the end answered is done with.
    platform::forgetTermination();
    g_ending.store(false);
}

Int wWinMain(HINSTANCE _instance, HINSTANCE, const char16_t*, Int) {
    // The log service first: from now on the "error" log gets what goes
    // wrong, the crash report included.
    iLogManager::getInstance();
    platform::setDisplayLostHook(endOnDisplayLoss);
    platform::setCutShortEndStatus(endCutShortStatus);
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
        g_fatalEnd.store(true);
        shutdownGame();
        g_fatalEnd.store(false);
        clearErrorTrace();
        // A launcher or a script must be able to tell a failed start.
        return 1;
    }
    shutdownGame();
    // A launcher or a script must be able to tell an end that lost play.
    return playLostAtEnd() ? kExitPlayLost : 0;
}

Bool playLostAtEnd() { return lostAtEnd(); }

void watchUnsavedPlay() noexcept {
    g_mainThread.store(std::this_thread::get_id());
    g_unsavedPlay.store(somethingToSave());
    setShortagePatience(keepWaitingOutShortage);
}
