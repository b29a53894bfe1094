// The game on the demo data through the shared driver (engine, screen
// switcher, real screens, recording graphics device, fake window and input,
// manual clock): the first start asks for a name, the main menu then shows
// that player, and after a restart the same player is current with the volume
// set before; another player is then added and the first one deleted. The
// whole path runs twice and must take the same frames and draw the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Common/Loop.h"
#include "Common/Options.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/SelectUser.h"
#include "Sound/SoundManager.h"
#include "platform/graphics/NullDevice.h"
#include "platform/input/DikCodes.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameDriver.h"
#include "system/Log.h"
#include "system/Profile.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

bool menuSettled() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle();
}

// No player yet: the first-user panel, settled, in the main screen's place.
bool firstUserPanelShown() {
    cFirstUser* panel = cFirstUser::getInstance();
    return menuSettled() && panel && panel->isIdle() && panel->isVisible();
}

// What a run looked like: frames at each checkpoint and what was drawn.
struct sTrace {
    std::vector<UInt> frames;
    std::vector<std::uint64_t> draws;
    bool operator==(const sTrace&) const = default;
};

void checkpoint(qvtest::GameDriver& _game, sTrace& _trace) {
    _trace.frames.push_back(_game.frames());
    platform::gfx::cNullDevice* device = _game.device();
    _trace.draws.push_back(device ? device->counters().drawCalls : 0);
    _trace.draws.push_back(device ? device->counters().primitives : 0);
}

using qvtest::kWait;

void firstStart(sTrace& _trace) {
    qvtest::GameDriver game;
    const fs::path profiles = game.commonRoot() / "Quorvin Farm" / "profiles";

    game.start();
    {
        // No player yet: the first-user panel takes the main screen's place.
        ASSERT_TRUE(game.until(firstUserPanelShown, kWait, "the first-user panel"));
        EXPECT_EQ(game.loopId(), LOOP_MAIN_MENU);
        checkpoint(game, _trace);
        cMainMenu& menu = *cMainMenu::getInstance();
        EXPECT_FALSE(menu.getMainScreen().isVisible());
        EXPECT_EQ(cProfile::getInstance(), nullptr);

        game.type(u"Ann!e");
        EXPECT_EQ(cFirstUser::getInstance()->getNameEdit().getText(), u"Anne");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }, kWait, "the main screen"));
        game.step(30);
        checkpoint(game, _trace);
        EXPECT_FALSE(cFirstUser::getInstance()->isVisible());
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Anne");
        ASSERT_NE(cProfile::getInstance(), nullptr);
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Anne");

        // The sound volume: the slider's track pressed at 91 of its 240 units.
        game.click(menu.getMainScreen().getOptionsButton());
        cOptions& options = *cOptions::getInstance();
        ASSERT_TRUE(game.until([&] { return options.isIdle() && options.isVisible(); }, kWait, "the options panel"));
        cScrollBox& slider = options.getSoundSlider();
        game.clickAt(slider.getPosition().x - slider.getSize().x / 2 + 91, slider.getPosition().y);
        EXPECT_NEAR(options.getSoundBar().getCurrentValue(), 91.0f * 100 / 240, 1e-3f);
        EXPECT_EQ(iSoundManager::getInstance()->getSoundVolume(), 37u);
        game.click(options.getOkButton());
        game.step(30);
        checkpoint(game, _trace);
        EXPECT_FALSE(options.isVisible());
        EXPECT_TRUE(menu.getMainScreen().isVisible());
    }
    game.stop();
    EXPECT_TRUE(fs::exists(profiles / "profiles.xml"));
    EXPECT_TRUE(fs::exists(profiles / "00000001.xml"));

    // The restart: the same player, straight to the main screen.
    game.start();
    {
        ASSERT_TRUE(game.until([] { return menuSettled() && cMainMenu::getInstance()->getMainScreen().isVisible(); },
                               kWait, "the main screen after the restart"));
        checkpoint(game, _trace);
        EXPECT_EQ(cFirstUser::getInstance(), nullptr);
        ASSERT_NE(cProfile::getInstance(), nullptr);
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Anne");
        game.step(30);
        cMainMenu& menu = *cMainMenu::getInstance();
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Anne");
        // The volume outlived the run.
        EXPECT_EQ(iSoundManager::getInstance()->getSoundVolume(), 37u);
        // The options panel is made when it first opens, with that volume.
        EXPECT_EQ(cOptions::getInstance(), nullptr);
        game.click(menu.getMainScreen().getOptionsButton());
        cOptions& options = *cOptions::getInstance();
        ASSERT_TRUE(game.until([&] { return options.isIdle() && options.isVisible(); }, kWait, "the options panel"));
        EXPECT_EQ(options.getSoundSlider().getValue(), 37.0f);
        game.click(options.getOkButton());
        ASSERT_TRUE(game.until([&] { return !options.isVisible() && menu.getMainScreen().isVisible(); }, kWait,
                               "the main screen after the options"));
        game.step(30);

        // Another player: added and current. The list is made when it first
        // opens.
        EXPECT_EQ(cSelectUser::getInstance(), nullptr);
        game.click(menu.getMainScreen().getChangeUserButton());
        ASSERT_NE(cSelectUser::getInstance(), nullptr);
        cSelectUser& select = *cSelectUser::getInstance();
        ASSERT_TRUE(game.until([&] { return select.isIdle() && select.isVisible(); }, kWait, "the player list"));
        game.type(u"Bob");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }, kWait, "the main screen with Bob"));
        game.step(30);
        checkpoint(game, _trace);
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Bob");
        EXPECT_EQ(cProfile::getInstance()->getProfiles().size(), 2u);

        // The first player deleted: Bob goes on.
        game.click(menu.getMainScreen().getChangeUserButton());
        ASSERT_TRUE(game.until([&] { return select.isIdle() && select.isVisible(); }, kWait, "the player list"));
        ASSERT_EQ(select.getUserList().getRowCount(), 2u);
        game.click(*select.getUserList().getRows()[0]);
        EXPECT_EQ(select.getNameEdit().getText(), u"Anne");
        game.click(select.getDeleteButton());
        game.step(30);
        game.key(platform::dik::Return);  // yes
        ASSERT_TRUE(game.until([&] { return select.isIdle() && select.isVisible(); }, kWait,
                               "the player list after the deletion"));
        checkpoint(game, _trace);
        EXPECT_EQ(select.getUserList().getRowCount(), 1u);
        EXPECT_FALSE(select.getExitButton().isVisible());
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Bob");
        EXPECT_FALSE(fs::exists(profiles / "00000001.xml"));
        game.key(platform::dik::Escape);  // no way out but OK
        game.step(5);
        EXPECT_TRUE(select.isVisible());
        game.type(u"Bob");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }, kWait, "the main screen"));
        game.step(30);
        checkpoint(game, _trace);
        EXPECT_EQ(menu.getMainScreen().getUserNameText().getText(), u"Bob");
    }
    game.stop();
    EXPECT_TRUE(game.messageBoxes().boxes().empty());
}

}  // namespace

TEST(FirstStart, TheNamedPlayerIsCurrentAfterARestartTheSameWayTwice) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    sTrace first, second;
    firstStart(first);
    if (HasFatalFailure()) return;
    firstStart(second);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.draws, second.draws);
}

// A player list damaged in every way the disk can damage it: each start goes
// on as a first start (the first-user panel, no crash report), the list is
// kept aside as ".broken", the files of the players it named stay untouched
// and the new player's ID passes them.
TEST(FirstStart, ADamagedPlayerListStartsAsAFirstStart) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";

    std::u16string list =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Profiles NextID=\"3\" "
        u"CurrentUser=\"Ann\" NowPlaying=\"0\" >\n<Profile Name=\"Ann\" ID=\"1\" />\n"
        u"<Profile Name=\"Bob\" ID=\"2\" />\n</Profiles>";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : list) bytes += char(unit & 0xFF), bytes += char(unit >> 8);
    std::string flipped = bytes;
    for (size_t i = 84; i < 100; ++i) flipped[i] = char(flipped[i] ^ 0x5A);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut", bytes.substr(0, bytes.size() / 2)},
        {"emptied", ""},
        {"16 bytes flipped", flipped},
        {"an open tag", bytes.substr(0, bytes.size() - 22)},
        {"another format", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)},
    };
    const std::string annFile = "<Props><prop Name=\"Money\" Val=\"7\" Type=\"Int\"/></Props>";
    const std::string bobSave = "Bob's unfinished level";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::GameDriver::sOptions options;
        options.commonFiles = {{"profiles/profiles.xml", c.bytes},
                               {"profiles/00000001.xml", annFile},
                               {"profiles/00000002.save", bobSave}};
        qvtest::GameDriver game(options);
        const fs::path profiles = game.commonRoot() / "Quorvin Farm" / "profiles";
        game.start();
        ASSERT_TRUE(game.until(firstUserPanelShown, kWait, "the first-user panel"));
        EXPECT_EQ(cProfile::getInstance(), nullptr);
        game.type(u"Zoe");
        game.key(platform::dik::Return);
        cMainMenu& menu = *cMainMenu::getInstance();
        ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }, kWait, "the main screen"));
        ASSERT_NE(cProfile::getInstance(), nullptr);
        EXPECT_EQ(cProfile::getInstance()->getProfileID(), "00000003");
        game.stop();

        EXPECT_TRUE(game.messageBoxes().boxes().empty()) << game.messageBoxes().boxes().front().text;
        auto read = [](const fs::path& _file) {
            std::ifstream in(_file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_EQ(read(profiles / "profiles.xml.broken"), c.bytes);
        EXPECT_EQ(read(profiles / "00000001.xml"), annFile);
        EXPECT_EQ(read(profiles / "00000002.save"), bobSave);
        EXPECT_TRUE(fs::exists(profiles / "00000003.xml"));
        iLogManager::getInstance()->closeAll();
        const std::string log = read(game.commonRoot().parent_path() / "error.log");
        EXPECT_NE(log.find("profiles/profiles.xml"), std::string::npos) << log;
        EXPECT_NE(log.find(".broken"), std::string::npos) << log;
    }
}
