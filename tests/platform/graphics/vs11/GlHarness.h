#pragma once
// A hidden SDL window with an OpenGL compatibility context, for compiling the
// translated shaders and reading back what they draw. Available() is false
// when there is no display (the tests then skip).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vs11test {

class cGlHarness {
public:
    // The process-wide harness, created on first use.
    static cGlHarness& get();
    bool available() const { return m_ok; }
    const std::string& why() const { return m_why; }

    // Compiles the vertex shader (with the fragment shader when not empty)
    // and links it, binding qv_v<i> to location i. Returns the program or 0
    // with the compiler's log in log.
    unsigned build(const std::string& vertex, const std::string& fragment, std::string& log);
    void destroy(unsigned program);

    // Draws one point at the centre of a 1x1 float target with the program,
    // constants c and constant inputs v, and returns the pixel.
    std::array<float, 4> drawPoint(unsigned program, const std::vector<std::array<float, 4>>& c,
                                   const std::vector<std::array<float, 4>>& v);

    // Sprite vertex as the engine's fixed declaration feeds it.
    struct sVertex {
        float x, y, z;
        std::uint32_t argb;
        float u, v;
    };
    // Draws triangles into a w x h RGBA8 target, either through the program
    // (constants c0..c3 from mvpRows transposed) or, with program 0, through
    // the fixed pipeline with the same matrix. A texture (w x h ARGB) is bound
    // when texels is not empty. Returns rows top-down, RGBA bytes.
    std::vector<std::uint8_t> drawTriangles(unsigned program, int w, int h, const float mvpRows[16],
                                            const std::vector<sVertex>& vertices,
                                            const std::vector<std::uint32_t>& texels, int tw, int th);

private:
    cGlHarness();
    bool m_ok = false;
    std::string m_why;
};

}  // namespace vs11test
