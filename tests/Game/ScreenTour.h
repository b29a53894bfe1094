#pragma once
// A walk through every screen and panel a player can reach, in each game
// mode, on the whole-game driver: the logo, the main menu and its panels, the
// map, a level's start panel, the level in progress with its tips, HUD and
// goals panel, the trade screens, the pause menu, the finish panel and the
// award pop-ups, the shop, the archive, and in the story game the comics, the
// level-end upgrade panel and the super project. At each stop the walk lets
// the screen settle and hands its name to the visitor, which looks at the
// shown controls (the layout check) or reads the frame back (the gallery).
//
// The walk starts the driver itself (from the logo) on a new player. A step
// that does not come fails the test and ends that mode's walk.
#include <functional>
#include <string>

#include "support/GameDriver.h"

namespace qvtest {

using ScreenVisitor = std::function<void(const std::string& _screen)>;

// The driver's options the walk needs (the logo first, its frame time);
// window tests add their window to them.
GameDriver::sOptions tourOptions();

// Both walks start a fresh driver made with those options.
void tourNormalGame(GameDriver& _game, const ScreenVisitor& _visit);
void tourStoryGame(GameDriver& _game, const ScreenVisitor& _visit);

}  // namespace qvtest
