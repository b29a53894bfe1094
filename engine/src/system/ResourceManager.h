#pragma once
// The one cache of resources, keyed by lower-cased file path.
//
// A getter creates the resource on its first request, through the creation
// point registered for its kind, and hands out further references to the same
// object afterwards. Nothing is deleted while a screen runs: clearUseless
// deletes the resources nobody holds, between screens (the switcher calls it
// once more on the step after a new screen is made, when the progress screen
// has gone).
//
// The kind of a path comes from its extension:
//   dds jng png jpg tga bmp -> texture   xml -> XML document   fnt -> font
//   vsh -> shader   ogg wav -> sound   mesh -> mesh   anim -> animation
// Each kind's class plugs in once with setCreator; XML documents are built in.
//
// "atlases.xml" at the data folder's root lists texture atlases; a texture
// asked for by a sub-image's name resolves to its atlas texture, and
// getAtlasInfo gives the region.
//
// Threads. The loader's worker asks for resources while the main thread runs.
// One plain mutex guards the containers; public calls take it and work through
// unlocked inner steps (named ...Locked). A resource is built and deleted
// outside the lock, since building one may ask the manager for others (a font
// for its texture) and deleting one unregisters it. A path is built once: a
// thread that asks for a path another thread is building waits for it.
// Deleting (clear, clearUseless, the destructor) and the device
// passes (preResetGraphics, restoreGraphics, refresh) belong to the main
// thread.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "system/Owner.h"
#include "system/Resource.h"
#include "system/String.h"

namespace Engine {

class cResourceManager : public iResourceManager {
public:
    static cResourceManager* getInstance() { return static_cast<cResourceManager*>(iResourceManager::getInstance()); }

    // Builds a resource of one kind from its path (the path is lower case);
    // throws when the file is missing or malformed.
    // A new resource; the manager owns it from then on.
    using CREATOR = gsl::owner<iResourcePtr> (*)(const String& _path);

    // Reads "atlases.xml" when the data folder has one. The file manager
    // must exist.
    cResourceManager();
    // Deletes every resource still registered, whatever its count.
    ~cResourceManager() override;

    // The creation point of a kind, process-wide; null removes it. The
    // texture, font, sound, shader, mesh and animation classes install
    // theirs when their subsystem starts.
    static void setCreator(Int _kind, CREATOR _creator);
    static CREATOR getCreator(Int _kind);
    // The kind named by the text after the path's last "." (any case), or
    // RESOURCE_UNKNOWN.
    static Int getExtensionType(const String& _path);

    iResourcePtr getTexture(const String& _path) override;
    iResourcePtr getFont(const String& _path) override;
    iResourcePtr getSound(const String& _path) override;
    iResourcePtr getMesh(const String& _path) override;
    iResourcePtr getAnimation(const String& _path) override;
    // The caller hands the document back with iXML::release, which leaves it
    // cached.
    iXML* getXML(const String& _path) override;
    // Forgets the cached resource of that exact path (not lower-cased), so
    // that the next request reads the file again. Whoever holds it keeps it.
    void releaseResource(const String& _path) override;
    // Forgets a resource; called by its destructor.
    void releaseResource(iResourcePtr _res) override;
    void preResetGraphics() override;
    void restoreGraphics() override;
    // Reads every cached texture again from its file.
    void refresh() override;
    // Throws "Unknown resource." for a resource that is not registered.
    const String& getResourceName(iResourceCPtr _res) override;
    void clear() override;
    // Deletes every resource whose count is below 1, then, when it deleted
    // any, gives the heap's free memory back (giveBackFreeMemory): deleting
    // none frees nothing, and a return costs milliseconds and the page faults
    // that fill the heap again.
    void clearUseless() override;
    // What the C library's heaps hold free (a load's temporary memory, the
    // loader thread's heap above all) goes back to the system; left there it
    // stays resident. Safe from any thread.
    static void giveBackFreeMemory();
    // Counts _bytes as freed, and gives the heap's free memory back once the
    // bytes counted since the last return (whoever made it) reach
    // kGiveBackBytes: a caller that frees memory piece by piece (the images'
    // own copies as they join their pages) keeps at most that much unreturned
    // without paying for a return per piece. Safe from any thread.
    static void giveBackFreed(unsigned long long _bytes);
    // Each return takes milliseconds and the page faults that fill the heap
    // again; 8 MiB held over keeps a busy level's peak on the OpenGL device
    // where a return per MiB kept it.
    static constexpr unsigned long long kGiveBackBytes = 8ull << 20;
    // How many times free memory has gone back in this process (for tests).
    static unsigned long long getGiveBackCount();
    // Replaces the set's content with the paths of all cached resources.
    void getResourceNames(std::set<String>& _names) override;
    // The getter that the path's extension names; null for no kind.
    iResourcePtr getResource(const String& _path) override;
    // One release of the cached resource of that exact path, if any.
    void unloadUselessResource(const String& _path) override;
    // The atlas flag: a sub-image path has been resolved to this texture.
    Bool isAtlasImage(iResourcePtr _res) override;
    Bool isAtlas(const String& _path) override;
    Bool isInAtlasResource(iResourcePtr _res) override;
    Bool isInAtlas(const String& _path) override;
    // The region of a sub-image, or an empty entry (index 0, zeros).
    const sAtlasInfo& getAtlasInfo(const String& _path) override;
    iResourcePtr getShader(const String& _path) override;

    // The number of cached resources (for tests and the debug overlay).
    size_t getResourceCount() const;

private:
    struct sNoCaseLess {
        bool operator()(const String& a, const String& b) const;
    };

    // Cache-or-create for a path already lower-cased. A resource that lives
    // on the graphics device is noted in m_device so that a device reset
    // reaches it; _atlasImage sets its atlas flag. Takes the lock itself and
    // builds outside it.
    iResourcePtr cacheOrCreate(const String& _path, Int _kind, Bool _device = false, Bool _atlasImage = false);
    void loadAtlases();
    // Drops the resource from every container (the lock is held).
    void unregisterLocked(iResourcePtr _res);

    std::map<String, iResourcePtr> m_paths;
    std::map<iResourcePtr, String, std::less<>> m_names;
    std::set<iResourcePtr> m_device;
    std::vector<String> m_atlasTextures;
    std::map<String, sAtlasInfo, sNoCaseLess> m_atlasMap;
    // Resources forgotten by path while someone may still hold them: deleted
    // by a clear once nobody does, and all of them when the manager ends.
    std::set<iResourcePtr> m_orphans;
    // Textures that a sub-image path has been resolved to (their atlas flag).
    std::set<iResourcePtr> m_atlasImages;

    mutable std::mutex m_lock;
    // Paths being built, and by which thread; m_built wakes their waiters.
    std::map<String, std::thread::id> m_building;
    std::condition_variable m_built;
};

}  // namespace Engine
