#pragma once
// The particle library: effect files, emitters that run them, and drawing
// through a device adapter that the renderer implements.
//
// Life cycle, as the renderer and the effect control use it:
//
//   auto library = platform::createParticleLibrary();   // renderer start-up
//   library->init(&deviceAdapter);
//     auto effect = library->loadEffectFile(file, error);  // per effect control
//     effect->createResources();
//     auto emitter = effect->createEmitter(effect->emitterDefinition(0)->name());
//     emitter->prepare(t, step); emitter->move(t, step, x, y, z, true);  // per sub-step
//     emitter->setScale(s); emitter->setPosition(x, y, z);  // when placement changed
//     emitter->render();                                     // inside a state block
//     emitter.reset(); effect->destroyResources(); effect.reset();
//   library->shutdown(); library.reset();                // renderer end
//
// Everything runs on the main thread. Nothing here includes engine headers:
// the engine reaches it through the adapters below.
//
// ---------------------------------------------------------------------------
// Effect-file format: a UTF-8 XML document.
//
//   <ParticleEffect version="1">
//     <Emitter name="Sparks">
//       <Layer texture="Pyro/spark.png" blend="additive"
//              rate="40" burst="10" duration="2" loop="1" max_particles="200"
//              life="0.8" life_spread="0.2"
//              speed="120" speed_spread="30" direction="270" spread="60"
//              gravity_x="0" gravity_y="200" width="10" height="0">
//         <Size time="0" value="8"/>
//         <Size time="1" value="2"/>
//         <Color time="0" value="FFFFCC00"/>
//         <Color time="1" value="00FF2000"/>
//       </Layer>
//     </Emitter>
//   </ParticleEffect>
//
// ParticleEffect: the root; version must be 1. Holds 1..64 Emitter elements.
// Emitter: name (required, 1..64 bytes, unique in the file); 1..16 Layer
//   elements, drawn in document order. An emitter instance runs all its layers.
// Layer attributes (all optional except texture; defaults in brackets):
//   texture        image name handed to the device adapter; a relative path
//                  with '/' or '\' separators, no empty, "." or ".." segment,
//                  at most 260 bytes.
//   blend          "alpha" (source alpha, inverse source alpha) or "additive"
//                  (source alpha, one). [alpha]
//   rate           particles per second, 0..5000. [10]
//   burst          particles emitted at once when each cycle starts, 0..1000. [0]
//   duration       length of one emission cycle in seconds, 0.05..3600. [1]
//   loop           1: a new cycle starts when one ends, for ever; 0: the layer
//                  stops emitting after one cycle. [1]
//   max_particles  live particles at most, 1..4000; emissions beyond are
//                  dropped. [256]
//   life, life_spread  particle life in seconds, 0.01..60, varied at random by
//                  up to +-life_spread (0..60); never below 0.01. [1, 0]
//   speed, speed_spread  start speed in units per second, -10000..10000, varied
//                  by up to +-speed_spread (0..10000). [50, 0]
//   direction      degrees, 0 points right, 90 down (screen y grows
//                  downwards), -360..360. [270]
//   spread         full width of the cone of directions in degrees, 0..360. [0]
//   gravity_x, gravity_y  acceleration in units per second squared,
//                  -100000..100000. [0, 0]
//   width, height  size of the rectangle around the emitter in which
//                  particles start, 0..10000. [0, 0]
//   A layer must emit something: rate or burst above 0.
// Size and Color children: keyframes over a particle's life. time is the
//   fraction of the life, 0..1, strictly increasing per kind; at most 16 per
//   kind. Size value: the side of the square particle in units, 0..4096.
//   Color value: hexadecimal AARRGGBB, or RRGGBB (opaque). Values between
//   keys are interpolated linearly; before the first and after the last key
//   the nearest key holds. Without keys: size 16, colour FFFFFFFF.
// Numbers are read in the "C" locale; blanks around them are allowed; inf and
// nan are not numbers here. Unknown elements or attributes, text inside
// elements, a document type declaration, and files above 1 MiB are refused.
// ---------------------------------------------------------------------------
//
// Space: the simulation runs in the effect's own units. move puts the emitter
// at a point (x, y, z) of that space; a particle starts where the emitter is
// at its birth (the emitter travels in a straight line during a step) and
// then moves on its own, so a moving emitter leaves a trail. On screen a
// point p of the effect space lands at position + scale * p (setPosition,
// setScale), sizes are multiplied by scale too: a renderer that wants the
// emitter at screen point S sets position := S - scale * (x, y, z).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The four-operation file interface through which the library reads effect
// files. The engine's adapter wraps its own file object; the origins of Seek
// are 0 (from the start), 1 (from the current position) and 2 (from the end).
class iParticleFile {
public:
    virtual ~iParticleFile() = default;
    // Bytes read into dest, at most n; 0 at the end of the file.
    virtual std::int32_t Read(void* dest, std::int32_t n) = 0;
    virtual std::int32_t Write(const void* data, std::int32_t n) = 0;
    // The new position.
    virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin) = 0;
    // The fourth operation takes nothing and answers 0; the library never
    // relies on it.
    virtual std::int32_t Reserved() = 0;
};

// A read-only effect file held in memory (tests, tools, data already read).
class cMemoryParticleFile : public iParticleFile {
public:
    explicit cMemoryParticleFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::int32_t Read(void* dest, std::int32_t n) override;
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    std::int32_t Reserved() override { return 0; }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

// ---------------------------------------------------------------------------
// Device adapter: implemented by the renderer.

// Opaque texture handle of the device adapter; null means none.
using ParticleTexture = void*;

enum class eParticleBlend : std::uint8_t {
    Alpha,     // source alpha, inverse source alpha
    Additive,  // source alpha, one
};

struct sParticleVertex {
    float x = 0, y = 0, z = 0;  // screen units, after position and scale
    std::uint32_t colour = 0;   // packed ARGB
    float u = 0, v = 0;
};

// One particle: corners top-left, top-right, bottom-left, bottom-right, with
// texture coordinates (0,0), (1,0), (0,1), (1,1).
struct sParticleQuad {
    sParticleVertex corner[4];
};

class iParticleDevice {
public:
    virtual ~iParticleDevice() = default;
    // A texture for an image name from an effect file; null when it cannot be
    // made. The library releases every texture it got exactly once.
    virtual ParticleTexture createTexture(const std::string& name) = 0;
    virtual void releaseTexture(ParticleTexture texture) = 0;
    // Draws quads in order with one texture and blend mode. Called only from
    // iParticleEmitter::render, which the renderer wraps in its state
    // handling; count is never 0.
    virtual void drawQuads(ParticleTexture texture, eParticleBlend blend, const sParticleQuad* quads,
                           std::size_t count) = 0;

    // Room for quads written in place, in the device's own vertex store,
    // instead of handed over by drawQuads. The corners are those drawQuads
    // takes, with the texture coordinates u0, u1 and v0, v1 in place of 0
    // and 1. No room (null quads): the caller uses drawQuads.
    struct sQuadRoom {
        sParticleQuad* quads = nullptr;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };
    // Called under the same rules as drawQuads; count is never 0. A room
    // given is closed by commitQuads once all count quads are written,
    // before any other call of the device.
    virtual sQuadRoom reserveQuads(ParticleTexture /*texture*/, eParticleBlend /*blend*/, std::size_t /*count*/) {
        return {};
    }
    virtual void commitQuads(std::size_t /*count*/) {}
};

// ---------------------------------------------------------------------------
// Library objects.

class iParticleEmitter {
public:
    virtual ~iParticleEmitter() = default;
    virtual const std::string& name() const = 0;
    // Warm-up: brings the emitter to the caller's time `time`. When the
    // emitter is behind it (the caller's time jumped ahead) it runs the gap
    // at once; when it is ahead (the caller restarted its clock) only the
    // reference moves back. step is the caller's sub-step; the simulation's
    // result does not depend on how time is split.
    virtual void prepare(float time, float step) = 0;
    // Runs the sub-step [time, time + step): particles age and move, layers
    // emit (unless emit is false) while the emitter travels to (x, y, z) of
    // the effect space (the first move puts it there at once).
    virtual void move(float time, float step, float x, float y, float z, bool emit) = 0;
    // Starts every layer's emission over; particles in flight live on.
    virtual void restart() = 0;
    // Screen mapping: a point p of the effect space is drawn at
    // position + scale * p. Values that are not finite are ignored.
    virtual void setScale(float scale) = 0;
    virtual void setPosition(float x, float y, float z) = 0;
    // True while a layer still emits or a particle is in flight.
    virtual bool isAlive() const = 0;
    // True once no layer will emit again (until restart); a looping layer
    // never finishes. Particles may still be in flight.
    virtual bool isFinished() const = 0;
    // Hands the live particles, layer by layer, to the device adapter.
    virtual void render() = 0;
    // True when render reaches the graphics device only through the device
    // adapter's quads, never by a call of its own: it changes no device
    // state, so the renderer has none to keep and undo around it.
    [[nodiscard]] virtual bool drawsOnlyThroughAdapter() const { return false; }
};

class iEmitterDefinition {
public:
    virtual ~iEmitterDefinition() = default;
    virtual const std::string& name() const = 0;
};

class iParticleEffectFile {
public:
    virtual ~iParticleEffectFile() = default;
    // Makes the device textures of all layers. False when the library has no
    // device or a texture could not be made (the layers without texture are
    // not drawn). Calling it again makes only what is missing.
    [[nodiscard]] virtual bool createResources() = 0;
    // Releases the textures; emitters keep running and draw nothing.
    virtual void destroyResources() = 0;
    virtual std::size_t emitterDefinitionCount() const = 0;
    // Null when index is out of range.
    virtual const iEmitterDefinition* emitterDefinition(std::size_t index) const = 0;
    // An emitter of the definition with this name; null when there is none.
    // An emitter may outlive its effect file (it then draws nothing).
    virtual std::unique_ptr<iParticleEmitter> createEmitter(const std::string& name) = 0;
};

class iParticleLibrary {
public:
    virtual ~iParticleLibrary() = default;
    // The adapter stays the caller's and must live until shutdown (or the
    // library's destruction). A second init replaces the adapter.
    virtual void init(iParticleDevice* device) = 0;
    // Forgets the adapter: textures are released first; later drawing and
    // resource calls do nothing.
    virtual void shutdown() = 0;
    // Reads a whole effect file through `file` and checks it. Null with the
    // reason in `error` when the file is not a valid effect file. Exceptions
    // thrown by the file adapter pass through unchanged.
    virtual std::unique_ptr<iParticleEffectFile> loadEffectFile(iParticleFile& file, std::string& error) = 0;
};

// The process-wide way to make a library: ours unless a test installed
// another factory (the null library, say).
using ParticleLibraryFactory = std::function<std::unique_ptr<iParticleLibrary>()>;
std::unique_ptr<iParticleLibrary> createParticleLibrary();
// Installs a factory; null restores ours. Call at start-up or between tests.
void setParticleLibraryFactory(ParticleLibraryFactory factory);
// Our library, whatever factory is installed.
std::unique_ptr<iParticleLibrary> createRealParticleLibrary();

// ---------------------------------------------------------------------------
// Null library: reads nothing it does not have to, draws nothing, and records
// every call so the engine's tests can follow the life cycle.

struct sParticleCall {
    std::string op;            // "init", "move", "destroyEmitter", ...
    int object = 0;            // id of the effect file or emitter (0: library)
    std::vector<double> args;  // numbers in call order
    std::string text;          // a name, when the call has one
};

class cParticleCallLog {
public:
    void add(sParticleCall call) { m_calls.push_back(std::move(call)); }
    const std::vector<sParticleCall>& calls() const { return m_calls; }
    std::vector<sParticleCall> calls(const std::string& op) const;
    std::size_t count(const std::string& op) const;
    // The ops in order, for compact assertions.
    std::vector<std::string> ops() const;
    void clear() { m_calls.clear(); }

private:
    std::vector<sParticleCall> m_calls;
};

struct sNullParticleOptions {
    bool failLoad = false;                // loadEffectFile gives null
    bool failCreateEmitter = false;       // createEmitter gives null
    std::string emitterName = "Emitter";  // name of definition 0 (the only one)
    bool alive = true;                    // what emitters answer
    bool finished = false;
};

// Ops recorded, with their numbers: "createLibrary", "init" (1 when a device
// was given), "shutdown", "destroyLibrary", "loadEffectFile" (bytes read),
// "createResources", "destroyResources", "destroyEffectFile",
// "emitterDefinition" (index), "createEmitter" (text: name), "prepare" (time,
// step), "move" (time, step, x, y, z, emit), "restart", "setScale" (scale),
// "setPosition" (x, y, z), "render", "destroyEmitter".
class cNullParticleLibrary : public iParticleLibrary {
public:
    explicit cNullParticleLibrary(std::shared_ptr<cParticleCallLog> log, sNullParticleOptions options = {});
    ~cNullParticleLibrary() override;
    void init(iParticleDevice* device) override;
    void shutdown() override;
    std::unique_ptr<iParticleEffectFile> loadEffectFile(iParticleFile& file, std::string& error) override;

    struct sShared;  // the log and options, shared with the objects it made

private:
    std::shared_ptr<sShared> m_shared;
};

// A factory for setParticleLibraryFactory that makes null libraries writing
// to one log.
ParticleLibraryFactory nullParticleLibraryFactory(std::shared_ptr<cParticleCallLog> log,
                                                  sNullParticleOptions options = {});

}  // namespace platform
