#include "system/ResourceManager.h"

#include <strings.h>

#include <array>
#include <atomic>

#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/XML.h"

namespace Engine {

namespace {

std::array<std::atomic<cResourceManager::CREATOR>, RESOURCE_UNKNOWN> g_creators{};

String lowerCase(const String& text) {
    String out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Lower case, "\" turned into "/".
WString atlasPath(WString text) {
    toLower(text);
    for (char16_t& c : text)
        if (c == u'\\') c = u'/';
    return text;
}

const sAtlasInfo g_noAtlas{};

iResourcePtr xmlCreator(const String& _path) { return new cXML(_path); }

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
    const String ext = dot == String::npos ? String() : lowerCase(_path.substr(dot + 1));
    static const std::pair<const char*, Int> kinds[] = {
        {"dds", RESOURCE_TEXTURE}, {"jng", RESOURCE_TEXTURE}, {"png", RESOURCE_TEXTURE},
        {"jpg", RESOURCE_TEXTURE}, {"tga", RESOURCE_TEXTURE}, {"bmp", RESOURCE_TEXTURE},
        {"xml", RESOURCE_XML},     {"fnt", RESOURCE_FONT},    {"vsh", RESOURCE_SHADER},
        {"ogg", RESOURCE_SOUND},   {"wav", RESOURCE_SOUND},   {"mesh", RESOURCE_MESH},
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
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    try {
        while (!m_paths.empty()) destroy(m_paths.begin()->second);
        while (!m_orphans.empty()) destroy(*m_orphans.begin());
    } catch (...) {
        // A resource's destructor failed: nothing more can be done here.
        clearErrorTrace();
    }
}

void cResourceManager::destroy(iResourcePtr _res) {
    // The destructor unregisters it; make sure it is gone even if not.
    releaseResource(_res);
    m_orphans.erase(_res);
    delete _res;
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

iResourcePtr cResourceManager::cacheOrCreate(const String& _path, Int _kind) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_paths.find(_path);
    if (found != m_paths.end()) {
        if (found->second->getType() != _kind) throw "Wrong resource type.";
        return found->second->addRef();
    }
    CREATOR create = getCreator(_kind);
    if (!create) throw String("No loader for the resource \"" + _path + "\".");
    iResourcePtr res = create(_path);
    m_paths[_path] = res;
    m_names[res] = _path;
    return res;
}

iResourcePtr cResourceManager::deviceResource(const String& _path, Int _kind) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    iResourcePtr res = cacheOrCreate(_path, _kind);
    m_device.insert(res);
    return res;
}

iResourcePtr cResourceManager::getTexture(const String& _path) {
    QV_TRY
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        const String path = lowerCase(_path);
        const auto atlas = m_atlasMap.find(path);
        if (atlas != m_atlasMap.end()) {
            // Resolved once: an atlas texture that is itself named as a
            // sub-image is taken as it is.
            const String& texturePath =
                m_atlasTextures.at(static_cast<size_t>(atlas->second.index));
            iResourcePtr res = deviceResource(texturePath, RESOURCE_TEXTURE);
            m_atlasImages.insert(res);
            return res;
        }
        return deviceResource(path, RESOURCE_TEXTURE);
    QV_CATCH("iResourcePtr cResourceManager::getTexture(const String& _path)")
}

iResourcePtr cResourceManager::getFont(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCase(_path), RESOURCE_FONT);
    QV_CATCH("iResourcePtr cResourceManager::getFont(const String& _path)")
}

iResourcePtr cResourceManager::getSound(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCase(_path), RESOURCE_SOUND);
    QV_CATCH("iResourcePtr cResourceManager::getSound(const String& _path)")
}

iResourcePtr cResourceManager::getMesh(const String& _path) {
    QV_TRY
        return deviceResource(lowerCase(_path), RESOURCE_MESH);
    QV_CATCH("iResourcePtr cResourceManager::getMesh(const String& _path)")
}

iResourcePtr cResourceManager::getAnimation(const String& _path) {
    QV_TRY
        return cacheOrCreate(lowerCase(_path), RESOURCE_ANIMATION);
    QV_CATCH("iResourcePtr cResourceManager::getAnimation(const String& _path)")
}

iResourcePtr cResourceManager::getShader(const String& _path) {
    QV_TRY
        return deviceResource(lowerCase(_path), RESOURCE_SHADER);
    QV_CATCH("iResourcePtr cResourceManager::getShader(const String& _path)")
}

iXML* cResourceManager::getXML(const String& _path) {
    QV_TRY
        iResourcePtr res = cacheOrCreate(lowerCase(_path), RESOURCE_XML);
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
    std::lock_guard<std::recursive_mutex> hold(m_lock);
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
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_orphans.erase(_res);
    m_atlasImages.erase(_res);
    const auto found = m_names.find(_res);
    if (found == m_names.end()) return;
    m_paths.erase(found->second);
    m_names.erase(found);
    m_device.erase(_res);
}

void cResourceManager::preResetGraphics() {
    QV_TRY
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        for (iResourcePtr res : m_device) res->preUpdate();
    QV_CATCH("void cResourceManager::preResetGraphics()")
}

void cResourceManager::restoreGraphics() {
    QV_TRY
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        for (iResourcePtr res : m_device) res->update();
    QV_CATCH("void cResourceManager::restoreGraphics()")
}

void cResourceManager::refresh() {
    QV_TRY
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        for (const auto& [path, res] : m_paths) {
            if (res->getType() != RESOURCE_TEXTURE) continue;
            res->preUpdate();
            res->update();
        }
    QV_CATCH("void cResourceManager::refresh()")
}

const String& cResourceManager::getResourceName(iResourceCPtr _res) {
    QV_TRY
        std::lock_guard<std::recursive_mutex> hold(m_lock);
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
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        std::vector<iResourcePtr> useless;
        for (const auto& [path, res] : m_paths)
            if (res->getCount() < 1) useless.push_back(res);
        for (iResourcePtr res : m_orphans)
            if (res->getCount() < 1) useless.push_back(res);
        for (iResourcePtr res : useless) destroy(res);
    QV_CATCH("void cResourceManager::clearUseless()")
}

void cResourceManager::getResourceNames(std::set<String>& _names) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    _names.clear();
    for (const auto& [path, res] : m_paths) _names.insert(path);
}

void cResourceManager::unloadUselessResource(const String& _path) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_paths.find(_path);
    // Gives back one reference that the caller hands over by the path.
    if (found != m_paths.end()) found->second->release();
}

Bool cResourceManager::isAtlasImage(iResourcePtr _res) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return _res && m_atlasImages.count(_res) != 0;
}

Bool cResourceManager::isAtlas(const String& _path) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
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
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_atlasMap.count(lowerCase(_path)) != 0;
}

const sAtlasInfo& cResourceManager::getAtlasInfo(const String& _path) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_atlasMap.find(lowerCase(_path));
    return found == m_atlasMap.end() ? g_noAtlas : found->second;
}

size_t cResourceManager::getResourceCount() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_paths.size();
}

}  // namespace Engine
