#pragma once
// One record of each file of the player, owned by the keeper of the
// per-user folder (cUserFileKeeper): read this first. It is keyed once, by
// the file's path in the per-user folder (slashes and letter case folded),
// and says what this run knows of the file. The keeper's read moves it; the
// file manager asks it (is the file held, may this version become the last
// good copy) and tells it what it did on disk (written, put back, deleted);
// the saved level asks it what was refused, read or left in place.
//
// The states of what stands at the path on disk:
//
//   Unknown      nothing read nor written of it in this run. A write keeps
//                the version before it as its last good copy.
//   Whole        a reader accepted the generation with `digest`, or this
//                run wrote it. Only that generation becomes the last good
//                copy at the next write; another (changed behind the game's
//                back) is kept beside it as "<name>.broken" instead.
//   Held         not read now, for a trouble that passes (`error`: too many
//                open files, no memory, ...). What stands there says nothing
//                of its bytes: it is not set aside, nor written over, and the
//                next read tries again.
//   Refused      a reader refused what stands there (damaged, unreadable);
//                `refused` keeps the digest of every generation refused, so
//                that the same bytes are never tried twice in a run.
//   SetAside     refused and moved aside as "<name>.broken".
//   LeftInPlace  refused and could not be moved: it stays as it is (`digest`
//                is what stays), is never read as good again, and its last
//                good copy is read where it stands.
//   FromCopy     its last good copy (`digest`) was read where it stands,
//                and not put back in the file's place.
//   CopyPutBack  its last good copy (`digest`) was put back in its place.
//
// Beside any of them, the record may hold bytes pending: a write the disk
// refused (a full disk, a read-only folder), kept in memory as it was to be
// written. They are the newest of the file: read instead of the disk while
// kept, written at the next chance, and dropped once a write of the file
// goes through or it is deleted (cUserFileKeeper::keepUnwritten).
//
// The transitions, all in nextState (FileRecord.cpp):
//
//   event         from                       to
//   Accepted      any                        Whole (its digest); read
//   Written       any                        Whole (its digest); read;
//                                            pending dropped
//   Refused       any                        Refused (its digest noted)
//   CopyRefused   any                        unchanged (the copy's digest
//                                            noted); its copy read
//   Moved         Refused                    SetAside; else unchanged
//   NotMoved      Refused                    LeftInPlace (digest of what
//                                            stays); else unchanged
//   CopyRead      LeftInPlace                unchanged: the copy read is not
//                                            the file that stays; its copy
//                                            read
//                 any other                  FromCopy (the copy's digest);
//                                            its copy read
//   PutBack       any                        CopyPutBack (the copy's digest)
//   HeldNow       any                        Held (its error)
//   Released      Held                       Unknown; else unchanged
//   Deleted       any                        Unknown; pending dropped
//
// The digests refused, and whether this run read the file whole (or wrote
// it) or read its last good copy, stay through every event: refused once,
// the same bytes are refused again, never tried twice in a run. Only
// forgetRefusals (a new run of the game's own, in a test) drops them, and
// turns LeftInPlace back into Refused.
#include <cstdint>
#include <set>
#include <vector>

#include "system/String.h"

namespace Engine {

enum class eFileState : std::uint8_t { Unknown, Whole, Held, Refused, SetAside, LeftInPlace, FromCopy, CopyPutBack };

enum class eFileEvent : std::uint8_t {
    Accepted,
    Written,
    Refused,
    CopyRefused,
    Moved,
    NotMoved,
    CopyRead,
    PutBack,
    HeldNow,
    Released,
    Deleted,
};

// The name of a state, for the log and tests ("whole", "held", ...).
const char* fileStateName(eFileState _state) noexcept;

struct sFileRecord {
    eFileState state = eFileState::Unknown;
    // The generation the state is about (see the states above).
    std::uint64_t digest = 0;
    // Held: the system's error of the trouble that passes.
    int error = 0;
    // The digests of every generation of the file (or its copy) a reader
    // refused in this run.
    std::set<std::uint64_t> refused;
    // This run read the file whole from the disk, or wrote it; it read its
    // last good copy (taken or refused).
    bool fileRead = false;
    bool copyRead = false;

    // Bytes pending: what the disk did not take. `path` is the file as its
    // store names it, `subject` what the game's end calls it (a text that
    // lasts as long as the program), `order` when it was first kept.
    bool hasPending = false;
    std::vector<Byte> pending;
    String path;
    const char* subject = "";
    ULong order = 0;

    // Whether a version on disk with this digest may become the file's last
    // good copy at the next write (see Whole).
    [[nodiscard]] bool mayBecomeLastGood(std::uint64_t _onDisk) const noexcept;
    // Whether nothing is left to know: the record may be dropped.
    [[nodiscard]] bool empty() const noexcept {
        return state == eFileState::Unknown && refused.empty() && !fileRead && !copyRead && !hasPending;
    }
};

// The one place a record moves: applies the event (its digest, or error for
// HeldNow) as the table above says.
void nextState(sFileRecord& _record, eFileEvent _event, std::uint64_t _digest = 0, int _error = 0) noexcept;
// What a run learnt of refusals is forgotten: the digests refused, the read
// flags; a file left in place is only Refused.
void forgetRefusals(sFileRecord& _record) noexcept;

}  // namespace Engine
