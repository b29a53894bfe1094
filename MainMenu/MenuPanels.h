#pragma once
// The main menu's panels that live outside the menu's own sources: the
// options, the select-user and first-user panels and the award gallery. The
// menu reaches them only through these hooks, so that each panel plugs in
// where it is written. A hook left null makes that panel absent: its mode
// does nothing. On a first run without players the main screen waits hidden
// for the first-user panel; without that panel it shows at once instead.
//
// Tests install hooks of their own.
#include <vector>

#include "system/String.h"

class cMainMenu;

struct sMenuPanels {
    // Constructor step. The game's own set has none: its panels are made,
    // with the menu as parent, when they first open, so that the menu holds
    // no images (nor their texture room) of a panel not opened.
    void (*create)(cMainMenu* _menu) = nullptr;
    // Destructor step: options, select user, first user, award gallery, in
    // that order, each when it exists.
    void (*destroy)() = nullptr;
    // Mode 1: the options panel (made on its first opening) gets
    // cMainMenu::onOptionsFinish with the menu as its finish callback, then
    // its drop-in.
    void (*showOptions)(cMainMenu* _menu) = nullptr;
    // Hides the options panel (the end of cMainMenu::onOptionsFinish).
    void (*hideOptions)() = nullptr;
    // Mode 3: a fresh award gallery (the previous one deleted) whose finish
    // callback is cMainMenu::onAwardsFinish with the menu, faded in.
    void (*showAwards)(cMainMenu* _menu) = nullptr;
    // Mode 4: the select-user panel's drop-in (made on its first opening).
    void (*showSelectUser)(cMainMenu* _menu) = nullptr;
    // First run without players: a first-user panel under the menu, shown.
    void (*showFirstUser)(cMainMenu* _menu) = nullptr;
};

// The game's own set: the options, select-user and first-user panels and the
// award gallery.
sMenuPanels gameMenuPanels();
// Installs a set; a null member falls back to the game's own.
void setMenuPanels(const sMenuPanels& _panels);
// Installs a set as it is: a null member makes that panel absent.
void setMenuPanelsExactly(const sMenuPanels& _panels);
// The set in force.
const sMenuPanels& menuPanels();

// The images in the menu's folder that only panels opened from the menu show
// (options, players, credits): the menu's load leaves them to the panels,
// which read them when they first open.
const std::vector<Engine::String>& laterPanelImages();
