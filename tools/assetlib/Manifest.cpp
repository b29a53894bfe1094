#include "Manifest.h"

#include "Files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace assets {

namespace {

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

bool ManifestEntry::has(std::string_view key) const
{
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
}

std::string ManifestEntry::text(std::string_view key, std::string_view fallback) const
{
    for (const auto& [k, v] : params)
        if (k == key)
            return v;
    return std::string(fallback);
}

int ManifestEntry::integer(std::string_view key, int fallback) const
{
    if (!has(key))
        return fallback;
    std::string v = text(key);
    int out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || end != v.data() + v.size())
        fail("'" + std::string(key) + "' is not a whole number: " + v);
    return out;
}

float ManifestEntry::number(std::string_view key, float fallback) const
{
    if (!has(key))
        return fallback;
    std::string v = text(key);
    float out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || end != v.data() + v.size())
        fail("'" + std::string(key) + "' is not a number: " + v);
    return out;
}

Color ManifestEntry::color(std::string_view key, Color fallback) const
{
    if (!has(key))
        return fallback;
    std::string v = text(key);
    std::uint32_t out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, 16);
    if (ec != std::errc() || end != v.data() + v.size() || (v.size() != 6 && v.size() != 8))
        fail("'" + std::string(key) + "' is not a colour (RRGGBB or AARRGGBB): " + v);
    return v.size() == 6 ? Color::rgb(out) : Color::argb(out);
}

std::vector<std::string> ManifestEntry::all(std::string_view key) const
{
    std::vector<std::string> out;
    for (const auto& [k, v] : params)
        if (k == key)
            out.push_back(v);
    return out;
}

void ManifestEntry::allowOnly(std::initializer_list<std::string_view> keys) const
{
    for (const auto& p : params)
        if (std::find(keys.begin(), keys.end(), p.first) == keys.end())
            fail("recipe '" + recipe + "' takes no parameter '" + p.first + "'");
}

void ManifestEntry::fail(const std::string& message) const
{
    throw ManifestError(std::to_string(line) + " (" + output + "): " + message);
}

std::vector<ManifestEntry> parseManifest(std::string_view text, const std::string& source)
{
    std::vector<ManifestEntry> entries;
    std::set<std::string> outputs;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        auto error = [&](const std::string& message) {
            return ManifestError(source + ":" + std::to_string(lineNumber) + ": " + message);
        };
        if (line.find(';') != std::string_view::npos)
            throw error("';' is not allowed in the manifest");

        // Split into words; a word may hold a quoted part with spaces, and
        // '#' outside quotes starts a comment.
        std::vector<std::string> words;
        std::string word;
        bool inWord = false, quoted = false;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            char c = i < line.size() ? line[i] : '\n';
            if (quoted) {
                if (c == '\n')
                    throw error("unterminated quote");
                if (c == '"')
                    quoted = false;
                else
                    word += c;
                continue;
            }
            if (c == '"') {
                quoted = inWord = true;
                continue;
            }
            if (c == '#' || c == '\n' || c == '\r' || c == ' ' || c == '\t') {
                if (inWord)
                    words.push_back(word);
                word.clear();
                inWord = false;
                if (c == '#')
                    break;
                continue;
            }
            word += c;
            inWord = true;
        }
        if (words.empty())
            continue;
        if (words.size() < 2)
            throw error("'" + words[0] + "' has no recipe");

        ManifestEntry entry;
        entry.output = words[0];
        entry.recipe = words[1];
        entry.line = lineNumber;
        if (!isSafeRelativePath(entry.output))
            throw error("output path must be relative, without '.', '..' or empty parts: " + entry.output);
        for (std::size_t i = 2; i < words.size(); ++i) {
            std::size_t eq = words[i].find('=');
            if (eq == std::string::npos || eq == 0)
                throw error("parameter without key=value: " + words[i]);
            entry.params.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
        }
        for (const std::string& out : declaredOutputs(entry))
            if (!outputs.insert(lowered(out)).second)
                throw error("output written twice: " + out);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> declaredOutputs(const ManifestEntry& entry)
{
    std::vector<std::string> out{entry.output};
    if (endsWith(entry.output, ".fnt"))
        out.push_back(entry.output.substr(0, entry.output.size() - 4) + ".png");
    return out;
}

}  // namespace assets
