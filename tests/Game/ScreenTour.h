#pragma once
// A walk through every screen and panel a player can reach, in each game
// mode, on the whole-game driver: the logo, the main menu and its panels
// (with the longest name a player can type in the name fields, the player
// list with that player and the question before deleting it), the
// map with the tutorial's tips on it, two levels' start panels, their
// animals falling in, the levels in progress with the tutorial's tip, the
// HUD, the houses' and a plot's hover tips, the goals panel, the airplane
// and car screens (as they fade in too, the car's with a drop of the well in
// flight, and with their tutorial tips: the car's with every kind of goods
// the level has and with one) and the pause menu, the finish panel, the award pop-ups (grown
// over the finish panel and over the map, and with their panel), the depot
// full (and at its top upgrade with a count on every box, then with its
// longest count), the shop, the archive (and its card of a level picked from
// its list), and in the story game the comics, the
// level-end upgrade panel, the super project and the map's world pages. The
// scripted player wins each level; the normal game's walk hovers every plot
// of its second level (one lies under rubble) and ends in its third level
// (Harbour), with the hover tip of every house and every plot. In the levels
// with houses the tutorial's tip of each idle production house and of each
// free plot is brought back and visited, and in the story game's first level
// the animal shop's tip. On the menus,
// the map, the shop, the archive, the galleries, the HUD, the buildings'
// upgrade buttons, the trade screens and the level's panels the pointer then
// rests on every button and sensor shown, and each hover tip that opens is a
// stop of its own. The car screen is also cancelled as each of its buttons'
// tips comes up, and the level after it is a stop. At each stop the
// walk lets the screen settle and hands its name to the visitor, which looks at the shown controls
// (the layout check) or reads the frame back (the gallery).
//
// The walk starts the driver itself (from the logo) on a new player. Every
// screen it sets out to show is a requirement: one that does not come (a
// level not won, a button not enabled, a building the level lacks) fails the
// test with the screen's name, and the screens that only come after it are
// not visited.
#include <functional>
#include <string>

#include "support/GameDriver.h"

namespace qvtest {

using ScreenVisitor = std::function<void(const std::string& _screen)>;

// While the walk visits a hover tip that it opened by resting the pointer on
// a button or sensor: that control; null at every other stop.
Engine::cControl* tourHoveredControl();

// The driver's options the walk needs (the logo first, its frame time);
// window tests add their window to them.
GameDriver::sOptions tourOptions();

// Both walks start a fresh driver made with those options.
void tourNormalGame(GameDriver& _game, const ScreenVisitor& _visit);
void tourStoryGame(GameDriver& _game, const ScreenVisitor& _visit);

}  // namespace qvtest
