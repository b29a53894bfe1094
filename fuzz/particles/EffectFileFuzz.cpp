// Feeds arbitrary bytes to the effect-file reader; what loads is also run for
// a short while and drawn, so the checked values are used as the emitter
// uses them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/particles/Particles.h"

namespace {

class cCountingDevice : public platform::iParticleDevice {
public:
    platform::ParticleTexture createTexture(const std::string& name) override {
        // Refuse some names so that layers without texture are exercised too.
        if (name.size() % 3 == 0) return nullptr;
        return reinterpret_cast<platform::ParticleTexture>(++m_made);
    }
    void releaseTexture(platform::ParticleTexture) override { --m_made; }
    void drawQuads(platform::ParticleTexture, platform::eParticleBlend, const platform::sParticleQuad* quads,
                   std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) m_sum += quads[i].corner[3].colour;
    }

private:
    std::uintptr_t m_made = 0;
    std::uint32_t m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cCountingDevice device;
    auto library = platform::createRealParticleLibrary();
    library->init(&device);
    platform::cMemoryParticleFile file(std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    auto effect = library->loadEffectFile(file, error);
    if (!effect) return 0;
    (void)effect->createResources();
    const auto* definition = effect->emitterDefinition(0);
    if (!definition) __builtin_trap();  // a loaded effect always has one
    auto emitter = effect->createEmitter(definition->name());
    if (!emitter) __builtin_trap();
    emitter->setScale(1.5f);
    emitter->setPosition(400, 300, 0);
    float t = 0;
    for (int i = 0; i < 6; ++i, t += 0.05f) {
        emitter->prepare(t, 0.05f);
        emitter->move(t, 0.05f, 400, 300, 0, true);
        emitter->render();
    }
    emitter->restart();
    emitter->move(t, 0.05f, 400, 300, 0, true);
    emitter->render();
    (void)emitter->isAlive();
    (void)emitter->isFinished();
    return 0;
}
