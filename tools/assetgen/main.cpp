// qv_assetgen <manifest> <data folder>
// Generates every asset the manifest lists into the data folder.
#include "Generator.h"

#include "assetlib/Files.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <manifest> <data folder>\n", argv[0]);
        return 2;
    }
    const std::string manifestPath = argv[1];
    try {
        assets::Bytes text = assets::readFile(manifestPath);
        auto entries = assets::parseManifest(std::string(text.begin(), text.end()), manifestPath);
        assets::FontFace face(assets::pinnedFontPath());
        assets::Context context{argv[2], face, {}};
        for (const auto& entry : entries) {
            try {
                assets::generate(entry, context);
            } catch (const assets::ManifestError& e) {
                throw assets::ManifestError(manifestPath + ":" + e.what());
            } catch (const std::exception& e) {
                throw assets::ManifestError(manifestPath + ":" + std::to_string(entry.line) + " (" + entry.output + "): " + e.what());
            }
        }
        std::printf("qv_assetgen: %zu files in %s\n", context.written.size(), argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
