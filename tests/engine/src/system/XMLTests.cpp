// XML documents: the tree, typed reads, "copy" and "remove", parse errors,
// copy cycles and the recovery from a broken common-folder copy.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>

#include "support/TestFiles.h"
#include "support/Thrown.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

using qvtest::thrownText;

// The length is passed on, so text with zero bytes in it, such as UTF-16, is read whole. A parse
// error leaves the constructor as a thrown String.
std::unique_ptr<cXML> parse(const std::string& text) { return std::make_unique<cXML>(text.data(), Int(text.size())); }

// Gives the first element of the tag in document order, or null. The element still belongs to its
// parent, so the pointer is good only while the document lives.
cXML* child(iXML* xml, const char* tag) {
    iXML* found = nullptr;
    return xml->get(String(tag), found) ? static_cast<cXML*>(found) : nullptr;
}

// The tree as text, for comparisons: tag[attributes]{children}"text".
std::string dump(const cXML& xml) {
    std::string out = "[";
    for (const auto& [name, value] : xml.getAttributes())
        out += WString(name).narrow() + "=" + WString(value).narrow() + ";";
    out += "]{";
    for (auto it = xml.getFirst(); it != xml.getEnd(); ++it)
        out += it->first + dump(*static_cast<const cXML*>(it->second));
    out += "}";
    if (!xml.asWString().empty()) out += "\"" + xml.asWString().narrow() + "\"";
    return out;
}

// The hook function has no state of its own, so the lines go into this shared list, and a test
// that reads it must clear it first.
std::vector<std::string> errorLines;
void captureError(const String& text) { errorLines.push_back(text); }

}  // namespace

TEST(XmlDocument, ElementsAttributesAndTypedReads) {
    auto doc = parse("<r x='1'><b>5</b><b>6</b><c/></r>");
    EXPECT_EQ(doc->getNodeCount(), 3u);
    // On a document getCount gives the number of children. The reference count has the same name
    // and is reached as iResource::getCount.
    EXPECT_EQ(doc->getCount(), 3u);
    EXPECT_EQ(doc->getNodeCount("b"), 2u);
    Int value = -1;
    EXPECT_TRUE(doc->getNode("b", value));
    EXPECT_EQ(value, 5);
    // A value no element holds, to show that a failed read leaves the variable as it was.
    value = -1;
    EXPECT_FALSE(doc->getNode("d", value));
    EXPECT_EQ(value, -1);
    iXML* element = nullptr;
    String tag;
    ASSERT_TRUE(doc->get(0u, element, &tag));
    EXPECT_EQ(tag, "b");
    EXPECT_EQ(element->asInt(), 5);
    ASSERT_TRUE(doc->get(2u, element, &tag));
    EXPECT_EQ(tag, "c");
    EXPECT_FALSE(doc->get(3u, element, &tag));
    EXPECT_EQ((*doc)[u"x"], u"1");
    EXPECT_EQ((*doc)[WString(u"y")], u"");
    // Still 1 after the lookup of y: asking for a missing attribute gives an empty string and adds
    // nothing to the map.
    EXPECT_EQ(doc->getAttributeCount(), 1u);
    TAG_LIST list;
    EXPECT_EQ(doc->get("b", list), 2u);
    EXPECT_EQ(list.front()->asInt(), 5);
    EXPECT_EQ(list.back()->asInt(), 6);
    EXPECT_EQ(doc->get("none", list), 0u);

    // Child order is by tag, then document order.
    auto order = parse("<r><z/><a/><m n='1'/><m n='2'/></r>");
    std::vector<std::string> tags;
    for (UInt i = 0; order->get(i, element, &tag); ++i) tags.push_back(tag + WString((*element)[u"n"]).narrow());
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "m1", "m2", "z"}));

    // Attribute map order and positions.
    auto attrs = parse("<r b='2' a='1' ab='3'/>");
    // The attributes sort as a, ab, b, so position 1 is ab. The result points to an iterator,
    // hence the double dereference, and is null for a position past the end.
    const auto* it = (*attrs)[1u];
    ASSERT_NE(it, nullptr);
    EXPECT_EQ((*it)->first, u"ab");
    EXPECT_EQ((*attrs)[3u], nullptr);
    EXPECT_EQ(attrs->getFirstAttribute()->first, u"a");
}

TEST(XmlDocument, TypedReadTable) {
    // Numbers may have blanks in front and end at the first character that does not fit, so "
    // -42px" gives -42. 0x1F is read as hexadecimal, 31, and "3;4" splits at the semicolon into x
    // and y.
    auto doc = parse(
        "<r><i> -42px</i><u>4294967295</u><h>0x1F</h><f>2.5e1</f><d>0.125</d><l>-9000000000</l>"
        "<v>3;4</v><yes>1</yes><no>0</no><word>true</word><w>caf\xC3\xA9 \xE4\xB8\xAD</w>"
        "<c6>FF8000</c6><c8>FFFF8000</c8><e/></r>");
    Int i = 0;
    ULong u = 0, h = 0;
    Float f = 0;
    Double d = 0;
    LongLong l = 0;
    Vector2 v;
    // yes and no start as the opposite of what is expected, so a read that stored nothing would
    // show. The word case still returns true: the result tells that the element exists, not that
    // its text made sense.
    Bool yes = false, no = true, word = false;
    WString w;
    String narrow;
    EXPECT_TRUE(doc->getNode("i", i));
    EXPECT_TRUE(doc->getNode("u", u));
    EXPECT_TRUE(doc->getNode("h", h));
    EXPECT_TRUE(doc->getNode("f", f));
    EXPECT_TRUE(doc->getNode("d", d));
    EXPECT_TRUE(doc->getNode("l", l));
    EXPECT_TRUE(doc->getNode("v", v));
    EXPECT_TRUE(doc->getNode("yes", yes));
    EXPECT_TRUE(doc->getNode("no", no));
    EXPECT_TRUE(doc->getNode("word", word));
    EXPECT_TRUE(doc->getNode("w", w));
    EXPECT_TRUE(doc->getNode("w", narrow));
    EXPECT_EQ(i, -42);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(h, 31u);
    EXPECT_EQ(f, 25.0f);
    EXPECT_EQ(d, 0.125);
    EXPECT_EQ(l, -9000000000LL);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 4.0f);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_FALSE(word) << "\"true\" is no Bool text";
    EXPECT_EQ(w, u"caf\u00E9 \u4E2D");
    // Two ways to narrow the same text: getNode puts a question mark for a unit that does not fit
    // in a byte, while asString cuts the text there.
    EXPECT_EQ(narrow, "caf\xE9 ?");
    EXPECT_EQ(child(doc.get(), "w")->asString(), "caf\xE9 ") << "ends before the first unit of 256 or more";

    // Starts at 0.5 everywhere, so a component the read skipped would be noticed.
    DXColor c(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(doc->getNode("c6", c));
    EXPECT_EQ(c.a, 0.0f) << "no short form: six digits give alpha 0";
    EXPECT_EQ(c.r, 1.0f);
    // Written as the same product of floats, because EXPECT_EQ compares exactly. The digits run
    // alpha, red, green, blue: FFFF8000 is alpha FF, red FF, green 80, blue 00, and FF8000 is the
    // same number with 00 on top.
    EXPECT_EQ(c.g, Float(0x80) * (1.0f / 255.0f));
    EXPECT_TRUE(doc->getNode("c8", c));
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(child(doc.get(), "e")->asVector2().x, 0.0f);
    EXPECT_EQ(child(doc.get(), "e")->asInt(), 0);
}

TEST(XmlDocument, TextIsAllCharacterDataDirectlyInside) {
    auto doc = parse("<r>\r\n  <b/>\n</r>");
    // White space is kept as text, and a carriage return with line feed counts as one line feed.
    // The two pieces around b, "\n  " and "\n", are joined.
    EXPECT_EQ(doc->asWString(), u"\n  \n");
    EXPECT_EQ(child(doc.get(), "b")->asWString(), u"");
    auto mixed = parse("<r>a<x>in</x>b&amp;c&#x4E2D;<!-- note --><?pi x?>d<![CDATA[<e>]]></r>");
    // The pieces a, b&c with U+4E2D, d and the CDATA content are joined in order. The comment, the
    // processing instruction and the text inside x are left out.
    EXPECT_EQ(mixed->asWString(), u"ab&c\u4E2Dd<e>");
    EXPECT_EQ(child(mixed.get(), "x")->asWString(), u"in");
    EXPECT_EQ(parse("")->getNodeCount(), 0u) << "an empty buffer is an empty element";
}

TEST(XmlDocument, EncodingsAndNonAsciiNames) {
    // UTF-16 little-endian with a byte-order mark, as the engine writes.
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r n='\u00E9\u4E2D'><t\u00E9g/></r>";
    std::string bytes = "\xFF\xFE";
    // Low byte first, to match the byte-order mark FF FE.
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    auto doc = parse(bytes);
    EXPECT_EQ((*doc)[u"n"], u"\u00E9\u4E2D");
    EXPECT_EQ(doc->getNodeCount("t\xE9g"), 1u) << "tags are narrowed";
    // A lone E9 byte is not valid UTF-8, so this reads only if the declared encoding is honoured.
    auto latin = parse("<?xml version='1.0' encoding='ISO-8859-1'?><r n='\xE9'/>");
    EXPECT_EQ((*latin)[u"n"], u"\u00E9");
}

TEST(XmlDocument, FindAllAndChildHelpers) {
    auto doc = parse("<r><b n='1'/><a><b n='2'/><a><b n='3'/></a></a><b n='4'/></r>");
    // The null entry shows that findAll appends and returns the length of the whole list: 1
    // already there plus 4 found makes 5.
    TAG_LIST list = {nullptr};
    EXPECT_EQ(doc->findAll("b", list), 5u);
    list.pop_front();
    std::string order;
    for (iXML* x : list) order += WString((*x)[u"n"]).narrow();
    // Matches among an element's own children come before those further down: 1 and 4 under the
    // root, then 2 inside a, then 3 inside the a within it. Plain tag order would have given 2 and
    // 3 first.
    EXPECT_EQ(order, "1423");

    EXPECT_EQ(getChildXML(doc.get(), u"a"), child(doc.get(), "a"));
    EXPECT_EQ(getChildXML(doc.get(), WString(u"zz")), nullptr);
    EXPECT_EQ(getChildXML(nullptr, u"a"), nullptr);
    EXPECT_EQ(getChildXMLAt(doc.get(), 0), child(doc.get(), "a"));
    EXPECT_EQ(getChildXMLAt(doc.get(), 9), nullptr);
    try {
        getChildXML(doc.get(), u"zz", u"Aim not found.");
        FAIL();
    } catch (const char16_t* text) {
        EXPECT_EQ(WString(text), u"Aim not found.");
    }
    EXPECT_THROW(getChildXMLAt(nullptr, 0, u"x"), const char16_t*);
    // The text survives a loader's trace entry.
    const std::string traced = qvtest::thrownText([&] {
        QV_TRY
            getChildXML(doc.get(), u"zz", u"Aim not found.");
        QV_CATCH("cLoader::loadXML")
    });
    EXPECT_EQ(traced, "Aim not found.\ncLoader::loadXML");
    clearErrorTrace();

    // The helpers are templates and ask nothing of the target but a loadXML that takes an iXML
    // pointer.
    struct Loader {
        std::vector<iXML*> seen;
        void loadXML(iXML* x) { seen.push_back(x); }
    } loader;
    loadChildXML(&loader, doc.get(), WString(u"a"));
    // The children sort as a, b 1, b 4, so index 1 is the b with n='1'.
    const UInt index = 1;
    loadChildXML(&loader, doc.get(), index);
    loadChildXML(&loader, doc.get(), WString(u"missing"));
    loadChildXML<Loader>(nullptr, doc.get(), WString(u"a"));
    // With a message, a missing element or a null target is an error, even when the element itself
    // exists. Without one, the calls above and below simply do nothing.
    EXPECT_THROW(loadChildXML(&loader, doc.get(), WString(u"missing"), u"MovingZone not found."), const char16_t*);
    EXPECT_THROW(loadChildXML<Loader>(nullptr, doc.get(), WString(u"a"), u"x"), const char16_t*);
    loadXMLIfExists(&loader, doc.get());
    loadXMLIfExists<Loader>(nullptr, doc.get());
    // Three calls reach the loader: tag a, index 1 and the document itself.
    ASSERT_EQ(loader.seen.size(), 3u);
    EXPECT_EQ(loader.seen[0], child(doc.get(), "a"));
    EXPECT_EQ((*loader.seen[1])[u"n"], u"1");
    EXPECT_EQ(loader.seen[2], doc.get());
}

TEST(XmlDocument, CopyAndRemoveRules) {
    const std::string base = "<Base k='1' j='2'><V>7</V><W/></Base>";
    struct Case {
        const char* what;
        std::string doc;
        std::string d;  // dump of element D
    };
    // In the broken run, V x='1' lands on the first copied V; W ends the run, so V x='3' starts
    // again at the first V and overwrites x, giving a=1;x=3. In the last case V names X inside
    // itself as its source, so X must be taken before V's children are replaced: V ends with q=1
    // and Y, and X is gone.
    const Case cases[] = {
        {"attributes and structure, own attributes override", "<r>" + base + "<D copy='Base' j='3'/></r>",
         "[j=3;k=1;]{V[]{}W[]{}}"},
        {"the first child matches the copied one, the second is new",
         "<r>" + base + "<D copy='Base'><V n='1'/><V n='2'/></D></r>", "[j=2;k=1;]{V[n=1;]{}V[n=2;]{}W[]{}}"},
        {"remove deletes the copied children of its tag", "<r>" + base + "<D copy='Base'><W remove='x'/></D></r>",
         "[j=2;k=1;]{V[]{}}"},
        {"remove without a match", "<r>" + base + "<D copy='Base'><Q remove=''/><Q/></D></r>",
         "[j=2;k=1;]{Q[]{}V[]{}W[]{}}"},
        {"a run is broken by another tag",
         "<r><Base><V a='1'/><V a='2'/></Base><D copy='Base'><V x='1'/><W/><V x='3'/></D></r>",
         "[]{V[a=1;x=3;]{}V[a=2;]{}W[]{}}"},
        {"a path that does not resolve copies nothing", "<r>" + base + "<D copy='Base/Nope' j='5'/></r>", "[j=5;]{}"},
        {"a nested path, either separator", "<r><A><B><C z='1'><K/></C></B></A><D copy='A\\B//C'/></r>",
         "[z=1;]{K[]{}}"},
        {"only elements read so far can be named", "<r><D copy='Later'/><Later a='1'/></r>", "[]{}"},
        {"an element naming itself", "<r><D copy='D' a='1'/></r>", "[a=1;]{}"},
        {"remove outside a copy is an ordinary attribute", "<r><D><W remove='x'/></D></r>", "[]{W[remove=x;]{}}"},
        {"copy that is not first is ordinary", "<r>" + base + "<D j='1' copy='Base'/></r>", "[copy=Base;j=1;]{}"},
        {"an ancestor is copied as it stands (with the new element in it)", "<r><D><E copy='D'/></D></r>",
         "[]{E[]{E[]{}}}"},
        {"a descendant of the reused element",
         "<r><Base><V><X q='1'><Y/></X></V></Base><D copy='Base'><V copy='D/V/X'/></D></r>", "[]{V[q=1;]{Y[]{}}}"},
    };
    for (const auto& c : cases) {
        auto doc = parse(c.doc);
        cXML* d = child(doc.get(), "D");
        // An ASSERT, since the next line dereferences d.
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(dump(*d), c.d) << c.what;
    }
    // Texts do not travel; the copied flag marks copies.
    auto doc = parse("<r>" + base + "<D copy='Base'/></r>");
    cXML* d = child(doc.get(), "D");
    // The flag is set on the element that carries the "copy" and on what came with it, while the
    // source keeps both its plain state and its text.
    EXPECT_TRUE(d->isCopied());
    EXPECT_TRUE(child(d, "V")->isCopied());
    EXPECT_EQ(child(d, "V")->asWString(), u"");
    EXPECT_FALSE(child(doc.get(), "Base")->isCopied());
    EXPECT_EQ(child(child(doc.get(), "Base"), "V")->asInt(), 7);
}

// A copy takes no texts; the data writes them out again inside the copy,
// where each lands on the copied element of its place (the n-th of a tag
// on the n-th copied one), so the copy reads as its source.
TEST(XmlDocument, TextsWrittenInsideACopyLandOnTheCopiedElements) {
    // Most cases need one file; the last names a second one, with | between the file name and the
    // path inside it. In the copy of a copy, B writes 7 into its V, yet D still gets V without
    // text, because texts stay behind at every step.
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        std::string d;  // dump of element D of main.xml
    } cases[] = {
        {"an element's text",
         {{"main.xml", "<r><A k='1'><V>7</V><W/></A><D copy='A'><V>7</V></D></r>"}},
         "[k=1;]{V[]{}\"7\"W[]{}}"},
        {"texts of nested elements, by place among their tag",
         {{"main.xml",
           "<r><A><I n='a'><U>1</U></I><I n='b'><U>2</U></I></A><D copy='A'><I><U>1</U></I><I><U>2</U></I></D></r>"}},
         "[]{I[n=a;]{U[]{}\"1\"}I[n=b;]{U[]{}\"2\"}}"},
        {"an own attribute beside the written text",
         {{"main.xml", "<r><A><V k='1' j='2'>7</V></A><D copy='A'><V j='3'>7</V></D></r>"}},
         "[]{V[j=3;k=1;]{}\"7\"}"},
        {"a copy of a copy takes no texts either", {{"main.xml", "<r><A><V>7</V></A><B copy='A'><V>7</V></B><D copy='B'/></r>"}},
         "[]{V[]{}}"},
        {"a copy from another file",
         {{"base.xml", "<r><A><P>-150 -6</P><P>-106 -6</P></A></r>"},
          {"main.xml", "<r><D copy='base.xml|A'><P>-150 -6</P><P>-106 -6</P></D></r>"}},
         "[]{P[]{}\"-150 -6\"P[]{}\"-106 -6\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no file of an earlier case can be found.
        qvtest::TestFiles files;
        for (const auto& [name, bytes] : c.files) files.writeData(name, bytes);
        files.rebuild();
        cXML doc(String("main.xml"));
        cXML* d = child(&doc, "D");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dump(*d), c.d);
    }
}

// A document's elements and arrays live in storage the document owns: what is
// taken out of it must stay whole after it goes, and what joins or leaves it
// must be ended once (the sanitizers see any slip).
TEST(XmlDocument, WhatIsTakenFromADocumentOutlivesIt) {
    // The values are long on purpose: a short string can keep its characters inside the string
    // object, and a reference into the document's storage would then go unseen.
    const std::string text =
        "<r><Base k='a value longer than a short string' j='2'><V>7</V><W n='a child of the base element'/></Base>"
        "<D copy='Base' j='3'><W remove='x'/></D></r>";
    const auto attributesOf = [](const cXML::ATTRIBUTE_MAP& map) {
        std::string out;
        for (const auto& [name, value] : map) out += name.narrow() + "=" + value.narrow() + ";";
        return out;
    };
    const std::string attributes = "j=2;k=a value longer than a short string;";
    // An optional, so that emplace runs the copy constructor; a plain variable would already exist
    // and test assignment instead.
    std::optional<cXML::ATTRIBUTE_MAP> constructed;
    // Both exist before any document does, so what is assigned or moved into them must end up in
    // storage of their own. The move therefore cannot just take over the document's memory.
    cXML::ATTRIBUTE_MAP assigned, moved;
    cXML copied;
    struct Case {
        const char* what;
        std::function<void(cXML& base)> take;  // while the document lives
        std::function<std::string()> read;     // after it is gone
        std::string expected;
    };
    const Case cases[] = {
        {"a copy of an attribute map", [&](cXML& b) { constructed.emplace(b.getAttributes()); },
         [&] { return attributesOf(*constructed); }, attributes},
        {"an attribute map assigned to one of ours", [&](cXML& b) { assigned = b.getAttributes(); },
         [&] { return attributesOf(assigned); }, attributes},
        {"an attribute map moved into one of ours", [&](cXML& b) { moved = std::move(b.getAttributes()); },
         [&] { return attributesOf(moved); }, attributes},
        {"an element copied out", [&](cXML& b) { copied.copyFrom(b); }, [&] { return dump(copied); },
         "[" + attributes + "]{V[]{}W[n=a child of the base element;]{}}"},
    };
    for (const auto& c : cases) {
        // Parsed again for each case, because the move may leave Base without its attributes.
        auto doc = parse(text);
        c.take(*child(doc.get(), "Base"));
        // The document must go before read runs; that order is the whole point of the two
        // functions.
        doc.reset();
        EXPECT_EQ(c.read(), c.expected) << c.what;
    }

    // An element of ours among its children, an element of it read into
    // again, and copies and removals within it go with the document.
    auto doc = parse(text);
    cXML* d = child(doc.get(), "D");
    EXPECT_EQ(dump(*d), "[j=3;k=a value longer than a short string;]{V[]{}}");
    // Allocated on its own with new and then put among elements that live in the document's
    // storage, so ending the document has to deal with both kinds.
    auto* ours = new cXML();
    ours->getAttributes()[u"name"] = u"an element made outside the document";
    const_cast<cXML::CHILD_MAP&>(d->getChildren()).emplace("X", ours);
    const std::string more = "<m extra='read into an element of the document'><n/><n copy='n'/></m>";
    String error;
    cXML* base = child(doc.get(), "Base");
    // Reading into an element that already has content adds to it: j, k, V with its 7 and W stay,
    // and the attribute and children of m join them. The tag m itself is not kept, and copy='n'
    // finds the n read just before.
    ASSERT_TRUE(base->readFromMemory(more.data(), Int(more.size()), error)) << error;
    EXPECT_EQ(dump(*base),
              "[extra=read into an element of the document;j=2;k=a value longer than a short string;]"
              "{V[]{}\"7\"W[n=a child of the base element;]{}n[]{}n[]{}}");
    doc.reset();
}

TEST(XmlDocument, ParseErrorsCarryPositionAndFileName) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"<r>\n<a>\n</b>", "mismatched tag line 3 char 2"},
        {"<r>\n  <a x=1/>", "not well-formed (invalid token) line 2 char 7"},
        {"<r>", "no element found line 1 char 3"},
        {"<r/><r/>", "junk after document element line 1 char 4"},
        {"<r a='1' a='2'/>", "duplicate attribute line 1 char 9"},
        {"<r>&nope;</r>", "undefined entity line 1 char 3"},
        {"<r>&#1;</r>", "reference to invalid character number line 1 char 3"},
    };
    // Both ways in are checked: readFromMemory returns false and hands out the bare message, while
    // the constructor throws it with its trace line added.
    for (const auto& c : cases) {
        String error;
        cXML doc;
        EXPECT_FALSE(doc.readFromMemory(c.text.data(), Int(c.text.size()), error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(thrownText([&] { parse(c.text); }), c.error + "\ncXML::cXML(const char* data, Int length)");
    }

    qvtest::TestFiles files({{"Game/Foo.xml", "<r>\n<a>\n  <b x=1/></a></r>"}, {"empty.xml", ""}});
    EXPECT_EQ(thrownText([] { cXML doc(String("Game/Foo.xml")); }),
              "not well-formed (invalid token) line 3 char 7 filename: Game/Foo.xml\n"
              "cXML::cXML(const String& file_name)");
    clearErrorTrace();
    // An empty file is an error, although an empty buffer in memory gives an empty element.
    EXPECT_EQ(thrownText([] { cXML doc(String("empty.xml")); }),
              "empty file filename: empty.xml\ncXML::cXML(const String& file_name)");
    // The error starts in the file manager, so its trace line comes before the constructor's, and
    // no "filename:" part is added.
    EXPECT_EQ(thrownText([] { cXML doc(String("missing.xml")); }),
              "File \"missing.xml\" not found.\ncFileManager::open\ncXML::cXML(const String& file_name)");
}

TEST(XmlDocument, LargeDocumentsReadTheSameInEveryPart) {
    // Multi-byte characters at every offset, so some straddle the parser's
    // input pieces; an error on the last line keeps its position.
    std::string text = "<r>";
    std::u16string expected;
    for (int i = 0; i < 30000; ++i) {
        // With five digits a line is 23 bytes long. The length is odd, so against input pieces of
        // a power-of-two size the characters move through every offset.
        text += "<e v='\xC3\xA9" + std::to_string(i) + "'>\xE4\xB8\xAD</e>\n";
        // Only the line feeds between the elements are text of the root; each U+4E2D belongs to
        // its own e.
        expected += u"\n";
    }
    auto doc = parse(text + "</r>");
    EXPECT_EQ(doc->getNodeCount("e"), 30000u);
    EXPECT_EQ(doc->asWString(), expected);
    TAG_LIST all;
    doc->get("e", all);
    EXPECT_EQ((*all.back())[u"v"], u"\u00E929999");
    EXPECT_EQ(all.back()->asWString(), u"\u4E2D");
    String error;
    cXML broken;
    const std::string bad = text + "<x></r>";
    EXPECT_FALSE(broken.readFromMemory(bad.data(), Int(bad.size()), error));
    EXPECT_EQ(error, "mismatched tag line 30001 char 5");
}

TEST(XmlDocument, LimitsStopRunawayDocuments) {
    std::string deep;
    // The tags stay open, so the depth must be refused on the way down; a check at the end would
    // report a missing end tag instead.
    for (UInt i = 0; i < cXML::kMaxDepth + 1; ++i) deep += "<a>";
    String error;
    cXML doc;
    EXPECT_FALSE(doc.readFromMemory(deep.data(), Int(deep.size()), error));
    // rfind from position 0 tests for a prefix. The character number is left open, as it depends
    // on kMaxDepth.
    EXPECT_EQ(error.rfind("elements nested too deeply line 1 char ", 0), 0u) << error;

    // Each element copies the whole document so far: the size doubles per line.
    std::string bomb = "<r><a><b/><b/></a>";
    // 40 doublings would make more than 10^12 elements, so the limit has to stop the copying
    // itself rather than judge the finished tree.
    for (int i = 0; i < 40; ++i) bomb += "<a copy=''/>";
    bomb += "</r>";
    cXML bombed;
    EXPECT_FALSE(bombed.readFromMemory(bomb.data(), Int(bomb.size()), error));
    EXPECT_EQ(error.rfind("too many copied elements line 1 char ", 0), 0u) << error;

    // A copy that would nest too deeply: a chain 300 deep copied 250 levels down.
    std::string tower = "<r>";
    for (int i = 0; i < 300; ++i) tower += "<c>";
    for (int i = 0; i < 300; ++i) tower += "</c>";
    for (int i = 0; i < 250; ++i) tower += "<d>";
    // Counting r as level 1, the written tags go no deeper than 301. x stands at level 252 and
    // would take over the 299 levels below the first c, reaching 551, so the check must count
    // copied structure too.
    tower += "<x copy='c'/>";
    for (int i = 0; i < 250; ++i) tower += "</d>";
    tower += "</r>";
    cXML towered;
    EXPECT_FALSE(towered.readFromMemory(tower.data(), Int(tower.size()), error));
    EXPECT_EQ(error.rfind("elements nested too deeply line 1 char ", 0), 0u) << error;
}

TEST(XmlDocument, CopyFromAnotherFileAndNestedReads) {
    // c.xml is binary: > then root { 0 attributes, 1 child "q" { 1 attribute z=9, no children, no text }, no text }.
    std::string binary = ">";
    // Appends a count as four bytes, lowest first. The two-byte strings below are built with a
    // length, because their zero byte would otherwise end them.
    auto u32 = [&](unsigned v) { binary += std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    u32(0);
    u32(1);
    u32(1);
    binary += "q";
    u32(1);
    u32(1);
    binary += std::string("z\0", 2);
    u32(1);
    binary += std::string("9\0", 2);
    u32(0);
    u32(0);
    u32(0);
    // P goes through two files: main.xml copies p from b2.xml, a text file with a byte-order mark,
    // and that p copies q from the binary c.xml. A copy therefore works across both forms.
    qvtest::TestFiles files({
        {"Common/Base.xml", "<root><Styles><Button w='10' h='20'><Face/></Button></Styles></root>"},
        {"b2.xml", "\xEF\xBB\xBF<root><p copy='c.xml|q' y='2'/></root>"},
        {"c.xml", binary},
        {"main.xml",
         "<r><B copy='Common/Base.xml|Styles/Button' h='5'/><P copy='b2.xml|p'/><X copy='nope.xml|a'/></r>"},
    });
    // 30 characters hold the whole message and the start of its trace. B and P resolve first, so
    // the load fails with other documents already held.
    EXPECT_EQ(thrownText([] { cXML doc(String("main.xml")); }).substr(0, 30), "File \"nope.xml\" not found.\ncFi");
    files.writeData("main.xml", "<r><B copy='Common/Base.xml|Styles/Button' h='5'/><P copy='b2.xml|p'/></r>");
    files.rebuild();
    cXML doc(String("main.xml"));
    // w comes from the file, while the element's own h='5' wins over 20. Below, y is from b2.xml
    // and z from c.xml.
    EXPECT_EQ(dump(*child(&doc, "B")), "[h=5;w=10;]{Face[]{}}");
    EXPECT_EQ(dump(*child(&doc, "P")), "[y=2;z=9;]{}");
}

// Without a resource manager a load keeps the documents it copies from until
// it ends: the next load, also after one that failed, reads them as they are
// then.
TEST(XmlDocument, CopiedDocumentsLastOneLoad) {
    qvtest::TestFiles files({
        {"base.xml", "<r><s v='1'/></r>"},
        {"twice.xml", "<r><x copy='base.xml|s'/><y copy='BASE.xml|s'/><z copy='base.xml|s'/></r>"},
        {"broken.xml", "<r><x copy='base.xml|s'/><y copy='nope.xml|s'/></r>"},
    });
    // The middle copy spells the name in capitals and must still reach the same file.
    EXPECT_EQ(dump(cXML(String("twice.xml"))), "[]{x[v=1;]{}y[v=1;]{}z[v=1;]{}}");
    files.writeData("base.xml", "<r><s v='2'/></r>");
    files.rebuild();
    // base.xml is read before nope.xml fails, so this load ends by exception while holding a
    // document.
    EXPECT_FALSE(thrownText([] { cXML doc(String("broken.xml")); }).empty());
    EXPECT_EQ(dump(cXML(String("twice.xml"))), "[]{x[v=2;]{}y[v=2;]{}z[v=2;]{}}");
    files.writeData("base.xml", "<r><s v='3'/></r>");
    files.rebuild();
    EXPECT_EQ(dump(cXML(String("twice.xml"))), "[]{x[v=3;]{}y[v=3;]{}z[v=3;]{}}");
}

TEST(XmlDocument, CopyCyclesAreRefused) {
    qvtest::TestFiles files({
        {"self.xml", "<r><a x='1'/><b copy='SELF.xml|a'/></r>"},
        {"one.xml", "<r><a copy='two.xml|b'/><b/></r>"},
        {"two.xml", "<r><b copy='one.xml|a'/></r>"},
        {"base.xml", "<r><s v='1'/></r>"},
        {"twice.xml", "<r><x copy='base.xml|s'/><y copy='base.xml|s'/></r>"},
    });
    struct Case {
        const char* file;
        const char* named;
    };
    // The name in the message is spelled as in the "copy" that closed the circle, hence SELF.xml.
    // self.xml comes again at the end to show that the failed loads left no file marked as being
    // loaded.
    const Case cases[] = {
        {"self.xml", "SELF.xml"}, {"one.xml", "one.xml"}, {"two.xml", "two.xml"}, {"self.xml", "SELF.xml"}};
    for (const auto& c : cases) {
        const std::string text = thrownText([&] { cXML doc((String(c.file))); });
        // Only the first line is compared; the nested loads add trace lines behind it.
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  std::string("XML copy cycle: \"") + c.named + "\" is already being loaded.")
            << text;
    }
    // The same file copied twice is no cycle.
    cXML twice(String("twice.xml"));
    EXPECT_EQ(dump(twice), "[]{x[v=1;]{}y[v=1;]{}}");
}

TEST(XmlDocument, BrokenCommonCopyIsSetAsideAndTheDataFileRead) {
    // The hook is shared by the whole program, so the former one is kept and put back at the end.
    const ErrorLogHook previous = setErrorLogHook(&captureError);
    errorLines.clear();
    qvtest::TestFiles files({{"ui/menu.xml", "<menu from='data'/>"}});
    files.writeCommon("ui/menu.xml", "<menu from='common'");
    // This one has no file of the same name in the data, unlike menu.xml.
    files.writeCommon("ui/only.xml", "<only");
    files.rebuild();
    {
        cXML doc(String("UI/Menu.xml"));
        EXPECT_EQ(doc[u"from"], u"data");
    }
    EXPECT_EQ(files.readCommon("ui/menu.xml.broken"), "<menu from='common'");
    EXPECT_FALSE(std::filesystem::exists(files.commonFolder() / "ui/menu.xml"));
    // One log line for one file set aside. It is counted before only.xml is loaded, and it uses
    // the name as asked for, although the file on disk is in lower case.
    ASSERT_EQ(errorLines.size(), 1u);
    EXPECT_NE(errorLines[0].find("UI/Menu.xml"), std::string::npos) << errorLines[0];
    EXPECT_NE(errorLines[0].find(".broken"), std::string::npos) << errorLines[0];

    // Nothing beneath: the broken copy is kept aside and the read fails
    // with what was wrong with it.
    EXPECT_EQ(thrownText([] { cXML doc(String("ui/only.xml")); }),
              "unclosed token line 1 char 0 filename: ui/only.xml (set aside as \"ui/only.xml.broken\")\n"
              "cXML::cXML(const String& file_name)");
    EXPECT_EQ(files.readCommon("ui/only.xml.broken"), "<only");
    setErrorLogHook(previous);
}

TEST(XmlDocument, ReadFromAnOpenFileAndBinaryDetection) {
    // Detection goes by the first bytes: a byte-order mark or other text is parsed as XML, a >
    // means binary. The 13 bytes of b.xml are that byte and three zero counts; short.xml promises
    // five attributes and then ends.
    qvtest::TestFiles files({{"t.xml", "\xEF\xBB\xBF<r a='1'/>"},
                             {"b.xml", std::string(">\0\0\0\0\0\0\0\0\0\0\0\0", 13)},
                             {"short.xml", std::string(">\x05\0\0\0", 5)}});
    std::unique_ptr<iFile> text(files.files().open("t.xml"));
    cXML fromText(text.get());
    EXPECT_EQ(fromText[u"a"], u"1");
    std::unique_ptr<iFile> bin(files.files().open("b.xml"));
    cXML fromBinary(bin.get());
    EXPECT_EQ(fromBinary.getNodeCount(), 0u);
    EXPECT_EQ(thrownText([] { cXML doc(String("short.xml")); }),
              "Unexpected end of source filename: short.xml\ncXML::cXML(const String& file_name)");
    // Memory is always text.
    EXPECT_THROW(cXML(">", 1), String);
}

// ---------------------------------------------------------------------------
// With a resource manager: documents named by "copy" come from its cache.

namespace {

// Stands in for the resource manager with two maps that mirror each other, path to document and
// document to path. Both must change together, or a deleted document could be handed out again.
class FakeResources : public iResourceManager {
public:
    std::map<String, cXML*> cache;
    std::map<const iResource*, String> names;
    int getXmlCalls = 0;

    // Deleting a document calls releaseResource, which takes its entry out of cache. The loop
    // therefore starts from begin() each time, as an iterator held across the delete would be
    // invalid.
    ~FakeResources() override {
        while (!cache.empty()) delete cache.begin()->second;
    }
    // A document found in the cache gains a reference; a new one is returned with the reference it
    // starts with. The key is in lower case, so BASE.xml and base.xml share one document.
    iXML* getXML(const String& path) override {
        ++getXmlCalls;
        String key = path;
        // tolower is undefined for negative values, which a plain char can hold, hence the cast.
        for (char& c : key) c = char(tolower(static_cast<unsigned char>(c)));
        auto it = cache.find(key);
        if (it != cache.end()) {
            it->second->addRef();
            return it->second;
        }
        // The constructor may come back into getXML for the files it copies from. The entry is
        // made only after it returns, so a failed load leaves nothing behind, and a cycle finds no
        // half-read document here but reaches the check in cXML.
        auto* doc = new cXML(key);
        cache[key] = doc;
        names[doc] = key;
        return doc;
    }
    // Forgets the document without deleting it, as the call comes from its destruction. Documents
    // made outside getXML are not in the map and are ignored.
    void releaseResource(iResourcePtr resource) override {
        auto it = names.find(resource);
        if (it == names.end()) return;
        // The key is a string stored in names, so cache must be erased first, while that entry
        // still exists.
        cache.erase(it->second);
        names.erase(it);
    }
    const String& getResourceName(iResourceCPtr resource) override {
        auto it = names.find(resource);
        if (it == names.end()) throw "Unknown resource.";
        return it->second;
    }
    // From here on the members just satisfy the interface; loading documents does not depend on
    // what they return.
    iResourcePtr getTexture(const String&) override { return nullptr; }
    iResourcePtr getFont(const String&) override { return nullptr; }
    iResourcePtr getSound(const String&) override { return nullptr; }
    iResourcePtr getMesh(const String&) override { return nullptr; }
    iResourcePtr getAnimation(const String&) override { return nullptr; }
    void releaseResource(const String&) override {}
    void preResetGraphics() override {}
    void restoreGraphics() override {}
    void refresh() override {}
    void clear() override {}
    void clearUseless() override {}
    void getResourceNames(std::set<String>&) override {}
    iResourcePtr getResource(const String&) override { return nullptr; }
    void unloadUselessResource(const String&) override {}
    Bool isAtlasImage(iResourcePtr) override { return false; }
    Bool isAtlas(const String&) override { return false; }
    Bool isInAtlasResource(iResourcePtr) override { return false; }
    Bool isInAtlas(const String&) override { return false; }
    const sAtlasInfo& getAtlasInfo(const String&) override {
        // Returned by reference, so the object has to outlive the call.
        static const sAtlasInfo none;
        return none;
    }
    iResourcePtr getShader(const String&) override { return nullptr; }
};

}  // namespace

TEST(XmlDocument, CopiedDocumentsStayCachedInTheResourceManager) {
    qvtest::TestFiles files({
        {"base.xml", "<r><s v='1'/></r>"},
        {"a.xml", "<r><x copy='BASE.xml|s'/><y copy='base.xml|s'/></r>"},
        {"loop1.xml", "<r><x copy='loop2.xml|s'/><s/></r>"},
        {"loop2.xml", "<r><s copy='loop1.xml|s'/></r>"},
    });
    FakeResources resources;
    iXML* a = resources.getXML("a.xml");
    EXPECT_EQ((*static_cast<cXML*>(a)->getFirst()->second)[u"v"], u"1");
    EXPECT_EQ(resources.cache.size(), 2u);
    cXML* base = resources.cache.at("base.xml");
    // The copy in x loads base.xml with count 1, and the one in y finds it in the cache and makes
    // it 2.
    EXPECT_EQ(base->iResource::getCount(), 2) << "one reference per copy, never given back";
    EXPECT_TRUE(a->release());
    EXPECT_EQ(static_cast<cXML*>(a)->iResource::getCount(), 1) << "a document's release changes nothing";
    EXPECT_EQ(base->getName(), "base.xml");

    // loop1 asks for loop2, which asks for loop1 again. The first loop1 is still under
    // construction and not in the cache, so a second load starts and is refused.
    const std::string text = thrownText([&] { resources.getXML("loop1.xml"); });
    EXPECT_EQ(text.substr(0, text.find('\n')), "XML copy cycle: \"loop1.xml\" is already being loaded.");

    // The fake is still alive here and must drop its entry, or its destructor would delete the
    // same document a second time.
    delete base;  // unregisters itself
    EXPECT_EQ(resources.cache.count("base.xml"), 0u);
}
