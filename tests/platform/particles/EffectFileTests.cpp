/*
 * Checks how XML particle effect files are loaded through createRealParticleLibrary: what is
 * accepted, which error text a bad file gives, and how bytes are pulled from the file object. Good
 * files go through the loadEffect helper, while bad ones go through loadError, which demands a
 * null effect and hands back the message for a substring or exact comparison. The example effect
 * is also followed past loading, through creating and releasing textures on a recording device.
 * Later tests replace the in-memory file with a scripted one that gives short, invalid or throwing
 * reads, and the last one pins down the in-memory file itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tests/platform/particles/ParticleTestDevice.h"

using namespace platform;
using qvtest::kExampleEffect;
using qvtest::oneLayerEffect;

namespace {

// Loads text that must be refused and returns the loader's message. The library is new on each
// call, so nothing carries over between cases. The checks are EXPECT, not ASSERT, because gtest's
// fatal assertions can only be used in functions returning void.
std::string loadError(const std::string& text) {
    auto library = createRealParticleLibrary();
    cMemoryParticleFile file(text);
    std::string error;
    auto effect = library->loadEffectFile(file, error);
    // The cut to 200 characters keeps the report readable, as one of the texts is over 1 MiB.
    EXPECT_FALSE(effect) << "loaded: " << text.substr(0, 200);
    EXPECT_FALSE(error.empty());
    return error;
}

}  // namespace

TEST(ParticleEffectFile, ExampleLoadsWithDefinitionsAndSharedTextures) {
    auto library = createRealParticleLibrary();
    qvtest::cRecordingParticleDevice device;
    library->init(&device);
    auto effect = qvtest::loadEffect(*library, kExampleEffect);
    ASSERT_TRUE(effect);

    // Fatal on purpose, like the check after it: the lines below dereference the definitions.
    ASSERT_EQ(effect->emitterDefinitionCount(), 2u);
    ASSERT_TRUE(effect->emitterDefinition(0));
    EXPECT_EQ(effect->emitterDefinition(0)->name(), "Sparks");
    EXPECT_EQ(effect->emitterDefinition(1)->name(), "Smoke");
    // With two definitions the valid indexes are 0 and 1, so 2 is the first one outside and must
    // give null.
    EXPECT_EQ(effect->emitterDefinition(2), nullptr);

    // One texture per distinct name, made once even when asked twice.
    EXPECT_TRUE(effect->createResources());
    EXPECT_TRUE(effect->createResources());
    // The list fixes the order of creation as well as the count. The second name keeps its
    // backslash, so names must reach the device as the file spells them.
    EXPECT_EQ(device.created, (std::vector<std::string>{"Pyro/spark.png", "Pyro\\smoke.png"}));

    auto emitter = effect->createEmitter(effect->emitterDefinition(0)->name());
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->name(), "Sparks");
    EXPECT_EQ(effect->createEmitter("sparks"), nullptr);  // names are exact

    effect->destroyResources();
    // Two released and none left alive means that the second createResources call added nothing
    // that needs its own release.
    EXPECT_EQ(device.released.size(), 2u);
    EXPECT_TRUE(device.live.empty());
}

TEST(ParticleEffectFile, DefaultsAndOptionalForms) {
    // Blanks around numbers, a plus sign, RRGGBB colours and exponent notation
    // are all numbers in the "C" locale.
    auto library = createRealParticleLibrary();
    // No attributes and no keys beyond what the helper writes, so the loader has to fill in the
    // rest by itself.
    EXPECT_TRUE(qvtest::loadEffect(*library, oneLayerEffect("")));
    // The rate reads as 25 despite its blanks and exponent. The colour has six digits in lower
    // case, and its only key sits at 0.5, so a key at time 0 is not required.
    EXPECT_TRUE(qvtest::loadEffect(*library,
                                   oneLayerEffect(R"(rate=" 2.5e1 " speed="+10" direction="-90")",
                                                  R"(<Size time="0" value="4"/><Color time="0.5" value="ff8000"/>)")));
}

TEST(ParticleEffectFile, BadFilesFailWithTheirReason) {
    // Exactly 1 MiB of blanks. Wrapped in an XML comment before a good effect it goes over the
    // limit, and size is then the only reason to refuse the file.
    const std::string big(1u << 20, ' ');
    struct sCase {
        const char* what;
        std::string text;
        // Matched as a substring, so a case need not repeat the line and element that the message
        // may start with.
        const char* reason;  // part of the error text
    };
    // Numeric cases often sit just past a limit: 65 letters for a name of at most 64, a rate of
    // 5001 for 5000, a spread of 361. Two keys both at 0.5 show that equal times are refused, not
    // only falling ones. The entity case expects the complaint about the document type itself, not
    // one about the text the entities would expand to.
    const sCase cases[] = {
        {"empty file", "", "no element found"},
        {"not xml", "hello", "syntax error"},
        {"wrong root", "<Effect version=\"1\"/>", "root element must be ParticleEffect"},
        {"no version", "<ParticleEffect><Emitter name=\"a\"/></ParticleEffect>", "version is missing"},
        {"other version", "<ParticleEffect version=\"2\"/>", "version must be 1"},
        {"no emitter", "<ParticleEffect version=\"1\"/>", "no Emitter"},
        {"emitter without name", "<ParticleEffect version=\"1\"><Emitter/></ParticleEffect>", "name is missing"},
        {"empty name", "<ParticleEffect version=\"1\"><Emitter name=\"\"/></ParticleEffect>", "name must be"},
        {"long name", "<ParticleEffect version=\"1\"><Emitter name=\"" + std::string(65, 'n') + "\"/></ParticleEffect>",
         "name must be 1 to 64"},
        {"emitter without layer", "<ParticleEffect version=\"1\"><Emitter name=\"a\"></Emitter></ParticleEffect>",
         "has no Layer"},
        {"duplicate names",
         "<ParticleEffect version=\"1\"><Emitter name=\"a\"><Layer texture=\"t\"/></Emitter>"
         "<Emitter name=\"a\"><Layer texture=\"t\"/></Emitter></ParticleEffect>",
         "used twice"},
        {"layer without texture",
         "<ParticleEffect version=\"1\"><Emitter name=\"a\"><Layer/></Emitter></ParticleEffect>", "texture is missing"},
        {"emits nothing", oneLayerEffect("rate=\"0\" burst=\"0\""), "emits nothing"},
        {"rate too high", oneLayerEffect("rate=\"5001\""), "rate must be a number from 0 to 5000"},
        {"rate negative", oneLayerEffect("rate=\"-1\""), "rate must be"},
        {"rate not a number", oneLayerEffect("rate=\"fast\""), "rate must be"},
        {"rate with trailing text", oneLayerEffect("rate=\"10x\""), "rate must be"},
        {"rate with a comma", oneLayerEffect("rate=\"1,5\""), "rate must be"},
        {"rate empty", oneLayerEffect("rate=\"\""), "rate must be"},
        {"rate nan", oneLayerEffect("rate=\"nan\""), "rate must be"},
        {"speed inf", oneLayerEffect("speed=\"inf\""), "speed must be"},
        {"speed huge", oneLayerEffect("speed=\"1e300\""), "speed must be"},
        {"burst fraction", oneLayerEffect("burst=\"1.5\""), "burst must be a whole number from 0 to 1000"},
        {"burst negative", oneLayerEffect("burst=\"-1\""), "burst must be"},
        {"burst overflow", oneLayerEffect("burst=\"99999999999\""), "burst must be"},
        {"max particles zero", oneLayerEffect("max_particles=\"0\""), "max_particles must be"},
        {"duration too short", oneLayerEffect("duration=\"0.01\""), "duration must be"},
        {"life zero", oneLayerEffect("life=\"0\""), "life must be"},
        {"spread above a turn", oneLayerEffect("spread=\"361\""), "spread must be"},
        {"loop two", oneLayerEffect("loop=\"2\""), "loop must be 0 or 1"},
        {"unknown blend", oneLayerEffect("blend=\"multiply\""), "blend must be alpha or additive"},
        {"unknown attribute", oneLayerEffect("colour=\"FF\""), "unknown attribute \"colour\""},
        {"unknown element", oneLayerEffect("", "<Spin/>"), "unexpected element Spin"},
        {"child of a key", oneLayerEffect("", "<Size time=\"0\" value=\"1\"><Size/></Size>"), "unexpected element"},
        {"text in a layer", oneLayerEffect("", "sparkle"), "text is not allowed"},
        {"key without time", oneLayerEffect("", "<Size value=\"1\"/>"), "time is missing"},
        {"key without value", oneLayerEffect("", "<Color time=\"0\"/>"), "value is missing"},
        {"key time above 1", oneLayerEffect("", "<Size time=\"1.5\" value=\"1\"/>"), "time must be"},
        {"key times not increasing",
         oneLayerEffect("", "<Size time=\"0.5\" value=\"1\"/><Size time=\"0.5\" value=\"2\"/>"), "must increase"},
        {"size too large", oneLayerEffect("", "<Size time=\"0\" value=\"5000\"/>"), "value must be"},
        {"colour not hex", oneLayerEffect("", "<Color time=\"0\" value=\"GG0000\"/>"), "hexadecimal"},
        {"colour too short", oneLayerEffect("", "<Color time=\"0\" value=\"FFF\"/>"), "hexadecimal"},
        {"two roots", oneLayerEffect("") + "<ParticleEffect version=\"1\"/>", "junk after document element"},
        {"document type with entities",
         "<!DOCTYPE ParticleEffect [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<ParticleEffect version=\"1\">&b;</ParticleEffect>",
         "document type declaration is not allowed"},
        {"too large", "<!--" + big + "-->" + oneLayerEffect(""), "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second loadError call runs only when the check fails, to print the whole message.
        EXPECT_NE(loadError(c.text).find(c.reason), std::string::npos) << loadError(c.text);
    }
}

TEST(ParticleEffectFile, ErrorNamesTheLine) {
    EXPECT_EQ(loadError("<ParticleEffect version=\"1\">\n<Emitter name=\"a\">\n<Layer texture=\"t\" rate=\"x\"/>\n"
                        "</Emitter></ParticleEffect>"),
              "line 3: Layer: rate must be a number from 0 to 5000");
}

TEST(ParticleEffectFile, CountsAreLimited) {
    std::string keys;
    // The inclusive bound makes 17 keys, one too many. Their times run 0, 0.0625, 0.125 up to 1,
    // so they increase and stay in range, and only the count can be at fault.
    for (int i = 0; i <= 16; ++i) keys += "<Size time=\"" + std::to_string(i / 16.0) + "\" value=\"1\"/>";
    EXPECT_NE(loadError(oneLayerEffect("", keys)).find("more than 16 Size keys"), std::string::npos);

    std::string layers;
    for (int i = 0; i <= 16; ++i) layers += "<Layer texture=\"t\"/>";
    EXPECT_NE(loadError("<ParticleEffect version=\"1\"><Emitter name=\"a\">" + layers + "</Emitter></ParticleEffect>")
                  .find("more than 16 Layer"),
              std::string::npos);

    std::string emitters;
    // 65 emitters, e0 to e64. The names differ so that the rule against duplicates cannot refuse
    // the file first.
    for (int i = 0; i <= 64; ++i)
        emitters += "<Emitter name=\"e" + std::to_string(i) + "\"><Layer texture=\"t\"/></Emitter>";
    EXPECT_NE(loadError("<ParticleEffect version=\"1\">" + emitters + "</ParticleEffect>").find("more than 64 Emitter"),
              std::string::npos);
}

TEST(ParticleEffectFile, TextureNamesMustBeRelativePaths) {
    // Both kinds of slash count as separators here, so "..\\x.png" is refused like "../x.png".
    // "&#9;" is a character reference that the XML parser turns into a tab; a tab typed directly
    // into an attribute would be normalised to a blank.
    const char* bad[] = {"/etc/passwd", "../x.png",  "a/../../x.png", "a//b.png",     "./a.png",
                         "a/",          "C:\\x.png", "..\\x.png",     "a\\..\\..\\b", "a&#9;b.png"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        const std::string text = "<ParticleEffect version=\"1\"><Emitter name=\"a\"><Layer texture=\"" +
                                 std::string(name) + "\"/></Emitter></ParticleEffect>";
        EXPECT_NE(loadError(text).find("texture must be a relative file name"), std::string::npos);
    }
    const std::string tooLong = std::string(261, 'a');
    EXPECT_NE(loadError("<ParticleEffect version=\"1\"><Emitter name=\"a\"><Layer texture=\"" + tooLong +
                        "\"/></Emitter></ParticleEffect>")
                  .find("texture must be"),
              std::string::npos);

    auto library = createRealParticleLibrary();
    // Parts that merely begin with dots are ordinary names: "..x" and ".y" must pass, since only a
    // part that is exactly "." or ".." is refused above. Mixed separators are accepted too.
    EXPECT_TRUE(qvtest::loadEffect(*library,
                                   "<ParticleEffect version=\"1\"><Emitter name=\"a\"><Layer texture=\"Pyro/"
                                   "..x/.y\\z.png\"/></Emitter></ParticleEffect>"));
}

// Cuts the example after each byte count from 0 up and expects a failure with a message, wherever
// the cut falls: inside a tag, a value or between elements.
TEST(ParticleEffectFile, EveryTruncationFailsCleanly) {
    const std::string whole = kExampleEffect;
    auto library = createRealParticleLibrary();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // The file ends with a line break after the root; cutting only that
        // still leaves a whole document.
        if (whole.find_first_not_of(" \n", n) == std::string::npos) continue;
        cMemoryParticleFile file(whole.substr(0, n));
        // Declared inside the loop, so a message left from an earlier prefix cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(library->loadEffectFile(file, error)) << "prefix of " << n << " bytes loaded";
        EXPECT_FALSE(error.empty());
    }
}

namespace {

// A file adapter that hands out its bytes in chunks of a given size and can
// misbehave.
class cScriptedFile : public iParticleFile {
public:
    // Negative and TooMany return counts outside 0 to n, which no honest read can give; Throws
    // fails by exception.
    enum class eMode { Chunks, Negative, TooMany, Throws };
    cScriptedFile(std::string bytes, eMode mode, std::int32_t chunk = 1)
        : m_bytes(std::move(bytes)), m_mode(mode), m_chunk(chunk) {}
    // The call is counted before the mode is looked at, so failing reads count too. TooMany claims
    // one byte more than was asked for but writes nothing to dest, so a loader has to check the
    // count before using the buffer.
    std::int32_t Read(void* dest, std::int32_t n) override {
        ++reads;
        switch (m_mode) {
            case eMode::Negative: return -1;
            case eMode::TooMany: return n + 1;
            case eMode::Throws: throw std::runtime_error("read failed");
            case eMode::Chunks: break;
        }
        // The smallest of the request, the chunk size and the bytes left. With chunks of 7, a
        // 20-byte text comes out as 7, 7, 6 and then 0, which marks the end.
        const auto count = std::min<std::size_t>(
            {static_cast<std::size_t>(n), static_cast<std::size_t>(m_chunk), m_bytes.size() - m_pos});
        std::memcpy(dest, m_bytes.data() + m_pos, count);
        m_pos += count;
        return static_cast<std::int32_t>(count);
    }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    // Always answers 0 and moves nothing, so a loader that sought to the end to learn the size
    // would see an empty file.
    std::int32_t Seek(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t Reserved() override { return 0; }
    int reads = 0;

private:
    std::string m_bytes;
    eMode m_mode;
    std::int32_t m_chunk;
    // Never passes the size of m_bytes, because each step is limited to what is left; the unsigned
    // subtraction in Read relies on that.
    std::size_t m_pos = 0;
};

}  // namespace

TEST(ParticleEffectFile, ReadsThroughTheFileAdapter) {
    auto library = createRealParticleLibrary();
    std::string error;
    {
        // Short reads are not the end: only a read of 0 is.
        cScriptedFile file(kExampleEffect, cScriptedFile::eMode::Chunks, 7);
        EXPECT_TRUE(library->loadEffectFile(file, error)) << error;
        // A loader that took the first short read for the end would stop after one or two calls.
        EXPECT_GT(file.reads, 2);
    }
    for (auto mode : {cScriptedFile::eMode::Negative, cScriptedFile::eMode::TooMany}) {
        cScriptedFile file(kExampleEffect, mode);
        EXPECT_FALSE(library->loadEffectFile(file, error));
        // The whole message, with no line number in front: the failure is in reading, not in the
        // XML.
        EXPECT_EQ(error, "Effect file could not be read");
    }
    {
        // The engine's adapter reports failures by throwing; they reach the
        // caller unchanged.
        cScriptedFile file(kExampleEffect, cScriptedFile::eMode::Throws);
        EXPECT_THROW(library->loadEffectFile(file, error), std::runtime_error);
    }
}

TEST(ParticleEffectFile, MemoryFileReadsAndSeeks) {
    cMemoryParticleFile file("abcdef");
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(file.Read(buf, 8), 2);  // what is left
    EXPECT_EQ(file.Read(buf, 8), 0);
    // Origin 2 counts from the end: 6 - 2 = 4. Origin 1 counts from the current position, giving 4
    // + 1 = 5, and origin 0 from the start. The result is the new position.
    EXPECT_EQ(file.Seek(-2, 2), 4);
    EXPECT_EQ(file.Seek(1, 1), 5);
    EXPECT_EQ(file.Seek(0, 0), 0);
    EXPECT_EQ(file.Seek(-1, 0), -1);  // refused, position kept
    // One past the end of the six bytes is refused as well, and so is the unknown origin 3 below.
    EXPECT_EQ(file.Seek(7, 0), -1);
    EXPECT_EQ(file.Seek(0, 3), -1);
    // Reading 'a' shows that the three refused seeks left the position at 0.
    EXPECT_EQ(file.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], 'a');
    // A null destination or a negative count reads nothing and returns 0, not an error code.
    EXPECT_EQ(file.Read(nullptr, 4), 0);
    EXPECT_EQ(file.Read(buf, -1), 0);
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_EQ(file.Reserved(), 0);
}
