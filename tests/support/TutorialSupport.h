#pragma once
// The tutorial's tip on screen brought to stand at once, as a few frames of
// fade would: fully in, still; a blocking tip then blocks its view (no click
// being under way). For tests that look at what a standing tip does.
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"

namespace qvtest {

inline void standTip() {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial || !tutorial->getActiveTip()) return;
    iTip* tip = tutorial->getActiveTip();
    tip->setFadeDirection(0);
    tip->setAlpha(1);
    tutorial->process();
}

}  // namespace qvtest
