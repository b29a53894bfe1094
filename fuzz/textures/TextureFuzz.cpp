// Feeds arbitrary file bytes to the renderer's texture path on the recording
// null device: a texture file loaded by name through the resource manager
// (the picture decoders, the size checks and the power-of-two fallback, the
// texture's scales), and the same bytes made into a texture of a given size.
// A file may be refused with a text; whatever is accepted must be a texture
// that can be locked and released, and nothing may stay behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "graphics/Graphics.h"
#include "graphics/Texture.h"
#include "platform/clock/Clock.h"
#include "platform/graphics/NullDevice.h"
#include "platform/particles/Particles.h"
#include "platform/paths/Paths.h"
#include "platform/window/FakeWindow.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

cFileManager* g_files = nullptr;
cResourceManager* g_resources = nullptr;
cGraphics* g_graphics = nullptr;


// A broken promise of the texture path: said, then the run stops.
[[noreturn]] void fail(const char* _what) {
    std::fprintf(stderr, "texture fuzz: %s\n", _what);
    std::abort();
}

template <class Body>
void guarded(Body _body) {
    try {
        _body();
    } catch (const String&) {
        // Bytes the texture path refuses.
    } catch (const char*) {
    }
    clearErrorTrace();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& root = qvfuzz::installInScratchFolder("textures");
    std::ofstream(root / "Data/sys/constants.xml") << "<main><game app_directory='Fuzz'/><graphics/></main>";
    std::ofstream(root / "Data/sys/settings.xml") << "<main><graphics width='800' height='600' fullscreen='0'/></main>";
    static sContext context;
    context.m_dataFolder = "Data";
    g_files = new cFileManager(context, String(root.string() + "/").widen(), "pack", nullptr);
    g_resources = new cResourceManager();
    new cConstants("sys/constants.xml");
    new cSettings("sys/settings.xml");

    auto window = std::make_unique<platform::cFakeWindow>();
    window->setDesktop({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    (void)window->create({});
    platform::setWindow(std::move(window));
    auto system = std::make_unique<platform::gfx::cNullGraphicsSystem>();
    system->setDisplayMode({1920, 1080, 60, platform::gfx::FMT_X8R8G8B8});
    platform::gfx::setGraphicsSystem(std::move(system));
    platform::setClock(std::make_unique<platform::cManualClock>(1000));
    platform::setParticleLibraryFactory(
        platform::nullParticleLibraryFactory(std::make_shared<platform::cParticleCallLog>()));
    g_graphics = new cGraphics(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const ULong before = g_graphics->getTextureMemory();

    // A texture file loaded by name, as a picture of the data is.
    guarded([&] {
        g_files->writeFile("fuzz.tex", data, ULong(size));
        iResourcePtr res = g_resources->getTexture("fuzz.tex");
        auto* texture = dynamic_cast<cTexture*>(res);
        if (!texture || !texture->getDeviceTexture()) fail("an accepted file gave no device texture");
        platform::gfx::sLockedRect locked;
        if (texture->getDeviceTexture()->lockRect(0, locked, nullptr, platform::gfx::LOCK_READONLY) ==
            platform::gfx::kOk)
            texture->getDeviceTexture()->unlockRect(0);
        // Given back and out of the cache, it is deleted, as the game's
        // clean-up of unused pictures does.
        if (res->release()) {
            g_resources->releaseResource(res);
            delete res;
        }
    });
    g_resources->releaseResource("fuzz.tex");

    // The same bytes as a texture of a given size.
    guarded([&] {
        platform::gfx::iTexture* texture = nullptr;
        sImageInfo info;
        g_graphics->getResource(data, ULong(size), texture, RLT_VIDEOMEM, &info, 48, 20);
        if (!texture) fail("accepted bytes gave no texture");
        texture->release();
    });

    // Nothing refused or released is still counted.
    if (g_graphics->getTextureMemory() != before) fail("the texture memory count changed");
    clearErrorTrace();
    return 0;
}
