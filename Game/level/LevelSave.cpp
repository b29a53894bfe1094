// The saved unfinished level: written when a started, unfinished level is
// left, read back when a level screen of the mode is built and kept until the
// level ends, is restarted or a newer save replaces it.
// The byte form and its checks are in Game/level/SavedLevel.cpp; here the level's
// objects become a record and a checked record becomes objects again.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/level/SavedLevel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "Storage.h"
#include "Common/GameMode.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"
#include "system/PlayerNotice.h"
#include "system/keeper/UserFileKeeper.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// The cage time a caged enemy restored from a save starts at.
constexpr Float RESTORED_CAGE_AGE = 4.0f;

UInt catalogueSize() {
    const cLevels* levels = cLevels::getInstance();
    return levels ? static_cast<UInt>(levels->records.size()) : 0;
}

// Still part of the level: not waiting for the end-of-frame deletion.
Bool alive(const cView* _view) { return _view && !cScavenger::isQueued(_view); }

Int clampLevel(Int _level) { return std::clamp(_level, 0, sSavedLevel::SERVICE_LEVELS - 1); }

}  // namespace

namespace {

// What this run knows of each saved level's file (refused, left in place,
// read, held) is its record, the keeper's (cUserFileKeeper::recordOf). Here
// only when the screens try a held one again, by path.
struct sRetry {
    // Held, and not tried again until the next level screen or map (see
    // retrySavedStates): a screen that could not read it now builds a new
    // level beside it.
    Bool waiting = false;
    // The map waited once in this run for a trouble that passes to pass
    // (see getSavedStateLevel): later visits try once.
    Bool waitedFor = false;
};
std::map<String, sRetry>& retries() {
    static std::map<String, sRetry> waits;
    return waits;
}

// The saved level at the path could not be set aside: it stays where it
// is, taken for no saved level, and never deleted.
Bool isLeftInPlace(const String& _path) {
    return cUserFileKeeper::recordOf(_path).state == eFileState::LeftInPlace;
}

// What the player is told of a saved level that could not be continued as
// it was, in one place.
enum class eRestoreNews {
    // Damaged (or unreadable as it stands); its last good copy took its place.
    Restored,
    // Damaged, and no last good copy could take its place.
    Reset,
    // Damaged and set aside; its last good copy could not be put back and
    // is read where it stands.
    ReadWhereItStands,
    // Damaged and not movable: left as it is, its last good copy read where
    // it stands.
    ReadBesideLeftInPlace,
    // It could not be read (or put into the level) now, for a reason that
    // passes: it is kept as it is.
    NotNow,
    // The level kept in memory after a failed save could not be restored;
    // the one saved before it is used, or there is none.
    KeptDroppedForOlder,
    KeptDropped,
};

void tellRestoreNews(eRestoreNews _news, const String& _path, const String& _why = String()) {
    switch (_news) {
        case eRestoreNews::Restored:
        case eRestoreNews::ReadWhereItStands:
            tellPlayerOnce(ePlayerNotice::Restored, _path,
                           copyTakenWords(_path, _news == eRestoreNews::Restored,
                                          "it is continued from its last good copy"));
            return;
        case eRestoreNews::Reset: {
            const Bool leftInPlace = isLeftInPlace(_path);
            tellPlayerOnce(ePlayerNotice::Reset, _path,
                           namedUserFile(_path) + " " + fileTroubleWords(_path) +
                               " and could not be restored; the level starts anew. " +
                               (leftInPlace ? String("It could not be set aside and stays where it is, unused.")
                                            : keptBesideWords(_path)));
            return;
        }
        case eRestoreNews::ReadBesideLeftInPlace:
            tellPlayerOnce(ePlayerNotice::Restored, _path,
                           namedUserFile(_path) + " " + fileTroubleWords(_path) +
                               " and cannot be moved aside: it is left as it is, and the level is continued from "
                               "its last good copy. The most recent changes may be missing.");
            return;
        case eRestoreNews::NotNow:
            tellPlayerOnce(ePlayerNotice::UnreadableNow, _path,
                           namedUserFile(_path) + " could not be read now (" + _why +
                               "). Nothing of it is lost: " + keptAsItIsWords(_path) +
                               " and continued the next time it can be read. A level played meanwhile is not "
                               "saved over it.");
            return;
        case eRestoreNews::KeptDroppedForOlder:
        case eRestoreNews::KeptDropped:
            tellPlayerOnce(ePlayerNotice::Reset, _path,
                           "The unfinished level kept while the game ran could not be restored; " +
                               (_news == eRestoreNews::KeptDroppedForOlder
                                    ? String("the one saved before it is continued where it can be, without the "
                                             "most recent changes.")
                                    : String("the level starts anew.")));
            return;
    }
}

// While the map waits for a trouble that passes to pass (see
// getSavedStateLevel), the player is told of it only if it has not passed
// by the end of the wait.
Bool& holdingQuietly() {
    static Bool quiet = false;
    return quiet;
}

// A passing trouble (see isPassingError) kept the saved level at the path
// (or its last good copy) from being read or restored now, and the keeper
// holds it as it is (cUserFileKeeper::holdUnreadNow): it is not tried again on
// this screen, and the player is told (unless the map waits on).
void noteHeld(const String& _path, const String& _why) {
    retries()[_path].waiting = true;
    if (!holdingQuietly()) tellRestoreNews(eRestoreNews::NotNow, _path, _why);
}

// The same for a trouble met outside the keeper's read (putting the level
// read into the level built, memory on the way to the file): the file is
// held here.
void holdForLater(const String& _path, const String& _why) {
    cUserFileKeeper::holdUnreadNow(_path);
    logError("The saved level \"" + _path + "\" could not be read now (" + _why + "); it is kept for later.");
    noteHeld(_path, _why);
}

// A definition of the data through the resource manager (null when there is
// none or it does not read; the reason is dropped: what it bounds is then
// not checked).
iXML* definition(iFileManager& _files, const String& _path) {
    try {
        if (!_files.isExist(_path)) return nullptr;
        if (cResourceManager* resources = cResourceManager::getInstance()) return resources->getXML(_path);
    } catch (...) {
        clearErrorTrace();
    }
    return nullptr;
}

// A Float attribute of an element; 0 when it is missing or not a finite
// number.
Float attribute(iXML* _xml, const char16_t* _key) {
    Float value = 0;
    try {
        fromString(value, (*_xml)[_key]);
    } catch (...) {
        clearErrorTrace();
        return 0;
    }
    return std::isfinite(value) ? value : 0;
}

// The largest value of an attribute over a building's upgrade levels
// ("Upgrades", U0..U4); 0 when none has it.
Float mostOverUpgrades(iXML* _doc, const char16_t* _key) {
    iXML* upgrades = nullptr;
    if (!_doc || !_doc->get(String("Upgrades"), upgrades) || !upgrades) return 0;
    Float most = 0;
    for (Int level = 0; level < sSavedLevel::UPGRADE_LEVELS; ++level) {
        iXML* up = nullptr;
        if (upgrades->get("U" + std::to_string(level), up) && up) most = std::max(most, attribute(up, _key));
    }
    return most;
}

// What play of the level can reach, from the definitions of its world and
// mode: the depot's room at its highest upgrade and each good's room, the
// well's water, the longest trips, a tuft's grass.
void definitionBounds(const cLevels::sLevel& _record, Bool _story, iFileManager& _files, sSavedLevelBounds& _bounds) {
    const String service = "Game/Service/w" + std::to_string(_record.World) + "/";
    if (const cResourceRef<iXML> depot(definition(_files, service + "Depot.xml")); depot)
        _bounds.depotRoom = mostOverUpgrades(depot.get(), u"Capacity");
    if (const cResourceRef<iXML> game(definition(_files, "Game.xml")); game) {
        iXML* world = nullptr;
        iXML* mode = nullptr;
        iXML* products = nullptr;
        if (game->get("w" + std::to_string(_record.World), world) && world &&
            world->get(String(_story ? "StorylineGame" : "StandartGame"), mode) && mode &&
            mode->get(String("Products"), products) && products)
            for (Int kind = 0; kind < sSavedLevel::PRODUCTS; ++kind) {
                iXML* row = nullptr;
                if (products->get(String(getProductName(kind)), row) && row)
                    _bounds.depotSizes[kind] = attribute(row, u"DepotSize");
            }
    }
    if (const cResourceRef<iXML> well(definition(_files, service + "Well.xml")); well) {
        iXML* bar = nullptr;
        if (well->get(String("Progress"), bar) && bar) _bounds.water = attribute(bar, u"ProgressMaxValue");
    }
    // A trip lasts its vehicle's HorsePeriod at the level it set out at (3 s
    // on a strip no vehicle has set).
    constexpr Float STRIP_TRIP = 3.0f;
    if (const cResourceRef<iXML> car(definition(_files, service + "Car.xml")); car)
        _bounds.carTrip = std::max(mostOverUpgrades(car.get(), u"HorsePeriod"), STRIP_TRIP);
    if (const cResourceRef<iXML> airplane(definition(_files, service + "Airplane.xml")); airplane)
        _bounds.airTrip = std::max(mostOverUpgrades(airplane.get(), u"HorsePeriod"), STRIP_TRIP);
    // A tuft grows to its progress's most, or starts at its value.
    if (const cResourceRef<iXML> grass(definition(_files, "Game/Grass.xml")); grass)
        _bounds.grass = std::max(attribute(grass.get(), u"ProgressMaxValue"), attribute(grass.get(), u"Value"));
}

// What the saved level is checked against: the level it names (its world's
// animals, enemy and definitions, the house kinds its record puts on each
// place) and the player (the level open to them).
sSavedLevelBounds boundsOf(Int _index, Bool _story, iFileManager& _files) {
    sSavedLevelBounds bounds;
    cLevels* levels = cLevels::getInstance();
    if (!levels || _index < 0 || static_cast<size_t>(_index) >= levels->records.size()) return bounds;
    const UInt index = static_cast<UInt>(_index);
    // Opened on the map; the upgrades a level needs are the map's business
    // when it is begun, and a player's bought upgrades never go down.
    bounds.opened = cLevels::isLevelAvailable(index, -1);
    const cLevels::sLevel& record = levels->records[index];
    const String folder = "Game/Characters/w" + std::to_string(record.World) + "/";
    for (Int kind = 0; kind < PET_KIND_COUNT; ++kind)
        if (const sAnimalKind* row = animalKind(kind))
            bounds.animals[kind] = _files.isExist(folder + WString(row->name).narrow() + ".xml");
    if (record.World >= 0 && record.World < ENEMY_KIND_COUNT) {
        bounds.enemy = _files.isExist(folder + ENEMY_NAMES[record.World] + ".xml");
        bounds.cagedGood = static_cast<Int>(CAGED_GOODS[record.World]);
    }
    bounds.placeKindsKnown = true;
    for (const cLevels::sHouse& entry : record.Houses)
        if (entry.PosIndex < static_cast<UInt>(sSavedLevel::PLACES) && entry.Type >= 0 && entry.Type < PROD_HOUSE_COUNT)
            bounds.placeKinds[entry.PosIndex] |= 1u << static_cast<UInt>(entry.Type);
    definitionBounds(record, _story, _files, bounds);
    return bounds;
}

// The saved level the bytes hold, read and checked against its level and
// player; throws the reason.
sSavedLevel checkedSavedLevel(const std::vector<Byte>& _data, Bool _story, iFileManager& _files) {
    sSavedLevel record = readSavedLevel(_data.data(), _data.size(), _story, catalogueSize());
    const String misfit = checkSavedLevel(record, boundsOf(record.levelIndex, _story, _files));
    if (!misfit.empty()) throw String("Saved level: " + misfit + ".");
    return record;
}

// What the end calls a level the keeper holds unwritten.
const char* const kLevelKept = "The unfinished level";

// The level kept in memory after its save failed (by the keeper of the
// player's files: cUserFileKeeper::keepUnwritten), read and checked as the
// file would be. True when it is taken; false with
// _held set when memory ran out (it stays kept, and the file is held), else
// with the reason it is refused.
Bool readKeptLevel(iFileManager& _files, const String& _path, Bool _story, sSavedLevel& _record, std::uint64_t& _digest,
                   String& _reason, Bool& _held) {
    _held = false;
    try {
        std::vector<Byte> data;
        if (!cUserFileKeeper::keptUnwritten(_path, data)) _files.readFile(_path, data);
        _digest = contentDigest(data.data(), data.size());
        if (cUserFileKeeper::wasRefused(_path, _digest)) throw String("it was refused before in this run");
        _record = checkedSavedLevel(data, _story, _files);
        // Kept bytes are no generation on disk: the file's stays as known.
        // Read whole, they end a hold as the file's own bytes do: they are
        // what the disk takes at the next chance.
        cUserFileKeeper::releaseHeld(_path);
        return true;
    } catch (const std::bad_alloc&) {
        _held = true;
        _reason = "not enough memory";
    } catch (const String& _error) {
        _reason = _error;
    } catch (...) {
        _reason = errorTrace();
    }
    clearErrorTrace();
    if (_reason.empty()) _reason = "it can't be read";
    return false;
}

// The saved level at the path, read by the keeper's rule for every file of
// the per-user folder (cUserFileKeeper): held on a trouble that passes, set
// aside when damaged (or left where it stands when it cannot be moved), its
// last good copy read where it stands and put back, a file missing beside
// its copy read from the copy. Its bytes are judged by the saved level's own
// checks, against its level and player; what this run refused before is
// refused again, never the same failure twice (the keeper's record of the
// file says what was refused, read, left in place); the record taken to
// _record.
sKeptRead readSavedFile(iFileManager& _files, const String& _path, Bool _story, sSavedLevel& _record) {
    sSavedLevel taken;
    const auto check = [&](const std::vector<Byte>& _bytes, bool) -> String {
        try {
            taken = checkedSavedLevel(_bytes, _story, _files);
            return String();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const String& _error) {
            return _error;
        }
    };
    sKeptRead kept = cUserFileKeeper::readBytes(_path, check, "The saved level");
    if (kept.read()) _record = taken;
    return kept;
}

// The saved level at the path read by the keeper's rule (readSavedFile), the
// player told what came of it in the saved level's words: a level continued
// from its last good copy, held for later, or begun anew. _refused: its
// caller has just refused the file (set aside, or left in place), and its
// copy is what is read. True when a level was read, into _record.
Bool takeSavedFile(iFileManager& _files, const String& _path, Bool _story, Bool _refused, sSavedLevel& _record,
                   String& _reason, std::uint64_t* _digest) {
    const sKeptRead kept = readSavedFile(_files, _path, _story, _record);
    if (kept.read()) {
        if (kept.leftInPlace)
            tellRestoreNews(eRestoreNews::ReadBesideLeftInPlace, _path);
        else if (kept.refused || _refused)
            tellRestoreNews(kept.putBack ? eRestoreNews::Restored : eRestoreNews::ReadWhereItStands, _path);
        if (_digest) *_digest = kept.digest;
        return true;
    }
    _reason = kept.words.empty() ? String("No saved level.") : kept.words;
    if (kept.outcome == eKeptRead::HeldUnread) {
        noteHeld(_path, kept.why);
        return false;
    }
    // Damaged, or no copy to take its place: nothing of it is held. Nothing
    // of the player's there (no words) is no saved level to tell of.
    if (!kept.words.empty() || _refused) {
        cUserFileKeeper::releaseHeld(_path);
        tellRestoreNews(eRestoreNews::Reset, _path);
    }
    return false;
}

// The level kept in memory after its save failed does not read back or
// cannot be restored (the reason): it is forgotten, logged and told; what
// the disk holds, if anything, is used instead.
void dropKeptLevel(iFileManager& _files, const String& _path, const String& _reason) {
    cUserFileKeeper::forgetUnwritten(_path);
    const Bool older = _files.isExist(_path);
    logError("The unfinished level kept after a failed save of \"" + _path + "\" is refused (" + _reason + "); " +
             (older ? "the one saved before it is used." : "the level starts anew."));
    tellRestoreNews(older ? eRestoreNews::KeptDroppedForOlder : eRestoreNews::KeptDropped, _path);
}

}  // namespace

Bool cLevel::isSavedStateLeftRefused(Bool _story) {
    try {
        iFileManager* files = iFileManager::getInstance();
        if (!files || !cProfile::getInstance()) return false;
        const String path = makeStoredLevelFullFileName(_story);
        const sFileRecord record = cUserFileKeeper::recordOf(path);
        if (record.state != eFileState::LeftInPlace || !files->isExist(path)) return false;
        std::vector<Byte> data;
        files->readFile(path, data);
        return contentDigest(data.data(), data.size()) == record.digest;
    } catch (...) {
        clearErrorTrace();
        return false;
    }
}

Bool cLevel::isSavedStateHeld(Bool _story) {
    try {
        iFileManager* files = iFileManager::getInstance();
        if (!files || !cProfile::getInstance()) return false;
        return cUserFileKeeper::isHeldUnread(makeStoredLevelFullFileName(_story));
    } catch (...) {
        clearErrorTrace();
        return false;
    }
}

void cLevel::retrySavedStates() noexcept {
    for (auto& [path, state] : retries()) state.waiting = false;
}

void cLevel::forgetRefusedSavedStates() noexcept {
    retries().clear();
    cUserFileKeeper::forgetRefusals();
}

// A need of the saved level (see the header) waits out a trouble that
// passes here.
Bool cLevel::readSavedStateWhenItPasses(Bool _story, sSavedLevel& _record, String& _reason, std::uint64_t* _digest) {
    QV_TRY
        const String path = makeStoredLevelFullFileName(_story);
        // Held on this screen already (a level screen that could not put it
        // into the level it builds): not tried again until the next screen.
        if (retries()[path].waiting) return readSavedState(_story, _record, _reason, _digest);
        cFileManager* manager = cFileManager::getInstance();
        const Bool wait = manager && !retries()[path].waitedFor;
        Bool read = false;
        // One read; true when it is over: read, refused, or not held for a
        // trouble that passes. A quiet read tells the player nothing of a hold.
        const auto readOnce = [&](Bool _quiet) -> Bool {
            holdingQuietly() = _quiet;
            try {
                read = readSavedState(_story, _record, _reason, _digest);
            } catch (...) {
                holdingQuietly() = false;
                throw;
            }
            holdingQuietly() = false;
            return read || !retries()[path].waiting || !cUserFileKeeper::isHeldUnread(path);
        };
        // A held file is tried again as the trouble passes.
        const auto again = [&] {
            retries()[path].waiting = false;
            return readOnce(true);
        };
        if (wait && (readOnce(true) || manager->waitOutShortage(again))) return read;
        // The last read tells the player of a hold that has not passed.
        if (wait) retries()[path].waiting = false;
        if (!readOnce(false)) retries()[path].waitedFor = true;
        return read;
    QV_CATCH("cLevel::readSavedStateWhenItPasses")
}

UInt cLevel::getSavedStateLevel(Bool _story) {
    QV_TRY
        // The map asks anew: a saved level held for a trouble that passes is
        // tried again.
        retrySavedStates();
        if (!iFileManager::getInstance() || !isSavedStateExist(_story)) return NO_SAVED_LEVEL;
        // Read and checked whole, as a level screen would: the map never
        // offers a level that would be refused. A file that does not read
        // goes the way of every damaged saved file: set aside, its last
        // good copy tried, the player told.
        sSavedLevel record;
        String reason;
        if (!readSavedStateWhenItPasses(_story, record, reason)) return NO_SAVED_LEVEL;
        return static_cast<UInt>(record.levelIndex);
    QV_CATCH("UInt cLevel::getSavedStateLevel()")
}

Bool cLevel::readSavedState(Bool _story, sSavedLevel& _record, String& _reason, std::uint64_t* _digest) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) {
            _reason = "No file manager.";
            return false;
        }
        const String path = makeStoredLevelFullFileName(_story);
        // Held for a trouble that passes, and not to be tried again on this
        // screen: it stays as it is (the player has been told).
        if (retries()[path].waiting) {
            _reason = "It could not be read now; it is kept for later.";
            return false;
        }
        // The level kept in memory after its save failed is newer than what
        // the disk holds: it is the one read while it is kept.
        if (cUserFileKeeper::isKeptUnwritten(path)) {
            std::uint64_t digest = 0;
            Bool held = false;
            if (readKeptLevel(*files, path, _story, _record, digest, _reason, held)) {
                if (_digest) *_digest = digest;
                return true;
            }
            if (held) {
                holdForLater(path, _reason);
                return false;
            }
            dropKeptLevel(*files, path, _reason);
        }
        if (!cUserFileKeeper::isThere(path)) {
            _reason = "No saved level.";
            return false;
        }
        return takeSavedFile(*files, path, _story, false, _record, _reason, _digest);
    QV_CATCH("cLevel::readSavedState")
}

void cLevel::saveState() {
    QV_TRY
        // Goods still in an open car hold go back to the depot first.
        cCarScreen::returnOpenLoad();
        const sSavedLevel record = makeSavedRecord();
        std::vector<Byte> image = writeSavedLevel(record);
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw String("No file manager.");
        const String path = makeStoredLevelFullFileName(isStoryMode);
        const sSaveOutcome written = runSave(
            [&] { files->writeFile(path, image.data(), static_cast<ULong>(image.size())); }, false);
        if (written.thrown) {
            // The disk did not take it: the bytes are kept, and written at
            // the next chance.
            if (written.writeFailed) cUserFileKeeper::keepUnwritten(path, std::move(image), kLevelKept);
            std::rethrow_exception(written.thrown);
        }
    QV_CATCH("cLevel::saveState")
}

void cLevel::saveOnLeave() noexcept {
    // A won level left before its end was presented: the win's award
    // counters go to the profile now.
    try {
        countWinAwards();
    } catch (...) {
        logError("The award counters of the won level were not counted: " + errorTrace());
        clearErrorTrace();
    }
    if (m_leaveSaved) return;
    m_leaveSaved = true;
    if (!m_started || m_finished || m_win.recorded || m_noSave) return;
    const sSaveOutcome outcome = runSave([this] { saveState(); });
    if (outcome.thrown) {
        logError("The unfinished level was not saved: " + errorTrace());
        clearErrorTrace();
        // The player learns it at once, whatever was told before; at the
        // game's end the end's own words tell it (see shutdownGame).
        if (outcome.writeFailed && !gameEnding()) {
            try {
                const sWriteFailure& failure = outcome.lastFailure;
                tellPlayerOfLoss(notSavedWords("The unfinished level", failure, keptUntilLaterWords(failure.error)));
            } catch (...) {
            }
        }
    }
}

Bool cLevel::loadState() {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) return false;
        const String path = makeStoredLevelFullFileName(isStoryMode);
        sSavedLevel record;
        String reason;
        std::uint64_t digest = 0;
        Bool read = false;
        try {
            read = readSavedStateWhenItPasses(isStoryMode, record, reason, &digest);
        } catch (const std::bad_alloc&) {
            // Out of memory on the way to the file, before its reader could
            // tell: it stays for later as the reader's own troubles do.
            clearErrorTrace();
            holdForLater(path, "not enough memory");
            return false;
        }
        if (!read) {
            logError("The saved level \"" + path + "\" is not used: " + reason);
            return false;
        }
        String misfit;
        Bool outOfMemory = false;
        Bool checked = false;
        try {
            // The field of the level built: its building places.
            misfit = checkSavedLevel(record, savedLevelBounds(record.levelIndex));
            checked = true;
            if (misfit.empty()) {
                applySavedRecord(record);
                return true;
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            misfit = "it could not be restored: not enough memory";
            clearErrorTrace();
        } catch (...) {
            // The check failing for any other reason is the game's own
            // fault, not the file's: it stays the error it was.
            if (!checked) throw;
            misfit = "it could not be restored: " + errorTrace();
            clearErrorTrace();
        }
        // Half a level is no level: the level screen builds it anew (see
        // isRestoreFailed), from the last good copy when there is one.
        m_restoreFailed = true;
        m_noSave = true;
        // Out of memory on the way: the file is not to blame. It stays as it
        // is (and so do the bytes kept in memory), and the screen builds a
        // new level beside it.
        if (outOfMemory) {
            holdForLater(path, "not enough memory");
            return false;
        }
        // The kept bytes were what failed: they go, and the level screen
        // builds from the file on disk (older) as it is.
        if (cUserFileKeeper::isKeptUnwritten(path)) {
            dropKeptLevel(*files, path, misfit);
            return false;
        }
        // Refused as the keeper refuses a damaged file: set aside (or left
        // where it stands, taken for none from then on), and its last good
        // copy read by the keeper's rule, for the level screen to build.
        noteFileTrouble(path, String());
        String aside;
        if (cUserFileKeeper::setAside(path, &aside, digest)) {
            logError("The saved level \"" + path + "\" is refused (" + misfit + "); renamed to \"" + aside + "\".");
        } else {
            logError("The saved level \"" + path + "\" is refused (" + misfit +
                     ") and can't be set aside; it stays where it is, unused.");
        }
        sSavedLevel copy;
        String why;
        (void)takeSavedFile(*files, path, isStoryMode, true, copy, why, nullptr);
        return false;
    QV_CATCH("cLevel::loadState")
}

void cLevel::dropUnresumedSavedState(Bool _story) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) return;
        const String path = makeStoredLevelFullFileName(_story);
        // Its last good copy goes only once this run has read the saved
        // level (the file read whole or written, the copy restored or
        // refused): a copy never read may be all that is left of the
        // player's level.
        const sFileRecord record = cUserFileKeeper::recordOf(path);
        const Bool read = record.fileRead || record.copyRead;
        // Held for a trouble that passed: nothing of it has been read, and
        // nothing of it goes.
        if (isSavedStateHeld(_story)) return;
        cUserFileKeeper::forgetUnwritten(path);
        if (!isSavedStateLeftRefused(_story)) (void)files->deleteFile(path);
        if (read) (void)files->deleteFile(path + ".last");
    QV_CATCH("void cLevel::dropUnresumedSavedState()")
}

sSavedLevel cLevel::makeSavedRecord() const {
    QV_TRY
        sSavedLevel r;
        r.story = isStoryMode;
        r.levelIndex = m_levelIndex;
        if (const cStatusPanel* panel = cStatusPanel::getInstance()) r.money = panel->getMoney();
        r.levelTime = m_levelTime;
        std::copy(std::begin(m_goalDone), std::end(m_goalDone), r.goalDone);
        std::copy(std::begin(m_goalCounters), std::end(m_goalCounters), r.goalCounters);
        r.stars = m_stars;
        std::copy(std::begin(m_storyBlock), std::end(m_storyBlock), r.storyBlock);
        r.storyValue = m_storyValue;
        std::copy(std::begin(m_storyShopLevels), std::end(m_storyShopLevels), r.storyShopLevels);

        if (const cWell* well = cWell::getInstance()) {
            r.wellLevel = static_cast<Int>(well->getUpgrade());
            r.water = well->getWater();
            r.autoWatering = well->isAutoMode() ? 1 : 0;
        }
        if (const cDepot* depot = cDepot::getInstance()) {
            r.depotLevel = static_cast<Int>(depot->getUpgrade());
            for (Int k = 0; k < PRODUCT_COUNT; ++k) r.depot[k] = static_cast<Int>(depot->counts[k]);
        }
        if (const cCar* car = cCar::getInstance()) {
            r.carLevel = static_cast<Int>(car->getUpgrade());
            r.carSlots[0] = car->getSlotContent(0);
            r.carSlots[1] = car->getSlotContent(1);
        }
        if (const cCarMinimap* strip = cCarMinimap::getInstance()) {
            r.carTripSum = strip->getTripCost();
            r.carTripTime = strip->getTripElapsed();
        }
        if (const cAirplane* airplane = cAirplane::getInstance())
            r.airplaneLevel = static_cast<Int>(airplane->getUpgrade());
        if (const cAirMinimap* strip = cAirMinimap::getInstance())
            if (const sHorseData* trip = strip->getTripData()) {
                r.airTripPrice = trip->cost;
                r.airTripTime = trip->elapsed;
                r.airGoods = trip->counts;
            }

        for (const cProductionHouse* house : cProductionHouse::allHouses) {
            if (!alive(house)) continue;
            sSavedLevel::sHouse h;
            const Bool working = house->isWorking();
            h.kind = static_cast<Int>(house->getKind());
            h.upgrade = static_cast<Int>(house->getUpgrade());
            h.petA = static_cast<Int>(house->getKindA());
            h.petB = static_cast<Int>(house->getKindB());
            h.productionCount = working ? house->getProductionCount() : 0;
            h.countB = static_cast<Int>(house->getCountB());
            h.productionTime = working ? house->getProductionTime() : 0;
            h.place = house->getPlaceIndex();
            h.overloadClicks = working ? house->getOverloadClicks() : 0;
            h.overload = house->getOverload();
            r.houses.push_back(h);
        }
        for (const cHousePlace* plot : cHousePlace::allPlaces) {
            if (!alive(plot)) continue;
            sSavedLevel::sPlot p;
            p.kind = static_cast<Int>(plot->getKind());
            p.place = plot->getPlaceIndex();
            p.rubble = plot->isBroken();
            const ePet boar = plot->getBoarKind();
            p.boar = boar == PET_BOAR || boar == PET_BOAR_UP ? static_cast<Int>(boar) : sSavedLevel::PET_NONE;
            r.plots.push_back(p);
        }
        for (cProduct* product : cProduct::liveProducts) {
            // Harvested goods are in the depot already.
            if (!alive(product) || product->isHarvested()) continue;
            sSavedLevel::sProduct p;
            p.kind = static_cast<Int>(product->type);
            p.x = product->getPosition().x;
            p.y = product->getPosition().y;
            if (const auto* caged = dynamic_cast<const cCagedEnemy*>(product); caged && p.isCaged()) {
                p.lifetime = caged->getAge();
                p.cageLevel = static_cast<Int>(caged->getCageLevel());
                p.task = static_cast<Int>(caged->getTask());
            } else {
                p.lifetime = product->getLifeTime();
            }
            r.products.push_back(p);
        }
        for (const cGrass* tuft : cRegistry<cGrass>::storage) {
            if (!alive(tuft)) continue;
            r.grass.push_back({tuft->getPosition().x, tuft->getPosition().y, tuft->getValue()});
        }
        for (Int k = 0; k < sSavedLevel::PETS; ++k)
            // One already dying of hunger still counts: it is on the field.
            for (const cProductionPet* pet : cProductionPet::kindPets[k])
                if (alive(pet)) ++r.pets[k];
        for (const cDog* dog : cRegistry<cDog>::storage)
            if (alive(dog)) ++r.dogs[clampLevel(static_cast<Int>(std::min<UInt>(dog->getLevel(), 3)))];
        for (const cCat* cat : cCat::cats)
            if (alive(cat)) ++r.cats[clampLevel(cat->getCatLevel())];
        for (const cEnemy* enemy : cRegistry<cEnemy>::storage)
            if (alive(enemy)) r.enemies.push_back(static_cast<Int>(enemy->getTask()));
        // The schedule sends one enemy a frame: entries that fell due in the
        // same frame as another wait for the next frames. A continued level
        // drops every entry due by the saved time (applySavedRecord), so the
        // ones still waiting come back with those on the field.
        Bool pendingEnemy = false;
        if (m_levelTime > 0)
            for (const auto& [time, task] : m_enemySchedule) {
                if (time - m_enemyShadowChangeTime > m_levelTime) break;
                r.enemies.push_back(static_cast<Int>(task));
                pendingEnemy = true;
            }

        r.carLoadCount = m_carLoadCount;
        r.tripValue = m_tripValue;
        r.wellRefilled = getAwardFlag(AWARD_FLAG_WELL_REFILLED);
        r.nothingLost = getAwardFlag(AWARD_FLAG_NOTHING_LOST);
        r.enemyFallen = m_enemyFallen || pendingEnemy;
        r.enemyBeaten = getAwardFlag(AWARD_FLAG_ENEMY_BEATEN);
        r.noFailedAction = getAwardFlag(AWARD_FLAG_NO_FAILED_ACTION);
        r.cageClicked = getAwardFlag(AWARD_FLAG_CAGE_CLICKED);
        r.giantsCaught = m_giantsCaught;
        r.giantsLanded = m_giantsLanded;
        r.objectsLost = m_objectsLost;
        r.grassMisses = m_grassMisses;
        r.counter = m_counter;
        r.timer = m_timer;
        r.enemyTimer = m_enemyTimer;
        r.woodStoneLoadSeen = m_woodStoneLoadSent;
        r.allLoadsWoodStone = m_onlyWoodStoneLoads;
        r.carLoadDogs = m_carLoadDogs;
        r.carLoadCats = m_carLoadCats;
        r.awardFactsKnown = true;
        r.pickedByHand = getAwardFlag(AWARD_FLAG_PICKED_BY_HAND);
        r.buildingUpgraded = getBuildingUpgradedFlag();
        // Within the reader's bounds: a house bought on a plot stands on its
        // place while the plot waits for it to land (the plot goes then),
        // and counters and timers may run past what a file holds.
        r.limitToBounds();
        const sSavedLevelBounds bounds = savedLevelBounds(r.levelIndex);
        if (bounds.water > 0) r.water = std::min(r.water, bounds.water);
        if (bounds.carTrip > 0) r.carTripTime = std::min(r.carTripTime, bounds.carTrip);
        if (bounds.airTrip > 0) r.airTripTime = std::min(r.airTripTime, bounds.airTrip);
        if (bounds.grass > 0)
            for (sSavedLevel::sGrass& tuft : r.grass) tuft.value = std::min(tuft.value, bounds.grass);
#ifndef NDEBUG
        // Builds with checks: what the game writes must read back.
        const std::vector<Byte> image = writeSavedLevel(r);
        (void)readSavedLevel(image.data(), image.size(), r.story, catalogueSize());
#endif
        return r;
    QV_CATCH("cLevel::makeSavedRecord")
}

sSavedLevelBounds cLevel::savedLevelBounds(Int _index) const {
    QV_TRY
        sSavedLevelBounds bounds;
        if (iFileManager* files = iFileManager::getInstance()) bounds = boundsOf(_index, isStoryMode, *files);
        bounds.places = getPlaceCount();
        return bounds;
    QV_CATCH("cLevel::savedLevelBounds")
}

Bool cLevel::upgradedSinceStart(const sSavedLevel& _r) const {
    // The well begins every level at level 0, and every click on it counts.
    // The depot's and the vehicles' upgrades do not count in play, so they
    // do not here either.
    if (_r.wellLevel > 0) return true;
    for (const sSavedLevel::sHouse& house : _r.houses) {
        // A house the level's record puts on its place begins at its
        // level; one built on a plot at 0.
        Int start = 0;
        for (const cLevels::sHouse& entry : m_record->Houses)
            if (static_cast<Int>(entry.PosIndex) == house.place && entry.Upgrade > 0) start = entry.Upgrade - 1;
        if (house.upgrade > start) return true;
    }
    return false;
}

void cLevel::applySavedRecord(const sSavedLevel& _r) {
    QV_TRY
        const Vector2 houseDelay = m_housesFallDelay;
        auto drop = [houseDelay](cHouse* _house) {
            _house->setFallingDelay(randomFloat(houseDelay.x, houseDelay.y));
            _house->fallHouse(nullptr);
        };

        // 1. Index, vehicles' access, money, time.
        if (cLevels* levels = cLevels::getInstance(); levels && _r.levelIndex >= 0 &&
                                                      static_cast<size_t>(_r.levelIndex) < levels->records.size() &&
                                                      _r.levelIndex != m_levelIndex) {
            m_record = &levels->records[static_cast<size_t>(_r.levelIndex)];
            m_goals = m_record->Goals;
        }
        m_levelIndex = _r.levelIndex;
        updateCarAndAirplaneAccesibility();
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->changeMoney(_r.money);
        m_levelTime = _r.levelTime;
        // 2. The schedule without the entries the level had sent by the saved
        // time: an enemy is sent its shadow time before its entry, and those
        // sent come back from the file with the rest of the field. A level
        // saved before its first frame had sent none.
        m_enemySchedule = m_record->EnemyTimes;
        while (!m_enemySchedule.empty() && m_levelTime > 0 &&
               m_enemySchedule.begin()->first - m_enemyShadowChangeTime <= m_levelTime)
            m_enemySchedule.erase(m_enemySchedule.begin());
        // 3. Goals.
        std::copy(std::begin(_r.goalDone), std::end(_r.goalDone), m_goalDone);
        std::copy(std::begin(_r.goalCounters), std::end(_r.goalCounters), m_goalCounters);
        // 4. The story game's fields.
        if (_r.story) {
            setEndlessStars(_r.stars);
            std::copy(std::begin(_r.storyBlock), std::end(_r.storyBlock), m_storyBlock);
            m_storyValue = _r.storyValue;
            std::copy(std::begin(_r.storyShopLevels), std::end(_r.storyShopLevels), m_storyShopLevels);
        }
        // 5. Well.
        if (cWell* well = cWell::getInstance()) {
            well->setAutoMode(_r.autoWatering != 0);
            well->setUpgrade(static_cast<UInt>(_r.wellLevel));
            drop(well);
            well->setWater(_r.water);
        }
        // 6. Depot. Stock above the room of its level (never above the room
        // at its highest upgrade: checkSavedLevel) is kept, as the depot
        // takes it, and reported.
        if (cDepot* depot = cDepot::getInstance()) {
            depot->setUpgrade(static_cast<UInt>(_r.depotLevel));
            drop(depot);
            // The boxes show again when the depot has landed.
            depot->getProductParent().hide();
            Float used = 0;
            for (Int k = 0; k < PRODUCT_COUNT; ++k) {
                if (_r.depot[k] == 0) continue;
                depot->addProduct(static_cast<eProduct>(k), static_cast<UInt>(_r.depot[k]));
                used += static_cast<Float>(_r.depot[k]) * cProduct::productsInfo[k].DepotSize;
            }
            const UInt capacity = depot->getCapacity(depot->getUpgrade());
            if (used > static_cast<Float>(capacity))
                logError("Warning: the saved depot stock (" + std::to_string(used) + ") is above its capacity (" +
                         std::to_string(capacity) + ").");
        }
        // 7. Car: on the road when its trip runs.
        if (cCar* car = cCar::getInstance()) {
            car->setUpgrade(static_cast<UInt>(_r.carLevel));
            for (UInt slot = 0; slot < 2; ++slot)
                if (_r.carSlots[slot] != sSavedLevel::PET_NONE) car->setSlotContent(slot, _r.carSlots[slot]);
            cCarMinimap* strip = cCarMinimap::getInstance();
            if (_r.carTripSum != 0 && strip) {
                strip->addHorse(_r.carTripSum, _r.carTripTime);
                car->placeOnGround();
            } else if (car->isOwnVisible()) {
                drop(car);
            } else {
                car->placeOnGround();
            }
        }
        // 8. Airplane.
        if (cAirplane* airplane = cAirplane::getInstance()) {
            airplane->setUpgrade(static_cast<UInt>(_r.airplaneLevel));
            cAirMinimap* strip = cAirMinimap::getInstance();
            if (_r.airTripPrice != 0 && strip) {
                sHorseData trip;
                trip.cost = _r.airTripPrice;
                trip.elapsed = _r.airTripTime;
                trip.counts = _r.airGoods;
                strip->addHorse(trip);
                airplane->placeOnGround();
            } else if (airplane->isOwnVisible()) {
                drop(airplane);
            } else {
                airplane->placeOnGround();
            }
        }
        // 9. Production houses.
        for (const sSavedLevel::sHouse& h : _r.houses) {
            cProductionHouse* house = createProdHouse(static_cast<eProdHouse>(h.kind), static_cast<UInt>(h.place),
                                                      nullptr);
            house->setUpgrade(static_cast<UInt>(h.upgrade));
            house->setKindA(static_cast<ePet>(h.petA));
            house->setKindB(static_cast<ePet>(h.petB));
            drop(house);
            house->setCountB(static_cast<UInt>(h.countB));
            if (h.productionCount != 0) house->resumeWorking(h.productionTime, h.productionCount);
            house->setOverloadClicks(h.overloadClicks);
            house->setOverload(h.overload);
        }
        // 10. Plots; rubble with its boar is worked again after landing.
        for (const sSavedLevel::sPlot& p : _r.plots) {
            auto* plot = treeOwned(new cHousePlace(static_cast<eProdHouse>(p.kind)));
            plot->setPlaceIndex(p.place);
            plot->setFallingDelay(randomFloat(houseDelay.x, houseDelay.y));
            plot->fallHousePlace(nullptr);
            addObject(plot);
            if (p.rubble) {
                plot->setBoarKind(static_cast<ePet>(p.boar));
                plot->setBroken(true, p.boar == PET_BOAR || p.boar == PET_BOAR_UP);
            }
            plot->updateHousePlace();
        }
        // 11. Goods; a caged enemy comes back at a cage time of 4 seconds,
        // not at its stored age.
        for (const sSavedLevel::sProduct& p : _r.products) {
            if (p.isCaged()) {
                auto* caged = treeOwned(new cCagedEnemy(nullptr, static_cast<eProduct>(p.kind),
                                                        static_cast<eCage>(p.cageLevel), static_cast<eEnemy>(p.task)));
                caged->setAge(RESTORED_CAGE_AGE);
                caged->setPosition(Vector2(p.x, p.y));
            } else {
                auto* product = treeOwned(new cProduct(static_cast<eProduct>(p.kind), true));
                product->setPosition(Vector2(p.x, p.y));
                product->setLifeTime(p.lifetime);
            }
        }
        // 12. Grass, into free tiles of the grass zone only.
        for (const sSavedLevel::sGrass& g : _r.grass) {
            const Vector2 at(g.x, g.y);
            sGrassTile* tile = findGrassTile(at);
            if (!tile || tile->outside || tile->grass) continue;
            cGrass* grass = treeOwned(new cStorage<cGrass, 0>(this));
            try {
                if (m_grassXml) grass->loadXML(m_grassXml.get());
                grass->setPosition(at);
                grass->restore(g.value);
            } catch (...) {
                deleteView(grass);
                throw;
            }
            tile->grass = grass;
        }
        // 13-15. Animals and enemies fall in at random points of the field.
        const Vector2 petDelay = m_petFallDelay;
        auto placePet = [this, petDelay](cPet<cPicture>* _pet) {
            _pet->setPlacedByLevel(true);
            _pet->setArrivalKnown(true);
            _pet->setPosition(m_movingZone.getRandPos());
            _pet->setFallingDelay(randomFloat(petDelay.x, petDelay.y));
        };
        for (Int k = 0; k < sSavedLevel::PETS; ++k)
            for (Int n = 0; n < _r.pets[k]; ++n) placePet(createPet(static_cast<ePet>(k)));
        for (Int level = 0; level < sSavedLevel::SERVICE_LEVELS; ++level)
            for (Int n = 0; n < _r.dogs[level]; ++n) placePet(createPet(PET_DOG));
        for (Int level = 0; level < sSavedLevel::SERVICE_LEVELS; ++level)
            for (Int n = 0; n < _r.cats[level]; ++n) placePet(createPet(PET_CAT));
        if (!_r.enemies.empty()) {
            Int world = 0;
            if (cLevels* levels = cLevels::getInstance()) world = levels->getCurrentWorld();
            for (Int task : _r.enemies) {
                auto* enemy = treeOwned(new cEnemy(this, static_cast<eEnemyKind>(world), static_cast<eEnemy>(task)));
                enemy->setPlacedByLevel(true);
                enemy->setPosition(m_movingZone.getRandPos());
                enemy->setFallingDelay(randomFloat(m_enemyFallDelay.x, m_enemyFallDelay.y));
            }
        }
        // 16. The tail.
        m_carLoadCount = _r.carLoadCount;
        m_tripValue = _r.tripValue;
        setAwardFlag(AWARD_FLAG_WELL_REFILLED, _r.wellRefilled);
        // A level continued must not win the awards for leaving the
        // buildings and the well alone or for letting the cats pick up
        // everything when it did not. The file's award facts say so; what
        // the state shows says so too (a refill began with a click on the
        // well; a building above the level it began at was upgraded). A file
        // of the older form has no facts: goods count as picked by hand.
        if (_r.wellRefilled || (_r.awardFactsKnown && _r.buildingUpgraded) || upgradedSinceStart(_r))
            setBuildingUpgradedFlag(true);
        if (!_r.awardFactsKnown || _r.pickedByHand) setAwardFlag(AWARD_FLAG_PICKED_BY_HAND, true);
        setAwardFlag(AWARD_FLAG_NOTHING_LOST, _r.nothingLost);
        m_enemyFallen = _r.enemyFallen;
        setAwardFlag(AWARD_FLAG_ENEMY_BEATEN, _r.enemyBeaten);
        setAwardFlag(AWARD_FLAG_NO_FAILED_ACTION, _r.noFailedAction);
        setAwardFlag(AWARD_FLAG_CAGE_CLICKED, _r.cageClicked);
        m_giantsCaught = _r.giantsCaught;
        m_giantsLanded = _r.giantsLanded;
        m_objectsLost = _r.objectsLost;
        m_grassMisses = _r.grassMisses;
        m_counter = _r.counter;
        m_timer = _r.timer;
        m_enemyTimer = _r.enemyTimer;
        m_woodStoneLoadSent = _r.woodStoneLoadSeen;
        m_onlyWoodStoneLoads = _r.allLoadsWoodStone;
        m_carLoadDogs = _r.carLoadDogs;
        m_carLoadCats = _r.carLoadCats;
        // 17. The place decorations as the level showed them: those its
        // build hid (the file holds none), then those without untouched rubble.
        hidePlacesAsBuilt();
        updateHousePlacesVisibility();
    QV_CATCH("cLevel::applySavedRecord")
}
