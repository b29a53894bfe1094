// Writes the seed corpora of the resource fuzz targets: a few small valid
// files of each format and their near misses, made by the same writers the
// tests use. Usage: fuzz_resources_seeds <folder>; it fills <folder>/fnt,
// <folder>/anim and <folder>/mesh.
#include <filesystem>
#include <fstream>
#include <string>

#include "support/GraphicsFiles.h"

using namespace qvtest;

namespace {

void put(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path root = argv[1];

    const std::filesystem::path fnt = root / "fnt";
    put(fnt, "empty.fnt", fntFile({}, {}));
    put(fnt, "letters.fnt", fntFile({{0x61, 0x7A, 26}, {0x41, 0x5A, 0}}, numberedGlyphs(52)));
    put(fnt, "digits.fnt", fntFile({{0x30, 0x39, 2}}, numberedGlyphs(12)));
    put(fnt, "past.fnt", fntFile({{0x41, 0x44, 1}}, numberedGlyphs(4)));

    const std::filesystem::path anim = root / "anim";
    put(anim, "empty.anim", animFile(1, {}));
    put(anim, "chain.anim",
        animFile(2, {{-1, {{translation16(0, 1, 0), 0}, {translation16(0, 2, 0), 1}}},
                     {0, {{translation16(1, 0, 0), 0.5f}}},
                     {1, {}}}));
    put(anim, "cycle.anim", animFile(1, {{1, {}}, {0, {}}}));

    const std::filesystem::path mesh = root / "mesh";
    const std::vector<Matrix16> bones{identity16(), translation16(0, 1, 0)};
    std::vector<MeshVertex> skinned = quadVertices();
    skinned[2].bones[0] = skinned[3].bones[0] = 1;
    put(mesh, "normals.mesh", meshFile(0x12, quadVertices(), quadIndices()));
    put(mesh, "textured.mesh", meshFile(0x102, quadVertices(), quadIndices()));
    put(mesh, "lit.mesh", meshFile(0x112, quadVertices(), {0, 1, 2}));
    put(mesh, "skinned.mesh", meshFile(0x111C, skinned, quadIndices(), &bones));
    put(mesh, "outside.mesh", meshFile(0x102, quadVertices(), {0, 1, 4}));
    return 0;
}
