#include "MainMenu/MainScreen.h"

#include "Common/GameMode.h"
#include "MainMenu/MainMenu.h"
#include "Ui/Layout.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FrameDriver.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The player the page names: the open store's, none without one.
WString currentUserName() {
    const cProfile* profile = cProfile::getInstance();
    return profile ? profile->getName() : WString();
}

void loadChild(cView& _view, iXML* _xml, const char* _tag) {
    iXML* child = nullptr;
    if (_xml->get(String(_tag), child)) _view.loadXML(child);
}

// The frame driver's cursor; the origin without a driver.
Vector2 cursor() {
    iLogic* logic = iLogic::getInstance();
    return logic ? logic->getCursorPosition() : Vector2();
}

// The page that owns a button.
cMainScreen* pageOf(cView* _button) { return _button ? dynamic_cast<cMainScreen*>(_button->getParent()) : nullptr; }

}  // namespace

cMainScreen::cMainScreen(cView* _parent)
    : cComposite(_parent),
      m_storyButton(this),
      m_playButton(this),
      m_exitButton(this),
      m_changeUserButton(this),
      m_optionsButton(this),
      m_awardsButton(this),
      m_creditsButton(this),
      m_userName(this) {
    QV_TRY
        loadLayout(*this, "MainMenu/MainScreen.xml");
        for (cTextAnimButton* button :
             {&m_playButton, &m_exitButton, &m_changeUserButton, &m_optionsButton, &m_awardsButton, &m_creditsButton})
            button->setOnClick(&cMainScreen::onButton);
        m_storyButton.setOnClick(&cMainScreen::onStoryGame);
        m_playButton.setUserValue(CODE_PLAY);
        m_exitButton.setUserValue(CODE_EXIT);
        m_changeUserButton.setUserValue(CODE_CHANGE_USER);
        m_optionsButton.setUserValue(CODE_OPTIONS);
        m_awardsButton.setUserValue(CODE_AWARDS);
        m_creditsButton.setUserValue(CODE_CREDITS);
        hide();
        disable();
    QV_CATCH("cMainScreen::cMainScreen()")
}

cMainScreen::~cMainScreen() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncMainScreen::~cMainScreen()"; });
        clearErrorTrace();
    }
}

void cMainScreen::loadXML(iXML* _xml) {
    QV_TRY
        cComposite::loadXML(_xml);
        loadChild(m_playButton, _xml, "PlayButton");
        loadChild(m_storyButton, _xml, "StartButtonStory");
        loadChild(m_exitButton, _xml, "ExitButton");
        loadChild(m_changeUserButton, _xml, "ChangeUserButton");
        loadChild(m_optionsButton, _xml, "Options");
        loadChild(m_awardsButton, _xml, "AwardsButton");
        loadChild(m_creditsButton, _xml, "CreditsButton");
        loadChild(m_userName, _xml, "UserNameText");
        // The widest the name is shown at the panel's top; a longer one ends
        // in "...".
        m_userNameWidth = 0;
        if (iXML* name = nullptr; _xml->get(String("UserNameText"), name)) fromString(m_userNameWidth, (*name)[u"TextWidth"]);
    QV_CATCH("cMainScreen::loadXML")
}

void cMainScreen::process() {
    QV_TRY
        if (m_pressGuard > 0) {
            m_pressGuard -= UI::getDt();
            if (m_pressGuard <= 0) endPressGuard();
        }
        if (cProfile::getInstance() && m_userName.getText().empty()) updateUserName();
        cComposite::process();
    QV_CATCH("void cMainScreen::process")
}

void cMainScreen::startShowing() {
    QV_TRY
        setDeep(3200.0f);
        // Brought back by a click on the panel that closed: the second press
        // of a double click would land on whatever button lies under it, so
        // the buttons take no press for a double click's time. Brought back
        // by a key (Enter, Escape), the first click is the player's own.
        endPressGuard();
        updateUserName();
        show();
        enable();
        cInput* input = cInput::getInstance();
        if (input && input->isDispatching() && isMouseButton(input->getDispatchedInput())) {
            m_pressGuard = kPressGuardSeconds;
            m_guardPoint = cursor();
            setLocked(true);
            // Motion is handed out before the presses of the same frame.
            input->bindMouse(&cMainScreen::onGuardMove, this);
        }
    QV_CATCH("void cMainScreen::startShowing")
}

void cMainScreen::startHiding() {
    QV_TRY
        setDeep(getDeep() - 100.0f);
        disable();
        hide();
    QV_CATCH("void cMainScreen::startHiding")
}

void cMainScreen::updateUserName() {
    QV_TRY
        const WString name = currentUserName();
        m_userName.setText(m_userNameWidth > 0 ? m_userName.fitted(name, m_userNameWidth) : name);
    QV_CATCH("void cMainScreen::updateUserName")
}

void cMainScreen::enabled() {
    QV_TRY
        cComposite::enabled();
        if (cInput* input = cInput::getInstance()) input->bind(CONTROL_ESCAPE, &cMainScreen::onEscape, &m_exitButton);
    QV_CATCH("void cMainScreen::enabled()")
}

void cMainScreen::endPressGuard() {
    QV_TRY
        if (m_pressGuard <= 0 && !isLocked()) return;
        m_pressGuard = 0;
        setLocked(false);
        if (cInput* input = cInput::getInstance()) {
            input->unbindMouse(&cMainScreen::onGuardMove, this);
            // The buttons heard the move that ended the guard while they were
            // locked: the next frame tells them again where the pointer is, so
            // the one under it lights up without waiting for another move.
            input->changeCursor();
        }
    QV_CATCH("void cMainScreen::endPressGuard()")
}

void cMainScreen::onGuardMove(eControl _control, Int, void* _page) {
    QV_TRY
        // A press away from the place of the click is a click of its own.
        auto* page = static_cast<cMainScreen*>(static_cast<cView*>(_page));
        if (!page || (_control != CONTROL_MOUSE_X && _control != CONTROL_MOUSE_Y)) return;
        const Vector2 moved = cursor() - page->m_guardPoint;
        if (moved.x * moved.x + moved.y * moved.y > kPressGuardRadius * kPressGuardRadius) page->endPressGuard();
    QV_CATCH("void cMainScreen::onGuardMove")
}

void cMainScreen::disabled() {
    QV_TRY
        endPressGuard();
        cComposite::disabled();
        if (cInput* input = cInput::getInstance())
            input->unbind(CONTROL_ESCAPE, ControlHandler{&cMainScreen::onEscape, &m_exitButton});
    QV_CATCH("void cMainScreen::disabled()")
}

void cMainScreen::onButton(cView* _sender) {
    QV_TRY
        const cControl* button = dynamic_cast<const cControl*>(_sender);
        if (!button) return;
        if (cMainScreen* page = pageOf(_sender)) page->startHiding();
        isStoryMode = false;
        if (cMainMenu* menu = cMainMenu::getInstance()) menu->switchMode(static_cast<Int>(button->getUserValue()));
    QV_CATCH("void cMainScreen::onButton")
}

void cMainScreen::onStoryGame(cView* _sender) {
    QV_TRY
        if (cMainScreen* page = pageOf(_sender)) page->startHiding();
        if (cMainMenu* menu = cMainMenu::getInstance()) menu->switchMode(CODE_STORY);
    QV_CATCH("cMainScreen::onStoryGame")
}

void cMainScreen::onEscape(void* _exitButton) { onButton(static_cast<cView*>(_exitButton)); }
