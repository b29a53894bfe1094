// The comics screen under the screen switcher: the story game's start leads
// to every due comic in turn, Escape ending each, and then to the map.
#include <gtest/gtest.h>

#include "Common/GameMode.h"
#include "Game/LevelFixtures.h"
#include "ShellSupport.h"
#include "platform/input/DikCodes.h"
#include "platform/video/Video.h"
#include "shell/ComicsLoop.h"
#include "shell/ComicsManager.h"
#include "shell/MainLoop.h"
#include "shell/Screens.h"
#include "shell/WinMain.h"
#include "support/SoundFixtures.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::cTestScreen;
using qvtest::ShellInstallation;

namespace {

const char* const kTwoComics = R"(<Comics>
  <FrameList><F From="0" To="1"/><F From="1" To="2"/></FrameList>
  <PageList><P><Frames><F Index="1"/></Frames></P><P><Frames><F Index="2"/></Frames></P></PageList>
  <ComicsList>
    <C showAfter="0" Audio="Music/comics.wav"><Video Video="Comics/clip.fake"/><Pages><P Index="1"/><P Index="2"/></Pages></C>
    <C showAfter="1"><Video Video="Comics/clip.fake"/><Pages><P Index="2"/></Pages></C>
  </ComicsList>
</Comics>)";

// The comics the switcher showed, in order.
std::vector<Int> g_shown;

// The game's comics screen; test screens for the others.
iLoop* createScreens(Int _id) {
    if (_id != LOOP_COMICS) return new cTestScreen(_id);
    auto* screen = static_cast<cComicsLoop*>(gameScreens().create(_id));
    g_shown.push_back(screen->getComics());
    return screen;
}

struct Guard {
    ~Guard() {
        isStoryMode = false;
        isMapFromMenu = true;
        cComicsLoop::resetSchedule();
        platform::setVideo(nullptr);
    }
};

TEST(ComicsSwitch, TheStoryGameShowsEveryDueComicThenTheMap) {
    Guard guard;
    platform::setVideo(std::make_unique<platform::cFakeVideoLibrary>());
    cComicsLoop::resetSchedule();
    ShellInstallation shell("disable_loader='1'");
    qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml("Name='One'")));
    shell.data("Comics/Comics.xml", kTwoComics);
    shell.data("Comics/clip.fake", "FAKEVIDEO 8 4 8 16");
    shell.data("Music/comics.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(2205, 1, 22050, 440, 8000)));
    shell.start();
    sScreenFactory factory;
    factory.create = createScreens;
    setScreenFactory(factory);
    cMainLoop::create(LOOP_MAIN_MENU);
    shell.frame();
    // The story game: level 1 counts as completed, so both comics are due.
    isStoryMode = true;
    cProfile::setInt(u"s_Level0", 0);
    auto* menu = dynamic_cast<cTestScreen*>(cMainLoop::getInstance()->getLoop());
    ASSERT_NE(menu, nullptr);
    menu->setLoopResult(2);
    menu->setLoopFinished(true);

    g_shown.clear();
    for (int i = 0; i < 200 && cMainLoop::getInstance()->getCurrentLoop() != LOOP_MAP; ++i) {
        shell.frame();
        // Escape turns the page, and after the last one ends the comic.
        shell.inst.input->key(platform::dik::Escape, true);
        shell.inst.input->key(platform::dik::Escape, false);
    }
    EXPECT_EQ(cMainLoop::getInstance()->getCurrentLoop(), LOOP_MAP);
    EXPECT_EQ(g_shown, (std::vector<Int>{0, 1}));
    EXPECT_TRUE(cProfile::getBool(u"s_ComicsShowed0"));
    EXPECT_TRUE(cProfile::getBool(u"s_ComicsShowed1"));
    EXPECT_FALSE(cProfile::getBool(u"ComicsShowed0"));
    EXPECT_EQ(cComicsLoop::getInstance(), nullptr);
    EXPECT_EQ(cComicsManager::getInstance(), nullptr);
}

}  // namespace
