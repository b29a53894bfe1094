// Fuzz targets for the readers of the engine's binary resource files. Built
// three times: QV_FUZZ_FNT feeds the input to the bitmap-font reader,
// QV_FUZZ_ANIM to the animation reader and QV_FUZZ_MESH to the mesh reader.
// A file that loads must keep the promises the readers make: every lookup
// lands on a glyph, every parent chain ends, every index names a vertex and
// every bone index a bone.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/Animation.h"
#include "graphics/Font.h"
#include "graphics/Mesh.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

[[maybe_unused]] void checkFont(const cFont& font) {
    cFont::COORD coord;
    for (const auto& [last, range] : font.getRanges()) {
        for (int c : {int(range.first) - 1, int(range.first), int(range.last), int(range.last) + 1}) {
            if (c < 0 || c > 0xFFFF) continue;
            if (font.getCharCoord(static_cast<char16_t>(c), coord) != font.isCharAvail(static_cast<char16_t>(c)))
                __builtin_trap();
        }
    }
    font.isCharAvail(0);
    font.isCharAvail(0xFFFF);
}

[[maybe_unused]] void checkAnimation(cAnimation& anim) {
    const std::vector<Matrix> binds(anim.getNodeCount() / 2 + 1);
    for (Float t : {-1.5f, 0.0f, 0.25f, 1.0f, 1e9f}) anim.setTime(t, &binds);
    if (anim.getFrames().size() != anim.getNodeCount()) __builtin_trap();
}

[[maybe_unused]] void checkMesh(const iMesh& mesh) {
    const auto* static_ = dynamic_cast<const cMesh<0x12>*>(&mesh);
    const std::vector<Byte>* indices = nullptr;
    const std::vector<Byte>* vertices = nullptr;
    if (static_) indices = &static_->getIndexBytes(), vertices = &static_->getVertexBytes();
    if (auto* m = dynamic_cast<const cMesh<0x102>*>(&mesh))
        indices = &m->getIndexBytes(), vertices = &m->getVertexBytes();
    if (auto* m = dynamic_cast<const cMesh<0x112>*>(&mesh))
        indices = &m->getIndexBytes(), vertices = &m->getVertexBytes();
    if (auto* m = dynamic_cast<const cMesh<0x111C>*>(&mesh))
        indices = &m->getIndexBytes(), vertices = &m->getVertexBytes();
    if (!indices || !vertices) __builtin_trap();
    if (indices->size() != size_t(mesh.getTriangleCount()) * 6) __builtin_trap();
    if (vertices->size() != size_t(mesh.getVertexCount()) * mesh.getVertexSize()) __builtin_trap();
    for (size_t i = 0; i + 1 < indices->size(); i += 2)
        if (UInt((*indices)[i] | (*indices)[i + 1] << 8) >= mesh.getVertexCount()) __builtin_trap();
    if (const std::vector<Matrix>* bones = mesh.getBones())
        for (size_t v = 0; v < vertices->size(); v += 48)
            for (size_t i = 24; i < 28; ++i)
                if ((*vertices)[v + i] >= bones->size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    try {
#if defined(QV_FUZZ_FNT)
        cFont font("fuzz.fnt", data, static_cast<ULong>(size));
        checkFont(font);
#elif defined(QV_FUZZ_ANIM)
        cAnimation anim("fuzz.anim", {data, static_cast<ULong>(size)});
        checkAnimation(anim);
#else
        std::unique_ptr<iMesh> mesh(iMesh::create("fuzz.mesh", data, static_cast<ULong>(size)));
        checkMesh(*mesh);
#endif
    } catch (const String&) {
        // A rejected file: the readers fail with a text, never otherwise.
    }
    clearErrorTrace();
    return 0;
}
