#include "Game/level/Game.h"

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "Common/Options.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/scenery/GameBack.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/panels/UpgradePanel.h"
#include "Ui/Layout.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

cGame::cGame() : cView(nullptr) {
    try {
        QV_TRY
            // A saved level held for a trouble that passes is tried again.
            cLevel::retrySavedStates();
            pickSavedLevel();
            m_level = std::make_unique<cLevel>();
            m_back = std::make_unique<cGameBack>(this);
            m_fade = std::make_unique<cFadeEffect>(1.0f);
            m_aimPanel = std::make_unique<cGameAimPanel>(this);
            m_statusPanel = std::make_unique<cStatusPanel>(this);
            m_menu = std::make_unique<cGameMenu>(this);
            m_startPanel = std::make_unique<cLevelStartPanel>(this);
            m_finishPanel = std::make_unique<cLevelFinishPanel>(nullptr);
            m_upgradePanel = std::make_unique<cUpgradePanel>(nullptr);
            m_options = std::make_unique<cOptions>(this);

            loadLayout(*this, "Game.xml");

            absoluteEnable();
            Bool resumed = m_level->load();
            // A saved level that passed its checks but could not be put
            // into the level was set aside (its last good copy, if any, in
            // its place), or forgotten when it was the one kept in memory
            // after a failed save: the half-built level goes, unsaved, and a
            // new one is built. Each round drops a source (the kept bytes,
            // the file, its last good copy), so this ends.
            for (Int round = 0; round < 4 && m_level->isRestoreFailed(); ++round) {
                m_level.reset();
                pickSavedLevel();
                m_level = std::make_unique<cLevel>();
                resumed = m_level->load();
            }
            if (m_level->isRestoreFailed()) throw String("The level could not be built anew.");
            if (resumed) {
                // A resumed level runs at once, without the start panel.
                m_startPanelPending = false;
                m_statusPanel->enable();
                m_level->enable();
            } else {
                // A new level: the HUD comes in, the level waits for the
                // start panel's OK.
                m_statusPanel->startShowing();
            }

            m_level->show();
            show();
            enable();
            startMusic();
            startShowing();
        QV_CATCH("cGame::cGame()")
    } catch (...) {
        deleteMembers();
        throw;
    }
}

cGame::~cGame() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cGame::~cGame: " + errorTrace(); });
        clearErrorTrace();
    }
    deleteMembers();
}

void cGame::pickSavedLevel() {
    QV_TRY
        // A saved unfinished level of the mode is rebuilt, whatever the map
        // picked (a file that does not pass its checks leaves the pick
        // alone).
        if (cProfile::getInstance() && cLevel::isSavedStateExist(isStoryMode)) {
            sSavedLevel saved;
            String reason;
            if (cLevel::readSavedStateWhenItPasses(isStoryMode, saved, reason))
                if (cLevels* levels = cLevels::getInstance())
                    levels->currentLevel = static_cast<UInt>(saved.levelIndex);
        }
    QV_CATCH("cGame::pickSavedLevel")
}

void cGame::deleteMembers() noexcept {
    // The unfinished level is saved before anything of it goes.
    if (m_level) m_level->saveOnLeave();
    try {
        m_level.reset();
        m_upgradePanel.reset();
        m_finishPanel.reset();
        m_startPanel.reset();
        m_menu.reset();
        m_statusPanel.reset();
        m_aimPanel.reset();
        m_options.reset();
        m_fade.reset();
        m_back.reset();
    } catch (...) {
        logError("cGame: " + errorTrace());
        clearErrorTrace();
    }
    m_music.reset();
}

void cGame::loadXML(iXML* _xml) {
    QV_TRY
        iXML* fade = nullptr;
        if (!_xml->get(String("FadeEffect"), fade) || !fade) throw String("");
        m_fade->loadXML(fade);
        iXML* music = nullptr;
        if (!_xml->get(String("Music"), music) || !music) throw "Can't load music tag.";
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        iXML* tune = nullptr;
        // No child for the world: no music.
        if (world >= 0 && music->get(static_cast<UInt>(world), tune) && tune) {
            const String path = (*tune)[u"Mus"].narrow();
            if (!path.empty()) {
                iResourcePtr sound = cResourceManager::getInstance()->getSound(path);
                m_music.reset(sound);
            }
        }
    QV_CATCH("cGame::loadXML")
}

void cGame::process() {
    QV_TRY
        if (m_startPanelPending && m_fade && m_fade->getCurrent() <= START_PANEL_ALPHA) {
            m_startPanelPending = false;
            m_startPanel->startShowing();
        }
        cView::process();
    QV_CATCH("void cGame::process")
}

void cGame::startShowing() {
    QV_TRY
        m_fade->start(m_fadeIn);
        show();
    QV_CATCH("void cGame::startShowing")
}

void cGame::startHiding() {
    QV_TRY
        m_level->disable();
        m_fade->start(m_fadeOut);
    QV_CATCH("void cGame::startHiding")
}

void cGame::onStartPanelFinish() {
    QV_TRY
        m_statusPanel->enable();
        m_level->enable();
    QV_CATCH("void cGame::onStartPanelFinish")
}

Bool cGame::isIdle() {
    QV_TRY
        if (!UI::getTransparenty().empty()) return false;
        if (m_fade && (!m_fade->isDone() || m_fade->getCurrent() != m_fade->getTarget())) return false;
        if (m_startPanel && !m_startPanel->isIdle()) return false;
        if (m_upgradePanel && !m_upgradePanel->isIdle()) return false;
        if (m_aimPanel && !m_aimPanel->isIdle()) return false;
        return true;
    QV_CATCH("Bool cGame::isIdle")
}

Bool cGame::isAwardAllow() {
    QV_TRY
        if (!isIdle() || !m_level || !m_level->isStarted()) return false;
        return !m_finishPanel || !m_finishPanel->isVisible() || m_finishPanel->isFinishedPresenting();
    QV_CATCH("cGame::isAwardAllow")
}

void cGame::startMusic() {
    QV_TRY
        if (cAudio* audio = cAudio::getInstance())
            if (m_music) audio->playAmbientMusic(m_music.get(), false);
    QV_CATCH("void cGame::startMusic")
}

void cGame::exitLevel(Int _result) {
    QV_TRY
        if (_result == 3) m_level->setNoSave(true);
        setLoopResult(_result);
        setLoopFinished(true);
        startHiding();
    QV_CATCH("void cGame::exitLevel")
}
