#pragma once
// The main menu's hooks for the panels of this folder: the options and
// select-user panels are made when they first open and then live as long as
// the menu, the first-user panel drops in on a first run without players.
struct sMenuPanels;

// Fills the options, select-user and first-user hooks of the set.
void addPlayerPanels(sMenuPanels& _panels);
