#pragma once
// cComicsLoop: the comics screen (loop 6). It plays the comic that the
// schedule chose (the level catalogue's comicsIndex) and finishes with
// result 1 when the comic ends, recording in the player's profile that the
// comic has been shown ("ComicsShowed" + index, per game mode).
//
// The schedule: every comic of "Comics/Comics.xml" is due after the level
// its showAfter names (1-based; 0 means at once), for each player and game
// mode once. isComicsDue picks the first comic that is due and not shown.
#include <memory>
#include <vector>

#include "Common/Loop.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {
class cView;
}
class cComicsManager;

class cComicsLoop : public Engine::cSingleton<cComicsLoop>, public iLoop {
public:
    // Takes the comic to play from the level catalogue, replaces a comics
    // manager that still exists and starts the comic.
    explicit cComicsLoop(Engine::cView* _parent);
    // Deletes the comics manager.
    ~cComicsLoop() override;

    // True while no view of the whole tree fades.
    Engine::Bool isIdle() override;
    // Finishing records the comic as shown and sets result 1.
    void setLoopFinished(Engine::Bool _finished) override;

    // The comics manager's end callback: finishes the screen.
    static void onComicsEnded();

    // Whether a comic is due for the current player and mode; when one is,
    // its index goes to the level catalogue's comicsIndex.
    static Engine::Bool isComicsDue();
    // Reads every comic's showAfter (0 when absent) from the comics file;
    // the schedule is kept for the rest of the process.
    static void loadComicsSchedule();
    static const std::vector<Engine::Int>& getSchedule();
    // Forgets the schedule, so that the next check reads the file again.
    static void resetSchedule();

    Engine::Int getComics() const { return m_comics; }
    cComicsManager* getManager() const { return m_manager.get(); }

private:
    Engine::Int m_comics = 0;
    std::unique_ptr<cComicsManager> m_manager;
};
