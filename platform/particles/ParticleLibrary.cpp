// Our particle library: effect files read through the four-operation file
// interface, emitters simulated in closed form, quads handed to the device
// adapter.
//
// Time runs in whole microseconds and every particle's state is computed from
// its birth time, so the result of a run depends only on the total time, not
// on how callers split it into steps. Emission times come from the layer's
// schedule (burst at the start of each cycle, then one particle every 1/rate
// seconds), and each emission draws the same count of random numbers from the
// emitter's own generator, in emission order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/particles/EffectDocument.h"

namespace platform {

using particles::sColourKey;
using particles::sEffectDocument;
using particles::sEmitterDef;
using particles::sLayerDef;
using particles::sSizeKey;

// ---------------------------------------------------------------------------
// Memory file.

std::int32_t cMemoryParticleFile::Read(void* dest, std::int32_t n) {
    // A null buffer, a count of zero or less and a position at the end all give 0, which a caller
    // reads as the end of the file.
    if (!dest || n <= 0 || m_pos >= m_bytes.size()) return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(n), m_bytes.size() - m_pos);
    std::memcpy(dest, m_bytes.data() + m_pos, count);
    m_pos += count;
    return static_cast<std::int32_t>(count);
}

std::int32_t cMemoryParticleFile::Seek(std::int32_t offset, std::int32_t origin) {
    // The sum is done in 64 bits, so adding a 32-bit offset cannot overflow. A target equal to the
    // size is accepted, and a refused seek leaves the position where it was.
    long long base = 0;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = static_cast<long long>(m_pos); break;
        case 2: base = static_cast<long long>(m_bytes.size()); break;
        default: return -1;
    }
    const long long target = base + offset;
    if (target < 0 || target > static_cast<long long>(m_bytes.size())) return -1;
    m_pos = static_cast<std::size_t>(target);
    return static_cast<std::int32_t>(m_pos);
}

namespace {

constexpr std::int64_t kMicro = 1'000'000;
// The longest time one call runs; a longer warm-up is cut to it.
constexpr std::int64_t kMaxAdvance = 10 * kMicro;
constexpr float kPi = 3.14159265358979f;

// Seconds to microseconds; callers pass finite values, and the clamp keeps
// absurd ones inside the integer range.
std::int64_t toMicro(double seconds) {
    // Rounds to the nearest microsecond instead of truncating, so 1/3 s becomes 333333 and 2/3 s
    // becomes 666667. The clamp bounds the result to 1e15 either way, far inside 64 bits.
    return static_cast<std::int64_t>(std::llround(std::clamp(seconds, -1e9, 1e9) * kMicro));
}

// ---------------------------------------------------------------------------
// Shared state of one library and the objects made through it.

struct sTextures {
    // The two vectors run in parallel: handle i belongs to name i, and a layer's textureSlot
    // indexes the handles. A null handle means the texture is not loaded.
    std::vector<std::string> names;
    std::vector<ParticleTexture> handles;
};

// The library, its effect files and its emitters hold this one object through shared pointers.
// Clearing the device here therefore reaches all of them at once, even those that outlive the
// library.
struct sContext {
    iParticleDevice* device = nullptr;
    std::uint32_t emittersMade = 0;
    // Weak, so that being listed here does not keep a table alive once its effect file and
    // emitters are gone.
    std::vector<std::weak_ptr<sTextures>> tables;

    void releaseAll() {
        // Each handle is nulled right after its release. A later destroyResources then finds
        // nothing to release twice, and emitters sharing the table skip the layer.
        for (auto& weak : tables) {
            if (auto t = weak.lock()) {
                for (auto& h : t->handles) {
                    if (h && device) device->releaseTexture(h);
                    h = nullptr;
                }
            }
        }
    }
    void track(const std::shared_ptr<sTextures>& t) {
        // Expired entries go whenever a table is added, so loading and dropping many files does
        // not make the list grow without end.
        std::erase_if(tables, [](const std::weak_ptr<sTextures>& w) { return w.expired(); });
        tables.push_back(t);
    }
};

// Our own instance of the engine's 15-bit generator; each emitter has one.
class cRandom {
public:
    explicit cRandom(std::uint32_t seed) : m_state(seed) {}
    // 0 <= value < 1
    float unit() {
        // The state wraps modulo 2^32 by unsigned arithmetic. From state 0 the next one is
        // 2531011, whose bits 16 to 30 hold 38, giving 38/32768, about 0.00116. The largest result
        // is 32767/32768, so 1 is not reached.
        m_state = m_state * 214013u + 2531011u;
        return static_cast<float>((m_state >> 16) & 0x7FFFu) / 32768.0f;
    }

private:
    std::uint32_t m_state;
};

// 32-bit FNV-1a. Bytes are taken as unsigned, so a character above 127 hashes alike whether or not
// plain char is signed.
std::uint32_t hashName(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Needs at least one key and strictly increasing times, else the front access or the division
// fails. With keys (0, 8) and (1, 2), f = 0.25 gives 8 + (2 - 8) * 0.25 = 6.5.
float sizeAt(const std::vector<sSizeKey>& keys, float f) {
    if (f <= keys.front().time) return keys.front().size;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (f <= keys[i].time) {
            const float t = (f - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
            return keys[i - 1].size + (keys[i].size - keys[i - 1].size) * t;
        }
    }
    return keys.back().size;
}

std::uint32_t colourAt(const std::vector<sColourKey>& keys, float f) {
    // Starting with both ends on the first key and t at 0 makes the blend below return that key
    // unchanged for any f at or before it.
    const float* a = keys.front().channel;
    const float* b = a;
    float t = 0;
    if (f > keys.front().time) {
        // Presets the last key for an f beyond it. The loop replaces this pair when it finds the
        // segment that holds f.
        a = b = keys.back().channel;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (f <= keys[i].time) {
                a = keys[i - 1].channel;
                b = keys[i].channel;
                t = (f - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
                break;
            }
        }
    }
    // Every particle of every frame comes here: the channels are worked out
    // side by side, without branches, so the compiler can do the four at once.
    std::uint32_t channels[4];
    for (int c = 0; c < 4; ++c) {
        // Into [0, 255] (NaN counts as 0), then rounded half up without a
        // library call: the fraction of a value in [0, 255] is exact.
        float v = a[c] + (b[c] - a[c]) * t;
        v = v > 0 ? v : 0.0f;
        v = v < 255 ? v : 255.0f;
        const auto whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        // For 127.5 the whole part is 127 and the fraction 0.5, so the result is 128. At 255 the
        // fraction is 0, so a channel cannot reach 256 and spill into its neighbour when packed.
        channels[c] = whole + (v - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
    }
    return (channels[0] << 24) | (channels[1] << 16) | (channels[2] << 8) | channels[3];
}

// ---------------------------------------------------------------------------
// Emitter.

struct sParticle {
    // A particle lives from birth up to, but not including, death.
    std::int64_t birth = 0, death = 0;  // microseconds of the emitter's clock
    float life = 1;                     // seconds
    float x0 = 0, y0 = 0, z0 = 0;       // start point in effect space
    float vx = 0, vy = 0;
};

// Where one layer stands in its emission schedule, plus the particles it has in flight. Times are
// on the emitter's clock, and restart resets the schedule fields while leaving the particles
// alone.
struct sLayerState {
    std::int64_t cycleStart = 0;
    std::uint64_t nextIndex = 0;  // next scheduled emission of this cycle
    bool burstDone = false;
    bool finished = false;
    // The smallest death time among the particles, or the maximum when there are none. It lets
    // purge return without scanning, so it must be updated whenever a particle is added or
    // removed.
    std::int64_t earliestDeath = std::numeric_limits<std::int64_t>::max();
    std::vector<sParticle> particles;
};

class cEmitter final : public iParticleEmitter {
public:
    cEmitter(std::shared_ptr<const sEffectDocument> doc, std::size_t def, std::shared_ptr<sTextures> textures,
             std::shared_ptr<sContext> context, std::uint32_t seed)
        : m_doc(std::move(doc)),
          m_def(&m_doc->emitters[def]),
          m_textures(std::move(textures)),
          m_context(std::move(context)),
          m_random(seed),
          m_layers(m_def->layers.size()) {}

    [[nodiscard]] const std::string& name() const override { return m_def->name; }

    void prepare(float time, float /*step*/) override {
        if (!std::isfinite(time)) return;
        // The gap is measured from the end of the last step. After move(1.0, 0.5) the reference is
        // 1.5, so prepare(2.0) runs 0.5 s, while prepare(0) yields a negative gap and runs
        // nothing.
        const std::int64_t gap = toMicro(static_cast<double>(time) - m_callerTime);
        // The emitter stands still during a warm-up, so both ends of the path are its current
        // point. A gap above the limit is simulated in part, yet the reference still moves to the
        // full time.
        if (gap > 0) advance(gap, true, m_at, m_at);
        m_callerTime = time;
    }

    void move(float time, float step, float x, float y, float z, bool emit) override {
        if (!std::isfinite(time) || !std::isfinite(step) || step < 0) return;
        const sPoint target = (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) ? sPoint{x, y, z} : m_at;
        // Read before m_at is overwritten. On the first move the path starts at the target, so no
        // particles are strewn between the origin and the emitter's real place.
        const sPoint from = m_placed ? m_at : target;
        m_at = target;
        m_placed = true;
        advance(toMicro(step), emit, from, target);
        m_callerTime = time + step;
    }

    void restart() override {
        for (auto& l : m_layers) {
            // The new cycle begins at the current clock, so its burst comes with the next advance,
            // even one of zero length. The random generator is not reseeded, so the new run
            // differs from the first.
            l.cycleStart = m_now;
            l.nextIndex = 0;
            l.burstDone = false;
            l.finished = false;
        }
    }

    void setScale(float scale) override {
        if (std::isfinite(scale)) m_scale = scale;
    }

    void setPosition(float x, float y, float z) override {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = z;
    }

    [[nodiscard]] bool isAlive() const override {
        for (const auto& l : m_layers) {
            if (!l.finished) return true;
            for (const auto& p : l.particles)
                if (p.death > m_now) return true;
        }
        return false;
    }

    // Its quads go to the adapter and nowhere else.
    [[nodiscard]] bool drawsOnlyThroughAdapter() const override { return true; }

    [[nodiscard]] bool isFinished() const override {
        return std::all_of(m_layers.begin(), m_layers.end(), [](const sLayerState& l) { return l.finished; });
    }

    void render() override {
        iParticleDevice* device = m_context->device;
        if (!device) return;
        for (std::size_t i = 0; i < m_layers.size(); ++i) {
            const sLayerDef& def = m_def->layers[i];
            // Looked up at each render, because the effect file or the library may have nulled the
            // handle since the last one. Simulation goes on regardless of textures.
            const ParticleTexture texture = m_textures->handles[def.textureSlot];
            if (!texture) continue;
            const auto& particles = m_layers[i].particles;
            // Every particle held is alive: a step births none after its end
            // and drops those dead by then, and nothing else moves the clock.
            // So each gets a quad, straight into the device's store where it
            // has room for them.
            const std::size_t live = particles.size();
            if (!live) continue;
            const iParticleDevice::sQuadRoom room = device->reserveQuads(texture, def.blend, live);
            if (room.quads) {
                // The room was reserved for exactly this many quads and the commit reports the
                // same number, so this loop must not skip a particle. The commit also has to come
                // before the next layer calls the device.
                for (std::size_t n = 0; n < live; ++n) makeQuad(def, particles[n], room.quads[n], room);
                device->commitQuads(live);
                continue;
            }
            // Otherwise written here: room for every particle, trimmed to
            // the live ones.
            if (m_quads.size() < particles.size()) m_quads.resize(particles.size());
            sParticleQuad* out = m_quads.data();
            std::size_t count = 0;
            for (const auto& p : particles)
                if (alive(p)) makeQuad(def, p, out[count++], {});
            if (count) device->drawQuads(texture, def.blend, out, count);
        }
    }

private:
    [[nodiscard]] bool alive(const sParticle& p) const { return p.death > m_now && p.birth <= m_now; }

    // Computes the particle from its age alone, with no stored position to update. For vy = -120,
    // gravityY = 200 and age 0.5 the vertical offset is -60 + 25 = -35, that is, 35 units up
    // before scaling.
    void makeQuad(const sLayerDef& def, const sParticle& p, sParticleQuad& q,
                  const iParticleDevice::sQuadRoom& uv) const {
        // The subtraction is done on integers before going to floating point, so a small age stays
        // exact however long the emitter's clock has run.
        const float age = static_cast<float>(static_cast<double>(m_now - p.birth) / kMicro);
        // Life was rounded to microseconds for the death time, so the quotient could slip just
        // past 1; the cap keeps it within the key range. Spawn keeps life at 0.01 or more, so the
        // division is sound.
        const float f = std::min(age / p.life, 1.0f);
        const float lx = p.x0 + p.vx * age + 0.5f * def.gravityX * age * age;
        const float ly = p.y0 + p.vy * age + 0.5f * def.gravityY * age * age;
        const float cx = m_position[0] + lx * m_scale;
        const float cy = m_position[1] + ly * m_scale;
        const float cz = m_position[2] + p.z0 * m_scale;
        const float half = sizeAt(def.sizes, f) * m_scale * 0.5f;
        const std::uint32_t colour = colourAt(def.colours, f);
        const float left = cx - half, right = cx + half, top = cy - half, bottom = cy + half;
        q.corner[0] = {left, top, cz, colour, uv.u0, uv.v0};
        q.corner[1] = {right, top, cz, colour, uv.u1, uv.v0};
        q.corner[2] = {left, bottom, cz, colour, uv.u0, uv.v1};
        q.corner[3] = {right, bottom, cz, colour, uv.u1, uv.v1};
    }

    struct sPoint {
        float x = 0, y = 0, z = 0;
    };

    // The emitter's point at a time of the running step: it travels in a
    // straight line from where the step started to where it ends.
    struct sPath {
        sPoint from, to;
        std::int64_t start = 0, span = 0;
        [[nodiscard]] sPoint at(std::int64_t t) const {
            // A step of zero length has no line to travel and would divide by zero. Otherwise,
            // with start 1000000 and span 20000, time 1005000 lies a quarter of the way along.
            if (span <= 0) return to;
            const auto f = static_cast<float>(static_cast<double>(t - start) / static_cast<double>(span));
            return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
        }
    };

    // Births are worked out first, against the old clock; then the clock moves and the dead are
    // dropped. Render relies on that last purge. A zero span still runs and emits what is due at
    // the current moment.
    void advance(std::int64_t span, bool emit, const sPoint& from, const sPoint& target) {
        // The cap also bounds how many cycles and births one call can have to work through.
        span = std::min(span, kMaxAdvance);
        if (span < 0) return;
        const std::int64_t to = m_now + span;
        const sPath path{from, target, m_now, span};
        for (std::size_t i = 0; i < m_layers.size(); ++i) emitUntil(m_def->layers[i], m_layers[i], to, emit, path);
        m_now = to;
        for (auto& l : m_layers) purge(l, m_now);
    }

    // Walks the schedule up to and including the time to, crossing as many cycles as fit. The
    // cursor in the layer state remembers what was emitted, so a birth exactly on a step boundary
    // is not repeated by the next step.
    void emitUntil(const sLayerDef& def, sLayerState& l, std::int64_t to, bool emit, const sPath& path) {
        const std::int64_t duration = toMicro(def.duration);
        while (!l.finished) {
            const std::int64_t cycleEnd = l.cycleStart + duration;
            if (!l.burstDone && l.cycleStart <= to) {
                // Marked done even when emission is off. The schedule moves on silently, and
                // switching emission back on does not release a backlog.
                l.burstDone = true;
                if (emit)
                    for (std::uint32_t b = 0; b < def.burst; ++b) spawn(def, l, l.cycleStart, path);
            }
            if (def.rate > 0) {
                for (;;) {
                    // Derived from the index, not added up, so rounding does not pile up. At rate
                    // 40 the births are 25000 apart; with a duration of 2 s, index 80 falls on the
                    // cycle's end and is left to the next cycle as its index 0.
                    const std::int64_t birth = l.cycleStart + toMicro(static_cast<double>(l.nextIndex) /
                                                                      static_cast<double>(def.rate));
                    if (birth >= cycleEnd || birth > to) break;
                    if (emit) spawn(def, l, birth, path);
                    ++l.nextIndex;
                }
            }
            // When the step ends exactly on the boundary the loop goes on, so the next cycle's
            // burst belongs to this step. Leaving the loop depends on a duration above zero.
            if (to < cycleEnd) break;
            if (!def.loop) {
                l.finished = true;
                break;
            }
            // The next cycle starts at the scheduled end, not at the end of the step, which keeps
            // cycles in place whatever the step length.
            l.cycleStart = cycleEnd;
            l.nextIndex = 0;
            l.burstDone = false;
        }
    }

    void spawn(const sLayerDef& def, sLayerState& l, std::int64_t birth, const sPath& path) {
        // Always the same draws per particle, so dropped ones keep the
        // sequence of the others unchanged.
        const float r1 = m_random.unit(), r2 = m_random.unit(), r3 = m_random.unit();
        const float r4 = m_random.unit(), r5 = m_random.unit();
        if (l.particles.size() >= def.maxParticles) {
            // Frees the places of particles that died earlier in this same step. Without it, a
            // long step would drop emissions that a series of short steps would have let in.
            if (l.earliestDeath <= birth) purge(l, birth);
            if (l.particles.size() >= def.maxParticles) return;
        }
        sParticle p;
        // The factor r1 * 2 - 1 runs from -1 to just below 1. With life 0.8, spread 0.2 and r1 =
        // 0.25 the result is 0.7.
        p.life = std::max(def.life + (r1 * 2 - 1) * def.lifeSpread, 0.01f);
        const float speed = def.speed + (r2 * 2 - 1) * def.speedSpread;
        // Half the spread lies on each side of the direction: 270 with spread 60 covers 240 to
        // just under 300 degrees.
        const float angle = (def.direction + (r3 - 0.5f) * def.spread) * (kPi / 180.0f);
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;
        // Taken at the birth time, not at the end of the step, so particles born in one step are
        // spread along the emitter's way. From here on the particle no longer depends on the
        // emitter's point.
        const sPoint origin = path.at(birth);
        p.x0 = origin.x + (r4 - 0.5f) * def.width;
        p.y0 = origin.y + (r5 - 0.5f) * def.height;
        p.z0 = origin.z;
        p.birth = birth;
        p.death = birth + std::max<std::int64_t>(toMicro(p.life), 1);
        l.earliestDeath = std::min(l.earliestDeath, p.death);
        l.particles.push_back(p);
    }

    // Drops the particles dead at time t.
    static void purge(sLayerState& l, std::int64_t t) {
        if (l.earliestDeath > t) return;
        // The survivors keep their order, so particles are still drawn oldest first.
        std::erase_if(l.particles, [t](const sParticle& p) { return p.death <= t; });
        l.earliestDeath = std::numeric_limits<std::int64_t>::max();
        for (const auto& p : l.particles) l.earliestDeath = std::min(l.earliestDeath, p.death);
    }

    // Keeps the parsed document alive for m_def, which points into it. The constructor fills m_def
    // from m_doc and sizes m_layers from m_def, so these members must stay declared in this order.
    std::shared_ptr<const sEffectDocument> m_doc;
    const sEmitterDef* m_def;
    std::shared_ptr<sTextures> m_textures;
    std::shared_ptr<sContext> m_context;
    cRandom m_random;
    std::vector<sLayerState> m_layers;
    // The emitter's own clock, which starts at 0 and does not run backwards.
    std::int64_t m_now = 0;
    // The caller's clock at the end of the last step, in seconds. It may jump either way and
    // serves to measure the gap in prepare.
    double m_callerTime = 0;
    float m_scale = 1;
    float m_position[3] = {0, 0, 0};
    sPoint m_at;            // the emitter in effect space, from move
    bool m_placed = false;  // move has given a point
    std::vector<sParticleQuad> m_quads;
};

// ---------------------------------------------------------------------------
// Effect file.

class cDefinition final : public iEmitterDefinition {
public:
    // Does not own the definition; the effect file that holds this object also holds the document
    // behind the pointer.
    explicit cDefinition(const sEmitterDef* def) : m_def(def) {}
    [[nodiscard]] const std::string& name() const override { return m_def->name; }

private:
    const sEmitterDef* m_def;
};

class cEffectFile final : public iParticleEffectFile {
public:
    cEffectFile(std::shared_ptr<const sEffectDocument> doc, std::shared_ptr<sContext> context)
        : m_doc(std::move(doc)), m_context(std::move(context)), m_textures(std::make_shared<sTextures>()) {
        m_textures->names = m_doc->textures;
        // One null handle per name, so the slots exist before createResources and an emitter can
        // render without a texture.
        m_textures->handles.assign(m_doc->textures.size(), nullptr);
        for (const auto& e : m_doc->emitters) m_definitions.emplace_back(&e);
        // Registers the table so that shutdown or a change of device can release its textures
        // while this file still exists.
        m_context->track(m_textures);
    }

    // Emitters may still share the table; they find null handles there and draw nothing.
    ~cEffectFile() override { destroyResources(); }

    bool createResources() override {
        iParticleDevice* device = m_context->device;
        if (!device) return false;
        bool all = true;
        for (std::size_t i = 0; i < m_textures->names.size(); ++i) {
            // A failure does not end the loop, so the remaining textures are still made. Handles
            // already present are kept, which avoids creating a texture twice and losing the
            // first.
            if (!m_textures->handles[i]) m_textures->handles[i] = device->createTexture(m_textures->names[i]);
            all = all && m_textures->handles[i];
        }
        return all;
    }

    void destroyResources() override {
        iParticleDevice* device = m_context->device;
        for (auto& h : m_textures->handles) {
            if (h && device) device->releaseTexture(h);
            h = nullptr;
        }
    }

    [[nodiscard]] std::size_t emitterDefinitionCount() const override { return m_definitions.size(); }

    [[nodiscard]] const iEmitterDefinition* emitterDefinition(std::size_t index) const override {
        // The pointer stays valid as long as the effect file, since the vector is filled in the
        // constructor and not changed afterwards.
        return index < m_definitions.size() ? &m_definitions[index] : nullptr;
    }

    std::unique_ptr<iParticleEmitter> createEmitter(const std::string& name) override {
        for (std::size_t i = 0; i < m_doc->emitters.size(); ++i) {
            if (m_doc->emitters[i].name != name) continue;
            // The counter gives emitters of one name different sequences, while creating the same
            // emitters in the same order in a fresh library repeats the same seeds. The multiplier
            // is odd, so different counts give different products modulo 2^32.
            const std::uint32_t seed = hashName(name) ^ (++m_context->emittersMade * 0x9E3779B9u);
            return std::make_unique<cEmitter>(m_doc, i, m_textures, m_context, seed);
        }
        return nullptr;
    }

private:
    std::shared_ptr<const sEffectDocument> m_doc;
    std::shared_ptr<sContext> m_context;
    std::shared_ptr<sTextures> m_textures;
    std::vector<cDefinition> m_definitions;
};

// ---------------------------------------------------------------------------
// Library.

class cParticleLibrary final : public iParticleLibrary {
public:
    ~cParticleLibrary() override { shutdown(); }

    void init(iParticleDevice* device) override {
        // Passing the same adapter again keeps the textures. For another one, they are released
        // through the old adapter before it is replaced, and each effect file then needs
        // createResources again.
        if (device != m_context->device) {
            m_context->releaseAll();
            m_context->device = device;
        }
    }

    void shutdown() override {
        // Must come before the device is cleared, because the release goes through it. A second
        // shutdown finds no device and null handles, so the destructor may follow an explicit
        // call.
        m_context->releaseAll();
        m_context->device = nullptr;
    }

    std::unique_ptr<iParticleEffectFile> loadEffectFile(iParticleFile& file, std::string& error) override {
        std::string bytes;
        char chunk[16384];
        for (;;) {
            // Short reads are fine, as the loop goes on until a read gives 0.
            const std::int32_t n = file.Read(chunk, static_cast<std::int32_t>(sizeof chunk));
            if (n == 0) break;
            // A count above the chunk size would make the append below read past the buffer, so it
            // is treated as a failed read.
            if (n < 0 || n > static_cast<std::int32_t>(sizeof chunk)) {
                error = "Effect file could not be read";
                return nullptr;
            }
            // Tested before appending, so memory use stays bounded even if the file has no end. A
            // file of exactly the limit passes.
            if (bytes.size() + static_cast<std::size_t>(n) > particles::kMaxFileBytes) {
                error = "Effect file is larger than 1 MiB";
                return nullptr;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        auto doc = std::make_shared<sEffectDocument>();
        if (!particles::parseEffectDocument(bytes.data(), bytes.size(), *doc, error)) return nullptr;
        // Clears any text the caller's string held before, so success leaves it empty.
        error.clear();
        return std::make_unique<cEffectFile>(std::move(doc), m_context);
    }

private:
    std::shared_ptr<sContext> m_context = std::make_shared<sContext>();
};

ParticleLibraryFactory& currentFactory() {
    // A static local is built on first use, so a factory can be installed even during the start-up
    // of other static objects. It begins empty.
    static ParticleLibraryFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<iParticleLibrary> createRealParticleLibrary() { return std::make_unique<cParticleLibrary>(); }

std::unique_ptr<iParticleLibrary> createParticleLibrary() {
    const auto& factory = currentFactory();
    // An empty function tests false, which covers both the case where none was installed and the
    // one where null was set; calling it would throw.
    return factory ? factory() : createRealParticleLibrary();
}

void setParticleLibraryFactory(ParticleLibraryFactory factory) { currentFactory() = std::move(factory); }

}  // namespace platform
