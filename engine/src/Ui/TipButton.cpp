/*
 * Keeps the tutorial's query as one pointer and answers false while none is set.
 */
#include "Ui/TipButton.h"

namespace {

fTutorialTipQuery g_tutorialTipQuery = nullptr;

}  // namespace

void setTutorialTipQuery(fTutorialTipQuery _query) { g_tutorialTipQuery = _query; }

Engine::Bool isTutorialTipActive() { return g_tutorialTipQuery && g_tutorialTipQuery(); }
