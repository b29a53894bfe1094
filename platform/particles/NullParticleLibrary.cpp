// The null particle library: every call is written to a shared log; nothing is
// simulated or drawn.
#include "platform/particles/EffectDocument.h"

namespace platform {

// Copies the matching calls in the order they were logged, so the result stays valid when the log
// grows. An unknown op gives an empty list.
std::vector<sParticleCall> cParticleCallLog::calls(const std::string& op) const {
    std::vector<sParticleCall> out;
    for (const auto& c : m_calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::size_t cParticleCallLog::count(const std::string& op) const {
    std::size_t n = 0;
    for (const auto& c : m_calls) n += c.op == op;
    return n;
}

std::vector<std::string> cParticleCallLog::ops() const {
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const auto& c : m_calls) out.push_back(c.op);
    return out;
}

// The state common to a library and all that comes from it. Each holds it by shared_ptr, so an
// emitter can still record after its file and library are gone. IDs are handed out from 1; the
// library records itself as 0.
struct cNullParticleLibrary::sShared {
    std::shared_ptr<cParticleCallLog> log;
    sNullParticleOptions options;
    int nextId = 1;

    // Without a log the call is dropped, so the library also works with a null one.
    void record(std::string op, int object, std::vector<double> args = {}, std::string text = {}) {
        if (log) log->add({std::move(op), object, std::move(args), std::move(text)});
    }
};

namespace {

using sShared = cNullParticleLibrary::sShared;

// Destructors only record; a failing log must not throw out of them.
template <typename F>
void quietly(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

class cNullEmitter final : public iParticleEmitter {
public:
    // m_id reads the member m_shared, since the parameter has been moved from by then. This relies
    // on m_shared being declared before m_id.
    cNullEmitter(std::shared_ptr<sShared> shared, std::string name)
        : m_shared(std::move(shared)), m_name(std::move(name)), m_id(m_shared->nextId++) {}
    ~cNullEmitter() override {
        quietly([&] { m_shared->record("destroyEmitter", m_id); });
    }

    [[nodiscard]] const std::string& name() const override { return m_name; }
    void prepare(float time, float step) override { m_shared->record("prepare", m_id, {time, step}); }
    void move(float time, float step, float x, float y, float z, bool emit) override {
        // The log's arguments are doubles, so the flag is stored as 1 or 0 after the five numbers.
        m_shared->record("move", m_id, {time, step, x, y, z, emit ? 1.0 : 0.0});
    }
    void restart() override { m_shared->record("restart", m_id); }
    void setScale(float scale) override { m_shared->record("setScale", m_id, {scale}); }
    void setPosition(float x, float y, float z) override { m_shared->record("setPosition", m_id, {x, y, z}); }
    // The answer comes from the options and does not change with prepare, move or restart. Neither
    // this query nor isFinished is recorded.
    [[nodiscard]] bool isAlive() const override { return m_shared->options.alive; }
    [[nodiscard]] bool isFinished() const override { return m_shared->options.finished; }
    void render() override { m_shared->record("render", m_id); }

private:
    std::shared_ptr<sShared> m_shared;
    std::string m_name;
    int m_id;
};

class cNullDefinition final : public iEmitterDefinition {
public:
    explicit cNullDefinition(std::string name) : m_name(std::move(name)) {}
    [[nodiscard]] const std::string& name() const override { return m_name; }

private:
    std::string m_name;
};

// An effect file with a single definition, named by the options whatever the loaded file held. The
// first file of a library gets ID 1, and an emitter made next gets 2.
class cNullEffectFile final : public iParticleEffectFile {
public:
    explicit cNullEffectFile(std::shared_ptr<sShared> shared)
        : m_shared(std::move(shared)), m_id(m_shared->nextId++), m_definition(m_shared->options.emitterName) {}
    ~cNullEffectFile() override {
        quietly([&] { m_shared->record("destroyEffectFile", m_id); });
    }

    [[nodiscard]] int id() const { return m_id; }
    bool createResources() override {
        m_shared->record("createResources", m_id);
        return true;
    }
    void destroyResources() override { m_shared->record("destroyResources", m_id); }
    [[nodiscard]] std::size_t emitterDefinitionCount() const override { return 1; }
    [[nodiscard]] const iEmitterDefinition* emitterDefinition(std::size_t index) const override {
        // Recorded before the index is looked at, so a request out of range shows in the log too.
        m_shared->record("emitterDefinition", m_id, {static_cast<double>(index)});
        // The definition is a member of the file, so the pointer is valid as long as the file is.
        return index == 0 ? &m_definition : nullptr;
    }
    std::unique_ptr<iParticleEmitter> createEmitter(const std::string& name) override {
        // Logged under the file's ID with the name asked for, even when the line below refuses.
        // The new emitter's own ID first appears in the emitter's own calls.
        m_shared->record("createEmitter", m_id, {}, name);
        if (m_shared->options.failCreateEmitter || name != m_definition.name()) return nullptr;
        return std::make_unique<cNullEmitter>(m_shared, name);
    }

private:
    std::shared_ptr<sShared> m_shared;
    int m_id;
    cNullDefinition m_definition;
};

}  // namespace

cNullParticleLibrary::cNullParticleLibrary(std::shared_ptr<cParticleCallLog> log, sNullParticleOptions options)
    : m_shared(std::make_shared<sShared>()) {
    // The log has to be in place before the first record, or "createLibrary" would be dropped.
    m_shared->log = std::move(log);
    m_shared->options = std::move(options);
    m_shared->record("createLibrary", 0);
}

cNullParticleLibrary::~cNullParticleLibrary() {
    // Files and emitters that outlive the library go on recording after this entry.
    quietly([&] { m_shared->record("destroyLibrary", 0); });
}

// Records whether a device was given, as 1 or 0; the pointer is not kept.
void cNullParticleLibrary::init(iParticleDevice* device) { m_shared->record("init", 0, {device ? 1.0 : 0.0}); }

void cNullParticleLibrary::shutdown() { m_shared->record("shutdown", 0); }

std::unique_ptr<iParticleEffectFile> cNullParticleLibrary::loadEffectFile(iParticleFile& file, std::string& error) {
    // Reads what the file gives (bounded like the real reader), so tests see
    // the adapter used; the bytes themselves are not looked at.
    std::size_t total = 0;
    char chunk[4096];
    for (;;) {
        const std::int32_t n = file.Read(chunk, static_cast<std::int32_t>(sizeof chunk));
        // Zero or less ends the reading. A count larger than the chunk cannot be true, so it ends
        // the reading without being added.
        if (n <= 0 || n > static_cast<std::int32_t>(sizeof chunk)) break;
        total += static_cast<std::size_t>(n);
        // Stops after the chunk that passes the limit: with full chunks the total ends at 1052672,
        // 4096 over 1 MiB. The load is not refused for it.
        if (total > particles::kMaxFileBytes) break;
    }
    // Comes before the failLoad test, so a refused load is logged with its byte count as well.
    m_shared->record("loadEffectFile", 0, {static_cast<double>(total)});
    if (m_shared->options.failLoad) {
        error = "Effect file refused by the null particle library";
        return nullptr;
    }
    error.clear();
    return std::make_unique<cNullEffectFile>(m_shared);
}

// The lambda copies its captures on each call, so the factory can be used again and again. The
// libraries it makes share one log, but each counts its IDs from 1, so the same ID can appear for
// objects of different libraries.
ParticleLibraryFactory nullParticleLibraryFactory(std::shared_ptr<cParticleCallLog> log, sNullParticleOptions options) {
    return [log = std::move(log), options = std::move(options)] {
        return std::unique_ptr<iParticleLibrary>(std::make_unique<cNullParticleLibrary>(log, options));
    };
}

}  // namespace platform
