/*
 * Compiles GLSL programs and draws with them off screen, so that tests can read back exact pixels.
 * The first call to get() opens video, a window and a context and fills a table of GL entry
 * points, which the later calls go through. A program made by build() is passed to drawPoint() or
 * drawTriangles(), which render into a temporary cTarget and copy its pixels out before it goes.
 * GL state belongs to the shared context, so each draw undoes most of what it sets, lest it leak
 * into the next. Calls belong on the thread that first called get(), where the context is current.
 */
#include "GlHarness.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vs11test {

namespace {

// One list expanded twice: as the members of sGl and as the loading code in the constructor. An
// entry added here therefore also becomes a requirement, since a function that can't be found
// leaves the harness unavailable.
#define QV_GL_FUNCS(X)                                               \
    X(PFNGLCREATESHADERPROC, glCreateShader)                         \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                         \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                       \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                           \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                 \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                         \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                       \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                         \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)             \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                           \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)               \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                       \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                             \
    X(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv)                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                   \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)     \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)             \
    X(PFNGLCLAMPCOLORPROC, glClampColor)

struct sGl {
#define QV_GL_DECL(type, name) type name = nullptr;
    QV_GL_FUNCS(QV_GL_DECL)
#undef QV_GL_DECL
};

// Filled in by the cGlHarness constructor and used by cTarget and the drawing code; the pointers
// are null until it has loaded them.
sGl gl;
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;

// A colour target bound as the draw framebuffer for the lifetime of the object.
class cTarget {
public:
    // Needs a current context and loaded entry points. It also sets the viewport to the full
    // target and clears it to transparent black, so pixels the draw doesn't touch read as 0.
    cTarget(int w, int h, bool floats) {
        glGenTextures(1, &m_tex);
        glBindTexture(GL_TEXTURE_2D, m_tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The float format keeps values outside 0..1, which drawPoint() needs; the 8-bit one gives
        // plain image bytes. The null pointer only reserves storage, so the contents are undefined
        // until the clear below.
        glTexImage2D(GL_TEXTURE_2D, 0, floats ? GL_RGBA32F : GL_RGBA8, w, h, 0, GL_RGBA,
                     floats ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        gl.glGenFramebuffers(1, &m_fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_tex, 0);
        m_ok = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~cTarget() {
        // Goes back to the window's framebuffer before the target's own objects are deleted.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &m_fbo);
        glDeleteTextures(1, &m_tex);
    }
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    GLuint m_tex = 0, m_fbo = 0;
    bool m_ok = false;
};

}  // namespace

cGlHarness& cGlHarness::get() {
    // Built once, on the first call; a setup that failed isn't tried again, and why() keeps its
    // reason.
    static cGlHarness h;
    return h;
}

// Stops at the first step that fails, leaving m_ok false and the reason in m_why. The environment
// is set before SDL starts, so that it is in place when the libraries look at it. The last
// argument of setenv matters: 1 replaces the bus address, 0 keeps a thread count that is already
// set.
cGlHarness::cGlHarness() {
    // The tests need no session bus; SDL's connection to one is never freed
    // and would show up as a leak.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Mesa's software rasteriser draws on worker threads whose unsynchronised
    // hand-offs ThreadSanitizer reports; one thread draws the same pixels.
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_why = std::string("no video: ") + SDL_GetError();
        return;
    }
    // The window only serves to get a context; drawing goes to a cTarget, so its size and
    // visibility don't affect the results.
    window = SDL_CreateWindow("vs11", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        m_why = std::string("no window: ") + SDL_GetError();
        return;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        m_why = std::string("no GL context: ") + SDL_GetError();
        return;
    }
#define QV_GL_LOAD(type, name)                                      \
    gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
    if (!gl.name) {                                                 \
        m_why = "missing " #name;                                   \
        return;                                                     \
    }
    QV_GL_FUNCS(QV_GL_LOAD)
#undef QV_GL_LOAD
    m_ok = true;
}

// The caller owns the program returned and gives it back through destroy(). On failure the shaders
// and program made so far are deleted.
unsigned cGlHarness::build(const std::string& vertex, const std::string& fragment, std::string& log) {
    log.clear();
    auto compile = [&](GLenum kind, const std::string& src) -> GLuint {
        const GLuint s = gl.glCreateShader(kind);
        const char* text = src.c_str();
        gl.glShaderSource(s, 1, &text, nullptr);
        gl.glCompileShader(s);
        GLint ok = 0;
        gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[4096] = {};
            // At most 4095 bytes are written with the terminator, so a longer log is cut short.
            gl.glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
            log += buf;
            gl.glDeleteShader(s);
            return 0;
        }
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    if (!vs) return 0;
    GLuint fs = 0;
    // Without a fragment shader the program links with the vertex stage alone, and the
    // compatibility context's fixed pipeline colours the fragments.
    if (!fragment.empty()) {
        fs = compile(GL_FRAGMENT_SHADER, fragment);
        if (!fs) {
            gl.glDeleteShader(vs);
            return 0;
        }
    }
    const GLuint p = gl.glCreateProgram();
    gl.glAttachShader(p, vs);
    if (fs) gl.glAttachShader(p, fs);
    // Locations take effect only at the next link, so they are bound before it: qv_v5 gets
    // location 5, where drawTriangles() feeds the colour. Binding a name the shader doesn't have
    // is no error.
    for (int i = 0; i < 16; ++i) {
        const std::string name = "qv_v" + std::to_string(i);
        gl.glBindAttribLocation(p, static_cast<GLuint>(i), name.c_str());
    }
    gl.glLinkProgram(p);
    // A shader still attached is only marked for deletion, and goes when the program does.
    gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    GLint ok = 0;
    gl.glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[4096] = {};
        gl.glGetProgramInfoLog(p, sizeof buf - 1, nullptr, buf);
        log += buf;
        gl.glDeleteProgram(p);
        return 0;
    }
    return p;
}

void cGlHarness::destroy(unsigned program) {
    if (program) gl.glDeleteProgram(program);
}

// The program must already be in use, because glUniform4fv writes to the current one. All 96
// constants are sent: those c doesn't give are zero, and entries past 96 are dropped.
static void setConstants(GLuint program, const std::vector<std::array<float, 4>>& c) {
    std::vector<float> data(96 * 4, 0.0f);
    for (std::size_t i = 0; i < c.size() && i < 96; ++i) std::memcpy(&data[i * 4], c[i].data(), sizeof(float) * 4);
    const GLint loc = gl.glGetUniformLocation(program, "qv_c");
    // The location is -1 when the linked program has no active qv_c, as when the shader reads no
    // constants.
    if (loc >= 0) gl.glUniform4fv(loc, 96, data.data());
}

std::array<float, 4> cGlHarness::drawPoint(unsigned program, const std::vector<std::array<float, 4>>& c,
                                           const std::vector<std::array<float, 4>>& v) {
    // Returned unchanged when the target can't be used, so that a draw that never happened stands
    // out from a black pixel.
    std::array<float, 4> px{-999, -999, -999, -999};
    cTarget target(1, 1, true);
    if (!target.ok()) return px;
    // With clamping off for vertex colours, fragment colours and reads, a result such as -2.5
    // comes back as it is rather than as 0.
    gl.glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
    gl.glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    gl.glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    gl.glUseProgram(program);
    setConstants(program, c);
    // Location 0 carries an array so that the draw provokes a vertex.
    std::array<float, 4> v0{0, 0, 0, 1};
    if (!v.empty()) v0 = v[0];
    // Inputs from 1 up are set as constant attributes, with no array behind them. With three
    // entries in v, locations 1 and 2 are set and 3 to 15 keep (0, 0, 0, 1).
    for (std::size_t i = 1; i < v.size() && i < 16; ++i) gl.glVertexAttrib4fv(static_cast<GLuint>(i), v[i].data());
    // No buffer is bound, so GL reads straight from v0 during the draw; v0 must outlive
    // glDrawArrays.
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, v0.data());
    gl.glEnableVertexAttribArray(0);
    glPointSize(1);
    glDrawArrays(GL_POINTS, 0, 1);
    gl.glDisableVertexAttribArray(0);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, px.data());
    gl.glUseProgram(0);
    // Constant attributes outlive the program and the draw; without this reset, a later call with
    // fewer inputs would see these values.
    for (GLuint i = 1; i < 16; ++i) {
        const float zero[4] = {0, 0, 0, 1};
        gl.glVertexAttrib4fv(i, zero);
    }
    return px;
}

std::vector<std::uint8_t> cGlHarness::drawTriangles(unsigned program, int w, int h, const float m[16],
                                                    const std::vector<sVertex>& vertices,
                                                    const std::vector<std::uint32_t>& texels, int tw, int th) {
    // Zero-filled, and returned like that if the target can't be used.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 4), 0);
    cTarget target(w, h, false);
    if (!target.ok()) return out;
    GLuint tex = 0;
    if (!texels.empty()) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // The default filter expects mipmaps, and only level 0 is uploaded; without this the
        // texture would be incomplete and not sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // On a little-endian machine the texel 0xFF112233 lies in memory as 33 22 11 FF, which is
        // blue, green, red, alpha.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
    }
    const GLsizei stride = sizeof(sVertex);
    const auto* base = reinterpret_cast<const std::uint8_t*>(vertices.data());
    if (program) {
        gl.glUseProgram(program);
        std::vector<std::array<float, 4>> c(4);
        // GL matrices are stored by column, and each constant takes one row: c[0] is m[0], m[4],
        // m[8], m[12], so the x translation in m[12] ends up in c[0][3]. A dot product of the
        // position with c[0] then gives the same x as the fixed pipeline.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = m[j * 4 + i];
        setConstants(program, c);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(sVertex, x));
        // GL_BGRA as the size swaps the bytes of argb into RGBA order, and is allowed only with
        // normalised values, so 255 arrives as 1.0.
        gl.glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(sVertex, argb));
        gl.glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(sVertex, u));
        for (GLuint i : {0u, 5u, 7u}) gl.glEnableVertexAttribArray(i);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        for (GLuint i : {0u, 5u, 7u}) gl.glDisableVertexAttribArray(i);
        gl.glUseProgram(0);
    } else {
        // The whole transform goes in the projection matrix, with an identity modelview, to match
        // the single matrix the program gets.
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, base + offsetof(sVertex, x));
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + offsetof(sVertex, argb));
        glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(sVertex, u));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
    }
    if (tex) {
        glDisable(GL_TEXTURE_2D);
        glDeleteTextures(1, &tex);
    }
    std::vector<std::uint8_t> up(out.size());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // GL returns the bottom row first, so the rows are copied in reverse: with h = 4, output row 0
    // comes from row 3.
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * row], &up[static_cast<std::size_t>(h - 1 - y) * row], row);
    return out;
}

}  // namespace vs11test
