#pragma once
// The checked contents of an effect file, as the reader hands them to the
// library. Internal to platform/particles; the format is described in
// Particles.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/particles/Particles.h"

namespace platform::particles {

inline constexpr std::size_t kMaxFileBytes = 1u << 20;
inline constexpr std::size_t kMaxEmitters = 64;
inline constexpr std::size_t kMaxLayers = 16;
inline constexpr std::size_t kMaxKeys = 16;
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxTextureBytes = 260;

struct sSizeKey {
    float time = 0;
    float size = 0;
};

struct sColourKey {
    float time = 0;
    float channel[4] = {};  // a, r, g, b as 0..255
};

struct sLayerDef {
    std::string texture;
    std::size_t textureSlot = 0;  // index into sEffectDocument::textures
    eParticleBlend blend = eParticleBlend::Alpha;
    float rate = 10;
    std::uint32_t burst = 0;
    float duration = 1;
    bool loop = true;
    std::uint32_t maxParticles = 256;
    float life = 1, lifeSpread = 0;
    float speed = 50, speedSpread = 0;
    float direction = 270, spread = 0;
    float gravityX = 0, gravityY = 0;
    float width = 0, height = 0;
    std::vector<sSizeKey> sizes;      // never empty once read
    std::vector<sColourKey> colours;  // never empty once read
};

struct sEmitterDef {
    std::string name;
    std::vector<sLayerDef> layers;
};

struct sEffectDocument {
    std::vector<sEmitterDef> emitters;
    std::vector<std::string> textures;  // distinct texture names in first-use order
};

// Parses and checks a whole effect file. On failure returns false and sets
// error to the reason (with the line where the reader stopped).
[[nodiscard]] bool parseEffectDocument(const char* data, std::size_t size, sEffectDocument& out, std::string& error);

// A relative path: non-empty, no empty, "." or ".." segment (separators '/'
// and '\'), no drive or scheme colon, no control character.
bool isSafeTextureName(std::string_view name);

}  // namespace platform::particles
