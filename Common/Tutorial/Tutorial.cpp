/*
 * Answers the game's requests for tips while none are shown: the queries return false, and
 * complete sets the tip's profile flag.
 */
#include "Common/Tutorial/Tutorial.h"

#include "Ui/Scavenger.h"
#include "Ui/View.h"

cTutorial::cTutorial() {}

cTutorial::~cTutorial() {}

void cTutorial::clear() {
    QV_TRY
        if (m_activeTip) {
            Engine::discard(m_activeTip, "Common/Tutorial/Tutorial.cpp");
            // Forgetting the discarded view keeps a second clear from discarding it again.
            m_activeTip = nullptr;
        }
    QV_CATCH("void cTutorial::clear()")
}

Engine::Bool cTutorial::isPossible(eTip) const { return false; }

Engine::Bool cTutorial::tryShowTip(eTip, Engine::cView*, const Engine::Vector2*, eTipType) { return false; }

void cTutorial::hideTip(eTip, Engine::Bool) {}

void cTutorial::complete(eTip _tip) { setTipFlag(_tip, true); }

Engine::Bool cTutorial::isShown(eTip) const { return false; }
