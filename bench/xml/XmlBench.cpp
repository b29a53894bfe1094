// Documents read into the element tree, on the demo data's own documents (all
// of them, one pass) and on one large generated layout-like document:
//   expat        expat parsing the text with empty handlers (the baseline),
//                and, like for like, each document it copies from once;
//   text         the element tree from the text;
//   binary       the element tree from the binary form;
//   walk         a walk over the binary form that checks every count and
//                skips every string, building nothing: the format's floor.
// The four take turns round by round. Per round: text against expat
// (throughput ratio), binary against text, and the share of the binary read
// spent building strings and nodes ((binary - walk) / binary).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/Rounds.h"
#include "system/Context.h"
#include "system/File.h"
#include "system/FileManager.h"
#include "system/XML.h"

using namespace Engine;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string layoutText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout>\n";
    for (int panel = 0; text.size() < (1u << 20); ++panel) {
        const std::string p = std::to_string(panel);
        text += "  <View name=\"panel" + p + "\" Visible=\"1\" Enable=\"1\" Pos=\"400;300\" Size=\"800;600\">\n";
        for (int b = 0; b < 8; ++b) {
            const std::string n = std::to_string(b);
            text += "    <Button name=\"button" + n + "\" Picture=\"ui/button" + n + ".png\" Pos=\"" +
                    std::to_string(10 + b * 90) + ";" + std::to_string(20 + panel % 50) +
                    "\" Size=\"120;40\" Color=\"FFFFFFFF\" AlphaRef=\"128\" RenderType=\"0\">\n"
                    "      <Text key=\"label" +
                    n + "\" Font=\"fonts/main.fnt\" Scale=\"1.0\">Label &amp; " + n +
                    "</Text>\n"
                    "      <Hover Picture=\"ui/button_hover.png\" Sound=\"sounds/hover.ogg\"/>\n"
                    "    </Button>\n";
        }
        text += "    <Back Picture=\"ui/back.png\" Tiled=\"1\"/>\n  </View>\n";
    }
    return text + "</Layout>\n";
}

class cBytes : public iFile {
public:
    std::string bytes;
    ULong getSize() const override { return ULong(bytes.size()); }
    ULong seek(const Long, const eSeekFrom) override { return 0; }
    ULong read(void*, const ULong) override { return 0; }
    ULong write(const void* data, const ULong length) override {
        bytes.append(static_cast<const char*>(data), length);
        return length;
    }
    void close() override {}
};

struct sDocument {
    std::string name, text, binary;
    // The documents this one copies from (and they from others), each once:
    // what a load reads besides the document itself.
    std::vector<const std::string*> referenced;
};

// A set of documents read in one pass.
struct sCorpus {
    std::string name;
    std::vector<sDocument> documents;
    std::size_t textBytes = 0;
    int passes = 1;  // passes per run
};

bool addDocument(sCorpus& _corpus, const std::string& _name, std::string _text) {
    auto doc = std::make_unique<cXML>();
    String error;
    cBytes out;
    try {
        if (!doc->readFromMemory(_text.data(), Int(_text.size()), error)) {
            std::fprintf(stderr, "%s: %s\n", _name.c_str(), error.c_str());
            return false;
        }
        doc->writeBinary(&out, true);
    } catch (const String& _error) {
        std::fprintf(stderr, "%s: %s\n", _name.c_str(), _error.c_str());
        return false;
    }
    _corpus.textBytes += _text.size();
    _corpus.documents.push_back({_name, std::move(_text), std::move(out.bytes)});
    return true;
}

std::string lowered(std::string _s) {
    for (char& ch : _s)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return _s;
}

// Each document's "copy" references to other files, followed through those
// files, each file once per document.
void findReferences(sCorpus& _corpus) {
    std::map<std::string, const sDocument*> byName;
    for (const sDocument& d : _corpus.documents) byName[lowered(d.name)] = &d;
    for (sDocument& d : _corpus.documents) {
        std::set<std::string> seen;
        std::vector<const sDocument*> pending{&d};
        while (!pending.empty()) {
            const std::string& text = pending.back()->text;
            pending.pop_back();
            static const std::string kCopy = "copy=\"";
            for (std::size_t at = text.find(kCopy); at != std::string::npos; at = text.find(kCopy, at + 1)) {
                const std::size_t from = at + kCopy.size();
                const std::size_t end = text.find('"', from);
                const std::size_t bar = text.find('|', from);
                if (end == std::string::npos || bar == std::string::npos || bar > end) continue;
                const std::string file = lowered(text.substr(from, bar - from));
                const auto found = byName.find(file);
                if (found == byName.end() || !seen.insert(file).second) continue;
                d.referenced.push_back(&found->second->text);
                pending.push_back(found->second);
            }
        }
    }
}

// The demo data's documents: the data folder beside the program, else the source's.
sCorpus demoCorpus() {
    sCorpus c{"demo data", {}, 0, 200};
    std::error_code ec;
    std::vector<fs::path> files;
    fs::path dir;
    for (const fs::path& candidate :
         {fs::read_symlink("/proc/self/exe", ec).parent_path() / "Data", fs::path(QV_SOURCE_DATA_DIR)}) {
        dir = candidate;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().extension() == ".xml") files.push_back(e.path());
        if (!files.empty()) break;
    }
    std::sort(files.begin(), files.end());
    // A document built on another one names it relative to the data folder
    // and reads it through the file manager, as in the game.
    static sContext context;
    static std::string folder;
    folder = dir.filename().string();
    context.m_dataFolder = folder.c_str();
    static std::unique_ptr<cFileManager> fileManager;
    try {
        fileManager = std::make_unique<cFileManager>(context, String(dir.parent_path().string() + "/").widen(),
                                                     String("pack"), nullptr);
    } catch (const String& _error) {
        std::fprintf(stderr, "no file manager over %s: %s\n", dir.string().c_str(), _error.c_str());
    }
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        addDocument(c, fs::relative(f, dir).string(), s.str());
    }
    findReferences(c);
    return c;
}

sCorpus largeCorpus() {
    sCorpus c{"large generated", {}, 0, 3};
    addDocument(c, "layout", layoutText());
    return c;
}

std::vector<sCorpus> g_corpora;

void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}
void XMLCALL emptyData(void*, const XML_Char*, int) {}

bool expatText(const std::string& _text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, emptyStart, emptyEnd);
    XML_SetCharacterDataHandler(parser, emptyData);
    const bool ok = XML_Parse(parser, _text.data(), int(_text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// Like for like: expat parses what the tree's load reads, the document and
// each document it copies from.
bool expat(const sDocument& _d) {
    bool ok = expatText(_d.text);
    for (const std::string* text : _d.referenced) ok = expatText(*text) && ok;
    return ok;
}

// The binary layout walked without building anything (see XMLBinary.cpp).
struct sWalk {
    const unsigned char* p;
    std::size_t left;
    bool count(std::uint32_t& v) {
        if (left < 4) return false;
        v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
    bool skip(std::size_t n) {
        if (n > left) return false;
        p += n;
        left -= n;
        return true;
    }
    bool element(unsigned depth) {
        if (depth > cXML::kMaxDepth) return false;
        std::uint32_t n = 0, len = 0;
        if (!count(n) || n > left / 8) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!count(len) || !skip(std::size_t(len) * 2) || !count(len) || !skip(std::size_t(len) * 2)) return false;
        }
        if (!count(n) || n > left / 16) return false;
        for (std::uint32_t i = 0; i < n; ++i)
            if (!count(len) || !skip(len) || !element(depth + 1)) return false;
        return count(len) && skip(std::size_t(len) * 2);
    }
};

bool walk(const sDocument& _d) {
    sWalk w{reinterpret_cast<const unsigned char*>(_d.binary.data()) + 1, _d.binary.size() - 1};
    return !_d.binary.empty() && _d.binary[0] == '>' && w.element(1);
}

enum class eHow { Expat, Text, Binary, Walk };
const char* const kHowName[] = {"raw expat", "text to tree", "binary to tree", "binary walk"};

std::string figure(const sCorpus& _c, eHow _how) { return _c.name + ", " + kHowName[int(_how)] + ": ms per pass"; }

// One run: the corpus read `passes` times; its figure is the median pass.
// Trees are kept (the resource manager keeps what it reads) and freed after
// the timing.
void run(benchmark::State& _state, std::size_t _corpus, eHow _how) {
    const sCorpus& c = g_corpora[_corpus];
    std::vector<double> seconds;
    std::vector<std::unique_ptr<cXML>> kept;
    kept.reserve(c.documents.size());
    bool ok = true;
    for (auto _ : _state) {
        for (int pass = 0; pass < c.passes && ok; ++pass) {
            const auto start = Clock::now();
            for (const sDocument& d : c.documents) {
                switch (_how) {
                    case eHow::Expat: ok = expat(d) && ok; break;
                    case eHow::Walk: ok = walk(d) && ok; break;
                    case eHow::Text: {
                        kept.push_back(std::make_unique<cXML>());
                        String error;
                        ok = kept.back()->readFromMemory(d.text.data(), Int(d.text.size()), error) && ok;
                        break;
                    }
                    case eHow::Binary:
                        kept.push_back(std::make_unique<cXML>());
                        ok = kept.back()->readBinary(reinterpret_cast<const Byte*>(d.binary.data()),
                                                     UInt(d.binary.size()), true) != 0 &&
                             ok;
                        break;
                }
            }
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            kept.clear();
        }
        const double median = qvbench::spread(seconds).median;
        _state.SetIterationTime(median);
        _state.SetBytesProcessed(std::int64_t(c.textBytes));
        qvbench::add(figure(c, _how), median);
    }
    if (!ok) _state.SkipWithError("a document was refused");
}

}  // namespace

int main(int argc, char** argv) {
    g_corpora.push_back(demoCorpus());
    g_corpora.push_back(largeCorpus());
    for (const sCorpus& c : g_corpora) {
        std::size_t binary = 0;
        for (const sDocument& d : c.documents) binary += d.binary.size();
        std::printf("%s: %zu documents, %zu bytes of text, %zu bytes binary\n", c.name.c_str(), c.documents.size(),
                    c.textBytes, binary);
        if (c.documents.empty()) {
            std::fprintf(stderr, "%s: no documents\n", c.name.c_str());
            return 1;
        }
    }
    for (std::size_t i = 0; i < g_corpora.size(); ++i) {
        std::vector<std::pair<std::string, qvbench::tContender>> contenders;
        for (eHow how : {eHow::Expat, eHow::Text, eHow::Binary, eHow::Walk})
            contenders.push_back({kHowName[int(how)], [i, how](benchmark::State& s) { run(s, i, how); }});
        qvbench::registerRounds("xml/" + g_corpora[i].name, contenders, qvbench::kMinRounds + 4,
                                benchmark::kMicrosecond);
    }
    const bool ok = qvbench::runAll(argc, argv);

    std::printf("\nmedian [min .. max] over the rounds\n");
    for (const sCorpus& c : g_corpora) {
        std::printf("%s (%zu documents, %zu bytes of text):\n", c.name.c_str(), c.documents.size(), c.textBytes);
        for (eHow how : {eHow::Expat, eHow::Text, eHow::Binary, eHow::Walk})
            qvbench::printFigure(figure(c, how), 1e3, "ms");
        // Throughput of text to tree against expat's: expat's time over ours.
        qvbench::printRatioGoal(figure(c, eHow::Expat), figure(c, eHow::Text),
                                "text to tree at least 0.5x expat's throughput, like for like", 0.5, false);
        if (&c == &g_corpora.back())
            qvbench::printRatioGoal(figure(c, eHow::Text), figure(c, eHow::Binary),
                                    "binary to tree at least 5x text on the 1 MB document", 5, false);
        else
            qvbench::printRatio(figure(c, eHow::Text), figure(c, eHow::Binary), "(binary to tree speed-up over text)");
        const auto& bin = qvbench::cFigures::get().values(figure(c, eHow::Binary));
        const auto& floor = qvbench::cFigures::get().values(figure(c, eHow::Walk));
        std::vector<double> share;
        for (std::size_t r = 0; r < std::min(bin.size(), floor.size()); ++r)
            if (bin[r] > 0) share.push_back((bin[r] - floor[r]) / bin[r]);
        qvbench::printLine(c.name + ", binary to tree: share building strings and nodes", share, 100, "%");
    }
    return ok ? 0 : 1;
}
