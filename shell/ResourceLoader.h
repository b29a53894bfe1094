#pragma once
// cResourceLoader: loads the data folders of the next screen between two
// screens.
//
// A request (one per screen) turns a fixed list of data folders into a list
// of file paths. The loader holds exactly one reference to every path of the
// screen it loaded: paths the new screen still wants keep that reference,
// paths it no longer wants give it back (and are deleted once nobody else
// holds them), and the rest are loaded on one worker thread while the
// progress screen shows loaded against total. When the worker is through and
// the bar has visibly reached its end, the progress screen fades out and is
// discarded, and isFinished turns true: the screen switcher then creates the
// screen, whose views find their resources in the cache.
//
// The atlas holds packing while a load runs. The worker first reads the
// sizes the screen's image files declare and has the atlas lay their pages
// out (TextureAtlas.h), then each image goes to its cell as it is read.
//
// While the bar travels on after the worker is through, the main thread
// sends the screen's images to the graphics device a slice per frame (their
// texture pages once the atlas has packed them, the others alone), so that
// the new screen's first frame uploads none of them.
//
// Threads. The worker gets its own copy of the list; it only asks the
// resource manager for each path (whose cache-or-create step is locked),
// counts, and checks the stop flag after every resource. The count and the
// flag are atomics. The main thread never releases anything while the worker
// runs: it sets the stop flag and joins first. An error on the worker ends
// the worker; its trace is handed to the main thread, which throws it from
// process.
//
// Constants game/disable_loader turns the loader off: no folder is listed, no
// worker and no progress screen; each screen then loads what it uses on
// first use.
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "system/Owner.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

class cLoadProgress;

class cResourceLoader : public Engine::cSingleton<cResourceLoader> {
public:
    typedef std::vector<Engine::String> PATH_LIST;
    // A data folder and whether its subfolders count.
    typedef std::pair<Engine::String, Engine::Bool> GROUP;

    // Seconds of game time (the timer's steps) the progress bar takes for its
    // whole length: on a test's manual clock a load costs frames, not seconds.
    static constexpr Engine::Float SCREEN_BAR_TIME = 3;
    static constexpr Engine::Float LEVEL_BAR_TIME = 10;

    // Reads constants game/disable_loader.
    cResourceLoader();
    // Deletes the progress screen, stops and joins the worker, then gives
    // back every reference the loader holds. Never throws.
    ~cResourceLoader() override;

    // Appends the indexed paths that begin with the folder's text (compared
    // in lower case): the whole subtree, or only the files directly in it.
    void addGroup(const Engine::String& _folder, Engine::Bool _recursive);
    // Takes a path the groups listed off the list again (compared in lower
    // case): a file its screen reads later, when it needs it.
    void leaveOut(const Engine::String& _path);
    // "Fonts", "Common", "Music" and "Sounds", with subfolders.
    void addBaseGroups();
    // The progress screen's folder.
    static constexpr const char* kProgressFolder = "Loader";
    // "Loader", the progress screen's files. Only the map and the level
    // hold them: a level, the long load the player waits for, starts from
    // the map and its progress shows at once; the level gives the
    // full-screen background back when its load ends. On the other screens
    // the progress screen reads them when it shows, and they go (with its
    // full-screen background) once the next screen stands.
    void addProgressGroup();

    // The requests, one per screen.
    void loadLogo();
    void loadMainMenu();
    void loadMapScreen();
    // The folders of the level at the catalogue's current index.
    void loadMap();
    void loadComics();
    void loadSuperProject();

    // Keeps, releases and starts loading what the groups added since the
    // last load list.
    void load(Engine::Bool _showProgress, Engine::Float _barTime);
    // No load under way: nothing left to load and no progress screen.
    Engine::Bool isFinished() const;
    // One step per frame while a load runs.
    void process();

    // What the last request listed, in the order added.
    const std::vector<GROUP>& getLastGroups() const { return m_lastGroups; }
    // The paths still to be loaded (empty once a load has ended).
    const PATH_LIST& getWantedPaths() const { return m_wanted; }
    // The paths the loader holds a reference to.
    const std::set<Engine::String>& getHeldPaths() const { return m_held; }
    cLoadProgress* getProgress() const { return m_progress; }
    Engine::Bool isLoaderDisabled() const { return m_disableLoader; }
    // A worker thread has been started and not joined yet.
    Engine::Bool hasWorker() const { return m_worker.joinable(); }
    // Paths the worker of the current load has loaded so far.
    Engine::UInt getLoadedCount() const;
    // Images of the current load sent to the device ahead of the screen.
    Engine::UInt getPreloadedCount() const { return m_preloaded; }
    // Every image of the current load has been sent ahead.
    Engine::Bool isPreloaded() const { return m_preloadListed && m_preloadNext >= m_preload.size(); }

    // Main-thread time a frame of the bar spends on sending images ahead,
    // at least one image a frame.
    static constexpr Engine::Float PRELOAD_SLICE_SECONDS = 0.006f;

    // For runs on a manual clock: while set, process first waits (on the
    // wall clock) until the worker is through its list, so the bar always
    // sees the whole load at once and a screen switch takes the same frames
    // in every run. The worker thread still does the loading.
    static void setWaitForWorker(Engine::Bool _wait) { s_waitForWorker = _wait; }
    static Engine::Bool getWaitForWorker() { return s_waitForWorker; }

    // Shared by the main thread and one worker.
    struct sJob {
        explicit sJob(size_t _count) : gotReference(_count, 0) {}
        std::atomic<Engine::UInt> loaded{0};
        std::atomic<Engine::Bool> stop{false};
        std::atomic<Engine::Bool> failed{false};
        // The worker first lays the load's texture pages out.
        Engine::Bool planPages = false;
        // Written by the worker before it sets failed or ends; read by the
        // main thread after the join.
        Engine::String error;
        std::vector<char> gotReference;
    };

private:
    friend void onLoadProgressClosed(cLoadProgress* _closing);

    // Stops the worker after its current resource and waits for it, then
    // takes over the references it got.
    void finishWorker();
    // Gives back the loader's references to the progress screen's images
    // that take no texture page (its full-screen background).
    void giveBackProgressBackground();
    void setLoadingFlag(Engine::Bool _loading);
    // Sends the next images of the screen to the device: for about
    // PRELOAD_SLICE_SECONDS, or all that are left when _all. Waits (does
    // nothing) while the atlas has images to pack.
    void preloadImages(Engine::Bool _all);

    // Owned until the progress screen closes itself (it then goes to the
    // deferred deletion and its closing callback clears this).
    gsl::owner<cLoadProgress*> m_progress = nullptr;
    PATH_LIST m_wanted;
    Engine::Bool m_disableLoader = false;
    std::vector<GROUP> m_groups;
    std::vector<GROUP> m_lastGroups;
    std::set<Engine::String> m_held;
    // The paths handed to the current worker, in its order.
    PATH_LIST m_loading;
    std::unique_ptr<sJob> m_job;
    // The image paths to send ahead (listed when the worker is through) and
    // how many of them have been.
    PATH_LIST m_preload;
    size_t m_preloadNext = 0;
    Engine::Bool m_preloadListed = false;
    Engine::UInt m_preloaded = 0;
    // The load's end has given the heap's free memory back (once a load: the
    // frames of the bar's fade after it free nothing of the load's).
    Engine::Bool m_endGivenBack = false;
    // Images are sent ahead for a level only: its first frame draws nearly
    // everything it loads (field, houses, HUD), while a menu also loads
    // panels it shows later, whose pages would sit on the device unused.
    Engine::Bool m_levelRequested = false;
    Engine::Bool m_sendAhead = false;
    // The load ends the atlas's hold on packing (a load with a progress
    // screen does).
    Engine::Bool m_releaseHold = true;
    std::thread m_worker;
    static inline Engine::Bool s_waitForWorker = false;
};

// The progress screen's closing callback: forgets the screen.
void onLoadProgressClosed(cLoadProgress* _closing);

// The worker: loads each path in order, counting, until the list ends or the
// stop flag is set. Returns 1.
Engine::Int loaderThreadProc(cResourceLoader::PATH_LIST _paths, cResourceLoader::sJob* _job);
