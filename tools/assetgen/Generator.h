#pragma once
// Runs the recipes of the asset manifest into the data folder.
#include "assetlib/Bytes.h"
#include "assetlib/Manifest.h"
#include "assetlib/Text.h"

#include <filesystem>
#include <set>
#include <string>

namespace assets {

struct Context {
    std::filesystem::path outDir;
    FontFace& face;
    std::set<std::string> written;  // paths relative to outDir, in this run

    void write(const std::string& relative, const Bytes& bytes);
    // A file an earlier line of the manifest wrote in this run.
    Bytes readGenerated(const ManifestEntry& entry, const std::string& relative) const;
};

// Makes the entry's files. Throws ManifestError for an unknown recipe or bad
// parameters, and when the files written differ from declaredOutputs(entry).
void generate(const ManifestEntry& entry, Context& context);

}  // namespace assets
