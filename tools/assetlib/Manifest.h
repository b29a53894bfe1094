#pragma once
// The asset manifest: one generated asset per line.
//
//   # comment
//   <output path>   <recipe>   key=value key="value with spaces" ...
//
// The output path is relative to the data folder. A recipe may write files
// besides its output only where the manifest rules say so, because the build
// must know every output before it runs the generator: a font line
// ("*.fnt") also writes its texture, the same path with the extension "png".
// A key may repeat (a pack lists one key per file). Values never contain ';'.
//
// Families of files come from kinds and loops:
//
//   kind <family> <name> key=value ...    declares a kind with its parameters
//   for <var> in <family>                 repeats the lines up to its "end"
//   for <var> in w0..w6                   ... once per value of a range
//   for <var> in a b c                    ... or of a list (two values or more)
//   end
//
// In the lines of a loop "{var}" is the value, "{var.key}" a parameter of
// the kind and "{var.index}" the value's position in the loop (from 0).
// Loops nest; every expanded line keeps the template's line number.
#include "Image.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assets {

struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ManifestEntry {
    std::string output;
    std::string recipe;
    std::vector<std::pair<std::string, std::string>> params;
    int line = 0;

    bool has(std::string_view key) const;
    // The value of a key; the fallback when it is absent. The typed readers
    // throw ManifestError (with the line) for a value that does not parse.
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    int integer(std::string_view key, int fallback) const;
    float number(std::string_view key, float fallback) const;
    Color color(std::string_view key, Color fallback) const;  // RRGGBB or AARRGGBB, hexadecimal
    std::vector<std::string> all(std::string_view key) const;
    // Throws ManifestError for any key not in the list (catches typos).
    void allowOnly(std::initializer_list<std::string_view> keys) const;

    [[noreturn]] void fail(const std::string& message) const;
};

// Parses a manifest; `source` names it in error messages ("file:line: ...").
// Throws ManifestError ("source:line: ...") for a line without a recipe, a
// parameter without '=', an unterminated quote, an unsafe or repeated output
// path, a ';', a loop without "end" (or the reverse), an unknown family,
// loop variable or kind parameter.
std::vector<ManifestEntry> parseManifest(std::string_view text, const std::string& source);

// Every file the entry writes: its output, and for a font its texture.
std::vector<std::string> declaredOutputs(const ManifestEntry& entry);

}  // namespace assets
