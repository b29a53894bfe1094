#pragma once
// cBestTimes: the best-time store, shared by every player of the
// installation. One list of results for the story game and one for the
// normal game, each indexed by level index; a list may be shorter than the
// number of levels (a level without entry has no result).
//
// File "BestTimes.xml" in the common folder: UTF-16 with a byte-order mark,
// all on one line,
//   <?xml version="1.0" encoding="UTF-16"?><BestTimes><Story><level time="95" name="Ann" />...
//   </Story><Normal>...</Normal></BestTimes>
// Names are escaped, so every name reads back as it was written. A time is
// at most LONGEST_BEST_TIME (59999 s, "999:59"); an entry with a longer one
// is written as no best time (time 0, no name).
//
// Without a usable file the lists start from the catalogues' "BestTime"
// values under the name " "; a file that does not parse, or is none a
// writer of the game wrote (system/UserFiles.h: both lists, each level with
// a time and a name), is set aside as "BestTimes.xml.broken" and its last
// good copy read instead. The first start therefore writes the file at
// shutdown (save()).
//
// Main thread only.
#include <vector>

#include "system/Serialize.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

class cBestTimes : public Engine::cSingleton<cBestTimes> {
public:
    struct sResult {
        sResult() = default;
        sResult(const Engine::WString& _name, Engine::ULong _time) : name(_name), time(_time) {}

        // The player who set the result.
        Engine::WString name;
        // The recorded time in whole seconds.
        Engine::ULong time = 0;

        // A result was recorded: a name and a time above 0.
        Engine::Bool isSet() const { return !name.empty() && time != 0; }
        // The time as minutes and seconds ("mm:ss", minutes not wrapped).
        Engine::WString getTimeText() const { return Engine::formatTime(static_cast<Engine::Float>(time)); }
    };
    using RESULTS = std::vector<sResult>;

    static constexpr const char* FILE_NAME = "BestTimes.xml";

    // Loads the file, or builds the defaults from "LevelsStory.xml" and
    // "Levels.xml" (a catalogue that does not exist gives an empty list).
    cBestTimes();
    // Saves what changed; a failure is logged. Call save() first to see it.
    ~cBestTimes() override;

    static cBestTimes* getInstance() { return Engine::cSingleton<cBestTimes>::getInstance(); }

    // The result of a level in the list of the mode being played (the story
    // list while isStoryMode is set); an empty name and time 0 for a level
    // beyond the list. The store is not changed.
    sResult getResult(const Engine::UInt _level_index);
    // Replaces the entry of the current mode's list, growing the list with
    // empty entries when needed. Whether the result is better is the
    // caller's question. A time longer than LONGEST_BEST_TIME
    // (system/UserFiles.h) is no best time: nothing changes. A time no
    // panel could show would otherwise stand for one the player never made,
    // and keep out a better one.
    void setResult(const Engine::UInt _level_index, const sResult& _result);
    // Writes the file when something changed. A write the disk refuses is
    // logged (the player is told once that the game cannot save) and ends
    // nothing; the next save tries again.
    void save();
    // Writes the file from both lists.
    void saveFile();

    // The whole file text (without the byte-order mark).
    Engine::WString fileText() const;

    RESULTS& getStoryResults() { return m_storyResults; }
    RESULTS& getNormalResults() { return m_normalResults; }
    Engine::Bool isChanged() const { return m_changed; }
    // True when what memory holds differs from what the file holds:
    // changed since it was read or written, or read from anywhere but the
    // file itself (its last good copy, the defaults). A failed save of
    // anything else loses nothing.
    Engine::Bool isUnsaved() const;

private:
    void loadXML();
    // Reads the file; false when it does not read (it is then set aside).
    Engine::Bool loadFile();
    void loadDefaults();
    RESULTS& current();

    RESULTS m_storyResults;
    RESULTS m_normalResults;
    Engine::Bool m_changed = false;
    // The last save failed and nothing changed since: the end of the game
    // does not try (and log) the same failure again.
    Engine::Bool m_saveFailed = false;
    // What the file itself holds as far as this store knows (fileText after
    // a read of the file as it stands, or after a save); empty when unknown.
    Engine::WString m_diskText;
};
