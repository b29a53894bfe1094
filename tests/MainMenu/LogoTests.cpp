#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MainMenu/Logo.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "support/GameFolders.h"
#include "support/MouseHarness.h"
#include "support/TestFiles.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

// A power of two, so that frame times add up exactly: 4 s are 64 frames.
constexpr Float kDt = 1.0f / 16.0f;

class LogoTest : public ::testing::Test {
protected:
    // The three images present and not empty unless a test says otherwise.
    void start(std::initializer_list<std::pair<const std::string, std::string>> files = {
                   {"logo/logo.jpg", "jpg1"}, {"logo/logo2.jpg", "jpg2"}, {"logo/logo3.jpg", "jpg3"}}) {
        m_files.reset();
        m_files = std::make_unique<qvtest::TestFiles>(files);
        for (const char* name : {cLogo::IMAGE_1, cLogo::IMAGE_2, cLogo::IMAGE_3})
            m_resources.defineTexture(name, 1024, 1024, 800, 600);
        // Balanced button events leave the toggle true; a test that left it
        // otherwise would show here rather than as a strange skip.
        ASSERT_TRUE(cLogo::getKeyToggle());
        m_logo = std::make_unique<cLogo>();
    }
    void TearDown() override {
        m_logo.reset();
        clearErrorTrace();
    }

    // One frame: input, then the process pass.
    void frame() {
        m_mouse.inputFrame();
        UI::runProcessPass();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void key(std::uint8_t dik, bool pressed) {
        m_mouse.devices().key(dik, pressed);
        m_mouse.inputFrame();
    }
    [[nodiscard]] String image() const { return m_logo->getPicture().getPictureName(); }
    [[nodiscard]] Float alpha() const { return m_logo->getPicture().getAlpha(); }

    qvtest::ManualTimer m_timer{kDt};
    qvtest::FakeResources m_resources;
    qvtest::MouseHarness m_mouse;
    std::unique_ptr<qvtest::TestFiles> m_files;
    std::unique_ptr<cLogo> m_logo;
};

TEST_F(LogoTest, WithoutInputTheImagesFollowEveryFourSecondsAndTheScreenTurnsIdleAfterTheFadeOut) {
    start();
    EXPECT_EQ(m_logo->getState(), 0);
    std::vector<std::pair<int, String>> changes;
    int finishedAt = 0;
    int idleAt = 0;
    String last;
    for (int f = 1; f <= 220 && !idleAt; ++f) {
        frame();
        if (image() != last) changes.emplace_back(f, last = image());
        if (!finishedAt && m_logo->isLoopFinished()) finishedAt = f;
        if (m_logo->isLoopFinished() && m_logo->isIdle()) idleAt = f;
        // Fading in at 0.5 per second from 0: fully opaque 2 s after the set.
        if (f == 1) {
            EXPECT_FLOAT_EQ(alpha(), 0.5f * kDt);
        } else if (f == 32) {
            EXPECT_FLOAT_EQ(alpha(), 1.0f);
        } else if (f == 64) {
            EXPECT_FLOAT_EQ(alpha(), 2.0f);
        }
    }
    const std::vector<std::pair<int, String>> expected = {
        {1, "logo/logo.jpg"}, {65, "logo/logo2.jpg"}, {129, "logo/logo3.jpg"}};
    EXPECT_EQ(changes, expected);
    // The third image stands 4 s, then fades out at 5 per second from 2.0:
    // 0.4 s, the seventh frame of 1/16 s.
    EXPECT_EQ(finishedAt, 193);
    EXPECT_EQ(idleAt, 199);
    EXPECT_FLOAT_EQ(m_logo->getSpeed(), -5.0f);
    EXPECT_EQ(m_logo->getLoopResult(), 0);
    EXPECT_EQ(m_logo->getState(), 4);
}

TEST_F(LogoTest, TheImageIsCentredOnTheVirtualScreenAtItsOwnSize) {
    start();
    frame();
    EXPECT_EQ(m_logo->getPicture().getPosition(), Vector2(400, 300));
    EXPECT_EQ(m_logo->getPicture().getSize(), Vector2(800, 600));
    EXPECT_FLOAT_EQ(m_logo->getPicture().getDeep(), 10000.0f);
    EXPECT_TRUE(m_logo->getPicture().isVisible());
}

TEST(LogoScreenSize, AnotherScreenSizeCentresTheImageOnIt) {
    qvtest::cGameFolders folders;
    folders.data("sys/settings.xml", qvtest::utf16le(u"<main><graphics width='1280' height='720'/></main>", true));
    folders.start(false, true);
    {
        cLogo logo;
        EXPECT_EQ(logo.getPicture().getPosition(), Vector2(640, 360));
    }
    folders.stop();
}

TEST_F(LogoTest, APressSkipsAtOnceAndItsReleaseDoesNothing) {
    start();
    frames(10);
    ASSERT_EQ(image(), "logo/logo.jpg");
    key(platform::dik::Space, true);
    EXPECT_EQ(image(), "logo/logo2.jpg");
    EXPECT_EQ(m_logo->getState(), 2);
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    EXPECT_FLOAT_EQ(m_logo->getElapsed(), 0.0f);
    frames(3);
    key(platform::dik::Space, false);
    EXPECT_EQ(image(), "logo/logo2.jpg");
    EXPECT_EQ(m_logo->getState(), 2);
    EXPECT_FLOAT_EQ(m_logo->getElapsed(), 3 * kDt);
    EXPECT_TRUE(cLogo::getKeyToggle());
}

TEST_F(LogoTest, TwoKeysPressedTogetherAndReleasedTogetherSkipTwice) {
    start();
    frame();
    m_mouse.devices().key(platform::dik::A, true);
    m_mouse.devices().key(platform::dik::S, true);
    m_mouse.inputFrame();
    EXPECT_EQ(image(), "logo/logo2.jpg");  // the first press acts, the second not
    frame();
    m_mouse.devices().key(platform::dik::A, false);
    m_mouse.devices().key(platform::dik::S, false);
    m_mouse.inputFrame();
    EXPECT_EQ(image(), "logo/logo3.jpg");  // and so does the first release
    EXPECT_EQ(m_logo->getState(), 3);
    EXPECT_TRUE(cLogo::getKeyToggle());
}

TEST_F(LogoTest, AMouseClickCountsLikeAKey) {
    start();
    frame();
    m_mouse.press();
    EXPECT_EQ(image(), "logo/logo2.jpg");
    m_mouse.release();
    EXPECT_EQ(image(), "logo/logo2.jpg");
    m_mouse.click();  // press and release in one frame: one skip
    EXPECT_EQ(image(), "logo/logo3.jpg");
}

TEST_F(LogoTest, AKeyDuringTheLastImageFinishesTheLoopAndLaterKeysAreIgnored) {
    start();
    frame();
    key(platform::dik::Space, true);
    key(platform::dik::Space, false);
    key(platform::dik::Space, true);
    key(platform::dik::Space, false);
    ASSERT_EQ(m_logo->getState(), 3);
    frames(8);  // half a second: alpha 0.25
    key(platform::dik::Space, true);
    EXPECT_TRUE(m_logo->isLoopFinished());
    EXPECT_EQ(m_logo->getState(), 4);
    EXPECT_FALSE(cLogo::getKeyToggle());
    // The release finds the loop finished: the toggle stays as it is.
    key(platform::dik::Space, false);
    EXPECT_FALSE(cLogo::getKeyToggle());
    EXPECT_EQ(m_logo->getState(), 4);
    // From 0.25 at 5 per second: idle after 0.05 s, the first frame.
    EXPECT_FALSE(m_logo->isIdle());
    frame();
    EXPECT_TRUE(m_logo->isIdle());
    // Put the toggle back for the next screen, as one more release would.
    m_logo.reset();
    m_logo = std::make_unique<cLogo>();
    key(platform::dik::Space, true);
    EXPECT_TRUE(cLogo::getKeyToggle());
}

TEST_F(LogoTest, MissingOrEmptyFirstImagesAreLeftOutInTheSameFrame) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<const std::string, std::string>> files;
        const char* first;
        int state;
    };
    const Case cases[] = {
        {"first absent", {{"logo/logo2.jpg", "2"}, {"logo/logo3.jpg", "3"}}, "logo/logo2.jpg", 2},
        {"first empty", {{"logo/logo.jpg", ""}, {"logo/logo2.jpg", "2"}, {"logo/logo3.jpg", "3"}}, "logo/logo2.jpg", 2},
        {"first two absent", {{"logo/logo3.jpg", "3"}}, "logo/logo3.jpg", 3},
        {"second absent", {{"logo/logo.jpg", "1"}, {"logo/logo3.jpg", "3"}}, "logo/logo.jpg", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_logo.reset();
        start(c.files);
        frame();
        EXPECT_EQ(image(), c.first);
        EXPECT_EQ(m_logo->getState(), c.state);
    }
    // The second image missing: the first is followed by the third.
    frames(64);
    EXPECT_EQ(image(), "logo/logo3.jpg");
}

TEST_F(LogoTest, ASecondLogoIsRefused) {
    start();
    try {
        cLogo second;
        FAIL() << "a second logo was built";
    } catch (const String& e) {
        EXPECT_NE(e.find("Object already exist."), String::npos);
    }
    EXPECT_EQ(cLogo::getInstance(), m_logo.get());
}

}  // namespace
