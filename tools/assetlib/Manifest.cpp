/*
 * Parses the text manifest into a flat list of entries, each an output path, a recipe and its
 * parameters. The text is first cut into words; one pass over the lines then collects the kinds
 * and pairs each loop with its end, and a second, recursive pass runs the loops, replaces the
 * names in braces and checks the outputs. The loop variables in force sit on a stack of bindings
 * that the recursion pushes and pops. The entry's getters convert parameter text on demand, and
 * bad input raises a ManifestError with a line number.
 */
#include "Manifest.h"

#include "Files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <set>

namespace assets {

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

bool ManifestEntry::has(std::string_view key) const {
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
}

// Returns the first value when a key is repeated; all() gives every one in order.
std::string ManifestEntry::text(std::string_view key, std::string_view fallback) const {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return std::string(fallback);
}

int ManifestEntry::integer(std::string_view key, int fallback) const {
    // The fallback serves only a missing key; a key with an empty value goes on to the parser and
    // fails.
    if (!has(key)) return fallback;
    std::string v = text(key);
    int out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // from_chars stops at the first character it cannot use, so the end check rejects "12px"; a
    // value too large for int is reported through ec. fail throws, so out is returned only when
    // valid.
    if (ec != std::errc() || end != v.data() + v.size()) fail("'" + std::string(key) + "' is not a whole number: " + v);
    return out;
}

float ManifestEntry::number(std::string_view key, float fallback) const {
    if (!has(key)) return fallback;
    std::string v = text(key);
    float out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || end != v.data() + v.size()) fail("'" + std::string(key) + "' is not a number: " + v);
    return out;
}

Color ManifestEntry::color(std::string_view key, Color fallback) const {
    if (!has(key)) return fallback;
    std::string v = text(key);
    std::uint32_t out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, 16);
    // The length picks the format: "ff8000" is opaque orange, "80ff8000" the same colour with
    // alpha 128. Shorter forms such as "f80" parse as hex but are refused here.
    if (ec != std::errc() || end != v.data() + v.size() || (v.size() != 6 && v.size() != 8))
        fail("'" + std::string(key) + "' is not a colour (RRGGBB or AARRGGBB): " + v);
    return v.size() == 6 ? Color::rgb(out) : Color::argb(out);
}

std::vector<std::string> ManifestEntry::all(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : params)
        if (k == key) out.push_back(v);
    return out;
}

// Stops at the first parameter, in manifest order, whose name is not in the list, so a misspelt
// key is an error instead of silently giving way to a fallback.
void ManifestEntry::allowOnly(std::initializer_list<std::string_view> keys) const {
    for (const auto& p : params)
        if (std::find(keys.begin(), keys.end(), p.first) == keys.end())
            fail("recipe '" + recipe + "' takes no parameter '" + p.first + "'");
}

void ManifestEntry::fail(const std::string& message) const {
    throw ManifestError(std::to_string(line) + " (" + output + "): " + message);
}

namespace {

// words holds at least one word: splitLines drops lines without any, so the passes below read
// words[0] unchecked.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

struct Kind {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
};

// One loop variable with its current value. index counts from 0 within the loop, and kind is set
// only when the loop runs over a family; it points into parseManifest's families map, which no
// longer changes by then.
struct Binding {
    std::string variable;
    std::string value;
    int index = 0;
    const Kind* kind = nullptr;
};

// Splits the manifest into lines of words; a word may hold a quoted part
// with spaces, and '#' outside quotes starts a comment.
std::vector<Line> splitLines(std::string_view text, const std::string& source) {
    std::vector<Line> lines;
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
        // Tested on the whole line before quotes and comments are read, so a ';' inside either is
        // refused too.
        if (line.find(';') != std::string_view::npos) throw error("';' is not allowed in the manifest");
        std::vector<std::string> words;
        std::string word;
        bool inWord = false, quoted = false;
        // Runs one step past the end with a newline as sentinel, which closes the last word and
        // exposes an open quote.
        for (std::size_t i = 0; i <= line.size(); ++i) {
            char c = i < line.size() ? line[i] : '\n';
            if (quoted) {
                if (c == '\n') throw error("unterminated quote");
                if (c == '"')
                    quoted = false;
                else
                    word += c;
                continue;
            }
            if (c == '"') {
                // Setting inWord here makes "" count as an empty word. A quote may also begin
                // inside a word: key="a b" is one word holding key=a b.
                quoted = inWord = true;
                continue;
            }
            if (c == '#' || c == '\n' || c == '\r' || c == ' ' || c == '\t') {
                if (inWord) words.push_back(word);
                word.clear();
                inWord = false;
                if (c == '#') break;
                continue;
            }
            word += c;
            inWord = true;
        }
        if (!words.empty()) lines.push_back({lineNumber, std::move(words)});
    }
    return lines;
}

bool isName(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// "w0..w6": a prefix and two numbers; false when the word is no range.
bool parseRange(const std::string& word, std::vector<std::string>& values) {
    std::size_t dots = word.find("..");
    if (dots == std::string::npos) return false;
    auto split = [](std::string_view part, std::string& prefix, int& number) {
        std::size_t digits = part.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(part[digits - 1]))) --digits;
        if (digits == part.size() || part.size() - digits > 6) return false;
        prefix = std::string(part.substr(0, digits));
        std::from_chars(part.data() + digits, part.data() + part.size(), number);
        return true;
    };
    std::string firstPrefix, lastPrefix;
    int first = 0, last = 0;
    // Differing prefixes, missing digits or a falling range leave values untouched, so the caller
    // can go on to try the word as a family name.
    if (!split(std::string_view(word).substr(0, dots), firstPrefix, first) ||
        !split(std::string_view(word).substr(dots + 2), lastPrefix, last) || firstPrefix != lastPrefix || last < first)
        return false;
    for (int i = first; i <= last; ++i) values.push_back(firstPrefix + std::to_string(i));
    return true;
}

}  // namespace

std::vector<ManifestEntry> parseManifest(std::string_view text, const std::string& source) {
    const std::vector<Line> lines = splitLines(text, source);
    auto errorAt = [&](const Line& line, const std::string& message) {
        return ManifestError(source + ":" + std::to_string(line.number) + ": " + message);
    };

    // Kinds, and each loop's end.
    std::map<std::string, std::vector<Kind>> families;
    // For a line that opens a loop, the index of its 'end'. open is a stack of the loops not yet
    // closed, so an 'end' pairs with the nearest one.
    std::vector<std::size_t> loopEnd(lines.size(), 0);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const std::string& first = line.words[0];
        // Kinds are gathered in a pass of their own, so a loop may use a family declared further
        // down.
        if (first == "kind") {
            if (!open.empty()) throw errorAt(line, "a kind is declared outside every loop");
            if (line.words.size() < 3 || !isName(line.words[1]) || !isName(line.words[2]))
                throw errorAt(line, "a kind line is: kind <family> <name> key=value ...");
            Kind kind{line.words[2], {}};
            for (std::size_t w = 3; w < line.words.size(); ++w) {
                std::size_t eq = line.words[w].find('=');
                if (eq == std::string::npos || eq == 0)
                    throw errorAt(line, "parameter without key=value: " + line.words[w]);
                kind.params.emplace_back(line.words[w].substr(0, eq), line.words[w].substr(eq + 1));
            }
            auto& family = families[line.words[1]];
            for (const Kind& k : family)
                if (k.name == kind.name)
                    throw errorAt(line, "kind '" + kind.name + "' declared twice in '" + line.words[1] + "'");
            family.push_back(std::move(kind));
        } else if (first == "for") {
            if (line.words.size() < 4 || line.words[2] != "in" || !isName(line.words[1]))
                throw errorAt(line, "a loop is: for <name> in <family> | <a0..a9> | <value> <value> ...");
            open.push_back(i);
        } else if (first == "end") {
            if (line.words.size() != 1) throw errorAt(line, "'end' stands alone");
            if (open.empty()) throw errorAt(line, "'end' without a loop");
            loopEnd[open.back()] = i;
            open.pop_back();
        }
    }
    if (!open.empty()) throw errorAt(lines[open.back()], "loop without 'end'");

    // "{name}", "{name.key}" and "{name.index}" replaced from the loops.
    std::vector<Binding> bindings;
    auto substitute = [&](const Line& line, const std::string& word) {
        std::string out;
        std::size_t pos = 0;
        while (pos < word.size()) {
            std::size_t brace = word.find('{', pos);
            if (brace == std::string::npos) {
                out += word.substr(pos);
                break;
            }
            std::size_t close = word.find('}', brace);
            if (close == std::string::npos) throw errorAt(line, "'{' without '}' in " + word);
            out += word.substr(pos, brace - pos);
            std::string name = word.substr(brace + 1, close - brace - 1);
            std::string key;
            if (std::size_t dot = name.find('.'); dot != std::string::npos) {
                key = name.substr(dot + 1);
                name.resize(dot);
            }
            // Searched from the innermost loop outwards, so an inner variable hides an outer one
            // of the same name.
            auto bound = std::find_if(bindings.rbegin(), bindings.rend(),
                                      [&](const Binding& b) { return b.variable == name; });
            if (bound == bindings.rend()) throw errorAt(line, "unknown loop variable '" + name + "' in " + word);
            if (key.empty()) {
                out += bound->value;
            } else {
                bool found = false;
                if (bound->kind)
                    for (const auto& [k, v] : bound->kind->params)
                        if (k == key) {
                            out += v;
                            found = true;
                            break;
                        }
                // A parameter of the kind that is itself named index comes first; otherwise index
                // is the position in the loop, from 0.
                if (!found && key == "index") {
                    out += std::to_string(bound->index);
                    found = true;
                }
                if (!found)
                    throw errorAt(line, "'" + bound->value + "' has no parameter '" + key + "' (in " + word + ")");
            }
            // Goes on after the brace in the source word, so inserted text is not searched for
            // braces again.
            pos = close + 1;
        }
        return out;
    };

    std::vector<ManifestEntry> entries;
    std::set<std::string> outputs;
    std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Line& line = lines[i];
            const std::string& first = line.words[0];
            if (first == "kind" || first == "end") continue;
            if (first == "for") {
                std::vector<Binding> values;
                std::vector<std::string> words;
                // Substituting first lets an inner loop take its range or family from an outer
                // variable. A value with spaces still counts as one word.
                for (std::size_t w = 3; w < line.words.size(); ++w) words.push_back(substitute(line, line.words[w]));
                std::vector<std::string> range;
                // A lone word is a range or a family; declared family names cannot hold a dot, so
                // it is never both. With two words or more each is taken literally, even one that
                // looks like a range.
                if (words.size() == 1 && parseRange(words[0], range)) {
                    for (std::size_t v = 0; v < range.size(); ++v)
                        values.push_back({line.words[1], range[v], static_cast<int>(v), nullptr});
                } else if (words.size() == 1) {
                    auto family = families.find(words[0]);
                    if (family == families.end())
                        throw errorAt(line,
                                      "no kinds of '" + words[0] + "' declared (a list needs two values or more)");
                    for (std::size_t v = 0; v < family->second.size(); ++v)
                        values.push_back(
                            {line.words[1], family->second[v].name, static_cast<int>(v), &family->second[v]});
                } else {
                    for (std::size_t v = 0; v < words.size(); ++v)
                        values.push_back({line.words[1], words[v], static_cast<int>(v), nullptr});
                }
                for (const Binding& value : values) {
                    bindings.push_back(value);
                    // Runs the body once per value, so a loop over two values around a loop over
                    // three visits the inner body six times.
                    walk(i + 1, loopEnd[i]);
                    bindings.pop_back();
                }
                // Lands on the 'end', which the loop's own ++i then steps over.
                i = loopEnd[i];
                continue;
            }
            if (line.words.size() < 2) throw errorAt(line, "'" + first + "' has no recipe");
            ManifestEntry entry;
            entry.output = substitute(line, first);
            entry.recipe = substitute(line, line.words[1]);
            entry.line = line.number;
            // Checked after substitution, since a loop value could bring in a '/' or "..".
            if (!isSafeRelativePath(entry.output))
                throw errorAt(line, "output path must be relative, without '.', '..' or empty parts: " + entry.output);
            for (std::size_t w = 2; w < line.words.size(); ++w) {
                std::string word = substitute(line, line.words[w]);
                std::size_t eq = word.find('=');
                if (eq == std::string::npos || eq == 0) throw errorAt(line, "parameter without key=value: " + word);
                entry.params.emplace_back(word.substr(0, eq), word.substr(eq + 1));
            }
            // Names are compared in lower case, so two that differ only in case collide. A .fnt
            // entry claims its .png as well: "a.fnt" clashes with a separate "A.png".
            for (const std::string& out : declaredOutputs(entry))
                if (!outputs.insert(lowered(out)).second) throw errorAt(line, "output written twice: " + out);
            entries.push_back(std::move(entry));
        }
    };
    walk(0, lines.size());
    return entries;
}

std::vector<std::string> declaredOutputs(const ManifestEntry& entry) {
    std::vector<std::string> out{entry.output};
    // Swaps the four characters of the suffix: "ui/body.fnt" also yields "ui/body.png". The match
    // is case-sensitive, so a name ending in ".FNT" claims only itself.
    if (endsWith(entry.output, ".fnt")) out.push_back(entry.output.substr(0, entry.output.size() - 4) + ".png");
    return out;
}

}  // namespace assets
