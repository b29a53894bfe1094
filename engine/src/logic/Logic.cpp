/*
 * Runs one frame per call of process: network transport, cursor, timer and input, then the scene's
 * passes and sleeping tasks unless paused, then a draw when the timer grants one. Drawing hands
 * each shown control to draw, which turns it into renderer calls. The inactive flag cuts the frame
 * down to the transport and the freeing of discarded views, while the pause flag stops only the
 * scene. Key bindings live as long as the object, so the input manager should be built before it
 * and deleted after it.
 */
#include "logic/Logic.h"

#include <vector>

#include "Ui/Control.h"
#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "graphics/PyroData.h"
#include "graphics/Sprite.h"
#include "input/Controls.h"
#include "input/Input.h"
#include "logic/Engine.h"
#include "network/SockTransition.h"
#include "platform/window/Window.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"

namespace Engine {

namespace {

// The right Alt key pressed and released (the left one is CONTROL_LEFT_ALT).
constexpr eControl kLeftAltPressed = CONTROL_KEY_PRESSED + CONTROL_LEFT_ALT;
constexpr eControl kRightAltPressed = CONTROL_KEY_PRESSED + CONTROL_RIGHT_ALT;

// Alt alone must not reach the window's menu handling, so both keys are
// bound; the handlers themselves do nothing.
void onAltDown(void*) {}
void onAltUp(void*) {}

struct sBinding {
    eControl control;
    fHandler handler;
};
// The constructor and destructor both walk this table, so a row added here is bound and unbound
// without further code.
const sBinding kBindings[] = {
    {kLeftAltPressed, onAltDown},
    {kRightAltPressed, onAltDown},
    {CONTROL_LEFT_ALT, onAltUp},
    {CONTROL_RIGHT_ALT, onAltUp},
    {CONTROL_PRINT_SCREEN, cLogic::onPrintScreen},
};

// A view of this type is a particle-effect control.
constexpr Int kPyroEffectType = 5;

}  // namespace

// Without an input manager nothing is bound, and no later step makes up for it.
cLogic::cLogic() {
    QV_TRY
        if (cInput* input = cInput::getInstance())
            for (const sBinding& b : kBindings) input->bind(b.control, b.handler, nullptr);
    QV_CATCH("cLogic::cLogic()")
}

cLogic::~cLogic() {
    // Destructors are noexcept by default, so an exception leaving this one would end the program;
    // an error text is logged instead.
    try {
        QV_TRY
            if (cInput* input = cInput::getInstance())
                for (const sBinding& b : kBindings) input->unbind(b.control, ControlHandler{b.handler, nullptr});
        QV_CATCH("cLogic::~cLogic()")
    } catch (const String& e) {
        logError(e);
        clearErrorTrace();
    }
}

void cLogic::onPrintScreen(void*) {}

void cLogic::process() {
    QV_TRY
        if (cSockTransition* transport = cSockTransition::getInstance()) transport->process();

        // Returns before the timer update, so the timer is not advanced here. The views are freed
        // at this point because the call at the end of the frame is not reached.
        if (m_inactive) {
            cScavenger::freeAll();
            return;
        }

        updateSysCursor();
        iTimer* timer = iTimer::getInstance();
        if (timer) timer->update();
        if (cInput* input = cInput::getInstance()) input->process();

        // A pause skips updates, fades, tasks and the callback, but input has already run and
        // drawing still follows.
        if (!m_paused) {
            ++m_updateCount;
            // A fading top-level view freezes the scene: nothing is updated
            // until every fade has ended.
            if (UI::getTransparenty().empty()) {
                UI::runAbsoluteProcessPass();
                UI::runProcessPass();
            }
            // Runs outside the check above: fades must go on advancing while the scene is frozen,
            // or they would never end and release it.
            UI::runFadingPass();

            // Fired tasks are deleted after the walk; a task leaves the set
            // in its destructor.
            std::vector<cSleepingTask*> fired;
            for (cSleepingTask* task : cSleepingTask::getTasks())
                if (task->process()) fired.push_back(task);
            for (cSleepingTask* task : fired) deleteOwned(task);

            if (m_processCallback) m_processCallback();
        }

        if (timer) {
            const Float t = timer->getTime();
            // The rate is averaged over slightly more than 0.2 s: 15 updates in 0.25 s give 60.
            // The strict test also keeps the divisor above zero. During a pause the count stays
            // still, so the rate drops to 0.
            if (t - m_rateTime > 0.2f) {
                m_updatesPerSecond = static_cast<Float>(m_updateCount) / (t - m_rateTime);
                m_rateTime = t;
                m_updateCount = 0;
            }
            // Updates can outnumber draws, since a frame without a draw tick skips rendering. The
            // renderer is asked about the saved frame only after drawProcess, and without a
            // renderer the answer is false.
            if (timer->takeDrawTick()) {
                drawProcess();
                iGraphics* graphics = iGraphics::getInstance();
                timer->setStill(graphics && graphics->wasFrameSaved());
            }
        }

        // Views discarded during this frame go now, when no pass is walking.
        cScavenger::freeAll();
    QV_CATCH("void cLogic::process()")
}

void cLogic::drawProcess() {
    QV_TRY
        iGraphics* graphics = iGraphics::getInstance();
        if (!graphics) return;
        graphics->beginRender();
        UI::forEachShownControl(&cLogic::draw);
        graphics->endRender();
    QV_CATCH("cLogic::drawProcess()")
}

// The first matching kind wins: particle effect, mesh, sprite list, then single sprite.
void cLogic::draw(cControl* _control) {
    QV_TRY
        iGraphics* graphics = iGraphics::getInstance();
        if (!graphics) return;

        if (_control->getType() == kPyroEffectType) {
            iPyroControl* effect = _control->asPyroControl();
            // An inactive effect draws nothing, and the return below keeps it from being drawn as
            // a plain sprite.
            if (effect && effect->isActive()) graphics->render(effect->getPyroData());
            return;
        }

        const UInt renderType = _control->getRenderType();
        const Byte alphaRef = _control->getAlphaRef();
        if (_control->getMesh()) {
            graphics->render(_control->getUnit(), renderType, alphaRef);
            return;
        }

        cTexture* picture = _control->getTexture();
        // In this mode the control's single sprite is not used, so an empty list draws nothing.
        if (_control->getMultiSprites()) {
            for (const iGraphics::sSprite& sprite : _control->getSprites())
                graphics->render(sprite, picture, renderType, alphaRef);
            return;
        }

        graphics->render(_control->getSprite(), picture, renderType, alphaRef);
        if (_control->getDoubleAnimRender())
            graphics->render(_control->getSecondSprite(), picture, renderType, alphaRef);
    QV_CATCH("void cLogic::draw(cControl* _control)")
}

void cLogic::updateSysCursor() {
    QV_TRY
        Int x = 0;
        Int y = 0;
        getSystemCursorPos(x, y);
        if (iGraphics* graphics = iGraphics::getInstance()) {
            Rect client;
            graphics->getScreenPosition(client);
            // Desktop pixels become client pixels before scaling: x 700 with the client area
            // starting at 100 gives 600, which screenToVirtual then converts into m_cursor.
            const Vector2 pixels(static_cast<Float>(x) - client.x1, static_cast<Float>(y) - client.y1);
            graphics->screenToVirtual(pixels, m_cursor);
        } else {
            // No renderer: client pixels, unscaled.
            const platform::sPoint origin = platform::window().position();
            // Takes off the window position that getSystemCursorPos added: a window at 100 and a
            // cursor at 40 give 140, then 40 again.
            m_cursor = Vector2(static_cast<Float>(x - origin.x), static_cast<Float>(y - origin.y));
        }
    QV_CATCH("void cLogic::updateSysCursor()")
}

// Only asks for the close. The engine's loop ends later, once windowProc has answered the Close
// message by posting the quit.
void cLogic::exit() {
    QV_TRY
        platform::window().requestClose();
    QV_CATCH("void cLogic::exit()")
}

}  // namespace Engine
