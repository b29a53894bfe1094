#pragma once
// Reference-counted resources and the interface of their one cache, the
// resource manager. Every resource (texture, XML document, font, ...) derives
// from iResource. Holders call addRef and release themselves; release never
// deletes: the manager deletes resources nobody holds when it is asked to
// clear them.
//
// Threads: the loader's worker takes references (addRef) while the main
// thread gives others back (release), so the count is atomic.
#include <atomic>
#include <set>

#include "system/Math.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iXML;

// The kind of a resource (iResource::getType).
enum eResourceType : Int {
    RESOURCE_TEXTURE = 0,
    RESOURCE_XML = 1,
    RESOURCE_FONT = 2,
    RESOURCE_SHADER = 3,
    RESOURCE_SOUND = 4,
    RESOURCE_MESH = 5,
    RESOURCE_ANIMATION = 6,
    RESOURCE_TEXT_TARGET = 7,
    RESOURCE_UNKNOWN = 8,  // an extension of no kind
};

class iResource;
using iResourcePtr = iResource*;
using iResourceCPtr = const iResource*;

class iResource {
public:
    // The path is not kept: only the manager knows under which path it
    // registered a resource.
    explicit iResource(const String& path) { (void)path; }
    iResource(const iResource&) = delete;
    iResource& operator=(const iResource&) = delete;
    // Unregisters the resource from the manager when one exists.
    virtual ~iResource();

    virtual Int getType() const = 0;
    // Give up and rebuild device-side objects.
    virtual void preUpdate() {}
    virtual void update() {}
    virtual iResourcePtr addRef() {
        m_count.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    virtual Bool isUsed() const { return m_count.load(std::memory_order_acquire) > 0; }
    virtual Int getCount() const { return m_count.load(std::memory_order_acquire); }
    // Lowers the count; true when it is now 0 or below. Never deletes.
    virtual Bool release() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0; }
    // The path under which the manager registered this resource; throws
    // "Unknown resource." when it is not registered.
    virtual const String& getName() const;

protected:
    std::atomic<Int> m_count{1};  // the creator's reference
};

// A sub-image of a texture atlas: which atlas, and where in it (pixels of the
// atlas map).
struct sAtlasInfo {
    Int index = 0;
    Vector2 Pos;
    Vector2 Size;
};

// The resource cache. Every getter lower-cases its path; the caller owns one
// reference of what it gets.
class iResourceManager : public cSingleton<iResourceManager> {
public:
    ~iResourceManager() override = default;

    virtual iResourcePtr getTexture(const String& path) = 0;
    virtual iResourcePtr getFont(const String& path) = 0;
    virtual iResourcePtr getSound(const String& path) = 0;
    virtual iResourcePtr getMesh(const String& path) = 0;
    virtual iResourcePtr getAnimation(const String& path) = 0;
    // A cached document; given back with iXML::release, it stays cached.
    virtual iXML* getXML(const String& path) = 0;
    // Forgets the resource of that path (not lower-cased) without releasing it.
    virtual void releaseResource(const String& path) = 0;
    // Forgets that resource; one that is not registered changes nothing.
    virtual void releaseResource(iResourcePtr resource) = 0;
    virtual void preResetGraphics() = 0;
    virtual void restoreGraphics() = 0;
    virtual void refresh() = 0;
    virtual const String& getResourceName(iResourceCPtr resource) = 0;
    virtual void clear() = 0;
    virtual void clearUseless() = 0;
    virtual void getResourceNames(std::set<String>& names) = 0;
    // The getter of the kind the extension names; null for no kind.
    virtual iResourcePtr getResource(const String& path) = 0;
    virtual void unloadUselessResource(const String& path) = 0;
    virtual Bool isAtlasImage(iResourcePtr resource) = 0;
    virtual Bool isAtlas(const String& path) = 0;
    virtual Bool isInAtlasResource(iResourcePtr resource) = 0;
    virtual Bool isInAtlas(const String& path) = 0;
    virtual const sAtlasInfo& getAtlasInfo(const String& path) = 0;
    virtual iResourcePtr getShader(const String& path) = 0;
};

}  // namespace Engine
