#include "system/ResourceManager.h"

#include <strings.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <exception>

#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ShortageWait.h"
#include "system/XML.h"

namespace Engine {

namespace {

std::array<std::atomic<cResourceManager::CREATOR>, RESOURCE_UNKNOWN> g_creators{};

// Lower case, "\" turned into "/".
WString atlasPath(WString text) {
    toLower(text);
    for (char16_t& c : text)
        if (c == u'\\') c = u'/';
    return text;
}

const sAtlasInfo g_noAtlas{};

// The bytes counted freed since the last return of free memory, and the
// returns made.
std::atomic<unsigned long long> g_freedSinceReturn{0};
std::atomic<unsigned long long> g_returns{0};

gsl::owner<iResourcePtr> xmlCreator(const String& _path) { return new cXML(_path); }

// How many resources the calling thread is building, one inside another (a
// font builds its texture).
thread_local int t_building = 0;

// Builds a resource through its creator. Memory the system refuses for a
// moment (to a decoder, the device, the heap) says nothing of the file: the
// build is tried again as the game's own files wait out a shortage (see
// cFileManager::waitOutForGameFile), then the game goes on. Only the
// outermost build of a thread waits: one made for another fails up to it,
// which builds the whole again. A shortage of descriptors was waited out
// already by the open of the file.
gsl::owner<iResourcePtr> createThroughShortage(cResourceManager::CREATOR _creator, const String& _path) {
    struct sDepth {
        sDepth() { ++t_building; }
        ~sDepth() { --t_building; }
        sDepth(const sDepth&) = delete;
        sDepth& operator=(const sDepth&) = delete;
    } depth;
    cFileManager* files = cFileManager::getInstance();
    if (t_building > 1 || !files) return _creator(_path);
    const String trace = errorTrace();
    gsl::owner<iResourcePtr> made = nullptr;
    bool built = false;
    std::exception_ptr refused;
    int error = 0;
    const auto buildOnce = [&]() -> eTried {
        // Each attempt's trace is its own.
        errorTrace() = trace;
        try {
            made = _creator(_path);
            built = true;
            return eTried::Passed;
        } catch (...) {
            refused = std::current_exception();
            if (caughtSystemError() != ENOMEM) return eTried::Failed;
            error = ENOMEM;
            return eTried::Lasts;
        }
    };
    if (buildOnce() == eTried::Lasts) files->waitOutForGameFile(_path, false, buildOnce, error);
    if (built) return made;
    std::rethrow_exception(refused);
}

}  // namespace

// ---------------------------------------------------------- resource manager

bool cResourceManager::sNoCaseLess::operator()(const String& a, const String& b) const {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

void cResourceManager::setCreator(Int _kind, CREATOR _creator) {
    if (_kind >= 0 && _kind < RESOURCE_UNKNOWN) g_creators[static_cast<size_t>(_kind)].store(_creator);
}

cResourceManager::CREATOR cResourceManager::getCreator(Int _kind) {
    if (_kind == RESOURCE_XML) return xmlCreator;
    if (_kind < 0 || _kind >= RESOURCE_UNKNOWN) return nullptr;
    return g_creators[static_cast<size_t>(_kind)].load();
}

Int cResourceManager::getExtensionType(const String& _path) {
    const size_t dot = _path.rfind('.');
    const String ext = dot == String::npos ? String() : lowerCased(_path.substr(dot + 1));
    static const std::pair<const char*, Int> kinds[] = {
        {"dds", RESOURCE_TEXTURE},    {"jng", RESOURCE_TEXTURE}, {"png", RESOURCE_TEXTURE}, {"jpg", RESOURCE_TEXTURE},
        {"tga", RESOURCE_TEXTURE},    {"bmp", RESOURCE_TEXTURE}, {"xml", RESOURCE_XML},     {"fnt", RESOURCE_FONT},
        {"vsh", RESOURCE_SHADER},     {"ogg", RESOURCE_SOUND},   {"wav", RESOURCE_SOUND},   {"mesh", RESOURCE_MESH},
        {"anim", RESOURCE_ANIMATION},
    };
    for (const auto& [text, kind] : kinds)
        if (ext == text) return kind;
    return RESOURCE_UNKNOWN;
}

cResourceManager::cResourceManager() {
    QV_TRY
        loadAtlases();
    QV_CATCH("cResourceManager::cResourceManager()")
}

cResourceManager::~cResourceManager() {
    // One at a time: a resource's destructor unregisters it (which takes the
    // lock) and may give back others.
    for (;;) {
        iResourcePtr res = nullptr;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!m_paths.empty())
                res = m_paths.begin()->second;
            else if (!m_orphans.empty())
                res = *m_orphans.begin();
            else
                break;
            unregisterLocked(res);
        }
        try {
            deleteOwned(res);
        } catch (...) {
            // A resource's destructor failed: nothing more can be done here.
            clearErrorTrace();
        }
    }
}

void cResourceManager::unregisterLocked(iResourcePtr _res) {
    m_orphans.erase(_res);
    m_atlasImages.erase(_res);
    const auto found = m_names.find(_res);
    if (found == m_names.end()) return;
    m_paths.erase(found->second);
    m_names.erase(found);
    m_device.erase(_res);
}

void cResourceManager::loadAtlases() {
    cFileManager* files = cFileManager::getInstance();
    if (!files || !files->isExist("atlases.xml")) return;

    iXML* index = getXML("atlases.xml");  // stays cached
    for (UInt i = 0; i < index->getNodeCount(); ++i) {
        iXML* atlas = nullptr;
        if (!index->get(i, atlas, nullptr) || !atlas) continue;
        WString path;
        atlas->getNode("Path", path);
        m_atlasTextures.push_back(atlasPath(path).narrow());
        const Int atlasIndex = static_cast<Int>(m_atlasTextures.size() - 1);

        // An entry without Pos or Size takes the previous entry's value.
        Vector2 pos, size;
        WString mapPath;
        atlas->getNode("Map", mapPath);
        iXML* map = getXML(mapPath.narrow());  // stays cached
        for (UInt j = 0; j < map->getNodeCount(); ++j) {
            iXML* entry = nullptr;
            if (!map->get(j, entry, nullptr) || !entry) continue;
            WString name;
            entry->getNode("Name", name);
            entry->getNode("Pos", pos);
            entry->getNode("Size", size);
            // The first entry of a name wins.
            m_atlasMap.emplace(atlasPath(name).narrow(), sAtlasInfo{atlasIndex, pos, size});
        }
    }
}

iResourcePtr cResourceManager::cacheOrCreate(const String& _path, Int _kind, Bool _device, Bool _atlasImage) {
    std::unique_lock<std::mutex> hold(m_lock);
    // Notes the flags of a registered resource (the lock is held).
    auto take = [&](iResourcePtr _res) {
        if (_device) m_device.insert(_res);
        if (_atlasImage) m_atlasImages.insert(_res);
        return _res;
    };
    for (;;) {
        const auto found = m_paths.find(_path);
        if (found != m_paths.end()) {
            if (found->second->getType() != _kind) throw "Wrong resource type.";
            return take(found->second->addRef());
        }
        const auto building = m_building.find(_path);
        if (building == m_building.end()) break;
        if (building->second == std::this_thread::get_id())
            throw String("The resource \"" + _path + "\" needs itself.");
        // Another thread builds it: wait for its copy (or its failure).
        m_built.wait(hold);
    }
    CREATOR creator = getCreator(_kind);
    if (!creator) throw String("No loader for the resource \"" + _path + "\".");
    m_building.emplace(_path, std::this_thread::get_id());
    hold.unlock();
    // Built without the lock: the creator may ask for other resources.
    // The manager's from here: the registry holds it until it is unloaded.
    gsl::owner<iResourcePtr> made = nullptr;
    try {
        made = createThroughShortage(creator, _path);
    } catch (...) {
        hold.lock();
        m_building.erase(_path);
        m_built.notify_all();
        throw;
    }
    hold.lock();
    m_building.erase(_path);
    m_paths[_path] = made;
    m_names[made] = _path;
    m_built.notify_all();
    return take(made);
}

iResourcePtr cResourceManager::getTexture(const String& _path) {
    QV_TRY
        const String path = lowerCased(_path);
        String texturePath;
        Bool inAtlas = false;
        {
            // The atlas tables are fixed once the constructor is through.
            const std::lock_guard<std::mutex> hold(m_lock);
            const auto atlas = m_atlasMap.find(path);
            if (atlas != m_atlasMap.end()) {
                texturePath = m_atlasTextures.at(static_cast<size_t>(atlas->second.index));
                inAtlas = true;
            }
        }
        // Resolved once: an atlas texture that is itself named as a
        // sub-image is taken as it is.
        if (inAtlas) return cacheOrCreate(texturePath, RESOURCE_TEXTURE, true, true);
        return cacheOrCreate(path, RESOURCE_TEXTURE, true);
    QV_CATCH("iResourcePtr cResourceManager::getTexture(const String& _path)")
}

iResourcePtr cResourceManager::getFont(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCased(_path), RESOURCE_FONT);
    QV_CATCH("iResourcePtr cResourceManager::getFont(const String& _path)")
}

iResourcePtr cResourceManager::getSound(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCased(_path), RESOURCE_SOUND);
    QV_CATCH("iResourcePtr cResourceManager::getSound(const String& _path)")
}

iResourcePtr cResourceManager::getMesh(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCased(_path), RESOURCE_MESH, true);
    QV_CATCH("iResourcePtr cResourceManager::getMesh(const String& _path)")
}

iResourcePtr cResourceManager::getAnimation(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCased(_path), RESOURCE_ANIMATION);
    QV_CATCH("iResourcePtr cResourceManager::getAnimation(const String& _path)")
}

iResourcePtr cResourceManager::getShader(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCased(_path), RESOURCE_SHADER, true);
    QV_CATCH("iResourcePtr cResourceManager::getShader(const String& _path)")
}

iXML* cResourceManager::getXML(const String& _path) {
    QV_TRY
        iResourcePtr res = cacheOrCreate(lowerCased(_path), RESOURCE_XML);
        iXML* xml = dynamic_cast<iXML*>(res);
        if (!xml) throw "Wrong resource type.";
        return xml;
    QV_CATCH("iXML* cResourceManager::getXML(const String& _path)")
}

iResourcePtr cResourceManager::getResource(const String& _path) {
    QV_TRY
        switch (getExtensionType(_path)) {
            case RESOURCE_TEXTURE: return getTexture(_path);
            case RESOURCE_XML: return dynamic_cast<iResourcePtr>(getXML(_path));
            case RESOURCE_FONT: return getFont(_path);
            case RESOURCE_SHADER: return getShader(_path);
            case RESOURCE_SOUND: return getSound(_path);
            case RESOURCE_MESH: return getMesh(_path);
            case RESOURCE_ANIMATION: return getAnimation(_path);
            default: return nullptr;
        }
    QV_CATCH("iResourcePtr cResourceManager::getResource(const String& _path)")
}

void cResourceManager::releaseResource(const String& _path) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_paths.find(_path);
    if (found == m_paths.end()) return;
    iResourcePtr res = found->second;
    m_paths.erase(found);
    m_names.erase(res);
    m_device.erase(res);
    // Not deleted now (a holder may still use it), but not lost either.
    m_orphans.insert(res);
}

void cResourceManager::releaseResource(iResourcePtr _res) {
    const std::lock_guard<std::mutex> hold(m_lock);
    unregisterLocked(_res);
}

void cResourceManager::preResetGraphics() {
    QV_TRY
        // Called without the lock: a resource may ask for its own name.
        std::vector<iResourcePtr> device;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            device.assign(m_device.begin(), m_device.end());
        }
        for (iResourcePtr res : device) res->preUpdate();
    QV_CATCH("void cResourceManager::preResetGraphics()")
}

void cResourceManager::restoreGraphics() {
    QV_TRY
        std::vector<iResourcePtr> device;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            device.assign(m_device.begin(), m_device.end());
        }
        for (iResourcePtr res : device) res->update();
    QV_CATCH("void cResourceManager::restoreGraphics()")
}

void cResourceManager::refresh() {
    QV_TRY
        std::vector<iResourcePtr> textures;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            for (const auto& [path, res] : m_paths)
                if (res->getType() == RESOURCE_TEXTURE) textures.push_back(res);
        }
        for (iResourcePtr res : textures) {
            res->preUpdate();
            res->update();
        }
    QV_CATCH("void cResourceManager::refresh()")
}

const String& cResourceManager::getResourceName(iResourceCPtr _res) {
    QV_TRY
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_names.find(_res);
        if (found == m_names.end()) throw "Unknown resource.";
        return found->second;
    QV_CATCH("const String& cResourceManager::getResourceName(iResourceCPtr _res)")
}

void cResourceManager::clear() {
    QV_TRY
        clearUseless();
    QV_CATCH("void cResourceManager::clear()")
}

void cResourceManager::clearUseless() {
    QV_TRY
        std::vector<iResourcePtr> useless;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            for (const auto& [path, res] : m_paths)
                if (res->getCount() < 1) useless.push_back(res);
            for (iResourcePtr res : m_orphans)
                if (res->getCount() < 1) useless.push_back(res);
            for (iResourcePtr res : useless) unregisterLocked(res);
        }
        // Deleted without the lock: a destructor unregisters its resource
        // and may give back others (which a later clear then deletes).
        for (iResourcePtr res : useless) deleteOwned(res);
        if (!useless.empty()) giveBackFreeMemory();
    QV_CATCH("void cResourceManager::clearUseless()")
}

void cResourceManager::giveBackFreeMemory() {
    g_freedSinceReturn.store(0);
    g_returns.fetch_add(1);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void cResourceManager::giveBackFreed(unsigned long long _bytes) {
    if (g_freedSinceReturn.fetch_add(_bytes) + _bytes >= kGiveBackBytes) giveBackFreeMemory();
}

unsigned long long cResourceManager::getGiveBackCount() { return g_returns.load(); }

void cResourceManager::getResourceNames(std::set<String>& _names) {
    const std::lock_guard<std::mutex> hold(m_lock);
    _names.clear();
    for (const auto& [path, res] : m_paths) _names.insert(path);
}

void cResourceManager::unloadUselessResource(const String& _path) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_paths.find(_path);
    // Gives back one reference that the caller hands over by the path.
    if (found != m_paths.end()) found->second->release();
}

Bool cResourceManager::isAtlasImage(iResourcePtr _res) {
    const std::lock_guard<std::mutex> hold(m_lock);
    return _res && m_atlasImages.count(_res) != 0;
}

Bool cResourceManager::isAtlas(const String& _path) {
    const std::lock_guard<std::mutex> hold(m_lock);
    for (const String& path : m_atlasTextures)
        if (path == _path) return true;
    return false;
}

Bool cResourceManager::isInAtlasResource(iResourcePtr _res) {
    QV_TRY
        return isInAtlas(getResourceName(_res));
    QV_CATCH("Bool cResourceManager::isInAtlasResource(iResourcePtr _res)")
}

Bool cResourceManager::isInAtlas(const String& _path) {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_atlasMap.count(lowerCased(_path)) != 0;
}

const sAtlasInfo& cResourceManager::getAtlasInfo(const String& _path) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_atlasMap.find(lowerCased(_path));
    return found == m_atlasMap.end() ? g_noAtlas : found->second;
}

size_t cResourceManager::getResourceCount() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_paths.size();
}

}  // namespace Engine
