// The binary form of documents: exact bytes, round trips, and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/MemoryFile.h"
#include "support/TestFiles.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Takes ints so that values above 0x7F can stand in a braced list without a narrowing error. The
// cast keeps the low eight bits.
std::string bytesOf(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(char(c));
    return s;
}

// True asks for the root form, which starts with the lead byte 0x3E. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::string binaryOf(const cXML& xml) {
    qvtest::MemoryFile file;
    EXPECT_TRUE(xml.writeBinary(&file, true));
    return file.bytes;
}

std::unique_ptr<cXML> parse(const std::string& text) { return std::make_unique<cXML>(text.data(), Int(text.size())); }

// Reads bytes as a root; 0 and the reason on failure.
UInt readRoot(const std::string& bytes, cXML& into, String* error = nullptr) {
    // The result is the number of bytes used, so comparing it with bytes.size() also shows that
    // nothing was left over.
    return into.readBinary(reinterpret_cast<const Byte*>(bytes.data()), UInt(bytes.size()), true, error);
}

// Recurses through the children in map order, with the tag in front of the child's own dump. The
// text is quoted even when empty, so an empty element gives []{}"".
std::string dump(const cXML& xml) {
    std::string out = "[";
    for (const auto& [name, value] : xml.getAttributes())
        out += WString(name).narrow() + "=" + WString(value).narrow() + ";";
    out += "]{";
    for (auto it = xml.getFirst(); it != xml.getEnd(); ++it)
        out += it->first + dump(*static_cast<const cXML*>(it->second));
    return out + "}\"" + toUTF8(xml.asWString()) + "\"";
}

}  // namespace

TEST(XmlBinary, ExactBytesOfSmallDocuments) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // Attributes, children and text follow each other, each part opened by a 32-bit little-endian
    // count. Names, values and texts take two bytes per unit, tags one. The third case reads: 0
    // attributes, 1 child, tag length 1, 0x62; then for the child 0 attributes, 0 children, text
    // length 1, 0x35 0; and last the parent's text length 0. A child has no lead byte.
    const Case cases[] = {
        {"<r/>", bytesOf({0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"<r a='x'/>", bytesOf({0x3E, 1, 0, 0, 0, 1, 0, 0, 0, 0x61, 0, 1, 0, 0, 0, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"<r><b>5</b></r>", bytesOf({0x3E, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0,    0, 0, 0x62, 0, 0,
                                     0,    0, 0, 0, 0, 0, 1, 0, 0, 0, 0x35, 0, 0, 0,    0, 0})},
    };
    for (const auto& c : cases) {
        auto doc = parse(c.text);
        EXPECT_EQ(binaryOf(*doc), c.bytes) << c.text;
        cXML back;
        EXPECT_EQ(readRoot(c.bytes, back), c.bytes.size()) << c.text;
        EXPECT_EQ(dump(back), dump(*doc));
    }
    cXML withChild;
    readRoot(cases[2].bytes, withChild);
    Int value = 0;
    EXPECT_TRUE(withChild.getNode("b", value));
    EXPECT_EQ(value, 5);
}

TEST(XmlBinary, TextToBinaryAndBackKeepsTheTreeAtEveryDepth) {
    auto doc = parse(
        "<root z='last' a='first' \xC3\xA9='\xE4\xB8\xAD'>head"
        "<zeta n='1'/><alpha><deep><deeper k='v'>inner text</deeper><deeper/></deep>mid</alpha>"
        "<zeta n='2'>z2</zeta><Base q='1'><In/></Base><Use copy='Base' r='2'/>tail</root>");
    const std::string bytes = binaryOf(*doc);
    cXML back;
    ASSERT_EQ(readRoot(bytes, back), bytes.size());
    EXPECT_EQ(dump(back), dump(*doc));
    EXPECT_EQ(binaryOf(back), bytes);
    EXPECT_LT(bytes.find("alpha"), bytes.find("zeta")) << "children written in tag order";
    EXPECT_FALSE(static_cast<cXML*>(back.getFirst()->second)->isCopied()) << "elements read from it are plain";

    // "copy" and "remove" are ordinary attributes in this form.
    auto plain = parse("<r/>");
    // Set by hand, because the text parser would act on a leading "copy" instead of storing it.
    plain->getAttributes()[u"copy"] = u"x";
    auto* kid = new cXML();
    kid->getAttributes()[u"remove"] = u"1";
    const_cast<cXML::CHILD_MAP&>(plain->getChildren()).emplace("x", kid);
    cXML reread;
    readRoot(binaryOf(*plain), reread);
    EXPECT_EQ(dump(reread), "[copy=x;]{x[remove=1;]{}\"\"}\"\"");
}

TEST(XmlBinary, RepeatedAttributeKeepsTheFirstValue) {
    // Two attributes named a, with values 1 and 2. The second is dropped, yet its bytes must still
    // be consumed or the counts behind it would be read from the wrong place.
    const std::string bytes = bytesOf({0x3E, 2, 0,   0, 0, 1, 0, 0, 0,   'a', 0, 1, 0, 0, 0, '1', 0, 1, 0,
                                       0,    0, 'a', 0, 1, 0, 0, 0, '2', 0,   0, 0, 0, 0, 0, 0,   0, 0});
    cXML doc;
    EXPECT_EQ(readRoot(bytes, doc), bytes.size());
    EXPECT_EQ(doc[u"a"], u"1");
}

TEST(XmlBinary, DamagedFilesFailCleanly) {
    auto doc = parse("<r a='1' b='22'><c x='y'>t</c><d><e>deep</e></d>text</r>");
    const std::string good = binaryOf(*doc);
    // Every truncation fails; every flipped byte reads or fails, never past the data.
    for (size_t n = 0; n < good.size(); ++n) {
        cXML part;
        String error;
        EXPECT_EQ(readRoot(good.substr(0, n), part, &error), 0u) << n;
        EXPECT_EQ(error, "Unexpected end of source") << n;
    }
    // Starts behind the lead byte, which has its own case below. Only the bound is checked, since
    // a flip inside a name or text still leaves a readable document.
    for (size_t i = 1; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = good;
            flipped[i] = char(flipped[i] ^ (1 << bit));
            cXML any;
            const UInt used = readRoot(flipped, any);
            EXPECT_LE(used, flipped.size());
        }
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    std::string tooDeep = ">";
    for (UInt i = 0; i < cXML::kMaxDepth + 1; ++i) tooDeep += bytesOf({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'x'});
    // Each level above adds a count of 0 attributes, a count of 1 child and the tag x. The zeros
    // are more than the open elements need to finish, so the depth limit is the one reason left to
    // fail.
    tooDeep += std::string(12 * (cXML::kMaxDepth + 2), '\0');
    // The huge counts must be measured against the bytes that remain before anything is sized by
    // them. A text length of 0xFFFFFFFF, doubled for two-byte units, no longer fits 32 bits.
    const Case cases[] = {
        {"huge attribute count", bytesOf({0x3E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}),
         "Unexpected end of source"},
        {"huge child count", bytesOf({0x3E, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}),
         "Unexpected end of source"},
        {"huge text", bytesOf({0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "Unexpected end of source"},
        {"huge tag",
         bytesOf({0x3E, 0, 0, 0, 0, 1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "Unexpected end of source"},
        {"no lead byte", bytesOf({0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "Unexpected end of source"},
        {"nested too deeply", tooDeep, "Invalid resource format"},
    };
    for (const auto& c : cases) {
        cXML bad;
        String error;
        EXPECT_EQ(readRoot(c.bytes, bad, &error), 0u) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(XmlBinary, FilesInTheCommonFolder) {
    qvtest::TestFiles files;
    auto doc = parse("<r k='v'><a>1</a><a>2</a></r>");
    // Written under one spelling and read under another: upper and lower case in the path make no
    // difference.
    EXPECT_TRUE(doc->writeBinary(String("Cache/Doc.xml")));
    EXPECT_EQ(files.readCommon("cache/doc.xml"), binaryOf(*doc));
    cXML back(String("cache/doc.xml"));
    EXPECT_EQ(dump(back), dump(*doc));

    // A damaged binary file fails like a text parse error.
    files.writeCommon("cache/bad.xml", std::string(">\x01\x00\x00\x00", 5));
    files.writeData("cache/bad.xml", std::string(">\x01\x00\x00\x00", 5));
    files.rebuild();
    clearErrorTrace();
    try {
        cXML bad(String("cache/bad.xml"));
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "Unexpected end of source filename: cache/bad.xml\ncXML::cXML(const String& file_name)");
    }
    EXPECT_EQ(files.readCommon("cache/bad.xml.broken"), std::string(">\x01\x00\x00\x00", 5));
}
