/*
 * Implements a resource cache for tests on two mirrored maps, path to resource and resource to
 * path, which are filled and emptied together. Texture requests resolve atlas images first, then
 * the cache, and create a texture last. Other kinds must have been added beforehand.
 */
#include "support/UiSupport.h"

#include "graphics/Texture.h"

namespace qvtest {

using namespace Engine;

FakeResources::~FakeResources() {
    // Each destructor unregisters the resource from this cache.
    while (!m_byPath.empty()) {
        iResourcePtr res = m_byPath.begin()->second;
        // Unregistering before the delete shrinks the map, so the loop moves on and never meets a
        // deleted pointer.
        releaseResource(res);
        delete res;
    }
}

void FakeResources::defineTexture(const String& path, UInt textureWidth, UInt textureHeight, UInt imageWidth,
                                  UInt imageHeight) {
    m_sizes[path] = {textureWidth, textureHeight, imageWidth, imageHeight};
}

void FakeResources::defineAtlasImage(const String& path, const String& atlasPath, Int index, Vector2 pos,
                                     Vector2 size) {
    AtlasImage image;
    image.atlas = atlasPath;
    image.info.index = index;
    image.info.Pos = pos;
    image.info.Size = size;
    m_atlas[path] = image;
}

void FakeResources::add(const String& path, iResourcePtr resource) {
    m_byPath[path] = resource;
    m_byResource[resource] = path;
}

iResourcePtr FakeResources::find(const String& path) const {
    auto it = m_byPath.find(path);
    return it == m_byPath.end() ? nullptr : it->second;
}

iResourcePtr FakeResources::getTexture(const String& path) {
    auto atlas = m_atlas.find(path);
    if (atlas != m_atlas.end()) {
        // An atlas image yields its whole atlas texture, which is shared and stays flagged from
        // then on. The atlas path must not lead back to itself, or this recursion would not end.
        iResourcePtr texture = getTexture(atlas->second.atlas);
        static_cast<cTexture*>(texture)->setAtlasFlag();
        return texture;
    }
    // A cached texture gains a reference for the caller, while a new one is returned with the
    // count its constructor gave it.
    if (iResourcePtr cached = find(path)) return cached->addRef();
    TextureSize size{256, 256, 256, 256};
    auto defined = m_sizes.find(path);
    if (defined != m_sizes.end()) size = defined->second;
    iResourcePtr texture = new cTexture(path, size.tw, size.th, size.iw, size.ih);
    add(path, texture);
    return texture;
}

iResourcePtr FakeResources::getRegistered(const String& path) {
    iResourcePtr res = find(path);
    if (!res) throw String("File \"" + path + "\" not found.");
    return res->addRef();
}

// Both overloads only forget the resource and don't delete it; the destructor deletes just what is
// still registered. Unknown paths or resources are ignored.
void FakeResources::releaseResource(const String& path) {
    auto it = m_byPath.find(path);
    if (it == m_byPath.end()) return;
    m_byResource.erase(it->second);
    m_byPath.erase(it);
}

void FakeResources::releaseResource(iResourcePtr resource) {
    auto it = m_byResource.find(resource);
    if (it == m_byResource.end()) return;
    // The path is read from this entry, so the entry itself must be erased last.
    m_byPath.erase(it->second);
    m_byResource.erase(it);
}

// The reference points into the map and holds only while the resource stays registered. The throw
// is a plain C string, not a String.
const String& FakeResources::getResourceName(iResourceCPtr resource) {
    auto it = m_byResource.find(resource);
    if (it == m_byResource.end()) throw "Unknown resource.";
    return it->second;
}

void FakeResources::getResourceNames(std::set<String>& names) {
    names.clear();
    for (const auto& entry : m_byPath) names.insert(entry.first);
}

Bool FakeResources::isAtlasImage(iResourcePtr resource) {
    // Null and resources that are not textures fail the cast and count as no atlas image.
    const cTexture* texture = dynamic_cast<const cTexture*>(resource);
    return texture && texture->getAtlasFlag();
}

const sAtlasInfo& FakeResources::getAtlasInfo(const String& path) {
    // Static, so the reference returned for an unknown path stays valid.
    static const sAtlasInfo empty;
    auto it = m_atlas.find(path);
    return it == m_atlas.end() ? empty : it->second.info;
}

std::unique_ptr<cXML> parseXML(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return std::make_unique<cXML>(text.data(), static_cast<Int>(text.size()));
}

}  // namespace qvtest
