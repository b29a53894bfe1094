// The options panel on the demo layout: volumes, full screen, closing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MainMenu/MenuLinks.h"
#include "Common/Options.h"
#include "Common/SystemMessage.h"
#include "Ui/TextButton.h"
#include "MainMenu/PanelWorld.h"
#include "Sound/SoundManager.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"
#include "support/Unavailable.h"

using namespace Engine;
using qvtest::cPanelWorld;

namespace {

int g_finished = 0;
// Adds the int behind the data pointer, so the count moves by 1 only if the panel hands back the
// pointer it was given.
void onFinish(void* _data) { g_finished += *static_cast<int*>(_data); }

// Holds a world with the demo layout and one options panel under its root. The order matters:
// files are written first, then the world starts, then the panel is made, because the panel takes
// its first values from the sound manager and the settings.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_world.ready()) QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
    }
    void open(const char* settings = "<main><graphics width='800' height='600'/></main>", bool soundOff = false) {
        m_world.common("sys/settings.xml", settings);
        m_world.start(soundOff);
        m_panel = new cOptions(m_world.root());
    }
    void showPanel() {
        m_panel->startShowing();
        // The drop-in has to be over before the mouse is used: until then the panel is still
        // moving and locked.
        m_world.frames(10);
        ASSERT_TRUE(m_panel->isIdle());
    }
    // Presses the slider's track at the place of a value and lets go.
    void drag(cScrollBox& slider, Float value) {
        // A position is the centre of the control, so the left end of the track lies half a width
        // before it. On a track 200 wide centred at 400, lo is 300 and the value 25 is pressed at
        // 350.
        const Float lo = slider.getPosition().x - slider.getSize().x / 2;
        m_world.moveTo(lo + value / 100 * slider.getSize().x, slider.getPosition().y);
        m_world.press();
        m_world.release();
    }
    Bool fullscreenSetting() {
        Bool value = false;
        m_world.settings().getPropertyT(u"graphics", u"fullscreen", value);
        return value;
    }
    static iSoundManager& sound() { return *iSoundManager::getInstance(); }

    cPanelWorld m_world;
    cOptions* m_panel = nullptr;
};

}  // namespace

TEST_F(OptionsTest, StartsWithTheVolumesOfTheSoundManager) {
    open("<main><graphics width='800' height='600'/><Sound Music='40' Sound='70'/></main>");
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_EQ(m_panel->getMusicSlider().getValue(), 40);
    EXPECT_EQ(m_panel->getSoundSlider().getValue(), 70);
    EXPECT_EQ(m_panel->getMusicBar().getCurrentValue(), 40);
    EXPECT_EQ(m_panel->getSoundBar().getCurrentValue(), 70);
    EXPECT_FALSE(m_panel->getFullScreenBox().isChecked());  // no setting: windowed
    showPanel();
    for (cControl* part : std::initializer_list<cControl*>{
             &m_panel->getSoundSlider(), &m_panel->getMusicSlider(), &m_panel->getSoundBar(), &m_panel->getMusicBar(),
             &m_panel->getFullScreenBox(), &m_panel->getCaption(), &m_panel->getOkButton()}) {
        EXPECT_TRUE(part->isVisible());
        EXPECT_TRUE(part->isEnabled());
        EXPECT_TRUE(qvtest::inside(*part, *m_panel));
    }
    for (cScrollBox* slider : {&m_panel->getSoundSlider(), &m_panel->getMusicSlider()}) {
        EXPECT_EQ(slider->getPictureName(), "common/slider_bar.png");
        EXPECT_EQ(slider->getSlider()->getPictureName(), "common/slider_knob.png");
    }
    // A second panel is refused with an error while the first exists. The trace that error leaves
    // is cleared so that it does not reach later tests.
    EXPECT_THROW(cOptions second(m_world.root()), String);
    clearErrorTrace();
}

TEST_F(OptionsTest, DraggingSetsTheWholeVolumeAndShowsTheValue) {
    open();
    showPanel();
    // The slider and the bar keep the fraction, while the sound manager gets the whole part: 37,
    // not 38.
    drag(m_panel->getSoundSlider(), 37.9f);
    EXPECT_NEAR(m_panel->getSoundSlider().getValue(), 37.9f, 1e-3f);
    EXPECT_EQ(sound().getSoundVolume(), 37u);
    EXPECT_NEAR(m_panel->getSoundBar().getCurrentValue(), 37.9f, 1e-3f);
    // Heard at once: 100 x sqrt(0.37), cut to a whole number.
    const auto calls = m_world.soundLibrary().calls("groupSetVolume");
    ASSERT_FALSE(calls.empty());
    // The square root of 0.37 is about 0.608, which gives 60.8 and then 60. The last call is
    // compared, as the drag may have caused earlier ones.
    EXPECT_EQ(calls.back().args, (std::vector<std::int64_t>{cSoundManager::SOUND_GROUP, 60}));

    // 12.5 is cut to 12, and the sound volume must stay as it was.
    drag(m_panel->getMusicSlider(), 12.5f);
    EXPECT_EQ(sound().getMusicVolume(), 12u);
    EXPECT_EQ(sound().getSoundVolume(), 37u);

    // Reopening keeps the sliders; a new panel reads the sound manager.
    m_panel->startHiding();
    m_world.frames(3);
    showPanel();
    EXPECT_NEAR(m_panel->getSoundSlider().getValue(), 37.9f, 1e-3f);
    // Deleted before the new one is made, since two panels cannot exist together. The new slider
    // stands at 37: the fraction lived in the old slider alone.
    delete m_panel;
    m_panel = new cOptions(m_world.root());
    EXPECT_EQ(m_panel->getSoundSlider().getValue(), 37);

    // The volumes reach the settings file when the sound manager and the
    // settings end.
    m_world.stop();
    const std::u16string settings = m_world.readCommonText("sys/settings.xml");
    EXPECT_NE(settings.find(u"Music=\"12\""), std::u16string::npos) << std::string(settings.begin(), settings.end());
    EXPECT_NE(settings.find(u"Sound=\"37\""), std::u16string::npos);
}

// OK writes the settings at once: a game killed after it keeps what was
// set (nothing else would write them before the game's end).
TEST_F(OptionsTest, OkWritesTheSettingsAtOnce) {
    open();
    showPanel();
    drag(m_panel->getSoundSlider(), 23.5f);
    drag(m_panel->getMusicSlider(), 61.2f);
    ASSERT_EQ(sound().getSoundVolume(), 23u);
    m_world.click(m_panel->getOkButton());
    // The world is still running here, so what the file holds was written by the click and not by
    // the end of the sound manager or the settings.
    const std::u16string settings = m_world.readCommonText("sys/settings.xml");
    EXPECT_NE(settings.find(u"Sound=\"23\""), std::u16string::npos) << std::string(settings.begin(), settings.end());
    EXPECT_NE(settings.find(u"Music=\"61\""), std::u16string::npos);
}

TEST_F(OptionsTest, ValuesBeyondTheRangeAreKeptWithinIt) {
    open();
    struct Case {
        Float value;
        UInt volume;
    };
    // Values are held to 0 to 100 and then cut to a whole number, so 99.99 gives 99. The limits
    // have to come before the conversion, because converting a float outside the range of an
    // unsigned integer is undefined. NaN fails every comparison with a limit and still has to end
    // as 0.
    const Case cases[] = {
        {0, 0},
        {0.9f, 0},
        {99.99f, 99},
        {100, 100},
        {-5, 0},
        {-0.5f, 0},
        {150, 100},
        {4.0e9f, 100},
        {-4.0e9f, 0},
        {std::numeric_limits<Float>::infinity(), 100},
        {std::numeric_limits<Float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // 50 is expected by none of the cases, so a callback that left the volume alone would be
        // noticed.
        sound().setSoundVolume(50);
        sound().setMusicVolume(50);
        // The callbacks are called directly, because a press on the track cannot produce values
        // such as infinity or NaN.
        cOptions::onSoundChange(&m_panel->getSoundSlider(), c.value);
        cOptions::onMusicChange(&m_panel->getMusicSlider(), c.value);
        EXPECT_EQ(sound().getSoundVolume(), c.volume);
        EXPECT_EQ(sound().getMusicVolume(), c.volume);
    }
}

TEST_F(OptionsTest, WithoutSoundTheSlidersDoNotMove) {
    open("<main><graphics width='800' height='600'/><Sound Music='40' Sound='70'/></main>", true);
    ASSERT_TRUE(sound().isDisabled());
    showPanel();
    EXPECT_FALSE(m_panel->getSoundSlider().isEnabled());
    EXPECT_FALSE(m_panel->getMusicSlider().isEnabled());
    // They look it: the greyed track and knob.
    for (cScrollBox* slider : {&m_panel->getSoundSlider(), &m_panel->getMusicSlider()}) {
        EXPECT_EQ(slider->getPictureName(), "common/slider_bar_disabled.png");
        EXPECT_EQ(slider->getSlider()->getPictureName(), "common/slider_knob_disabled.png");
    }
    // The slider still shows the sound manager's volume, whatever that is while sound is disabled.
    EXPECT_EQ(m_panel->getSoundSlider().getValue(), static_cast<Float>(sound().getSoundVolume()));
    const Float before = m_panel->getSoundSlider().getValue();
    // On an enabled slider this press would set 10.
    drag(m_panel->getSoundSlider(), 10);
    EXPECT_EQ(m_panel->getSoundSlider().getValue(), before);
}

TEST_F(OptionsTest, FullScreenAndTheRefusalToLeaveIt) {
    open();
    showPanel();
    cCheckButton& box = m_panel->getFullScreenBox();
    m_world.click(box);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(fullscreenSetting());
    EXPECT_EQ(m_world.graphicsCalls().back(), "request 1");
    EXPECT_EQ(cPanelWorld::messages(), 0);

    // The window would not fit the desktop: the switch is withdrawn.
    m_world.setWindowFits(false);
    // Emptied so that the comparison below covers this click alone.
    m_world.graphicsCalls().clear();
    m_world.click(box);
    EXPECT_EQ(cPanelWorld::messages(), 1);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(fullscreenSetting());
    // The number tells whether a switch is wanted, not which mode: leaving full screen also sends
    // request 1, and request 0 takes it back once the window is found not to fit. The box and the
    // setting end up on again.
    EXPECT_EQ(m_world.graphicsCalls(), (std::vector<std::string>{"request 1", "fits?", "request 0"}));
    EXPECT_FALSE(m_panel->isEnabled());
    // Nothing of the panel reacts until the message's OK.
    int data = 1;
    g_finished = 0;
    m_panel->m_onFinish = onFinish;
    m_panel->m_finishData = &data;
    // Both clicks land while the panel is disabled: OK must not call the finish callback and the
    // box must not change.
    m_world.click(m_panel->getOkButton());
    m_world.click(box);
    EXPECT_EQ(g_finished, 0);
    EXPECT_TRUE(box.isChecked());
    cPanelWorld::closeMessage();
    EXPECT_TRUE(m_panel->isEnabled());

    // Fitting, the window comes back.
    m_world.setWindowFits(true);
    m_world.click(box);
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(fullscreenSetting());
    EXPECT_EQ(cPanelWorld::messages(), 0);

    // The box follows changes made elsewhere (the engine's Alt+Enter).
    m_world.settings().setPropertyT(u"graphics", u"fullscreen", true);
    // A frame is run so that the panel can take the changed setting over into its box.
    m_world.frame();
    EXPECT_TRUE(box.isChecked());

    m_world.click(m_panel->getOkButton());
    // Exactly 1: the click made under the message was dropped, not kept for later. The callback
    // has already run here, before the frames in which the panel leaves.
    EXPECT_EQ(g_finished, 1);
    m_world.frames(3);
    EXPECT_FALSE(m_panel->isVisible());
}

TEST_F(OptionsTest, TheRefusalIsTheGamesSystemMessage) {
    open();
    // Takes away the opener that counts messages for the other tests, so that the real
    // cSystemMessage is shown.
    setMessageOpener(nullptr);
    showPanel();
    m_world.setWindowFits(false);
    cCheckButton& box = m_panel->getFullScreenBox();
    // Full screen is reached through the setting, so the one click below is the request to leave
    // it.
    m_world.settings().setPropertyT(u"graphics", u"fullscreen", true);
    m_world.frame();
    m_world.click(box);
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(m_panel->isEnabled());

    // The message is a root view of its own, over the panel.
    cSystemMessage* message = nullptr;
    for (cControl* control : UI::getShownControls()) {
        // The message does not hang under the panel, so the parents of each shown control are
        // climbed until one of them is a cSystemMessage.
        for (cView* v = control; v && !message; v = v->getParent()) message = dynamic_cast<cSystemMessage*>(v);
        if (message) break;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getParent(), nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_GT(message->getOkButton()->getDeep(), m_panel->getOkButton().getDeep());

    m_world.click(*message->getOkButton());
    EXPECT_TRUE(m_panel->isEnabled());
    EXPECT_TRUE(fullscreenSetting());
    // Gone at the end of that frame.
    bool left = false;
    // Searched for anew instead of using the message pointer, whose view may be deleted by now.
    for (cControl* control : UI::getShownControls())
        for (cView* v = control; v; v = v->getParent()) left = left || dynamic_cast<cSystemMessage*>(v);
    EXPECT_FALSE(left);
}

TEST_F(OptionsTest, ALayoutWithoutStyleFails) {
    // Replaces the layout before the start, so the constructor meets it when it loads.
    m_world.common("MainMenu/Options.xml", "<Options><OkButton Visible='1'/></Options>");
    m_world.start();
    EXPECT_THROW(new cOptions(m_world.root()), String);
    EXPECT_NE(errorTrace().find("cOptions::cOptions"), std::string::npos);
    clearErrorTrace();
    // A failed construction must leave no instance behind, or a later panel would be refused as a
    // second one.
    EXPECT_EQ(cOptions::getInstance(), nullptr);
}
