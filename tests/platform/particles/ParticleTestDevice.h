#pragma once
// Helpers of the particle library's tests: a device adapter that records what
// it is asked, an example effect file, and a loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/particles/Particles.h"

namespace qvtest {

// The example of the format's description with a one-shot layer and a second
// emitter added; the two layers of the first emitter share a texture.
inline const char* const kExampleEffect = R"(<?xml version="1.0" encoding="UTF-8"?>
<ParticleEffect version="1">
  <!-- sparks rising from a point -->
  <Emitter name="Sparks">
    <Layer texture="Pyro/spark.png" blend="additive"
           rate="40" burst="10" duration="2" loop="1" max_particles="200"
           life="0.8" life_spread="0.2"
           speed="120" speed_spread="30" direction="270" spread="60"
           gravity_x="0" gravity_y="200" width="10" height="0">
      <Size time="0" value="8"/>
      <Size time="1" value="2"/>
      <Color time="0" value="FFFFCC00"/>
      <Color time="1" value="00FF2000"/>
    </Layer>
    <Layer texture="Pyro/spark.png" burst="5" rate="0" loop="0" life="0.3"/>
  </Emitter>
  <Emitter name="Smoke">
    <Layer texture="Pyro\smoke.png" rate="5" life="2"/>
  </Emitter>
</ParticleEffect>
)";

struct sDrawCall {
    platform::ParticleTexture texture;
    platform::eParticleBlend blend;
    std::vector<platform::sParticleQuad> quads;
};

class cRecordingParticleDevice : public platform::iParticleDevice {
public:
    platform::ParticleTexture createTexture(const std::string& name) override {
        created.push_back(name);
        if (refuse.count(name)) return nullptr;
        // Distinct non-null handles that tests can map back to names.
        const auto handle = reinterpret_cast<platform::ParticleTexture>(static_cast<std::uintptr_t>(created.size()));
        live[handle] = name;
        return handle;
    }
    void releaseTexture(platform::ParticleTexture texture) override {
        released.push_back(texture);
        EXPECT_EQ(live.erase(texture), 1u) << "texture released twice or never made";
    }
    void drawQuads(platform::ParticleTexture texture, platform::eParticleBlend blend,
                   const platform::sParticleQuad* quads, std::size_t count) override {
        EXPECT_GT(count, 0u);
        EXPECT_EQ(live.count(texture), 1u) << "drawing with a released texture";
        draws.push_back({texture, blend, std::vector<platform::sParticleQuad>(quads, quads + count)});
    }

    // With a room to give, the quads are written in place into the
    // device's store (with the room's texture coordinates) and recorded as a
    // draw when they are committed.
    sQuadRoom reserveQuads(platform::ParticleTexture texture, platform::eParticleBlend blend,
                           std::size_t count) override {
        if (!giveRoom) return {};
        EXPECT_GT(count, 0u);
        EXPECT_FALSE(roomOpen) << "a room reserved before the last was committed";
        roomOpen = true;
        store.assign(count, {});
        pending = {texture, blend, {}};
        return {store.data(), roomUV[0], roomUV[1], roomUV[2], roomUV[3]};
    }
    void commitQuads(std::size_t count) override {
        EXPECT_TRUE(roomOpen) << "committed without a room";
        EXPECT_EQ(count, store.size());
        roomOpen = false;
        pending.quads = store;
        draws.push_back(pending);
    }

    std::size_t quadCount() const {
        std::size_t n = 0;
        for (const auto& d : draws) n += d.quads.size();
        return n;
    }

    std::set<std::string> refuse;  // names whose texture cannot be made
    std::vector<std::string> created;
    std::vector<platform::ParticleTexture> released;
    std::map<platform::ParticleTexture, std::string> live;
    std::vector<sDrawCall> draws;
    bool giveRoom = false;
    float roomUV[4] = {0.25f, 0.5f, 0.375f, 0.625f};  // u0, v0, u1, v1

private:
    bool roomOpen = false;
    std::vector<platform::sParticleQuad> store;
    sDrawCall pending{};
};

// Loads an effect from text; fails the test (and gives null) when it does
// not load.
inline std::unique_ptr<platform::iParticleEffectFile> loadEffect(platform::iParticleLibrary& library,
                                                                 const std::string& text) {
    platform::cMemoryParticleFile file(text);
    std::string error;
    auto effect = library.loadEffectFile(file, error);
    EXPECT_TRUE(effect) << error;
    return effect;
}

// One emitter, one layer with the given attributes and keys.
inline std::string oneLayerEffect(const std::string& layerAttributes, const std::string& keys = {}) {
    return "<ParticleEffect version=\"1\"><Emitter name=\"E\"><Layer texture=\"t.png\" " + layerAttributes + ">" +
           keys + "</Layer></Emitter></ParticleEffect>";
}

}  // namespace qvtest
