#include "Common/Tutorial/Tutorial.h"

#include "Ui/Scavenger.h"
#include "Ui/View.h"

cTutorial::cTutorial() {}

cTutorial::~cTutorial() {}

void cTutorial::clear() {
    QV_TRY
        if (m_activeTip) {
            Engine::discard(m_activeTip, "Common/Tutorial/Tutorial.cpp");
            m_activeTip = nullptr;
        }
    QV_CATCH("void cTutorial::clear()")
}
