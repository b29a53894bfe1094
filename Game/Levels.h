#pragma once
// The level catalogue of the current game mode: "Levels.xml" for the normal
// game, "LevelsStory.xml" for the story game. One record per level, in
// catalogue order, and the index of the level being played.
//
// The records hold what the screen switcher and the resource loader read:
// the level's world, the animals it starts with and its houses.
#include <list>
#include <vector>

#include "Game/GameKinds.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class iXML;
}

class cLevels : public Engine::cSingleton<cLevels> {
public:
    struct sHouse {
        eProdHouse Type = HOUSE_MELT;
        Engine::UInt PosIndex = 0;
        Engine::Int Upgrade = 0;
        Engine::Int MaxUp = -1;
    };

    struct sLevel {
        Engine::WString Name;
        // One entry per animal standing on the field at the start.
        std::list<ePet> StartPets;
        std::vector<sHouse> Houses;
        // Counted from 0 (the file counts from 1).
        Engine::Int World = 0;
        Engine::Int catalogueIndex = 0;

        // Reads one level element; throws the check's text on a bad entry.
        void load(Engine::iXML* _xml);
    };

    // Loads nothing: the switcher calls loadXML when a game of either mode
    // starts.
    cLevels();
    ~cLevels() override;

    // Re-reads the catalogue of the mode that isStoryMode names.
    void loadXML();

    // The record at currentLevel; throws "Invalid level index." when there
    // is none.
    const sLevel& getCurrentLevel() const;
    // The current record's world, counted from 0.
    Engine::Int getCurrentWorld();

    std::vector<sLevel> records;
    // The comics due next, written by the comics check.
    Engine::UInt comicsIndex = 0;
    // The level being played or about to be played.
    Engine::UInt currentLevel = 0;
};
