#include "shell/ResourceLoader.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "Game/level/GameKinds.h"
#include "Game/level/Levels.h"
#include "Game/animals/Pet.h"
#include "MainMenu/MenuPanels.h"
#include "Ui/Scavenger.h"
#include "graphics/DeviceResources.h"
#include "graphics/Texture.h"
#include "graphics/TextureAtlas.h"
#include "logic/Engine.h"
#include "platform/clock/Clock.h"
#include "platform/graphics/Device.h"
#include "platform/thread/ThreadStart.h"
#include "shell/LoadProgress.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/TextConvert.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

// The enemy folder of each world; worlds 0..4 also have their super animal
// (PET_BULL + world).
const char* const WORLD_ENEMY_FOLDERS[] = {
    "/Bear", "/SmallCverg", "/Yotun", "/BigCverg", "/GromGiant", "/FireGiant", "/IneyGiant",
};

// "/" and the animal's name.
String petFolder(ePet _pet) { return "/" + getPetName(_pet).narrow(); }

// The paths in their first order, every path once.
void removeDuplicates(cResourceLoader::PATH_LIST& _paths) {
    std::unordered_set<String> seen;
    seen.reserve(_paths.size());
    cResourceLoader::PATH_LIST unique;
    unique.reserve(_paths.size());
    for (String& path : _paths)
        if (seen.insert(path).second) unique.push_back(std::move(path));
    _paths.swap(unique);
}

}  // namespace

Int loaderThreadProc(cResourceLoader::PATH_LIST _paths, cResourceLoader::sJob* _job) {
    try {
        QV_TRY
            cResourceManager* resources = cResourceManager::getInstance();
            if (_job->planPages) {
                // The images' sizes from their files' headers: the atlas lays
                // their pages out before any of them is read.
                std::vector<sPlannedImage> images;
                for (const String& path : _paths) {
                    sPlannedImage image{path};
                    if (cResourceManager::getExtensionType(path) == RESOURCE_TEXTURE &&
                        readImageFileSize(path, image.width, image.height))
                        images.push_back(std::move(image));
                    if (_job->stop.load()) return 1;
                }
                cTextureAtlas::get().plan(images);
            }
            for (size_t i = 0; i < _paths.size(); ++i) {
                if (resources->getResource(_paths[i])) _job->gotReference[i] = 1;
                _job->loaded.fetch_add(1);
                platform::clock().yield();
                if (_job->stop.load()) break;
            }
        QV_CATCH("loaderThreadProc")
    } catch (std::string& _trace) {
        // Taken over, not copied: with no memory to spare a copy would throw
        // out of the worker and end the program.
        _job->error.swap(_trace);
        _job->failed.store(true);
    } catch (...) {
        _job->error.swap(errorTrace());
        _job->failed.store(true);
    }
    clearErrorTrace();
    return 1;
}

// A screen discarded at the end of one load may be deleted after the next
// load made its own: only the loader's current screen is forgotten.
void onLoadProgressClosed(cLoadProgress* _closing) {
    cResourceLoader* loader = cResourceLoader::getInstance();
    if (loader && loader->m_progress == _closing) loader->m_progress = nullptr;
}

cResourceLoader::cResourceLoader() {
    QV_TRY
        if (iConstants* constants = iConstants::getInstance())
            constants->getPropertyT(u"game", u"disable_loader", m_disableLoader);
    QV_CATCH("cResourceLoader::cResourceLoader")
}

cResourceLoader::~cResourceLoader() {
    try {
        if (m_progress) {
            gsl::owner<cLoadProgress*> progress = m_progress;
            m_progress = nullptr;
            delete progress;
        }
        finishWorker();
        setLoadingFlag(false);
        cTextureAtlas::get().setHeld(false);
        if (cResourceManager* resources = cResourceManager::getInstance()) {
            for (const String& path : m_held) resources->unloadUselessResource(path);
            resources->clearUseless();
        }
        m_held.clear();
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
    // A worker that failed while nobody asked any more must not take the
    // process down with it.
    if (m_worker.joinable()) {
        m_job->stop.store(true);
        m_worker.join();
    }
}

void cResourceLoader::addGroup(const String& _folder, Bool _recursive) {
    QV_TRY
        m_groups.emplace_back(_folder, _recursive);
        if (m_disableLoader) return;
        FILE_LIST files;
        cFileManager::getInstance()->getIndexedFilenames(_folder, files, _recursive);
        m_wanted.insert(m_wanted.end(), files.begin(), files.end());
    QV_CATCH("void cResourceLoader::addGroup(String folder, Bool recursive)")
}

void cResourceLoader::leaveOut(const String& _path) {
    // The listed paths are the file index's keys, in lower case.
    String path = _path;
    lowerAscii(path);
    std::erase(m_wanted, path);
}

void cResourceLoader::addProgressGroup() {
    QV_TRY
        addGroup(kProgressFolder, true);
    QV_CATCH("void cResourceLoader::addProgressGroup()")
}

void cResourceLoader::giveBackProgressBackground() {
    // The held paths are the file index's keys, in lower case.
    String prefix = String(kProgressFolder) + "/";
    lowerAscii(prefix);
    cResourceManager* resources = cResourceManager::getInstance();
    for (auto it = m_held.begin(); it != m_held.end();) {
        // Only images that stay alone (a full-screen background): the small
        // ones lie in texture pages, where their cells cost the level
        // nothing more, and taking them out would move what a page holds.
        Bool alone = false;
        if (it->rfind(prefix, 0) == 0 && cResourceManager::getExtensionType(*it) == RESOURCE_TEXTURE) {
            const cResourceRef<iResource> image(resources->getTexture(*it));
            const auto* texture = dynamic_cast<const cTexture*>(image.get());
            alone = texture && !texture->isPacked() &&
                    !cTextureAtlas::fits(texture->getImageWidth(), texture->getImageHeight());
        }
        if (!alone) {
            ++it;
            continue;
        }
        resources->unloadUselessResource(*it);
        it = m_held.erase(it);
    }
}

void cResourceLoader::addBaseGroups() {
    QV_TRY
        addGroup("Fonts", true);
        addGroup("Common", true);
        addGroup("Music", true);
        addGroup("Sounds", true);
    QV_CATCH("void cResourceLoader::addBaseGroups()")
}

void cResourceLoader::loadLogo() {
    QV_TRY
        addGroup("Common", true);
        addGroup("Logo", true);
        load(false, SCREEN_BAR_TIME);
    QV_CATCH("void cResourceLoader::loadLogo()")
}

void cResourceLoader::loadMainMenu() {
    QV_TRY
        addBaseGroups();
        // The award gallery and the panels read their images when they
        // open: the menu does not hold them (and their texture room) while
        // they are not shown.
        addGroup("MainMenu", true);
        for (const String& image : laterPanelImages()) leaveOut(image);
        load(true, SCREEN_BAR_TIME);
    QV_CATCH("void cResourceLoader::loadMainMenu()")
}

void cResourceLoader::loadMapScreen() {
    QV_TRY
        addBaseGroups();
        addProgressGroup();
        for (const char* folder :
             {"Tutorial", "Map", "Shop", "Game/ui/tips", "mainmenu/panels", "Game/Products", "Game/ui/icons"})
            addGroup(folder, true);
        load(true, SCREEN_BAR_TIME);
    QV_CATCH("void cResourceLoader::loadMapScreen()")
}

void cResourceLoader::loadComics() {
    QV_TRY
        addBaseGroups();
        addGroup("Comics", true);
        load(true, SCREEN_BAR_TIME);
    QV_CATCH("void cResourceLoader::loadComics()")
}

void cResourceLoader::loadSuperProject() {
    QV_TRY
        addBaseGroups();
        addGroup("SuperProject", true);
        load(true, SCREEN_BAR_TIME);
    QV_CATCH("void cResourceLoader::loadSuperProject()")
}

void cResourceLoader::loadMap() {
    QV_TRY
        // Without the loader nothing is listed, so the level is not read.
        if (m_disableLoader) {
            load(true, LEVEL_BAR_TIME);
            return;
        }
        cLevels* levels = cLevels::getInstance();
        if (!levels) throw "No level catalogue.";
        const cLevels::sLevel& level = levels->getCurrentLevel();
        const Int world = levels->getCurrentWorld();
        const String n = intToString(world);
        const String characters = "Game/Characters/w" + n;
        const String houses = "Game/Houses/w" + n;

        addBaseGroups();
        addProgressGroup();
        addGroup("Game/Back/w" + n, true);
        for (const char* animal : {"/Dog", "/Cat"}) addGroup(characters + animal, true);
        for (ePet pet : {PET_BOAR, PET_RAM, PET_YAK}) addGroup(characters + petFolder(pet), true);
        for (ePet pet : level.StartPets)
            if (animalIs(pet, ANIMAL_UPGRADED)) addGroup(characters + petFolder(pet), true);
        if (world >= 0 && world < static_cast<Int>(std::size(WORLD_ENEMY_FOLDERS))) {
            addGroup(characters + WORLD_ENEMY_FOLDERS[world], true);
            if (const ePet super = superAnimalOfWorld(world); super != PET_NONE)
                addGroup(characters + petFolder(super), true);
        }
        addGroup(characters, false);
        for (Int kind = 0; kind < PROD_HOUSE_COUNT; ++kind) {
            const bool used = std::any_of(level.Houses.begin(), level.Houses.end(),
                                          [kind](const cLevels::sHouse& _house) { return _house.Type == kind; });
            if (used) addGroup(houses + "/" + getProdHouseName(kind), true);
        }
        addGroup(houses, false);
        addGroup("Game/Characters", false);
        addGroup("Game/Houses", false);
        addGroup("Game/Products", true);
        addGroup("Game/Service/w" + n, true);
        addGroup("Game/Service/Depot", true);
        addGroup("Game/Service/", false);
        addGroup("Game/UI", true);
        addGroup("Tutorial", true);
        m_levelRequested = true;
        load(true, LEVEL_BAR_TIME);
    QV_CATCH("void cResourceLoader::loadMap()")
}

void cResourceLoader::load(Bool _showProgress, Float _barTime) {
    QV_TRY
        m_lastGroups.swap(m_groups);
        m_groups.clear();
        if (m_disableLoader) {
            m_wanted.clear();
            return;
        }
        // The switcher never asks while a load runs; should it, the earlier
        // load ends here.
        finishWorker();
        delete m_progress;  // its closing callback forgets it
        m_preload.clear();
        m_preloadNext = 0;
        m_preloadListed = false;
        m_preloaded = 0;
        m_endGivenBack = false;
        m_sendAhead = m_levelRequested;
        m_levelRequested = false;

        removeDuplicates(m_wanted);
        const std::unordered_set<String> wanted(m_wanted.begin(), m_wanted.end());
        cResourceManager* resources = cResourceManager::getInstance();

        // What the new screen no longer wants gives back the loader's
        // reference.
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (wanted.count(*it)) {
                ++it;
                continue;
            }
            resources->unloadUselessResource(*it);
            it = m_held.erase(it);
        }
        // What the loader holds already stays as it is; what is cached but
        // not held gets the loader's reference here.
        std::set<String> cached;
        resources->getResourceNames(cached);
        PATH_LIST toLoad;
        toLoad.reserve(m_wanted.size());
        for (String& path : m_wanted) {
            if (m_held.count(path)) continue;
            if (cached.count(path)) {
                if (resources->getResource(path)) m_held.insert(path);
                continue;
            }
            toLoad.push_back(std::move(path));
        }
        m_wanted.swap(toLoad);
        resources->clearUseless();

        // The images of the load go to pages laid out for the whole load
        // (the worker plans them first), the others wait for its end. A load
        // without a progress screen (the logo's: a screen of seconds before
        // the menu's load) plans nothing and leaves its images waiting for
        // the next load, so that both fill the same pages.
        m_releaseHold = _showProgress;
        if (m_wanted.empty()) {
            if (m_releaseHold) cTextureAtlas::get().setHeld(false);
            return;
        }
        cTextureAtlas::get().setHeld(true);
        if (_showProgress) m_progress = new cLoadProgress(onLoadProgressClosed, _barTime);

        setLoadingFlag(true);
        m_loading = m_wanted;
        m_job = std::make_unique<sJob>(m_loading.size());
        m_job->planPages = m_releaseHold;
        // The worker gets a copy of its own.
        // No wait for the worker to get going: process counts what it has
        // loaded, whenever it starts.
        try {
            m_worker = platform::startThread(
                [loading = m_loading, job = m_job.get()]() mutable { loaderThreadProc(std::move(loading), job); });
        } catch (const platform::cNotMade& _refused) {
            // No thread to spare now (a task limit reached): the load runs
            // here, the screen standing still meanwhile, and ends as the
            // worker's would (process takes over its references or throws
            // its failure).
            logError(String(_refused.what()) + ": the screen's files load on the main thread.");
            loaderThreadProc(m_loading, m_job.get());
        }
    QV_CATCH("void cResourceLoader::load(Bool showProgress, Float barTime)")
}

Bool cResourceLoader::isFinished() const { return m_wanted.empty() && !m_progress; }

UInt cResourceLoader::getLoadedCount() const { return m_job ? m_job->loaded.load() : 0; }

void cResourceLoader::process() {
    QV_TRY
        if (s_waitForWorker && m_job && m_worker.joinable()) {
            while (m_job->loaded.load() < m_loading.size() && !m_job->failed.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_job && m_job->failed.load()) {
            cTextureAtlas::get().setHeld(false);
            finishWorker();
            String error;
            error.swap(m_job->error);
            m_job.reset();
            m_wanted.clear();
            setLoadingFlag(false);
            throw error;
        }

        const size_t total = m_wanted.size();
        const size_t loaded = m_worker.joinable() ? m_job->loaded.load() : total;
        if (loaded < total) {
            if (m_progress) m_progress->setProgress(static_cast<Float>(loaded) / static_cast<Float>(total));
            return;
        }
        // Everything is loaded: the next frame packs the load's images.
        if (m_releaseHold) cTextureAtlas::get().setHeld(false);
        if (m_progress) {
            m_progress->setProgress(1.0f);
            const Bool done = m_progress->isDone();
            // The bar's last frame sends what is left: the screen's first
            // frame would send it anyway.
            if (m_progress->isEnabled()) preloadImages(done);
            if (!done) return;
        }
        m_wanted.clear();
        if (m_progress) {
            if (m_progress->isEnabled()) {
                m_progress->hideTransparently();
                m_progress->disable();
            } else if (!m_progress->isVisible()) {
                discard(m_progress, "Common/ResourceLoader.cpp:" + intToString(__LINE__));
                m_progress = nullptr;
            }
        }
        finishWorker();
        // A level never shows the progress screen again: its load kept the
        // map's hold on the screen's full-screen background only so that its
        // own bar showed at once. It goes with the bar (it would sit on the
        // device through the whole level); the map's load, where the level
        // ends, reads it again.
        if (m_sendAhead) giveBackProgressBackground();
        // The load's temporary memory (the worker's heap above all) goes back
        // once, here, whether or not the clearing deleted anything (when it
        // did, it gave the memory back itself).
        const unsigned long long returns = cResourceManager::getGiveBackCount();
        cResourceManager::getInstance()->clearUseless();
        if (!m_endGivenBack) {
            m_endGivenBack = true;
            if (cResourceManager::getGiveBackCount() == returns) cResourceManager::giveBackFreeMemory();
        }
        setLoadingFlag(false);
    QV_CATCH("void cResourceLoader::process()")
}

void cResourceLoader::preloadImages(Bool _all) {
    QV_TRY
        platform::gfx::iGraphicsDevice* device = cDeviceResources::getDevice();
        if (!device || !m_sendAhead) return;
        // An image still waiting for its page would go twice: alone now and
        // with its page after the pack.
        if (cTextureAtlas::get().getWaitingCount() > 0) return;
        cResourceManager* resources = cResourceManager::getInstance();
        if (!m_preloadListed) {
            m_preloadListed = true;
            // The load's temporary memory goes back before the images'
            // device copies are made, not after them at the load's end.
            cResourceManager::giveBackFreeMemory();
            // Only what the cache holds: nothing is read here.
            std::set<String> cached;
            resources->getResourceNames(cached);
            const auto add = [&](const String& _path) {
                if (cached.count(_path) && cResourceManager::getExtensionType(_path) == RESOURCE_TEXTURE)
                    m_preload.push_back(_path);
            };
            for (const String& path : m_held) add(path);
            for (const String& path : m_loading) add(path);
        }
        const UInt start = platform::clock().milliseconds();
        const auto slice = static_cast<UInt>(PRELOAD_SLICE_SECONDS * 1000);
        while (m_preloadNext < m_preload.size()) {
            // One more reference for the moment, given back at once.
            const cResourceRef<iResource> image(resources->getTexture(m_preload[m_preloadNext++]));
            if (const auto* texture = dynamic_cast<const cTexture*>(image.get())) {
                platform::gfx::iTexture* deviceTexture = nullptr;
                if (texture->isPacked())
                    deviceTexture = texture->getPageTexture();
                else if (texture->hasOwnDeviceTexture())
                    deviceTexture = texture->getDeviceTexture();
                if (deviceTexture && device->preloadTexture(deviceTexture) == platform::gfx::kOk) ++m_preloaded;
            }
            if (!_all && platform::clock().milliseconds() - start >= slice) break;
        }
    QV_CATCH("void cResourceLoader::preloadImages(Bool all)")
}

void cResourceLoader::finishWorker() {
    if (m_worker.joinable()) {
        m_job->stop.store(true);
        m_worker.join();
    }
    // A load run on the main thread (no worker could be made) has its
    // references to hand over as well.
    if (!m_job || m_loading.empty()) return;
    const size_t loaded = std::min<size_t>(m_job->loaded.load(), m_loading.size());
    for (size_t i = 0; i < loaded; ++i)
        if (m_job->gotReference[i]) m_held.insert(m_loading[i]);
    m_loading.clear();
}

void cResourceLoader::setLoadingFlag(Bool _loading) {
    if (cEngine* engine = cEngine::getInstance()) engine->m_fullscreenLocked = _loading;
}
