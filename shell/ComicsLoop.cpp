/*
 * Decides which comic is due and runs the screen that plays it. isComicsDue loads the schedule
 * when needed, compares it with the player's profile and leaves the chosen index in the level
 * catalogue; a loop constructed afterwards takes its comic from there. When the comics manager
 * reports the end, onComicsEnded finishes the loop, which marks the comic as shown so that the
 * next check passes over it.
 */
#include "shell/ComicsLoop.h"

#include "Common/GameMode.h"
#include "Game/level/Levels.h"
#include "Ui/View.h"
#include "shell/ComicsManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

std::vector<Int>& schedule() {
    static std::vector<Int> comics;
    return comics;
}

// Counts from 0: the first comic uses "ComicsShowed0", passed through modeKey. The loop writes
// this key and isComicsDue reads it, so both must build it here.
WString comicsKey(size_t _index) { return modeKey(WString(u"ComicsShowed") + intToWString(static_cast<Int>(_index))); }

}  // namespace

cComicsLoop::cComicsLoop(cView* _parent) try {
    if (cLevels* levels = cLevels::getInstance()) m_comics = static_cast<Int>(levels->comicsIndex);
    // The manager's callbacks find it through its single instance, so an old one has to go before
    // the next is made.
    cComicsManager::destroy();
    m_manager = std::make_unique<cComicsManager>(_parent);
    try {
        m_manager->startComics(m_comics, &cComicsLoop::onComicsEnded);
    } catch (...) {
        m_manager.reset();
        throw;
    }
} catch (...) {
    rethrowWithTrace("cComicsLoop::cComicsLoop( cView* _parent )");
}

cComicsLoop::~cComicsLoop() {
    try {
        m_manager.reset();
    } catch (...) {
        logErrorOf([] { return "cComicsLoop::~cComicsLoop()\n" + errorTrace(); });
        clearErrorTrace();
    }
}

Bool cComicsLoop::isIdle() { return UI::getTransparenty().empty(); }

void cComicsLoop::setLoopFinished(Bool _finished) {
    QV_TRY
        iLoop::setLoopFinished(_finished);
        // Clearing the flag must not mark the comic as shown or touch the result.
        if (!_finished) return;
        cProfile::setBool(comicsKey(static_cast<size_t>(m_comics)), true);
        setLoopResult(1);
    QV_CATCH("void cComicsLoop::setLoopFinished( Bool _finished )")
}

// Runs inside the manager's endComics, so it only marks the loop finished and leaves the manager
// alive.
void cComicsLoop::onComicsEnded() {
    QV_TRY
        if (cComicsLoop* loop = getInstance()) loop->setLoopFinished(true);
    QV_CATCH("void onComicsEnded()")
}

void cComicsLoop::loadComicsSchedule() {
    QV_TRY
        iResourceManager* resources = iResourceManager::getInstance();
        if (!resources) throw "Resource manager not created.";
        const cResourceRef<iXML> xml(resources->getXML(cComicsManager::FILE_NAME));
        if (!xml) return;
        iXML* list = nullptr;
        if (xml->get(String("ComicsList"), list)) {
            std::vector<Int>& comics = schedule();
            comics.assign(list->getNodeCount(), 0);
            for (UInt i = 0; i < comics.size(); ++i) {
                iXML* entry = nullptr;
                if (list->get(i, entry)) fromString(comics[i], (*entry)[u"showAfter"]);
            }
        }
    QV_CATCH("void loadComicsSchedule()")
}

const std::vector<Int>& cComicsLoop::getSchedule() { return schedule(); }

void cComicsLoop::resetSchedule() { schedule().clear(); }

Bool cComicsLoop::isComicsDue() {
    // An empty schedule counts as not loaded, so a missing or empty list is looked up again at
    // each check.
    QV_TRY
        if (schedule().empty()) loadComicsSchedule();
        const std::vector<Int>& comics = schedule();
        std::vector<Bool> shown(comics.size(), false);
        Bool all = true;
        for (size_t i = 0; i < comics.size(); ++i) {
            shown[i] = cProfile::getBool(comicsKey(i));
            all = all && shown[i];
        }
        // Also the way out for an empty schedule, since nothing then clears the flag.
        if (all) return false;
        for (size_t i = 0; i < comics.size(); ++i) {
            // The lowest due index wins, but a comic still waiting does not block later ones.
            // Profile level keys count from 0: showAfter 3 looks at "Level2".
            if (shown[i]) continue;
            // The level with the 1-based number showAfter is completed.
            if (comics[i] == 0 || cProfile::getInt(modeKey(WString(u"Level") + intToWString(comics[i] - 1))) >= 0) {
                if (cLevels* levels = cLevels::getInstance()) levels->comicsIndex = static_cast<UInt>(i);
                return true;
            }
        }
        return false;
    QV_CATCH("Bool isComicsDue()")
}
