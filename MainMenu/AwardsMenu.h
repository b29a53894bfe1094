#pragma once
// The main menu's awards mode: the gallery opened from the menu.
struct sMenuPanels;

// Installs showAwards and wraps destroy so that the menu's end also deletes
// the gallery.
void addAwardsPanel(sMenuPanels& _panels);
