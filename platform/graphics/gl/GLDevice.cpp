#include "platform/graphics/GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/graphics/DeviceCore.h"
#include "platform/graphics/gl/GLCount.h"
#include "platform/graphics/gl/GLProgramCache.h"
#include "platform/graphics/gl/GLShaders.h"
#include "platform/graphics/vs11/Vs11.h"
#include "platform/paths/Paths.h"
#include "platform/thread/ThreadStart.h"
#include "platform/window/Window.h"

namespace platform::gfx {

namespace {

// GL takes an offset into the bound buffer where its interface has a pointer.
void* bufferOffset(std::size_t _bytes) {
    return reinterpret_cast<void*>(_bytes);  // NOLINT(performance-no-int-to-ptr)
}

thread_local std::string t_lastError;
std::atomic<tVertexShaderTranslator> g_translator{static_cast<tVertexShaderTranslator>(&platform::translateVs11)};

// ------------------------------------------------------------------ GPU names of dead objects

class cGLReleaser final : public iGpuReleaser {
public:
    void releaseName(eKind kind, UInt name) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_alive) return;
        m_pending.push_back({kind, name});
        m_anyPending.store(true, std::memory_order_release);
    }
    // Main thread, context current. True when names were deleted (GL may
    // hand them out again, and bindings of them are gone).
    bool drain() {
        // Most frames nothing died: that is seen without the lock.
        if (!m_anyPending.load(std::memory_order_acquire)) return false;
        std::vector<std::pair<eKind, UInt>> pending;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_anyPending.store(false, std::memory_order_relaxed);
            if (m_pending.empty()) return false;
            pending.swap(m_pending);
        }
        for (const auto& [kind, name] : pending) {
            GLuint n = name;
            if (kind == Texture)
                glDeleteTextures(1, &n);
            else if (kind == Buffer)
                glDeleteBuffers(1, &n);
            else
                glDeleteProgram(n);
        }
        return true;
    }
    // The context is going: its names go with it. Textures that gave up
    // their CPU copy get it back first (main thread, context current), so
    // they outlive the device whole.
    void close() {
        {
            std::lock_guard<std::recursive_mutex> guard(m_copiesMutex);
            while (!m_withoutCopy.empty()) {
                cTextureObject* texture = *m_withoutCopy.begin();
                // Restoring takes it out of the set; failing, it is given up.
                if (!texture->restoreTexels()) m_withoutCopy.erase(texture);
            }
            m_reader = nullptr;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_alive = false;
        m_pending.clear();
    }

    // The context went without a word (its display was lost): nothing is
    // deleted or read back, the names are only forgotten.
    void abandon() {
        {
            std::lock_guard<std::recursive_mutex> guard(m_copiesMutex);
            m_withoutCopy.clear();
            m_reader = nullptr;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_alive = false;
        m_pending.clear();
    }

    // How the device reads a texture's GPU copy (main thread, any binding kept).
    using tReader = std::function<bool(const cTextureObject& texture, std::uint32_t* texels)>;
    void setReader(tReader reader) {
        std::lock_guard<std::recursive_mutex> guard(m_copiesMutex);
        m_reader = std::move(reader);
        m_mainThread = std::this_thread::get_id();
    }

    bool readTexels(const cTextureObject& texture, std::uint32_t* texels) override {
        std::lock_guard<std::recursive_mutex> guard(m_copiesMutex);
        if (!m_reader || std::this_thread::get_id() != m_mainThread || texture.gpu.name == 0) return false;
        return m_reader(texture, texels);
    }
    void copyDropped(cTextureObject* texture) override {
        std::lock_guard<std::recursive_mutex> guard(m_copiesMutex);
        m_withoutCopy.insert(texture);
    }
    void copyRestored(cTextureObject* texture) override {
        std::lock_guard<std::recursive_mutex> guard(m_copiesMutex);
        m_withoutCopy.erase(texture);
    }

private:
    std::mutex m_mutex;
    bool m_alive = true;
    std::vector<std::pair<eKind, UInt>> m_pending;
    std::atomic<bool> m_anyPending{false};  // m_pending has names (set under m_mutex)
    std::recursive_mutex m_copiesMutex;
    std::set<cTextureObject*> m_withoutCopy;
    tReader m_reader;
    std::thread::id m_mainThread;
};

// ------------------------------------------------------------------ value mapping

GLenum glBlend(UInt b) {
    switch (b) {
        case BLEND_ZERO: return GL_ZERO;
        case BLEND_ONE: return GL_ONE;
        case BLEND_SRCCOLOR: return GL_SRC_COLOR;
        case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case BLEND_SRCALPHA: return GL_SRC_ALPHA;
        case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case BLEND_DESTALPHA: return GL_DST_ALPHA;
        case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case BLEND_DESTCOLOR: return GL_DST_COLOR;
        case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

GLenum glBlendOp(UInt op) {
    switch (op) {
        case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case BLENDOP_MIN: return GL_MIN;
        case BLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLenum glCompare(UInt f) {
    switch (f) {
        case CMP_NEVER: return GL_NEVER;
        case CMP_LESS: return GL_LESS;
        case CMP_EQUAL: return GL_EQUAL;
        case CMP_LESSEQUAL: return GL_LEQUAL;
        case CMP_GREATER: return GL_GREATER;
        case CMP_NOTEQUAL: return GL_NOTEQUAL;
        case CMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum glStencilOpOf(UInt op) {
    switch (op) {
        case STENCILOP_ZERO: return GL_ZERO;
        case STENCILOP_REPLACE: return GL_REPLACE;
        case STENCILOP_INCRSAT: return GL_INCR;
        case STENCILOP_DECRSAT: return GL_DECR;
        case STENCILOP_INVERT: return GL_INVERT;
        case STENCILOP_INCR: return GL_INCR_WRAP;
        case STENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum glPrimitive(UInt type) {
    switch (type) {
        case PT_POINTLIST: return GL_POINTS;
        case PT_LINELIST: return GL_LINES;
        case PT_LINESTRIP: return GL_LINE_STRIP;
        case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

GLint glAddress(UInt a) {
    switch (a) {
        case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

void unpackColor(UInt argb, float out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

GLuint compile(GLenum type, const std::vector<const char*>& parts, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, GLsizei(parts.size()), parts.data(), nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(GLuint vs, GLuint fs, bool bindInputs, bool retrievable, std::string& error) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    if (bindInputs)
        for (int r = 0; r < 16; ++r) glBindAttribLocation(p, GLuint(r), ("qv_v" + std::to_string(r)).c_str());
    if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(p);
    glDetachShader(p, vs);
    glDetachShader(p, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The program linked from the vertex and fragment source parts: the one kept
// from an earlier run when the cache holds it, else compiled, linked and
// kept. 0 with the reason in error when it cannot be built.
GLuint buildProgram(gl::cProgramCache& cache, const std::vector<const char*>& vertexParts,
                    const std::vector<const char*>& fragmentParts, bool bindInputs, std::string& error) {
    const gl::sProgramKey key = cache.keeps() ? gl::programKey(vertexParts, fragmentParts, bindInputs)
                                              : gl::sProgramKey{};
    if (cache.keeps())
        if (const GLuint kept = cache.load(key)) return kept;
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexParts, error);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragmentParts, error) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    const GLuint program = link(vs, fs, bindInputs, cache.keeps(), error);
    if (program) cache.save(key, program);
    return program;
}

// What a program variant's texture stage and alpha test do. Values the
// stage treats alike are folded together so they share a variant.
struct sStageConfig {
    bool hasTexture = false;
    int colorOp = 0, colorArg1 = 0, colorArg2 = 0, alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    bool specularAdd = false, alphaTest = false;
    int alphaFunc = 0;
    bool modulate = false;

    // Bits 0..42.
    [[nodiscard]] std::uint64_t key() const {
        return std::uint64_t(hasTexture) | std::uint64_t(colorOp) << 1 | std::uint64_t(colorArg1) << 6 |
               std::uint64_t(colorArg2) << 12 | std::uint64_t(alphaOp) << 18 | std::uint64_t(alphaArg1) << 23 |
               std::uint64_t(alphaArg2) << 29 | std::uint64_t(specularAdd) << 35 | std::uint64_t(alphaTest) << 36 |
               std::uint64_t(alphaFunc) << 37 | std::uint64_t(modulate) << 41;
    }

    [[nodiscard]] std::string source() const {
        auto b = [](bool v) { return v ? "true" : "false"; };
        return std::string("const bool u_hasTexture = ") + b(hasTexture) +
               ";\nconst int u_colorOp = " + std::to_string(colorOp) +
               ";\nconst int u_colorArg1 = " + std::to_string(colorArg1) +
               ";\nconst int u_colorArg2 = " + std::to_string(colorArg2) +
               ";\nconst int u_alphaOp = " + std::to_string(alphaOp) +
               ";\nconst int u_alphaArg1 = " + std::to_string(alphaArg1) +
               ";\nconst int u_alphaArg2 = " + std::to_string(alphaArg2) +
               ";\nconst bool u_specularAdd = " + b(specularAdd) + ";\nconst bool u_alphaTest = " + b(alphaTest) +
               ";\nconst int u_alphaFunc = " + std::to_string(alphaFunc) + ";\nconst bool u_modulate = " + b(modulate) +
               ";\n";
    }
};

// An operation as the stage reads it: unknown ones act as 0 (the first argument).
int stageOpValue(UInt op) { return op < 32 ? int(op) : 0; }
// An argument as the stage reads it: the selector and the two modifiers.
int stageArgValue(UInt a) { return int((a & TA_SELECTMASK) | (a & (TA_COMPLEMENT | TA_ALPHAREPLICATE))); }
bool isDiffuseOrTexture(int a, int b) {
    auto diffuse = [](int v) { return v == TA_DIFFUSE || v == TA_CURRENT; };  // current is diffuse on stage 0
    return (a == TA_TEXTURE && diffuse(b)) || (b == TA_TEXTURE && diffuse(a));
}

// What a variant of the fixed vertex stage does.
struct sVertexConfig {
    bool pretransformed = false, hasNormal = false, hasDiffuse = false, hasSpecular = false, hasTex = false,
         lighting = false, indexed = false;
    int blendCount = 1, weightCount = 0;

    // Bits 0..11.
    [[nodiscard]] std::uint64_t key() const {
        return std::uint64_t(pretransformed) | std::uint64_t(hasNormal) << 1 | std::uint64_t(hasDiffuse) << 2 |
               std::uint64_t(hasSpecular) << 3 | std::uint64_t(hasTex) << 4 | std::uint64_t(lighting) << 5 |
               std::uint64_t(indexed) << 6 | std::uint64_t(blendCount - 1) << 7 | std::uint64_t(weightCount) << 9;
    }

    [[nodiscard]] std::string source() const {
        auto b = [](bool v) { return v ? "true" : "false"; };
        return std::string("const bool u_pretransformed = ") + b(pretransformed) +
               ";\nconst bool u_hasNormal = " + b(hasNormal) + ";\nconst bool u_hasDiffuse = " + b(hasDiffuse) +
               ";\nconst bool u_hasSpecular = " + b(hasSpecular) + ";\nconst bool u_hasTex = " + b(hasTex) +
               ";\nconst bool u_lighting = " + b(lighting) + ";\nconst bool u_indexed = " + b(indexed) +
               ";\nconst int u_blendCount = " + std::to_string(blendCount) +
               ";\nconst int u_weightCount = " + std::to_string(weightCount) + ";\n";
    }
};

// Uniforms of the texture stage, present in both kinds of program, with the
// values last sent so that unchanged ones are not sent again.
struct sStageUniforms {
    GLint tex = -1, tfactor = -1, alphaRef = -1, pixelOffset = -1;
    bool sent = false;
    UInt lastTfactor = 0, lastAlphaRef = 0, lastWidth = 0, lastHeight = 0;
    void find(GLuint p) {
        tex = glGetUniformLocation(p, "u_tex");
        tfactor = glGetUniformLocation(p, "u_tfactor");
        alphaRef = glGetUniformLocation(p, "u_alphaRef");
        pixelOffset = glGetUniformLocation(p, "u_pixelOffset");
    }
};

struct sFixedUniforms {
    GLint world = -1, view = -1, proj = -1, worldViewProj = -1, viewport = -1, globalAmbient = -1, matDiffuse = -1,
          matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, diffuseSrc = -1, ambientSrc = -1,
          specularSrc = -1, emissiveSrc = -1, normalize = -1, localViewer = -1, specularEnable = -1, lightCount = -1,
          lightType = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPos = -1, lightDir = -1,
          lightAtt = -1, lightSpot = -1;
    // What was last sent: serials of the device's state, and the viewport.
    std::uint64_t transforms = 0, lights = 0, lightingState = 0;
    UInt lastWidth = 0, lastHeight = 0;
    void find(GLuint p) {
        auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
        world = u("u_world");
        view = u("u_view");
        proj = u("u_proj");
        worldViewProj = u("u_worldViewProj");
        viewport = u("u_viewport");
        globalAmbient = u("u_globalAmbient");
        matDiffuse = u("u_matDiffuse");
        matAmbient = u("u_matAmbient");
        matSpecular = u("u_matSpecular");
        matEmissive = u("u_matEmissive");
        matPower = u("u_matPower");
        diffuseSrc = u("u_diffuseSrc");
        ambientSrc = u("u_ambientSrc");
        specularSrc = u("u_specularSrc");
        emissiveSrc = u("u_emissiveSrc");
        normalize = u("u_normalize");
        localViewer = u("u_localViewer");
        specularEnable = u("u_specularEnable");
        lightCount = u("u_lightCount");
        lightType = u("u_lightType");
        lightDiffuse = u("u_lightDiffuse");
        lightSpecular = u("u_lightSpecular");
        lightAmbient = u("u_lightAmbient");
        lightPos = u("u_lightPos");
        lightDir = u("u_lightDir");
        lightAtt = u("u_lightAtt");
        lightSpot = u("u_lightSpot");
    }
};

struct sFixedProgram {
    GLuint program = 0;
    sFixedUniforms fixed;
    sStageUniforms stage;
};

struct sShaderProgram {
    GLuint program = 0;
    bool failed = false;
    sStageUniforms stage;
    GLint constants = -1;
    std::uint64_t constantSerial = 0;
};

// ------------------------------------------------------------------ device

class cGLDevice final : public cDeviceCore {
public:
    cGLDevice(SDL_Window* window, SDL_GLContext context, const sPresentParameters& params, const sDeviceCaps& caps,
              std::shared_ptr<cGLReleaser> releaser)
        : cDeviceCore(params, caps, releaser), m_window(window), m_context(context), m_gl(std::move(releaser)) {
        m_gl->setReader(
            [this](const cTextureObject& texture, std::uint32_t* texels) { return readTexture(texture, texels); });
    }

    ~cGLDevice() override {
        if (displayLost()) {
            // The context went with its display: nothing of it may be asked
            // any more, and the program is ending. Only the objects that
            // outlive us learn that there is nothing left to free.
            m_gl->abandon();
            return;
        }
        SDL_GL_MakeCurrent(m_window, m_context);
        m_gl->drain();
        for (auto& [key, sp] : m_programs)
            if (sp.program) glDeleteProgram(sp.program);
        for (auto& [key, fp] : m_fixedPrograms)
            if (fp.program) glDeleteProgram(fp.program);
        if (m_sampler) glDeleteSamplers(1, &m_sampler);
        if (m_vao) glDeleteVertexArrays(1, &m_vao);
        destroyTarget();
        m_gl->close();  // objects that outlive us have nothing left to free
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }

    // Builds what the device draws with; false with t_lastError set.
    // programFolder: where linked programs are kept between runs ("" none).
    bool init(const std::string& programFolder) {
        m_programCache = gl::cProgramCache(programFolder);
        // The sprite variant: a device that cannot build it is of no use.
        sVertexConfig vc;
        vc.pretransformed = vc.hasDiffuse = vc.hasTex = true;
        sStageConfig sc;
        sc.hasTexture = sc.modulate = true;
        sc.colorOp = sc.alphaOp = TOP_MODULATE;
        sc.colorArg1 = sc.alphaArg1 = TA_TEXTURE;
        if (!fixedProgram(vc, sc)) return false;
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenSamplers(1, &m_sampler);
        glBindSampler(0, m_sampler);
        glActiveTexture(GL_TEXTURE0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_anisotropy = SDL_GL_ExtensionSupported("GL_EXT_texture_filter_anisotropic") == SDL_TRUE;
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor >= 45 || SDL_GL_ExtensionSupported("GL_ARB_clip_control"))
            m_clipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
        // Mesa's software renderers on X11 draw into a buffer of their own
        // and copy it to the window on a swap: the window's back buffer keeps
        // its frame. Elsewhere a swap may hand over another buffer.
        const char* video = SDL_GetCurrentVideoDriver();
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        m_swapCopies = video && std::strcmp(video, "x11") == 0 && renderer &&
                       (std::strncmp(renderer, "llvmpipe", 8) == 0 || std::strncmp(renderer, "softpipe", 8) == 0);
        if (!applyParams(m_params)) return false;
        return true;
    }

    // ---- frame

    HResult testCooperativeLevel() override { return kOk; }

    HResult reset(const sPresentParameters& params) override {
        if (m_inScene) return kErrInvalidCall;
        current();
        const sPresentParameters previous = m_params;
        if (!applyParams(params)) {
            applyParams(previous);
            return kErrOutOfVideoMemory;
        }
        resetState();
        forgetSentState();
        bumpContentGeneration();
        for (auto& [key, fp] : m_fixedPrograms) fp.fixed.transforms = fp.fixed.lights = fp.fixed.lightingState = 0;
        return kOk;
    }

    HResult present() override {
        if (m_inScene) return kErrInvalidCall;
        current();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(m_window, &dw, &dh);
        setDrawArea(nullptr);  // the copy and the next frame reach the whole target
        if (m_direct) {
            SDL_GL_SwapWindow(m_window);
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            fullColorMask();
            const bool same = UInt(dw) == m_width && UInt(dh) == m_height;
            // Rows are stored top first: the blit turns them the right way up.
            glBlitFramebuffer(0, 0, GLint(m_width), GLint(m_height), 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                              same ? GL_NEAREST : GL_LINEAR);
            SDL_GL_SwapWindow(m_window);
            glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        }
        masksTouched(CLEAR_TARGET);  // the copy writes through a full colour mask
        ++m_presentCount;
        if (m_exitAfterFirstFrame) {
            // Start-up measurement: the process ends once its first frame is on screen.
            glFinish();
            std::_Exit(0);
        }
        drain();
        // The frame's counts close here; GL calls are those made on this
        // thread since the last present.
        m_frame.glCalls = gl::t_glCalls - m_glCallsAtFrame;
        closeFrameCounters();
        m_glCallsAtFrame = gl::t_glCalls;
        // The window changed size: the next frame is drawn where it fits.
        if (dw != m_checkedWidth || dh != m_checkedHeight) {
            m_checkedWidth = dw;
            m_checkedHeight = dh;
            if (m_direct != drawsToWindow(m_params, dw, dh) && !buildTarget(m_params)) return kErrDeviceLost;
        }
        return kOk;
    }

    HResult clear(UInt flags, UInt color, float z, UInt stencil) override {
        if (flags == 0 || (flags & ~(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL))) return kErrInvalidCall;
        if ((flags & CLEAR_ZBUFFER) && !m_hasDepth) return kErrInvalidCall;
        if ((flags & CLEAR_STENCIL) && !m_hasStencil) return kErrInvalidCall;
        current();
        // Depth and stencil are only seen by draws that test them: their
        // clear waits for the first such draw (a 2D frame never makes it),
        // the later of two clears of one buffer standing.
        if (flags & CLEAR_ZBUFFER) m_pendingDepth = std::clamp(z, 0.0f, 1.0f);
        if (flags & CLEAR_STENCIL) m_pendingStencil = stencil;
        m_pendingClear |= flags & (CLEAR_ZBUFFER | CLEAR_STENCIL);
        if (!(flags & CLEAR_TARGET)) return kOk;
        // The target stays bound between calls; masks and clear values are
        // sent only when they differ from those in force.
        fullColorMask();
        if (!m_clearValuesKnown || color != m_clearColor) {
            float c[4];
            unpackColor(color, c);
            glClearColor(c[0], c[1], c[2], c[3]);
            m_clearColor = color;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        masksTouched(CLEAR_TARGET);  // the masks changed behind the state cache
        return kOk;
    }

    HResult beginScene() override {
        if (m_inScene) return kErrInvalidCall;
        m_inScene = true;
        current();
        drain();
        return kOk;
    }

    HResult endScene() override {
        if (!m_inScene) return kErrInvalidCall;
        m_inScene = false;
        glFlush();
        return kOk;
    }

    HResult readBackBuffer(const sRect& r, std::vector<UInt>& argb) override {
        argb.clear();
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || UInt(r.right) > m_width ||
            UInt(r.bottom) > m_height)
            return kErrInvalidCall;
        current();
        const GLsizei w = r.right - r.left, h = r.bottom - r.top;
        argb.resize(std::size_t(w) * std::size_t(h));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        if (!m_direct) {
            // The off-screen buffer stores the top row first, as read-back wants them.
            glReadPixels(r.left, r.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
        } else {
            // The window's back buffer stores the bottom row first.
            glReadPixels(r.left, GLint(m_height) - r.bottom, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
            for (GLsizei top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
                std::swap_ranges(argb.begin() + std::ptrdiff_t(top) * w, argb.begin() + std::ptrdiff_t(top + 1) * w,
                                 argb.begin() + std::ptrdiff_t(bottom) * w);
        }
        if (glGetError() == GL_OUT_OF_MEMORY) {
            argb.clear();
            return kErrOutOfMemory;
        }
        return kOk;
    }

    // The off-screen target keeps its frame; so does the window's back
    // buffer, which this driver copies to the front on a swap.
    bool keepsLastFrame() const override { return true; }

    // The off-screen target is only ever copied from; the window's back
    // buffer keeps its frame through a swap where the swap copies it.
    bool keepsDrawnFrame() const override { return !m_direct || m_swapCopies; }

    HResult setDrawArea(const sRect* r) override {
        if (!r) {
            if (m_areaLimited) {
                current();
                glDisable(GL_SCISSOR_TEST);
            }
            m_areaLimited = false;
            return kOk;
        }
        if (r->left < 0 || r->top < 0 || r->left >= r->right || r->top >= r->bottom || UInt(r->right) > m_width ||
            UInt(r->bottom) > m_height)
            return kErrInvalidCall;
        if (!keepsDrawnFrame()) return kErrNotAvailable;
        current();
        if (!m_areaLimited) glEnable(GL_SCISSOR_TEST);
        m_areaLimited = true;
        // Window coordinates count rows from the bottom; the off-screen
        // target stores its top row first.
        glScissor(r->left, m_direct ? GLint(m_height) - r->bottom : r->top, r->right - r->left, r->bottom - r->top);
        return kOk;
    }

    sFrameCounters currentFrameCounters() const override {
        sFrameCounters counters = m_frame;
        counters.glCalls = gl::t_glCalls - m_glCallsAtFrame;
        return counters;
    }

    // ---- shaders

    HResult createVertexShader(const UInt* declaration, std::size_t declarationCount, const UInt* function,
                               std::size_t functionCount, UInt& handle, UInt /*usage*/) override {
        handle = 0;
        sVertexShaderObject shader;
        HResult r = parseShader(declaration, declarationCount, function, functionCount, shader);
        if (failed(r)) return r;
        const tVertexShaderTranslator translate = g_translator.load();
        if (!translate) return kErrNotAvailable;
        std::string error;
        if (!translate(shader.tokens.data(), shader.tokens.size(), shader.glsl, error)) return kErrInvalidCall;
        // Our own main runs the translated one, then moves pixel centres.
        const std::string kMain = "void main()";
        const auto at = shader.glsl.find(kMain);
        if (at != std::string::npos && shader.glsl.find(kMain, at + 1) == std::string::npos) {
            shader.glsl.replace(at, kMain.size(), "void qv_translated_main()");
            shader.glsl += gl::kShaderVertexTail;
        }
        return addShader(std::move(shader), handle);
    }

    HResult deleteVertexShader(UInt handle) override {
        // Every variant built for the shader goes with it.
        auto it = m_programs.lower_bound({handle, 0});
        while (it != m_programs.end() && it->first.first == handle) {
            if (it->second.program) m_gl->releaseName(iGpuReleaser::Program, it->second.program);
            it = m_programs.erase(it);
        }
        m_program = 0;
        return cDeviceCore::deleteVertexShader(handle);
    }

    // ---- drawing

    HResult drawPrimitive(UInt type, UInt startVertex, UInt primitiveCount) override {
        return draw(false, type, 0, 0, startVertex, primitiveCount);
    }

    HResult drawIndexedPrimitive(UInt type, UInt minIndex, UInt numVertices, UInt startIndex,
                                 UInt primitiveCount) override {
        return draw(true, type, minIndex, numVertices, startIndex, primitiveCount);
    }

private:
    void useProgram(GLuint program) {
        if (program == m_program) return;
        m_program = program;
        glUseProgram(program);
    }

    // Frees the names of dead objects; the bindings made with them are gone.
    void drain() {
        if (!m_gl->drain()) return;
        m_boundArrayBuffer = m_boundElementBuffer = m_boundTexture = m_layoutName = 0;
    }

    // The depth and stencil clears put off by clear(), made now through
    // full masks; the masks of the next draw are sent again.
    void clearPending() {
        GLbitfield bits = 0;
        if (m_pendingClear & CLEAR_ZBUFFER) {
            if (!m_depthMaskOn) glDepthMask(GL_TRUE);
            m_depthMaskOn = true;
            if (!m_clearValuesKnown || m_pendingDepth != m_clearDepth) glClearDepth(m_pendingDepth);
            m_clearDepth = m_pendingDepth;
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (m_pendingClear & CLEAR_STENCIL) {
            if (!m_stencilMaskFull) glStencilMask(0xFFFFFFFFu);
            m_stencilMaskFull = true;
            if (!m_clearValuesKnown || m_pendingStencil != m_clearStencil) glClearStencil(GLint(m_pendingStencil));
            m_clearStencil = m_pendingStencil;
            bits |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(bits);
        masksTouched(m_pendingClear);
        m_pendingClear = 0;
    }

    // Writes to every colour channel (clears and the present's copy).
    void fullColorMask() {
        if (!m_colorMaskFull) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_colorMaskFull = true;
    }

    void current() {
        if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_window, m_context);
    }

    void destroyTarget() {
        if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
        if (m_colorRb) glDeleteRenderbuffers(1, &m_colorRb);
        if (m_depthRb) glDeleteRenderbuffers(1, &m_depthRb);
        m_fbo = m_colorRb = m_depthRb = 0;
        m_hasDepth = m_hasStencil = false;
        m_fixed.program = nullptr;  // chosen with the target's depth and stencil
    }

    // The back buffer, the window mode and the swap interval of a set of
    // present parameters.
    bool applyParams(const sPresentParameters& in) {
        sPresentParameters p = in;
        if (!p.windowed)
            SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        else if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(m_window, 0);
        if (p.backBufferWidth == 0 || p.backBufferHeight == 0) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(m_window, &dw, &dh);
            if (p.backBufferWidth == 0) p.backBufferWidth = UInt(std::max(dw, 1));
            if (p.backBufferHeight == 0) p.backBufferHeight = UInt(std::max(dh, 1));
        }
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
        if (p.backBufferWidth > UInt(maxSize) || p.backBufferHeight > UInt(maxSize)) {
            t_lastError = "back buffer larger than the renderer allows";
            return false;
        }
        if (!buildTarget(p)) return false;
        SDL_GL_SetSwapInterval(p.presentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        m_params = p;
        return true;
    }

    static bool hasStencil(UInt depthFormat) {
        return depthFormat != FMT_D16 && depthFormat != FMT_D16_LOCKABLE && depthFormat != FMT_D24X8 &&
               depthFormat != FMT_D32;
    }

    // Whether frames can be drawn straight into the window's back buffer:
    // it has the size, the channels and the depth and stencil asked for, and
    // its contents need not outlive a present. That saves a full-screen copy
    // per frame; otherwise the device draws off-screen and present() copies.
    bool drawsToWindow(const sPresentParameters& p, int drawableWidth, int drawableHeight) {
        if (!m_clipControl || p.swapEffect == SWAPEFFECT_COPY || UInt(drawableWidth) != p.backBufferWidth ||
            UInt(drawableHeight) != p.backBufferHeight)
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0;
        glGetIntegerv(GL_RED_BITS, &red);
        glGetIntegerv(GL_GREEN_BITS, &green);
        glGetIntegerv(GL_BLUE_BITS, &blue);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        if (red != 8 || green != 8 || blue != 8 || samples != 0) return false;
        // Without alpha in the format, blending must read a destination alpha of 1.
        if ((alpha == 8) != (p.backBufferFormat == FMT_A8R8G8B8) || (alpha != 0 && alpha != 8)) return false;
        if (!p.enableAutoDepthStencil) return true;
        const UInt f = p.autoDepthStencilFormat;
        const GLint depthWanted = f == FMT_D16 || f == FMT_D16_LOCKABLE ? 16 : 24;
        return depth == depthWanted && (!hasStencil(f) || stencil == 8);
    }

    // The target frames are drawn into, for the present parameters p (sizes
    // filled in), cleared to black as a fresh back buffer would be.
    bool buildTarget(const sPresentParameters& p) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(m_window, &dw, &dh);
        destroyTarget();
        m_direct = drawsToWindow(p, dw, dh);
        // The window stores its bottom row first: an upper-left origin turns
        // it into the top-first layout the off-screen buffer has, edge rule
        // and winding included.
        if (m_clipControl) m_clipControl(m_direct ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        if (m_direct) {
            m_hasDepth = p.enableAutoDepthStencil;
            m_hasStencil = p.enableAutoDepthStencil && hasStencil(p.autoDepthStencilFormat);
        } else if (!buildOffscreenTarget(p)) {
            return false;
        }
        m_width = p.backBufferWidth;
        m_height = p.backBufferHeight;
        glViewport(0, 0, GLsizei(m_width), GLsizei(m_height));
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClearStencil(0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        m_clearColor = 0xFF000000u;
        m_clearDepth = 1;
        m_clearStencil = 0;
        m_clearValuesKnown = true;
        m_pendingClear = 0;
        m_colorMaskFull = m_depthMaskOn = m_stencilMaskFull = true;
        m_checkedWidth = dw;
        m_checkedHeight = dh;
        glDisable(GL_SCISSOR_TEST);
        m_areaLimited = false;
        glClear(GL_COLOR_BUFFER_BIT | (m_hasDepth ? GL_DEPTH_BUFFER_BIT : 0) |
                (m_hasStencil ? GL_STENCIL_BUFFER_BIT : 0));
        forgetSentState();
        m_attributesKnown = false;  // every array is set again
        bumpContentGeneration();    // the new target holds no frame yet
        return true;
    }

    bool buildOffscreenTarget(const sPresentParameters& p) {
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glGenRenderbuffers(1, &m_colorRb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colorRb);
        // Without alpha in the format, blending reads a destination alpha of 1.
        const GLenum colorFormat = p.backBufferFormat == FMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8;
        glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, GLsizei(p.backBufferWidth), GLsizei(p.backBufferHeight));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRb);
        if (p.enableAutoDepthStencil) {
            GLenum depthFormat = GL_DEPTH24_STENCIL8;
            switch (p.autoDepthStencilFormat) {
                case FMT_D16:
                case FMT_D16_LOCKABLE: depthFormat = GL_DEPTH_COMPONENT16; break;
                case FMT_D24X8:
                case FMT_D32: depthFormat = GL_DEPTH_COMPONENT24; break;
                default: break;  // the stencil formats
            }
            m_hasStencil = depthFormat == GL_DEPTH24_STENCIL8;
            m_hasDepth = true;
            glGenRenderbuffers(1, &m_depthRb);
            glBindRenderbuffer(GL_RENDERBUFFER, m_depthRb);
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, GLsizei(p.backBufferWidth),
                                  GLsizei(p.backBufferHeight));
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, m_hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, m_depthRb);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            t_lastError = "the back buffer could not be made";
            destroyTarget();
            return false;
        }
        return true;
    }

    // Makes bytes [from, to) of the buffer current on the GPU and leaves
    // the buffer bound to target. Dynamic buffers take new contents in fresh
    // storage (so draws in flight keep theirs) and only the ranges draws
    // read are written, through unsynchronised maps of ranges no draw in
    // flight reads.
    //
    // Storage of the buffer's size that exists already is not made again
    // for new contents: the map of their first range invalidates the whole
    // buffer, which a driver serves by handing over fresh storage while
    // draws in flight read the old, or, where draws take their vertices as
    // they are issued (a software rasteriser), by writing in place. Making
    // it anew with glBufferData costs what the whole buffer costs (a
    // software rasteriser allocates and zeroes all of it) each time, though a
    // frame with a few sprites writes a few hundred bytes of it.
    template <class B>
    void upload(B* buffer, GLenum target, GLuint& bound, UInt from, UInt to, bool compare) {
        if (!buffer->gpu.name) {
            glGenBuffers(1, &buffer->gpu.name);
            buffer->gpu.storage = 0;
        }
        if (bound != buffer->gpu.name) {
            bound = buffer->gpu.name;
            glBindBuffer(target, bound);
        }
        const bool hadStorage = buffer->gpu.storage == buffer->desc().size;
        const sUploadPlan plan = planUpload(buffer->gpu, buffer->desc(), buffer->bytes(), buffer->version(), from, to,
                                            compare);
        const GLsizeiptr size = GLsizeiptr(buffer->desc().size);
        if (plan.whole) glBufferData(target, size, buffer->bytes(), GL_STATIC_DRAW);
        // New contents with nothing to write yet: the old storage goes all the same.
        const bool invalidateByMap = plan.storage && hadStorage && plan.ranges > 0;
        if (plan.storage && !invalidateByMap) glBufferData(target, size, nullptr, GL_STREAM_DRAW);
        for (int i = 0; i < plan.ranges; ++i) {
            const GLsizeiptr length = GLsizeiptr(plan.to[i] - plan.from[i]);
            // Invalidating the whole buffer needs a synchronised map: an
            // unsynchronised one would let the driver write into what draws
            // in flight still read.
            const GLbitfield access = invalidateByMap && i == 0
                                          ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
                                          : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
            void* dst = glMapBufferRange(target, GLintptr(plan.from[i]), length, access);
            if (dst) {
                std::memcpy(dst, buffer->bytes() + plan.from[i], std::size_t(length));
                if (glUnmapBuffer(target) == GL_TRUE) continue;
            }
            // The map failed: send the range the plain way.
            glBufferSubData(target, GLintptr(plan.from[i]), length, buffer->bytes() + plan.from[i]);
        }
    }

    void bindTexture(cTextureObject* t) {
        const bool changed = textureChanged(t);
        if (!t) {
            if (changed || m_boundTexture != 0) glBindTexture(GL_TEXTURE_2D, 0);
            m_boundTexture = 0;
            return;
        }
        const bool fresh = t->gpu.name == 0;
        if (fresh) glGenTextures(1, &t->gpu.name);
        if (changed || m_boundTexture != t->gpu.name) glBindTexture(GL_TEXTURE_2D, t->gpu.name);
        m_boundTexture = t->gpu.name;
        if (!textureNeedsUpload(t)) {
            // A copy brought back by a read goes again once the GPU has
            // held the texture unchanged for a while.
            if ((t->usage() & USAGE_DEVICE_COPY) && t->hasTexels() &&
                m_presentCount - t->gpu.uploadedAtFrame >= kKeepCopyFrames)
                t->dropTexels(t->gpu.uploadedVersion);
            return;
        }
        t->gpu.uploadedAtFrame = m_presentCount;
        if (fresh) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            if (t->format() == FMT_X8R8G8B8) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
        if (!t->hasTexels()) {
            // Made without a CPU copy: storage of its own, left as the driver
            // gives it (GL leaves it undefined; a software rasteriser has not
            // touched it). A band of rows is zeroed when the first write
            // reaches it, so rows nothing was written to take no memory (a
            // texture page's rows below its last shelf).
            if (fresh) {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(t->width()), GLsizei(t->height()), 0, GL_BGRA,
                             GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
                t->gpu.definedBands.assign((t->height() + kBandRows - 1) / kBandRows, false);
            }
            // Kept on the GPU alone: only the rectangles written since.
            for (const cTextureObject::sPatch& patch : t->takePatches()) {
                // A row more on each side: a filtered draw at the patch's
                // edge samples its neighbour rows too.
                defineBands(*t, UInt(std::max(patch.rect.top - 1, 0)), UInt(patch.rect.bottom) + 1);
                glTexSubImage2D(GL_TEXTURE_2D, 0, patch.rect.left, patch.rect.top, patch.rect.right - patch.rect.left,
                                patch.rect.bottom - patch.rect.top, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                                patch.texels.data());
            }
            return;
        }
        t->gpu.definedBands.clear();  // the whole image goes now
        if (fresh) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(t->width()), GLsizei(t->height()), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, t->texels());
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(t->width()), GLsizei(t->height()), GL_BGRA,
                            GL_UNSIGNED_INT_8_8_8_8_REV, t->texels());
        }
        // The driver has its own copy now: the CPU copy of a texture that
        // allows it goes at once (later writes travel as patches), so that
        // an image is not held twice while the first frames draw it.
        if (t->usage() & USAGE_DEVICE_COPY) t->dropTexels(t->gpu.uploadedVersion);
    }

    // Uploaded through the binding a draw would use: the next draw binds
    // its own texture again, as after any other texture.
    void uploadTexture(cTextureObject* t) override {
        current();
        bindTexture(t);
    }

    // Zeroes the bands of rows [top, bottom) of a texture made empty that no
    // write has reached yet (the texture bound).
    static void defineBands(cTextureObject& t, UInt top, UInt bottom) {
        std::vector<bool>& bands = t.gpu.definedBands;
        for (UInt b = top / kBandRows; b < bands.size() && b * kBandRows < bottom; ++b) {
            if (bands[b]) continue;
            const UInt y = b * kBandRows, rows = std::min(kBandRows, t.height() - y);
            const std::vector<std::uint32_t> zero(std::size_t(t.width()) * rows, 0u);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(y), GLsizei(t.width()), GLsizei(rows), GL_BGRA,
                            GL_UNSIGNED_INT_8_8_8_8_REV, zero.data());
            bands[b] = true;
        }
    }

    // A texture's GPU copy into texels (width x height); the binding in
    // force is kept. Bands no write has reached read as zero.
    bool readTexture(const cTextureObject& t, std::uint32_t* texels) {
        current();
        while (glGetError() != GL_NO_ERROR) {
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, t.gpu.name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        const std::vector<bool>& bands = t.gpu.definedBands;
        for (UInt b = 0; b < bands.size(); ++b)
            if (!bands[b]) {
                const UInt y = b * kBandRows, rows = std::min(kBandRows, t.height() - y);
                std::fill_n(texels + std::size_t(y) * t.width(), std::size_t(rows) * t.width(), 0u);
            }
        return glGetError() == GL_NO_ERROR;
    }

    void applySampler() {
        std::uint64_t key = 0;
        if (!samplerChanged(key)) return;
        const UInt u = UInt(key & 7), v = UInt(key >> 3 & 7), mag = UInt(key >> 6 & 7), min = UInt(key >> 9 & 7);
        const UInt aniso = UInt(key >> 12 & 0xFF), border = UInt(key >> 20);
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, glAddress(u));
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, glAddress(v));
        glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, mag >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, min >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        if (m_anisotropy) {
            const bool wanted = mag == TEXF_ANISOTROPIC || min == TEXF_ANISOTROPIC;
            glSamplerParameterf(m_sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, wanted ? float(aniso) : 1.0f);
        }
        float bc[4];
        unpackColor(border, bc);
        glSamplerParameterfv(m_sampler, GL_TEXTURE_BORDER_COLOR, bc);
    }

    // Sends the raster settings that differ from those sent last.
    void applyRasterState() {
        sRasterState w;
        const UInt changed = rasterChanges(m_hasDepth, m_hasStencil, w);
        if (!changed) return;
        auto toggle = [](GLenum cap, UInt on) { on ? glEnable(cap) : glDisable(cap); };
        if (changed & RASTER_BLEND) {
            toggle(GL_BLEND, w.blend[0]);
            if (w.blend[0]) {
                glBlendFunc(glBlend(w.blend[1]), glBlend(w.blend[2]));
                glBlendEquation(glBlendOp(w.blend[3]));
            }
        }
        if (changed & RASTER_DEPTH) {
            toggle(GL_DEPTH_TEST, w.depth[0]);
            if (w.depth[0]) {
                glDepthFunc(glCompare(w.depth[1]));
                glDepthMask(w.depth[2] ? GL_TRUE : GL_FALSE);
                m_depthMaskOn = w.depth[2] != 0;
            }
        }
        if (changed & RASTER_STENCIL) {
            toggle(GL_STENCIL_TEST, w.stencil[0]);
            if (w.stencil[0]) {
                glStencilFunc(glCompare(w.stencil[1]), GLint(w.stencil[2]), w.stencil[3]);
                glStencilOp(glStencilOpOf(w.stencil[4]), glStencilOpOf(w.stencil[5]), glStencilOpOf(w.stencil[6]));
                glStencilMask(w.stencil[7]);
                m_stencilMaskFull = w.stencil[7] == 0xFFFFFFFFu;
            }
        }
        // With rows stored top first, a triangle clockwise on screen is
        // counter-clockwise to GL, a front face: culling counter-clockwise
        // triangles drops GL's back faces. The front face stays GL_CCW.
        if (changed & RASTER_CULL) {
            toggle(GL_CULL_FACE, w.cull != CULL_NONE);
            if (w.cull != CULL_NONE) glCullFace(w.cull == CULL_CW ? GL_FRONT : GL_BACK);
        }
        if (changed & RASTER_FILL)
            glPolygonMode(GL_FRONT_AND_BACK, w.fill == FILL_POINT       ? GL_POINT
                                             : w.fill == FILL_WIREFRAME ? GL_LINE
                                                                        : GL_FILL);
        if (changed & RASTER_COLORMASK) {
            glColorMask(w.colorMask & 1 ? GL_TRUE : GL_FALSE, w.colorMask & 2 ? GL_TRUE : GL_FALSE,
                        w.colorMask & 4 ? GL_TRUE : GL_FALSE, w.colorMask & 8 ? GL_TRUE : GL_FALSE);
            m_colorMaskFull = w.colorMask == 0xF;
        }
    }

    // Whether the alpha test drops only fragments the blend leaves unseen: it
    // passes every alpha over 0 of 255, the blend mixes by source alpha
    // (source alpha 0 leaves the target's colour and alpha as they were) and
    // nothing writes depth or stencil. The program then runs without the
    // test, which costs the rasteriser its early-out on every fragment.
    bool alphaTestChangesNothing() const {
        if (!renderState(RS_ALPHABLENDENABLE) || renderState(RS_SRCBLEND) != BLEND_SRCALPHA ||
            renderState(RS_DESTBLEND) != BLEND_INVSRCALPHA || renderState(RS_BLENDOP) != BLENDOP_ADD)
            return false;
        const UInt f = renderState(RS_ALPHAFUNC), ref = renderState(RS_ALPHAREF) & 0xFF;
        const bool dropsOnlyZero = ((f == CMP_GREATER || f == CMP_NOTEQUAL) && ref == 0) ||
                                   (f == CMP_GREATEREQUAL && ref == 1);
        const bool writesDepth = m_hasDepth && renderState(RS_ZENABLE) && renderState(RS_ZWRITEENABLE);
        const bool usesStencil = m_hasStencil && renderState(RS_STENCILENABLE);
        return dropsOnlyZero && !writesDepth && !usesStencil;
    }

    // The texture stage and alpha test as the current state sets them.
    sStageConfig stageConfig(bool textured, bool allowModulate) const {
        sStageConfig c;
        c.hasTexture = textured;
        c.colorOp = stageOpValue(stageState(0, TSS_COLOROP));
        if (c.colorOp != TOP_DISABLE) {  // a disabled stage passes the diffuse colour, whatever else is set
            c.colorArg1 = stageArgValue(stageState(0, TSS_COLORARG1));
            c.colorArg2 = stageArgValue(stageState(0, TSS_COLORARG2));
            c.alphaOp = stageOpValue(stageState(0, TSS_ALPHAOP));
            if (c.alphaOp != TOP_DISABLE) {
                c.alphaArg1 = stageArgValue(stageState(0, TSS_ALPHAARG1));
                c.alphaArg2 = stageArgValue(stageState(0, TSS_ALPHAARG2));
            }
            c.specularAdd = renderState(RS_SPECULARENABLE) != 0;
        }
        c.alphaTest = renderState(RS_ALPHATESTENABLE) != 0 && !alphaTestChangesNothing();
        if (c.alphaTest) {
            const UInt f = renderState(RS_ALPHAFUNC);
            c.alphaFunc = f >= CMP_NEVER && f < CMP_ALWAYS ? int(f) : 0;  // the rest always pass
        }
        c.modulate = allowModulate && c.colorOp == TOP_MODULATE && c.alphaOp == TOP_MODULATE && !c.specularAdd &&
                     isDiffuseOrTexture(c.colorArg1, c.colorArg2) && isDiffuseOrTexture(c.alphaArg1, c.alphaArg2);
        return c;
    }

    void setStageUniforms(sStageUniforms& s) {
        if (!s.sent) {
            s.sent = true;
            glUniform1i(s.tex, 0);
            s.lastTfactor = ~renderState(RS_TEXTUREFACTOR);
            s.lastAlphaRef = ~0u;
        }
        const UInt tfactor = renderState(RS_TEXTUREFACTOR);
        if (tfactor != s.lastTfactor) {
            s.lastTfactor = tfactor;
            float tf[4];
            unpackColor(tfactor, tf);
            glUniform4fv(s.tfactor, 1, tf);
        }
        const UInt ref = renderState(RS_ALPHAREF) & 0xFF;
        if (ref != s.lastAlphaRef) {
            s.lastAlphaRef = ref;
            glUniform1i(s.alphaRef, GLint(ref));
        }
        if (s.lastWidth != m_width || s.lastHeight != m_height) {
            s.lastWidth = m_width;
            s.lastHeight = m_height;
            glUniform2f(s.pixelOffset, 1.0f / float(m_width), 1.0f / float(m_height));
        }
    }

    static void color4(GLint loc, const sColorValue& c) { glUniform4f(loc, c.r, c.g, c.b, c.a); }

    // The vertex stage a format and the current state ask for.
    sVertexConfig vertexConfig(const sFvfLayout& l) const {
        sVertexConfig c;
        c.hasDiffuse = l.hasDiffuse;
        c.hasSpecular = l.hasSpecular;
        c.hasTex = l.texCount > 0;
        if (l.pretransformed) {  // no transforms, no blending, no lighting
            c.pretransformed = true;
            return c;
        }
        c.hasNormal = l.hasNormal;
        const UInt vb = renderState(RS_VERTEXBLEND);
        if (vb >= VBF_1WEIGHTS && vb <= VBF_3WEIGHTS) c.blendCount = int(vb) + 1;
        c.indexed = renderState(RS_INDEXEDVERTEXBLENDENABLE) && vb != VBF_DISABLE && l.blendValues > 0;
        const int weights = int(l.blendValues) - (l.lastBetaUByte4 || c.indexed ? 1 : 0);
        c.weightCount = std::clamp(weights, 0, 4);  // the shader reads at most four
        c.lighting = renderState(RS_LIGHTING) != 0;
        return c;
    }

    // The fixed program variant for a vertex and a stage configuration,
    // built on first use; null with t_lastError set when it cannot be built.
    sFixedProgram* fixedProgram(const sVertexConfig& vc, const sStageConfig& sc) {
        const std::uint64_t key = vc.key() | sc.key() << 12;
        auto it = m_fixedPrograms.find(key);
        if (it == m_fixedPrograms.end()) {
            std::string error;
            const std::string vsConsts = vc.source(), fsConsts = sc.source();
            const GLuint program = buildProgram(
                m_programCache, {gl::kFixedVertexHead, vsConsts.c_str(), gl::kFixedVertexShader},
                {gl::kFixedFragmentHead, fsConsts.c_str(), gl::kStageFunctions, gl::kFixedFragmentMain}, false, error);
            if (!program) {
                t_lastError = error;
                return nullptr;
            }
            it = m_fixedPrograms.emplace(key, sFixedProgram{}).first;
            it->second.program = program;
            it->second.fixed.find(program);
            it->second.stage.find(program);
        }
        return &it->second;
    }

    void setFixedUniforms(sFixedUniforms& u, const sVertexConfig& vc) {
        if (u.lastWidth != m_width || u.lastHeight != m_height) {
            u.lastWidth = m_width;
            u.lastHeight = m_height;
            glUniform2f(u.viewport, float(m_width), float(m_height));
        }
        if (vc.pretransformed) return;
        if (u.transforms != transformSerial()) {
            u.transforms = transformSerial();
            // A variant uses either the three matrices or their product.
            if (u.worldViewProj >= 0) {
                const sMatrix wvp = transform(worldMatrix(0)) * transform(TS_VIEW) * transform(TS_PROJECTION);
                glUniformMatrix4fv(u.worldViewProj, 1, GL_FALSE, &wvp.m[0][0]);
            } else {
                glUniformMatrix4fv(u.world, GLsizei(worldMatricesInUse()), GL_FALSE,
                                   &transform(worldMatrix(0)).m[0][0]);
                glUniformMatrix4fv(u.view, 1, GL_FALSE, &transform(TS_VIEW).m[0][0]);
                glUniformMatrix4fv(u.proj, 1, GL_FALSE, &transform(TS_PROJECTION).m[0][0]);
            }
            u.lights = 0;  // light positions follow the view
        }
        if (!vc.lighting) return;
        if (u.lightingState != stateSerial()) {
            u.lightingState = stateSerial();
            float amb[4];
            unpackColor(renderState(RS_AMBIENT), amb);
            glUniform4fv(u.globalAmbient, 1, amb);
            const bool colorVertex = renderState(RS_COLORVERTEX) != 0;
            auto src = [&](UInt state) { return colorVertex ? GLint(renderState(state)) : 0; };
            glUniform1i(u.diffuseSrc, src(RS_DIFFUSEMATERIALSOURCE));
            glUniform1i(u.ambientSrc, src(RS_AMBIENTMATERIALSOURCE));
            glUniform1i(u.specularSrc, src(RS_SPECULARMATERIALSOURCE));
            glUniform1i(u.emissiveSrc, src(RS_EMISSIVEMATERIALSOURCE));
            glUniform1i(u.normalize, renderState(RS_NORMALIZENORMALS) ? 1 : 0);
            glUniform1i(u.localViewer, renderState(RS_LOCALVIEWER) ? 1 : 0);
            glUniform1i(u.specularEnable, renderState(RS_SPECULARENABLE) ? 1 : 0);
        }
        if (u.lights == lightSerial()) return;
        u.lights = lightSerial();
        const sMaterial& m = material();
        color4(u.matDiffuse, m.diffuse);
        color4(u.matAmbient, m.ambient);
        color4(u.matSpecular, m.specular);
        color4(u.matEmissive, m.emissive);
        glUniform1f(u.matPower, m.power);
        const sMatrix& view = transform(TS_VIEW);
        GLint type[gl::kMaxLights] = {};
        float dif[gl::kMaxLights][4] = {}, spe[gl::kMaxLights][4] = {}, am[gl::kMaxLights][4] = {};
        float pos[gl::kMaxLights][3] = {}, dir[gl::kMaxLights][3] = {}, att[gl::kMaxLights][4] = {},
              spot[gl::kMaxLights][3] = {};
        int n = 0;
        for (const auto& [index, on] : lightEnables()) {
            if (!on || n == gl::kMaxLights) continue;
            const auto it = lights().find(index);
            if (it == lights().end()) continue;
            const sLight& L = it->second;
            type[n] = GLint(L.type);
            const sColorValue* cs[3] = {&L.diffuse, &L.specular, &L.ambient};
            float(*dst[3])[4] = {dif, spe, am};
            for (int k = 0; k < 3; ++k) {
                dst[k][n][0] = cs[k]->r;
                dst[k][n][1] = cs[k]->g;
                dst[k][n][2] = cs[k]->b;
                dst[k][n][3] = cs[k]->a;
            }
            const float p[3] = {L.position.x, L.position.y, L.position.z};
            const float d[3] = {L.direction.x, L.direction.y, L.direction.z};
            float dl = 0;
            for (int c = 0; c < 3; ++c) {
                pos[n][c] = p[0] * view.m[0][c] + p[1] * view.m[1][c] + p[2] * view.m[2][c] + view.m[3][c];
                dir[n][c] = d[0] * view.m[0][c] + d[1] * view.m[1][c] + d[2] * view.m[2][c];
                dl += dir[n][c] * dir[n][c];
            }
            dl = std::sqrt(dl);
            for (int c = 0; c < 3 && dl > 0; ++c) dir[n][c] /= dl;
            att[n][0] = L.attenuation0;
            att[n][1] = L.attenuation1;
            att[n][2] = L.attenuation2;
            att[n][3] = L.range;
            spot[n][0] = std::cos(L.theta * 0.5f);
            spot[n][1] = std::cos(L.phi * 0.5f);
            spot[n][2] = L.falloff;
            ++n;
        }
        glUniform1i(u.lightCount, n);
        glUniform1iv(u.lightType, gl::kMaxLights, type);
        glUniform4fv(u.lightDiffuse, gl::kMaxLights, &dif[0][0]);
        glUniform4fv(u.lightSpecular, gl::kMaxLights, &spe[0][0]);
        glUniform4fv(u.lightAmbient, gl::kMaxLights, &am[0][0]);
        glUniform3fv(u.lightPos, gl::kMaxLights, &pos[0][0]);
        glUniform3fv(u.lightDir, gl::kMaxLights, &dir[0][0]);
        glUniform4fv(u.lightAtt, gl::kMaxLights, &att[0][0]);
        glUniform3fv(u.lightSpot, gl::kMaxLights, &spot[0][0]);
    }

    // Turns on the attribute arrays in `used` (bit i: location i) and off
    // the others, touching only those that change.
    void enableAttributes(UInt used) {
        const UInt diff = m_attributesKnown ? used ^ m_enabledAttributes : 0xFFFFu;
        m_attributesKnown = true;
        for (GLuint i = 0; i < 16; ++i) {
            if (!(diff & (1u << i))) continue;
            if (used & (1u << i))
                glEnableVertexAttribArray(i);
            else
                glDisableVertexAttribArray(i);
        }
        m_enabledAttributes = used;
    }

    // The attribute arrays of a vertex format (fixed program).
    void setFixedAttributes(const sFvfLayout& l, UInt stride) {
        UInt used = 1u << 0;
        if (l.blendValues > 0) used |= (l.lastBetaUByte4 ? l.blendValues - 1 : l.blendValues) > 0 ? 6u : 4u;
        if (l.hasNormal) used |= 1u << 3;
        if (l.hasDiffuse) used |= 1u << 4;
        if (l.hasSpecular) used |= 1u << 5;
        if (l.texCount > 0) used |= 1u << 6;
        enableAttributes(used);
        auto floats = [&](GLuint loc, GLint n, UInt offset) {
            glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, GLsizei(stride), bufferOffset(offset));
        };
        auto bytes = [&](GLuint loc, GLint n, GLboolean norm, UInt offset) {
            glVertexAttribPointer(loc, n, GL_UNSIGNED_BYTE, norm, GLsizei(stride), bufferOffset(offset));
        };
        floats(0, l.pretransformed ? 4 : 3, l.positionOffset);
        if (l.blendValues > 0) {
            const UInt lastBeta = l.blendOffset + 4 * (l.blendValues - 1);
            const UInt weights = l.blendValues - 1;  // the last value may be bone indices
            const UInt floatsThere = l.lastBetaUByte4 ? weights : l.blendValues;
            if (floatsThere > 0) floats(1, GLint(std::min<UInt>(floatsThere, 4)), l.blendOffset);
            bytes(2, 4, GL_FALSE, lastBeta);
        }
        if (l.hasNormal) floats(3, 3, l.normalOffset);
        auto color = [&](GLuint loc, UInt offset) {
            glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), bufferOffset(offset));
        };
        if (l.hasDiffuse) color(4, l.diffuseOffset);
        if (l.hasSpecular) color(5, l.specularOffset);
        if (l.texCount > 0) floats(6, GLint(l.texSize[0]), l.texOffsets[0]);
    }

    // The attribute arrays of a shader declaration: register r at location r.
    void setShaderAttributes(const sVertexShaderObject& s, UInt stride) {
        UInt used = 0;
        for (const auto& in : s.inputs) used |= 1u << (in.reg & 15);
        enableAttributes(used);
        for (const auto& in : s.inputs) {
            const GLuint loc = in.reg;
            const void* off = bufferOffset(in.offset);
            switch (in.type) {
                case VSDT_FLOAT1:
                case VSDT_FLOAT2:
                case VSDT_FLOAT3:
                case VSDT_FLOAT4:
                    glVertexAttribPointer(loc, GLint(in.type - VSDT_FLOAT1 + 1), GL_FLOAT, GL_FALSE, GLsizei(stride),
                                          off);
                    break;
                case VSDT_D3DCOLOR:
                    glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), off);
                    break;
                case VSDT_UBYTE4:
                    glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride), off);
                    break;
                case VSDT_SHORT2: glVertexAttribPointer(loc, 2, GL_SHORT, GL_FALSE, GLsizei(stride), off); break;
                default: glVertexAttribPointer(loc, 4, GL_SHORT, GL_FALSE, GLsizei(stride), off); break;
            }
        }
    }

    // The program of a translated vertex shader with a stage variant, built
    // on first use.
    sShaderProgram* shaderProgram(UInt handle, const sVertexShaderObject& s, const sStageConfig& sc) {
        sShaderProgram& sp = m_programs[{handle, sc.key()}];
        if (sp.program || sp.failed) return sp.failed ? nullptr : &sp;
        std::string error;
        const std::string fsConsts = sc.source();
        sp.program = buildProgram(
            m_programCache, {s.glsl.c_str()},
            {gl::kShaderFragmentHead, fsConsts.c_str(), gl::kStageFunctions, gl::kShaderFragmentMain}, true, error);
        if (!sp.program) {
            sp.failed = true;
            t_lastError = error;
            return nullptr;
        }
        sp.stage.find(sp.program);
        sp.constants = glGetUniformLocation(sp.program, "qv_c");
        return &sp;
    }

    // The fixed program for a draw with a vertex format, textured or not.
    // Frames repeat their draws: while no state was set since the last
    // choice and the format and texturing are the same, that choice holds.
    sFixedProgram* chooseFixedProgram(UInt fvf, bool textured) {
        if (m_fixed.program && m_fixed.serial == stateSerial() && m_fixed.fvf == fvf && m_fixed.textured == textured)
            return m_fixed.program;
        m_fixed.layout = describeFvf(fvf);
        m_fixed.vertex = vertexConfig(m_fixed.layout);
        m_fixed.program = fixedProgram(m_fixed.vertex, stageConfig(textured, true));
        m_fixed.serial = stateSerial();
        m_fixed.fvf = fvf;
        m_fixed.textured = textured;
        return m_fixed.program;
    }

    HResult draw(bool indexed, UInt type, UInt minIndex, UInt numVertices, UInt start, UInt primitiveCount) {
        if (!m_inScene) return kErrInvalidCall;
        sDrawInput in;
        HResult r = prepareDraw(indexed, type, minIndex, numVertices, start, primitiveCount, in);
        if (failed(r)) return r;
        current();
        cTextureObject* tex = boundTexture(0);
        const bool textured = tex && stageState(0, TSS_COLOROP) != TOP_DISABLE;
        if (tex && tex->isLocked()) return kErrInvalidCall;

        sShaderProgram* sp = nullptr;
        sFixedProgram* fp = nullptr;
        if (in.shader) {
            sp = shaderProgram(in.vertexShader, *in.shader, stageConfig(textured, false));
            if (!sp) return kErrInvalidCall;
        } else {
            fp = chooseFixedProgram(in.vertexShader, textured);
            if (!fp) return kErrInvalidCall;
        }
        const sFvfLayout& layout = m_fixed.layout;
        const sVertexConfig& vc = m_fixed.vertex;

        countDraw();
        upload(in.vertices, GL_ARRAY_BUFFER, m_boundArrayBuffer, in.firstVertex * in.stride, in.endVertex * in.stride,
               false);
        // The arrays point into the buffer bound when they were set.
        const bool newLayout = layoutChanged(in.vertices, in.vertexShader, in.stride);
        if (newLayout || m_layoutName != in.vertices->gpu.name) {
            m_layoutName = in.vertices->gpu.name;
            if (in.shader)
                setShaderAttributes(*in.shader, in.stride);
            else
                setFixedAttributes(layout, in.stride);
        }
        if (indexed) {
            const UInt indexSize = in.indices->desc().format == FMT_INDEX32 ? 4 : 2;
            upload(in.indices, GL_ELEMENT_ARRAY_BUFFER, m_boundElementBuffer, start * indexSize,
                   (start + in.indexCount) * indexSize, true);
        }

        bindTexture(textured ? tex : nullptr);
        applySampler();
        if (m_pendingClear &&
            ((m_hasDepth && renderState(RS_ZENABLE)) || (m_hasStencil && renderState(RS_STENCILENABLE))))
            clearPending();
        applyRasterState();

        if (sp) {
            useProgram(sp->program);
            setStageUniforms(sp->stage);
            if (sp->constantSerial != constantSerial()) {
                sp->constantSerial = constantSerial();
                glUniform4fv(sp->constants, GLsizei(kVertexShaderConstantCount), shaderConstants());
            }
        } else {
            useProgram(fp->program);
            setStageUniforms(fp->stage);
            setFixedUniforms(fp->fixed, vc);
        }

        const GLenum mode = glPrimitive(type);
        if (indexed) {
            const bool wide = in.indices->desc().format == FMT_INDEX32;
            glDrawElementsBaseVertex(mode, GLsizei(in.indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     bufferOffset(std::size_t(start) * (wide ? 4 : 2)), GLint(in.baseVertexIndex));
        } else {
            glDrawArrays(mode, GLint(start), GLsizei(in.vertexCount));
        }
        return glGetError() == GL_OUT_OF_MEMORY ? kErrOutOfVideoMemory : kOk;
    }

    SDL_Window* m_window;
    SDL_GLContext m_context;
    std::shared_ptr<cGLReleaser> m_gl;
    // Frames presented; a texture allowed to give up its CPU copy gives up
    // one brought back by a read once the GPU has held it unchanged this
    // many frames.
    std::uint64_t m_presentCount = 0;
    static constexpr std::uint64_t kKeepCopyFrames = 120;
    // Rows of a texture made empty that are zeroed together at their first write.
    static constexpr UInt kBandRows = 16;
    GLuint m_fbo = 0, m_colorRb = 0, m_depthRb = 0;  // the off-screen target, when used
    bool m_direct = false;                           // frames go straight into the window
    bool m_swapCopies = false;                       // a swap copies the window's back buffer, which stays
    bool m_areaLimited = false;                      // draws and clears are held to a draw area
    PFNGLCLIPCONTROLPROC m_clipControl = nullptr;    // null when the context lacks it
    bool m_hasDepth = false, m_hasStencil = false;
    UInt m_width = 0, m_height = 0;
    GLuint m_vao = 0, m_sampler = 0, m_program = 0;
    // GL bindings as last made (the vertex array object holds the element buffer's).
    GLuint m_boundArrayBuffer = 0, m_boundElementBuffer = 0, m_boundTexture = 0, m_layoutName = 0;
    UInt m_enabledAttributes = 0;
    bool m_attributesKnown = false;  // false: every array is set at the next draw
    // Write masks and clear values in force in GL (set with the target).
    bool m_colorMaskFull = true, m_depthMaskOn = true, m_stencilMaskFull = true;
    bool m_clearValuesKnown = false;
    UInt m_clearColor = 0, m_clearStencil = 0;
    float m_clearDepth = 1;
    // Depth and stencil clears not made yet (CLEAR_ZBUFFER, CLEAR_STENCIL)
    // and the values they clear to.
    UInt m_pendingClear = 0, m_pendingStencil = 0;
    float m_pendingDepth = 1;
    int m_checkedWidth = -1, m_checkedHeight = -1;  // drawable size the target was chosen for
    std::uint64_t m_glCallsAtFrame = gl::t_glCalls;
    // Program variants: the fixed stages by their configuration key, the
    // translated shaders by handle and stage key.
    std::unordered_map<std::uint64_t, sFixedProgram> m_fixedPrograms;
    // The last choice of chooseFixedProgram and what it was made for. The
    // target's depth and stencil (which the stage's configuration reads)
    // only change with the target, which forgets the choice.
    struct sFixedChoice {
        sFixedProgram* program = nullptr;
        std::uint64_t serial = 0;
        UInt fvf = 0;
        bool textured = false;
        sFvfLayout layout;
        sVertexConfig vertex;
    } m_fixed;
    std::map<std::pair<UInt, std::uint64_t>, sShaderProgram> m_programs;
    gl::cProgramCache m_programCache{std::string()};
    bool m_inScene = false;
    bool m_anisotropy = false;

public:
    bool m_exitAfterFirstFrame = false;
};

// ------------------------------------------------------------------ system

class cGLGraphicsSystem final : public iGraphicsSystem {
public:
    cGLGraphicsSystem() {
        // Before the OpenGL library is loaded, which reads the count.
        fitRasteriserToThreads();
        m_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // QV_EXIT_AFTER_FIRST_FRAME=1: the program ends after presenting its
        // first frame (the start-up benchmark's end point).
        const char* exitAfter = std::getenv("QV_EXIT_AFTER_FIRST_FRAME");
        m_exitAfterFirstFrame = exitAfter && std::strcmp(exitAfter, "1") == 0;
    }
    void keepProgramsIn(std::string folder) { m_programFolder = std::move(folder); }
    ~cGLGraphicsSystem() override {
        if (m_video && !displayLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    HResult getDisplayMode(sDisplayMode& mode) override {
        SDL_DisplayMode m;
        if (!m_video || SDL_GetDesktopDisplayMode(0, &m) != 0) return kErrNotAvailable;
        mode.width = UInt(m.w);
        mode.height = UInt(m.h);
        mode.refreshRate = UInt(std::max(m.refresh_rate, 0));
        mode.format = FMT_X8R8G8B8;
        return kOk;
    }

    HResult checkDepthStencilFormat(UInt /*adapterFormat*/, UInt format) override {
        switch (format) {
            case FMT_D24S8:
            case FMT_D24X4S4:
            case FMT_D15S1:
            case FMT_D24X8:
            case FMT_D16:
            case FMT_D16_LOCKABLE:
            case FMT_D32: return kOk;
            default: return kErrNotAvailable;
        }
    }

    HResult createDevice(void* window, const sPresentParameters& params,
                         std::unique_ptr<iGraphicsDevice>& device) override {
        device.reset();
        t_lastError.clear();
        auto* w = static_cast<SDL_Window*>(params.deviceWindow ? params.deviceWindow : window);
        if (!m_video || !w) {
            t_lastError = "no window";
            return kErrInvalidCall;
        }
        if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)) {
            t_lastError = "the window was not made for OpenGL";
            return kErrInvalidCall;
        }
        // A compatibility context: translated vertex shaders use the classic
        // built-in outputs; our own programs use version 3.3 GLSL.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (!ctx) {
            t_lastError = std::string("no OpenGL context: ") + SDL_GetError();
            return kErrNotAvailable;
        }
        SDL_GL_MakeCurrent(w, ctx);
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor < 33) {
            t_lastError = "OpenGL 3.3 is needed, the context offers " + std::to_string(major) + "." +
                          std::to_string(minor);
            SDL_GL_MakeCurrent(w, nullptr);
            SDL_GL_DeleteContext(ctx);
            return kErrNotAvailable;
        }
        sDeviceCaps caps;
        GLint maxTex = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
        caps.maxTextureWidth = caps.maxTextureHeight = UInt(std::min(maxTex, 8192));
        GLint maxTarget = 0;
        GLint viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxTarget);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        caps.maxTargetSize = UInt(std::max(std::min({maxTarget, viewport[0], viewport[1]}), 1));
        sPresentParameters p = params;
        p.deviceWindow = w;
        auto d = std::make_unique<cGLDevice>(w, ctx, p, caps, std::make_shared<cGLReleaser>());
        if (!d->init(m_programFolder)) return kErrNotAvailable;  // the destructor frees the context
        d->m_exitAfterFirstFrame = m_exitAfterFirstFrame;
        device = std::move(d);
        return kOk;
    }

private:
    bool m_video = false;
    bool m_exitAfterFirstFrame = false;
    std::string m_programFolder;
};

}  // namespace

std::unique_ptr<iGraphicsSystem> createGLGraphicsSystem(std::string programFolder) {
    auto system = std::make_unique<cGLGraphicsSystem>();
    system->keepProgramsIn(std::move(programFolder));
    return system;
}

std::string defaultProgramFolder() {
    const std::string root = paths().cacheFolderRoot();
    const std::string name = paths().executableName();
    if (root.empty() || name.empty()) return {};
    return root + name + "/programs/";
}

std::string lastGLDeviceError() { return t_lastError; }

bool fitRasteriserToThreads() {
    if (std::getenv("LP_NUM_THREADS")) return false;
    // One thread a processor, at most 16, as the rasteriser starts them,
    // and the few the program starts itself (sound, loader, a box's).
    constexpr long kOwnThreads = 4;
    const long processors = std::clamp(::sysconf(_SC_NPROCESSORS_ONLN), 1L, 16L);
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> held;
    bool all = true;
    try {
        // Held until all are made: the system counts them together.
        for (long i = 0; i < processors + kOwnThreads; ++i)
            held.push_back(startThread([&] {
                std::unique_lock<std::mutex> hold(lock);
                released.wait(hold, [&] { return release; });
            }));
    } catch (const std::exception&) {
        all = false;
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : held) thread.join();
    if (all) return false;
    ::setenv("LP_NUM_THREADS", "0", 1);
    return true;
}

void setVertexShaderTranslator(tVertexShaderTranslator translator) { g_translator.store(translator); }

tVertexShaderTranslator vertexShaderTranslator() { return g_translator.load(); }

}  // namespace platform::gfx
