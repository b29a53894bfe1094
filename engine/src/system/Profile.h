#pragma once
// The player-profile store: the list of players and, for the current player,
// named properties of thirteen types.
//
// Files, in the profiles folder (constants game/profiles):
//   profiles.xml      <Profiles NextID CurrentUser NowPlaying> with one
//                     <Profile Name ID/> per player, one per line
//   <ID>.xml          the current player's <Props Name>, one
//                     <prop Name Val Type/> per property, all on one line;
//                     the name lets a player missing from the list be put
//                     back
// where <ID> is the player's ID as eight zero-padded digits. The game keeps
// its saved unfinished levels beside them as <ID>.save and <ID>.save_endless.
// Every file keeps its previous version as "<file>.last" (see
// iFileManager::writeFile): a damaged file is replaced by it when read.
//
// A file is taken only as some writer of the game writes it (the contract of
// every per-user file: system/UserFiles.h). Anything else is damaged: set
// aside, its last good copy read instead, the player told. A player file
// without a Name (the form earlier builds wrote) is the player the list
// names for its ID; the first save writes the name. A key the new-player
// defaults lay down that the file lacks keeps its default. NextID is read
// like the players' IDs (1 to kHighestID): one that does not read is worked
// out again from the players listed and the files of the folder, and no ID
// the reader refuses is ever handed out. The list names each player once.
// A list mended as it is read (an ID named twice, a NextID that does not
// read, an entry whose ID does not read for a player found again from their
// file) is refused as it stood: the write of the mended list keeps it as
// "profiles.xml.broken", never as its last good copy.
//
// A store is opened for one player name; switching player means destroying
// the store and constructing a new one. A list the disk did not take (full,
// read-only) is kept in memory and joined with the one a later store reads,
// until a save writes it. So is a player's progress whose file the disk did
// not take: a store opened for that player later reads it instead of the
// older file, and every save tries to write it until the disk takes it (see
// isUnsaved). A player's file that could not be read now (too many open
// files, no memory: cUserFileKeeper::holdUnreadNow) is never written over in
// that run: the player plays on from the new-player defaults, and what they
// win meanwhile is kept in memory apart (it starts from the defaults, not
// from their own progress, so it is no newer version of their file). A store
// opened for them again while the file still cannot be read goes on from
// it; once the file reads, the file is what the player has, and what was
// played meanwhile is counted as not saved. Such play counts as a save that
// failed (noteWriteFailure, with the read's reason): at the save of the
// player's own store, and for every player at the saves of the game's end,
// whose exit status then says that play was lost. A list of players that
// could not be read now is neither rebuilt on disk nor written over: the
// players are found from their own files for the screen, what changes is
// kept as above, and a deletion is refused until the list can be written.
// The player the start opens meanwhile is a guess (the newest player found,
// or nobody when no player's file reads either), never a choice, and the
// player is told so: it writes nothing into the list nor into the player's
// file, and keeps nothing of its play to write later. Once the list reads,
// the player the list names plays (followListIfGuessed); what was played on
// the guess is written then only when the list names that player, else it
// is not saved and the player hears it. At the game's end, play on a guess
// the list still cannot name counts as a save that failed. A choice of player made meanwhile is written
// once the list reads; at the game's end one it still cannot take counts as
// a save that failed.
// The property maps are process-wide
// and outlive a store; they hold the current player's values while one is
// open.
#include <cstddef>
#include <list>
#include <map>
#include <span>
#include <utility>

#include "system/Math.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iXML;
class cXML;

// The property types, in the order the player file lists them.
enum ePropType : Int {
    PROP_FLOAT,
    PROP_DOUBLE,
    PROP_INT,
    PROP_UINT,
    PROP_LONG,
    PROP_ULONG,
    PROP_LONGLONG,
    PROP_DXCOLOR,
    PROP_BOOL,
    PROP_UINT16,
    PROP_VECTOR2,
    PROP_STRING,
    PROP_WSTRING,
    PROP_TYPE_COUNT
};

// The value type of each property type. Int and Long, UInt and ULong have
// the same width but are kept in separate maps under their own type names.
template <ePropType T>
struct sPropValue;
template <>
struct sPropValue<PROP_FLOAT> {
    using type = Float;
};
template <>
struct sPropValue<PROP_DOUBLE> {
    using type = Double;
};
template <>
struct sPropValue<PROP_INT> {
    using type = Int;
};
template <>
struct sPropValue<PROP_UINT> {
    using type = UInt;
};
template <>
struct sPropValue<PROP_LONG> {
    using type = Long;
};
template <>
struct sPropValue<PROP_ULONG> {
    using type = ULong;
};
template <>
struct sPropValue<PROP_LONGLONG> {
    using type = LongLong;
};
template <>
struct sPropValue<PROP_DXCOLOR> {
    using type = DXColor;
};
template <>
struct sPropValue<PROP_BOOL> {
    using type = Bool;
};
template <>
struct sPropValue<PROP_UINT16> {
    using type = UInt16;
};
template <>
struct sPropValue<PROP_VECTOR2> {
    using type = Vector2;
};
template <>
struct sPropValue<PROP_STRING> {
    using type = String;
};
template <>
struct sPropValue<PROP_WSTRING> {
    using type = WString;
};

// A property every player file the game writes holds.
struct sRequiredProperty {
    ePropType type;
    const char16_t* name;
};

class cProfile : public cSingleton<cProfile> {
public:
    // The longest player name the files may hold, in UTF-16 units: the
    // naming panels stop a typed name there (and their width far sooner).
    static constexpr size_t LONGEST_NAME = 256;
    // The highest player ID the list's reader takes (IDs start at 1).
    static constexpr ULong kHighestID = 0xFFFFFFFEu;

    using NAME_LIST = std::list<WString>;
    using PROFILES = std::map<WString, ULong>;
    template <ePropType T>
    using PROP_MAP = std::map<WString, typename sPropValue<T>::type>;

    // The game's new-profile callback: lays down a player's default values.
    // Installed once at start-up, before any store exists; every store calls
    // it before loading and again when it creates a profile.
    static inline void (*initProfileCallback)() = nullptr;
    // The game's check of one stored property (type name, name, value text):
    // the reason when it holds a value that no game can write, else empty. A
    // player file with such a value counts as damaged (set aside, its last
    // good copy read instead). Installed with initProfileCallback.
    static inline String (*checkPropertyCallback)(const WString& _type, const WString& _name,
                                                  const WString& _val) = nullptr;
    // The properties a player file must hold to be one the game wrote: keys
    // of the oldest form, which every build's new-profile callback laid down
    // (a file without one is damaged; a key added since may be missing and
    // keeps its default); installed with the callbacks.
    static inline std::span<const sRequiredProperty> requiredProperties;

    // Opens the store for a player: the callback, then load. An empty name
    // opens nothing: such a store reads, writes and deletes nothing.
    explicit cProfile(const WString& name);
    // Saves the list and the player's properties (unless the player was
    // deleted), then empties the property maps. What its last save wrote and
    // nothing changed since is not written again (the game's end saves the
    // store first, and the list then says nobody plays). A failing save is
    // logged to "error"; call save() first to see it.
    ~cProfile() override;

    void load();
    // Writes the list and the player's properties, and the progress of other
    // players kept in memory (saveKeptProgress). A write the disk refuses
    // (a full disk, a read-only or missing folder) ends nothing: it is
    // logged, the player is told once that the game cannot save, what was
    // not written is kept, and the answer is false; the next save tries
    // again.
    Bool save() noexcept;
    // True when what memory holds differs from what the list or the
    // player's file holds: changed since read or written, or read from
    // anywhere but the file itself (its last good copy, a new player's
    // defaults, a list found again), or when another player's progress
    // waits for the disk. Whether a game is in play does not count. A
    // failed save of anything else loses nothing.
    Bool isUnsaved() const;
    // What the progress of players is called where it is told. The progress
    // of players whose file the disk did not take (a full disk, a read-only
    // folder) is kept by the keeper of the player's files under this name
    // while the game runs, through every change of player: read instead of
    // the older file when the player is opened again, and written with every
    // save until the disk takes it. The end's step that saves it bears it too.
    static constexpr const char* kProgressSubject = "The players' progress";
    // Writes the progress kept for players whose file the disk did not take
    // (see the top of this file); what is written is forgotten. True when
    // nothing failed. Every save() does this as well.
    static Bool saveKeptProgress() noexcept;
    // Whether the progress of some player of the folder waits for the disk,
    // or was played while their file could not be read (see the top of this
    // file).
    static Bool hasKeptProgress();
    // Forgets what waits for the disk: the list, the progress and whatever
    // else the keeper of the player's files holds unwritten (the end of the
    // game, once it told what it could not write).
    static void forgetKept() noexcept;
    // Opens the store anew for a player, as a choice of player does: the
    // open store is written and closed first (what the disk does not take
    // stays in memory, kept by player, and is written with a later save).
    static void reopen(const WString& _name);
    // Where the game next needs the player's progress (the map, a level):
    // a store whose file could not be read for a trouble that passes is
    // opened again for its player, so the file is read again. True when it
    // was.
    static Bool readAgainIfHeld();
    // A store opened on the start's guess while the list of players could
    // not be read (the newest player with a file, or nobody) makes no
    // choice: once the list reads, the store is opened anew for the player
    // it names. True when it was. readAgainIfHeld does this first.
    static Bool followListIfGuessed();
    void createProfile();
    // Removes a player from the list with its files (<ID>.xml, <ID>.save,
    // <ID>.save_endless); the first remaining name becomes the current user.
    // This store then writes nothing more when it ends. The list without the
    // player is written first and the files go after it, so that no list
    // names a player whose files are gone. A list that cannot be written
    // (a full disk, a list that could not be read now) refuses the deletion:
    // nothing changes, in memory or on disk, the player is told why, and
    // the answer is false (as it is for a name the list does not hold).
    Bool deleteProfile(const WString& name);
    // Appends every player name, in name order.
    void getNames(NAME_LIST& _names) const;
    // The store's player's ID text; throws "ProfileID error." when the name
    // is not in the list.
    String getProfileID() const;
    void saveHeaders();
    void loadHeaders(iXML* xml_doc);
    // Stores a property from its texts; an unknown type name is ignored.
    void setProperty(const WString& _type_name, const WString& _name, const WString& _val);
    // Why a property's value text is none its type's writer writes; empty
    // when it is one, or when the type is none the store knows (such a
    // property is skipped).
    static String checkValueText(const WString& _type, const WString& _val);
    void saveAllProps();
    static void clearProps();

    // Queries that need no store.
    static String getProfilesDir();
    static Bool isExist();
    static WString getCurrentUser();

    static const WString& typeName(ePropType _type);
    // Eight zero-padded digits (more when the ID needs them).
    static String idText(ULong _id);

    const WString& getName() const { return m_name; }
    ULong getNextID() const { return m_nextID; }
    Bool isNowPlaying() const { return m_nowPlaying; }
    const PROFILES& getProfiles() const { return m_profiles; }

    // The map of one type.
    template <ePropType T>
    static PROP_MAP<T>& props() {
        static PROP_MAP<T> map;
        return map;
    }
    // Reads a property; an absent one is first stored with its zero value,
    // so that a property read once is saved from then on.
    template <ePropType T>
    static typename sPropValue<T>::type getProperty(const WString& _name) {
        return props<T>()[_name];
    }
    template <ePropType T>
    static typename sPropValue<T>::type& setProperty(const WString& _name, const typename sPropValue<T>::type& _val) {
        return props<T>()[_name] = _val;
    }

    static UInt getUInt(const WString& _name) { return getProperty<PROP_UINT>(_name); }
    static ULong getULong(const WString& _name) { return getProperty<PROP_ULONG>(_name); }
    static Int getInt(const WString& _name) { return getProperty<PROP_INT>(_name); }
    static Bool getBool(const WString& _name) { return getProperty<PROP_BOOL>(_name); }
    static UInt& setUInt(const WString& _name, const UInt& _val) { return setProperty<PROP_UINT>(_name, _val); }
    static ULong& setULong(const WString& _name, const ULong& _val) { return setProperty<PROP_ULONG>(_name, _val); }
    static Int& setInt(const WString& _name, const Int& _val) { return setProperty<PROP_INT>(_name, _val); }
    static Bool& setBool(const WString& _name, const Bool& _val) { return setProperty<PROP_BOOL>(_name, _val); }

private:
    // folder + name, lower-cased the way the resource cache keys it.
    static String cacheKey(const String& _path);
    void readProps(const String& _path);
    // The one path that keeps what memory holds of the player's progress
    // (its text _text) and the file at _path does not, once a save could
    // not write it (or the store ends after such a save): play on a file
    // that could not be read is kept apart, any other until a write gets
    // through. True when something was kept.
    Bool keepUnwrittenProps(const String& _path, const WString& _text);
    // Puts player files that the list does not name back into it, under the
    // name each file carries.
    void reattachPlayerFiles();
    // Joins the list that an earlier store could not write (the disk was
    // full or read-only) with the one read: a player made meanwhile stays.
    void joinUnsavedList();
    // The ID of a player new to the list: the next ID, past every ID the
    // list and the folder's files hold; when none is left there, the lowest
    // free one. Never one the list's reader refuses.
    ULong handOutID();
    // The texts the list and the player's file are written with.
    WString listText(const WString& _currentUser, Bool _nowPlaying) const;
    WString propsText() const;

    Bool m_nowPlaying = false;
    WString m_currentUser;
    WString m_name;
    ULong m_nextID = 1;
    PROFILES m_profiles;
    // List entries whose ID does not read: name and ID text, written back
    // with the list as they were.
    std::list<std::pair<WString, WString>> m_refused;
    // The list read last named one ID twice, or a next ID that does not
    // read: what this store writes mends it (see load).
    Bool m_listMended = false;
    Bool m_headersDirty = false;
    Bool m_deleted = false;
    // The last save() failed.
    Bool m_saveFailed = false;
    // The player's file could not be read for a reason that passes: this
    // store never writes over it.
    Bool m_propsUnread = false;
    // Why it could not be read (the system's error code), and its text as
    // the new-player defaults laid it down: play since then is kept apart.
    int m_propsUnreadError = 0;
    WString m_propsDefaultText;
    // Opened for the player the start's question guessed while the list
    // could not be read (the newest player with a file), not for a choice:
    // the list's current player, once it reads (m_listCurrent), is what
    // the list keeps.
    Bool m_guessed = false;
    WString m_listCurrent;
    // Opened on a guess, and the list has not named this player since: the
    // store writes nothing into the player's file (see saveAllProps).
    Bool playsOnAGuess() const;
    // The player was told that the play on the guess is not saved.
    Bool m_guessLossTold = false;
    // The current player the list is written with.
    const WString& currentToWrite() const;
    // load ran for a player name: only then may the store write or delete.
    Bool m_opened = false;
    // What the list and the player's file hold as far as this store knows
    // (their texts after a read of the file as it stands, or after a save;
    // the list's without whether a game is in play); empty when unknown.
    WString m_listDiskText;
    WString m_propsDiskText;
    // The texts this store last wrote to the list (whether a game is in
    // play included) and to the player's file; empty before its first
    // write. Its end writes neither again while it is what memory holds.
    WString m_listWrittenText;
    WString m_propsWrittenText;
};

}  // namespace Engine
