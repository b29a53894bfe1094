// Reads a 1 MB layout-like document into the element tree, from its text and
// from its binary form, and lets expat parse the same text with empty
// handlers as the baseline. Prints the throughput ratios at the end.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "system/File.h"
#include "system/XML.h"

using namespace Engine;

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
                    "      <Text key=\"label" + n + "\" Font=\"fonts/main.fnt\" Scale=\"1.0\">Label &amp; " + n +
                    "</Text>\n"
                    "      <Hover Picture=\"ui/button_hover.png\" Sound=\"sounds/hover.ogg\"/>\n"
                    "    </Button>\n";
        }
        text += "    <Back Picture=\"ui/back.png\" Tiled=\"1\"/>\n  </View>\n";
    }
    return text + "</Layout>\n";
}

const std::string& text() {
    static const std::string t = layoutText();
    return t;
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

const std::string& binary() {
    static const std::string b = [] {
        cXML doc(text().data(), Int(text().size()));
        cBytes out;
        doc.writeBinary(&out, true);
        return out.bytes;
    }();
    return b;
}

void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}
void XMLCALL emptyData(void*, const XML_Char*, int) {}

void RawExpat(benchmark::State& state) {
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, emptyStart, emptyEnd);
        XML_SetCharacterDataHandler(parser, emptyData);
        if (XML_Parse(parser, text().data(), int(text().size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("parse");
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

// Documents are parsed and kept (the resource manager caches them), so the
// trees are kept here too and freed in batches outside the timing.
class cKeptTrees {
public:
    explicit cKeptTrees(benchmark::State& state) : m_state(state) {}
    ~cKeptTrees() { freeAll(); }
    void keep(cXML* doc) {
        m_docs.push_back(doc);
        if (m_docs.size() < 16) return;
        m_state.PauseTiming();
        freeAll();
        m_state.ResumeTiming();
    }

private:
    void freeAll() {
        for (cXML* doc : m_docs) delete doc;
        m_docs.clear();
    }
    benchmark::State& m_state;
    std::vector<cXML*> m_docs;
};

void TreeFromText(benchmark::State& state) {
    cKeptTrees kept(state);
    for (auto _ : state) {
        auto* doc = new cXML();
        String error;
        if (!doc->readFromMemory(text().data(), Int(text().size()), error)) state.SkipWithError("parse");
        kept.keep(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

void TreeFromBinary(benchmark::State& state) {
    cKeptTrees kept(state);
    for (auto _ : state) {
        auto* doc = new cXML();
        if (doc->readBinary(reinterpret_cast<const Byte*>(binary().data()), UInt(binary().size()), true) == 0)
            state.SkipWithError("read");
        kept.keep(doc);
    }
    // Counted against the text it stands for, so the rates compare documents.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

BENCHMARK(RawExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeFromText)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeFromBinary)->Unit(benchmark::kMillisecond);

// Keeps the time per document of each benchmark for the ratios: the median
// when repetitions were asked for, else the run itself.
class cRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !m_median.count(name))
                seconds[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds[name] = run.GetAdjustedRealTime();
                m_median.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> m_median;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("document: %zu bytes of text, %zu bytes binary\n", text().size(), binary().size());
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double expat = reporter.seconds["RawExpat"];
    const double tree = reporter.seconds["TreeFromText"];
    const double bin = reporter.seconds["TreeFromBinary"];
    if (expat > 0 && tree > 0 && bin > 0) {
        std::printf("tree from text: %.2f x raw expat's throughput (goal: at least 0.5)\n", expat / tree);
        std::printf("tree from binary: %.2f x faster than from text (goal: at least 5)\n", tree / bin);
    }
    benchmark::Shutdown();
    return 0;
}
