// qv_assetgen [-j <jobs>] [--state <file>] <manifest> <data folder>
//
// Generates the assets the manifest lists into the data folder.
//
// With a state file the run is incremental: the file keeps, per output, a
// hash of its manifest entry (recipe, output, parameters, the generator
// itself and, for a pack, its inputs). An entry is made again only when its
// hash changed or one of its files is missing; files of entries that left
// the manifest are deleted. The state file then lists exactly the files the
// manifest declares ("<hash> <path>" per line), which is what the data
// folder's assembly keeps.
//
// Entries run on -j threads (default: every core); a pack reads files of
// earlier lines, so packs run afterwards, in manifest order.
#include "Generator.h"

#include "assetlib/Files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::uint64_t fnv(std::uint64_t hash, const std::string& text) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= 0xFF;  // a separator no text holds
    hash *= 1099511628211ull;
    return hash;
}

// Size and time of the generator binary: a rebuilt generator may draw
// differently, so it makes everything again.
std::string generatorIdentity(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = argv0;
    const auto size = fs::file_size(self, ec);
    const auto time = fs::last_write_time(self, ec).time_since_epoch().count();
    return std::to_string(size) + ":" + std::to_string(time);
}

std::map<std::string, std::string> readState(const fs::path& path) {
    std::map<std::string, std::string> state;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t space = line.find(' ');
        if (space != std::string::npos) state[line.substr(space + 1)] = line.substr(0, space);
    }
    return state;
}

void writeState(const fs::path& path, const std::map<std::string, std::string>& state) {
    std::string text;
    for (const auto& [output, hash] : state) text += hash + " " + output + "\n";
    if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
    assets::writeFile(path, assets::Bytes(text.begin(), text.end()));
}

std::string hex(std::uint64_t v) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// Removes the folders a deletion left empty, up to the data folder.
void pruneEmpty(const fs::path& root, fs::path folder) {
    std::error_code ec;
    while (!folder.empty() && folder != root && fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) {
        fs::remove(folder, ec);
        folder = folder.parent_path();
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string statePath;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-j") && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (!std::strcmp(argv[i], "--state") && i + 1 < argc) {
            statePath = argv[++i];
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: %s [-j <jobs>] [--state <file>] <manifest> <data folder>\n", argv[0]);
        return 2;
    }
    const std::string manifestPath = positional[0];
    const fs::path outDir = positional[1];
    try {
        assets::Bytes text = assets::readFile(manifestPath);
        const auto entries = assets::parseManifest(std::string(text.begin(), text.end()), manifestPath);
        const std::map<std::string, std::string> previous = statePath.empty() ? std::map<std::string, std::string>{}
                                                                              : readState(statePath);

        // Each entry's hash; a pack's includes those of the files it takes.
        const std::string identity = generatorIdentity(argv[0]);
        std::map<std::string, std::string> hashOf;  // output -> hash
        std::vector<std::string> hashes(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            std::uint64_t h = fnv(14695981039346656037ull, identity);
            h = fnv(h, e.recipe);
            h = fnv(h, e.output);
            for (const auto& [key, value] : e.params) {
                h = fnv(fnv(h, key), value);
                if (e.recipe == "pack" && hashOf.count(value)) h = fnv(h, hashOf[value]);
            }
            hashes[i] = hex(h);
            for (const std::string& out : assets::declaredOutputs(e)) hashOf[out] = hashes[i];
        }

        std::vector<std::size_t> todo, packs;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            bool fresh = true;
            for (const std::string& out : assets::declaredOutputs(entries[i])) {
                auto it = previous.find(out);
                if (it == previous.end() || it->second != hashes[i] || !fs::exists(outDir / out)) fresh = false;
            }
            if (fresh) continue;
            (entries[i].recipe == "pack" ? packs : todo).push_back(i);
        }

        // What stays valid: the fresh entries; the others join once made.
        std::map<std::string, std::string> state;
        for (const auto& [out, hash] : previous)
            if (hashOf.count(out) && hashOf[out] == hash && fs::exists(outDir / out)) state[out] = hash;

        std::mutex lock;
        std::vector<std::string> errors;
        std::size_t made = 0;
        auto run = [&](std::size_t index, assets::Context& context) {
            const auto& entry = entries[index];
            try {
                assets::generate(entry, context);
                std::lock_guard<std::mutex> guard(lock);
                for (const std::string& out : assets::declaredOutputs(entry)) state[out] = hashes[index];
                ++made;
            } catch (const assets::ManifestError& e) {
                std::lock_guard<std::mutex> guard(lock);
                errors.push_back(manifestPath + ":" + e.what());
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> guard(lock);
                errors.push_back(manifestPath + ":" + std::to_string(entry.line) + " (" + entry.output +
                                 "): " + e.what());
            }
        };

        // Every thread has its own font face: FreeType faces are not shared.
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            assets::FontFace face(assets::pinnedFontPath());
            assets::Context context{outDir, face, {}};
            for (std::size_t k = next.fetch_add(1); k < todo.size(); k = next.fetch_add(1)) run(todo[k], context);
        };
        const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobs, todo.size()));
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
        if (threads > 0) worker();
        for (auto& t : pool) t.join();

        if (!packs.empty() && errors.empty()) {
            assets::FontFace face(assets::pinnedFontPath());
            for (std::size_t index : packs) {
                // A pack takes the files of the lines above it.
                assets::Context context{outDir, face, {}};
                for (std::size_t i = 0; i < index; ++i)
                    for (const std::string& out : assets::declaredOutputs(entries[i])) context.written.insert(out);
                run(index, context);
            }
        }

        // Files of entries the manifest no longer has.
        std::size_t removed = 0;
        for (const auto& [out, hash] : previous) {
            if (hashOf.count(out)) continue;
            std::error_code ec;
            if (assets::isSafeRelativePath(out) && fs::remove(outDir / out, ec)) {
                ++removed;
                pruneEmpty(outDir, (outDir / out).parent_path());
            }
        }

        if (!statePath.empty()) writeState(statePath, state);
        if (!errors.empty()) {
            for (const std::string& e : errors) std::fprintf(stderr, "qv_assetgen: %s\n", e.c_str());
            return 1;
        }
        std::printf("qv_assetgen: %zu of %zu entries made, %zu files removed, %u threads, in %s\n", made,
                    entries.size(), removed, std::max(threads, 1u), outDir.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
