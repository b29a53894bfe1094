/*
 * Runs the constants and settings stores on small XML files and checks what their typed getters
 * and setters return, remember and write back. A test puts its file into the game folders, starts
 * them, and only then fetches the store through getInstance(). Stopping the folders ends the
 * store, which writes the settings, so the file is compared or loaded by a second start after
 * that. The fixture moves the process into a directory of its own, where the error log can be
 * read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/GameFolders.h"
#include "system/ErrorTrace.h"
#include "system/Log.h"
#include "system/Settings.h"

using namespace Engine;
using qvtest::utf16le;

namespace {

// Shared by the two constants tests, so a changed attribute can move the expectations of both. The
// name show_fps is in lower case on purpose: one test asks for Show_fps to get a miss.
const char* const kConstants =
    "<main>"
    "<game app_directory='Test Farm' profiles='profiles' title='Farm &amp; Co' num='42px' letters='abc'"
    " empty='' hex='0x10' big='99999999999' neg='-1' one='1' zero='0' two='2' word='true'"
    " f='1.5e2x' v='1,2;3' vshort='4' red='FF0000' half='80FF0000' text=' a b '/>"
    "<graphics show_fps='1'/>"
    "<dup a='1' b='2'/><dup b='3'/>"
    "<nothing/>"
    "</main>";

// The target holds start before the call and expect after it. The found flag tells whether the key
// exists, not whether its text could be read: letters='abc' asked for as a number is found, yet
// the 7 stays.
template <typename T>
struct GetCase {
    const char16_t* section;
    const char16_t* key;
    T start;
    bool found;
    T expect;
};

// Callers name T themselves, since it cannot be deduced from nested braces. Rows share one store
// and a miss is recorded there, so an absent key asked for twice would be found the second time.
template <typename T>
void runGets(iConstants& store, std::initializer_list<GetCase<T>> cases) {
    for (const auto& c : cases) {
        T value = c.start;
        EXPECT_EQ(store.getPropertyT(c.section, c.key, value), c.found) << String(c.section) << "/" << String(c.key);
        EXPECT_EQ(value, c.expect) << String(c.section) << "/" << String(c.key);
    }
}

// The working directory, the logs and the error trace belong to the whole process, so each test
// has to put them back for the next one.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_logs.path());  // the "error" log lands here
        // A log file that is already open stays where it was opened, so it is closed for the next
        // message to open one in the new directory.
        iLogManager::getInstance()->closeAll();
    }
    void TearDown() override {
        // The settings may still log while they end, so they stop before the logs are closed and
        // the directory is left. Some tests have already called stop() themselves, so this can be
        // the second call.
        m_folders.stop();
        iLogManager::getInstance()->closeAll();
        std::filesystem::current_path(m_previous);
        clearErrorTrace();
    }

    qvtest::TempDir m_logs;
    std::filesystem::path m_previous;
    qvtest::cGameFolders m_folders;
};

}  // namespace

TEST_F(ConfigTest, GettersReadPresentKeysAndKeepTheTargetOtherwise) {
    m_folders.data("sys/constants.xml", kConstants);
    // Tests of the constants pass true as the first argument, tests of the settings as the second.
    m_folders.start(true);
    iConstants& c = *iConstants::getInstance();

    runGets<Int>(c, {
                        {u"game", u"num", 7, true, 42},     // digits then letters
                        {u"game", u"letters", 7, true, 7},  // present, not a number
                        {u"game", u"empty", 7, true, 7},
                        {u"game", u"big", 7, true, 7},  // out of range
                        {u"game", u"neg", 7, true, -1},
                        {u"game", u"absent", 7, false, 7},
                        {u"Game", u"num", 7, false, 7},  // sections are case-sensitive
                        {u"dup", u"a", 0, true, 1},      // one section from two elements
                        {u"dup", u"b", 0, true, 3},      // the later element wins
                    });
    // Reading "0x10" stops at the x and gives 0, which replaces the 9. A negative number wraps
    // round: -1 becomes 2^32 - 1.
    runGets<UInt>(c, {
                         {u"game", u"hex", 9, true, 0},  // no hexadecimal here
                         {u"game", u"num", 9, true, 42},
                         {u"game", u"neg", 9, true, 4294967295u},
                     });
    // The rows one, zero and show_fps start from the opposite value, so a target left untouched
    // fails there.
    runGets<Bool>(c, {
                         {u"game", u"one", false, true, true},
                         {u"game", u"zero", true, true, false},
                         {u"game", u"two", true, true, true},
                         {u"game", u"word", false, true, false},
                         {u"graphics", u"show_fps", false, true, true},
                     });
    // The exponent counts and the trailing letter does not: "1.5e2x" is 150.
    runGets<Float>(c, {{u"game", u"f", 0.f, true, 150.f}, {u"game", u"letters", 2.f, true, 2.f}});
    runGets<WString>(c, {{u"game", u"title", u"x", true, u"Farm & Co"}, {u"game", u"text", u"x", true, u" a b "}});
    runGets<String>(c, {{u"game", u"text", "x", true, " a b "}});  // the whole text, not a word
    // Commas and semicolons both separate numbers. A text with too few fills the leading
    // components only, so "4" over {9, 9, 9} gives {4, 9, 9}.
    runGets<Vector3>(c, {{u"game", u"v", {}, true, {1, 2, 3}}, {u"game", u"vshort", {9, 9, 9}, true, {4, 9, 9}}});
    // Six digits are red, green and blue and leave alpha at 0.5. With eight, the first two are
    // alpha: 0x80 is 128, thus 128 / 255.
    runGets<DXColor>(c, {{u"game", u"red", {0, 0, 0, 0.5f}, true, {1, 0, 0, 0.5f}},
                         {u"game", u"half", {}, true, {1, 0, 0, 128 / 255.f}}});
}

TEST_F(ConfigTest, AMissIsRecordedAndThenFoundEmpty) {
    m_folders.data("sys/constants.xml", kConstants);
    m_folders.start(true);
    iConstants& c = *iConstants::getInstance();

    Int number = 5;
    // The miss adds the key with an empty text. The second call therefore finds it, but an empty
    // text is no number and the 5 stays.
    EXPECT_FALSE(c.getPropertyT(u"new", u"count", number));
    EXPECT_TRUE(c.getPropertyT(u"new", u"count", number));
    EXPECT_EQ(number, 5);

    WString text = u"kept";
    EXPECT_FALSE(c.getPropertyT(u"new", u"name", text));
    EXPECT_EQ(text, u"kept");
    // For a string the recorded empty text is a value like another, so here the second call does
    // overwrite the target.
    EXPECT_TRUE(c.getPropertyT(u"new", u"name", text));
    EXPECT_EQ(text, u"");

    String narrow = "kept";
    EXPECT_FALSE(c.getPropertyT(u"graphics", u"Show_fps", narrow));
    EXPECT_TRUE(c.getPropertyT(u"graphics", u"Show_fps", narrow));
    EXPECT_EQ(narrow, "");

    // An element without attributes made no section.
    EXPECT_FALSE(c.getPropertyT(u"nothing", u"x", number));
}

TEST_F(ConfigTest, SettingsFileIsWrittenByteForByte) {
    m_folders.data("sys/settings.xml",
                   "<main><graphics width='800' height='600'/><empty/>"
                   "<Sound Sound='100'/></main>");
    m_folders.start(false, true);
    iSettings& s = *iSettings::getInstance();
    s.setPropertyT(u"graphics", u"fullscreen", false);
    s.setPropertyT(u"graphics", u"reserve_sprite_count", UInt(1024));
    s.setPropertyT(u"Sound", u"Music", UInt(100));
    UInt asked = 3;
    EXPECT_FALSE(s.getPropertyT(u"Video", u"mode", asked));  // a miss is written back
    m_folders.stop();

    // Sections and keys come out sorted by character code, not in file order: capitals go first,
    // so Sound and Video precede graphics. The element without attributes is gone, and the missed
    // key has brought its own section with it.
    const std::u16string expected =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><main>"
        u"<Sound Music=\"100\" Sound=\"100\" />"
        u"<Video mode=\"\" />"
        u"<graphics fullscreen=\"0\" height=\"600\" reserve_sprite_count=\"1024\" width=\"800\" />"
        u"</main>";
    EXPECT_EQ(m_folders.readCommon("sys/settings.xml"), utf16le(expected, true));
}

TEST_F(ConfigTest, SetterTextFormsAndRoundTrip) {
    m_folders.data("sys/settings.xml", "<main><graphics width='800'/></main>");
    m_folders.start(false, true);
    iSettings& s = *iSettings::getInstance();

    // The setter calls differ in type, so each is wrapped in a function. The key inside it must
    // match the key field, by which the text is looked up.
    struct Case {
        const char16_t* key;
        std::function<void()> set;
        const char16_t* text;
    };
    // Colours are written as alpha, red, green, blue in hexadecimal without leading zeros: alpha
    // 0, red 0, green 0.5 and blue 1 give 0x80ff. Components are clamped to 0..1 first, and 0.5 *
    // 255 = 127.5 rounds up to 0x80. Floats keep six significant digits.
    const Case cases[] = {
        {u"b1", [&] { s.setPropertyT(u"t", u"b1", true); }, u"1"},
        {u"b0", [&] { s.setPropertyT(u"t", u"b0", false); }, u"0"},
        {u"red", [&] { s.setPropertyT(u"t", u"red", DXColor(1, 0, 0, 1)); }, u"0xffff0000"},
        {u"dim", [&] { s.setPropertyT(u"t", u"dim", DXColor(0, 0.5f, 1, 0)); }, u"0x80ff"},
        {u"clamp", [&] { s.setPropertyT(u"t", u"clamp", DXColor(1.2f, -1, 0.5f, 1)); }, u"0xffff0080"},
        {u"f", [&] { s.setPropertyT(u"t", u"f", 1.f / 3); }, u"0.333333"},
        {u"fbig", [&] { s.setPropertyT(u"t", u"fbig", 1234567.f); }, u"1.23457e+06"},
        {u"v", [&] { s.setPropertyT(u"t", u"v", Vector3(1, 2.5f, -3)); }, u"1 2.5 -3"},
        {u"u", [&] { s.setPropertyT(u"t", u"u", UInt(4000000000u)); }, u"4000000000"},
        {u"i", [&] { s.setPropertyT(u"t", u"i", Int(-5)); }, u"-5"},
        {u"s", [&] { s.setPropertyT(u"t", u"s", "narrow"); }, u"narrow"},
        {u"w", [&] { s.setPropertyT(u"t", u"w", u"a&b\"c<d>'\u00e9"); }, u"a&b\"c<d>'\u00e9"},
    };
    for (const auto& c : cases) {
        c.set();
        WString got;
        EXPECT_TRUE(s.getPropertyT(u"t", c.key, got));
        EXPECT_EQ(got, WString(c.text)) << String(c.key);
    }

    // Written, read back by the next run: the same texts, also with & " <.
    m_folders.stop();
    m_folders.start(false, true);
    // The store of the first run has ended, and the set functions still refer to it, so from here
    // on only key and text may be used.
    iSettings& again = *iSettings::getInstance();
    for (const auto& c : cases) {
        WString got;
        EXPECT_TRUE(again.getPropertyT(u"t", c.key, got));
        EXPECT_EQ(got, WString(c.text)) << String(c.key);
    }
    DXColor dim(0.25f, 0.25f, 0.25f, 0.75f);
    // Red has no digits in 0x80ff either, yet it comes back as 0 instead of the starting 0.25.
    EXPECT_TRUE(again.getPropertyT(u"t", u"dim", dim));
    EXPECT_EQ(dim, DXColor(0, 128 / 255.f, 1, 0.75f));  // short text: alpha kept
    DXColor red;
    again.getPropertyT(u"t", u"red", red);
    EXPECT_EQ(red, DXColor(1, 0, 0, 1));
}

TEST_F(ConfigTest, FailedSaveThrowsWhenAskedAndIsLoggedAtTheEnd) {
    m_folders.data("sys/settings.xml", "<main><a k='1'/></main>");
    m_folders.start(false, true);
    // Something in the way of the file, come while the game runs: the
    // rename over it fails.
    std::filesystem::create_directories(m_folders.commonPath() / "sys" / "settings.xml" / "x");
    // Gives the settings a change that has to reach the file.
    iSettings::getInstance()->setPropertyT(u"a", u"k", Int(2));
    EXPECT_THROW(iSettings::getInstance()->save(), String);
    // Drops the trace of the save above, so the last check speaks of stop() alone.
    clearErrorTrace();
    // The destructor saves once more and fails again. An exception leaving it would end the
    // program, so the failure goes to the log.
    m_folders.stop();  // must not throw
    const std::string log = m_logs.read("error.log");
    EXPECT_NE(log.find("cSettings::~cSettings()"), std::string::npos) << log;
    EXPECT_EQ(errorTrace(), "");
}

TEST_F(ConfigTest, MissingFileFailsConstruction) {
    // Started without constants or settings, because the test builds the settings object itself to
    // catch what it throws.
    m_folders.start();
    try {
        cSettings settings("sys/settings.xml");
        FAIL();
    } catch (const String& e) {
        EXPECT_NE(e.find("not found."), std::string::npos) << e;
        EXPECT_NE(e.find("cSettings::cSettings()"), std::string::npos) << e;
    }
}

// What the player has unsaved in the settings: a key the file lacks, read by
// its built-in value and written back with that same value, is what the next
// start reads again (the renderer writes its sprite reserve on every run).
TEST_F(ConfigTest, OnlyAValueOtherThanWhatTheNextStartReadsIsUnsaved) {
    // The unsaved flag is the state expected before the volume is changed, which makes every case
    // unsaved.
    struct sCase {
        const char* what;
        bool readFirst;  // the key asked for (by its built-in value) before it is set
        UInt set;
        bool unsaved;
    };
    const sCase cases[] = {
        {"the built-in value read and written back", true, 1024, false},
        {"another value than the one read", true, 2048, true},
        {"a value set without its key ever read", false, 1024, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::cGameFolders folders;  // each case on a file of its own
        folders.data("sys/settings.xml", "<main><graphics width='800' height='600'/><Sound Music='30'/></main>");
        folders.start(false, true);
        iSettings& s = *iSettings::getInstance();
        EXPECT_FALSE(s.isUnsaved()) << "just read";
        if (c.readFirst) {
            // The file lacks this key, so the 1024 held by the target is what the store remembers
            // as the value a next start would use. Setting 1024 then changes nothing and 2048
            // does. Without this read even 1024 counts as new.
            UInt reserve = 1024;
            EXPECT_FALSE(s.getPropertyT(u"graphics", u"reserve_sprite_count", reserve));
        }
        // Setting a key to the value it already has must not count as a change.
        s.setPropertyT(u"graphics", u"width", UInt(800));  // as the file holds it
        s.setPropertyT(u"graphics", u"reserve_sprite_count", c.set);
        EXPECT_EQ(s.isUnsaved(), c.unsaved);
        s.setPropertyT(u"Sound", u"Music", UInt(40));
        EXPECT_TRUE(s.isUnsaved()) << "the player's own choice";
        folders.stop();
    }
}
