#pragma once
// Stand-ins for the services that views and controls call: a timer whose
// frame time the test sets, a resource cache that hands out textures of given
// sizes (and atlas sub-images, meshes, animations the test registers), and
// XML elements parsed from text.
#include <map>
#include <memory>
#include <string_view>

#include "system/Resource.h"
#include "system/Timer.h"
#include "system/XML.h"

namespace qvtest {

class ManualTimer : public Engine::iTimer {
public:
    explicit ManualTimer(Engine::Float dt = 0) : m_dt(dt) {}

    void setDt(Engine::Float dt) { m_dt = dt; }

    void update() override { m_time += m_dt; }
    void reset() override {}
    Engine::Float getDt() override { return m_dt; }
    Engine::Float getRealDt() override { return m_dt; }
    Engine::Float getTimeScale() override { return 1; }
    void setTimeScale(Engine::Float) override {}
    Engine::Float getMinFps() override { return 15; }
    void setMinFps(Engine::Float) override {}
    Engine::Float getScaledDt() override { return m_dt; }
    Engine::Float getFps() override { return 0; }
    Engine::Float getTime() override { return m_time; }
    Engine::Bool takeDrawTick() override { return true; }
    Engine::Bool setDrawTick(Engine::Bool) override { return true; }

private:
    Engine::Float m_dt;
    Engine::Float m_time = 0;
};

// Textures are made on first request (256 x 256 unless registered with
// other sizes); meshes and animations must be registered. Counts are the
// resources' own, so tests can watch references come and go.
class FakeResources : public Engine::iResourceManager {
public:
    FakeResources() = default;
    ~FakeResources() override;

    // Sizes for a texture path requested later.
    void defineTexture(const Engine::String& path, Engine::UInt textureWidth, Engine::UInt textureHeight,
                       Engine::UInt imageWidth, Engine::UInt imageHeight);
    // A sub-image path that resolves to an atlas texture.
    void defineAtlasImage(const Engine::String& path, const Engine::String& atlasPath, Engine::Int index,
                          Engine::Vector2 pos, Engine::Vector2 size);
    // Registers a resource the test made (one reference stays with the cache).
    void add(const Engine::String& path, Engine::iResourcePtr resource);
    // The cached resource of a path, or null.
    Engine::iResourcePtr find(const Engine::String& path) const;

    Engine::iResourcePtr getTexture(const Engine::String& path) override;
    Engine::iResourcePtr getFont(const Engine::String& path) override { return getRegistered(path); }
    Engine::iResourcePtr getSound(const Engine::String& path) override { return getRegistered(path); }
    Engine::iResourcePtr getMesh(const Engine::String& path) override { return getRegistered(path); }
    Engine::iResourcePtr getAnimation(const Engine::String& path) override { return getRegistered(path); }
    Engine::iXML* getXML(const Engine::String&) override { return nullptr; }
    void releaseResource(const Engine::String& path) override;
    void releaseResource(Engine::iResourcePtr resource) override;
    void preResetGraphics() override {}
    void restoreGraphics() override {}
    void refresh() override {}
    const Engine::String& getResourceName(Engine::iResourceCPtr resource) override;
    void clear() override {}
    void clearUseless() override {}
    void getResourceNames(std::set<Engine::String>& names) override;
    Engine::iResourcePtr getResource(const Engine::String& path) override { return getRegistered(path); }
    void unloadUselessResource(const Engine::String&) override {}
    Engine::Bool isAtlasImage(Engine::iResourcePtr resource) override;
    Engine::Bool isAtlas(const Engine::String&) override { return false; }
    Engine::Bool isInAtlasResource(Engine::iResourcePtr) override { return false; }
    Engine::Bool isInAtlas(const Engine::String& path) override { return m_atlas.count(path) != 0; }
    const Engine::sAtlasInfo& getAtlasInfo(const Engine::String& path) override;
    Engine::iResourcePtr getShader(const Engine::String& path) override { return getRegistered(path); }

private:
    struct TextureSize {
        Engine::UInt tw, th, iw, ih;
    };
    struct AtlasImage {
        Engine::String atlas;
        Engine::sAtlasInfo info;
    };

    Engine::iResourcePtr getRegistered(const Engine::String& path);

    std::map<Engine::String, Engine::iResourcePtr> m_byPath;
    std::map<Engine::iResourceCPtr, Engine::String> m_byResource;
    std::map<Engine::String, TextureSize> m_sizes;
    std::map<Engine::String, AtlasImage> m_atlas;
};

// One element parsed from XML text, e.g. parseXML("<e Visible='1'/>").
std::unique_ptr<Engine::cXML> parseXML(std::string_view text);

}  // namespace qvtest
