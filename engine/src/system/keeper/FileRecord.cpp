/*
 * Tracks what is known about one file as a small state machine. nextState applies one event at a
 * time to a record, and the state and digest it leaves are what mayBecomeLastGood later judges the
 * bytes on disk by. Some events count only after another: Moved and NotMoved need Refused,
 * Released needs Held.
 */
#include "system/keeper/FileRecord.h"

namespace Engine {

const char* fileStateName(const eFileState _state) noexcept {
    switch (_state) {
        case eFileState::Unknown: return "unknown";
        case eFileState::Whole: return "whole";
        case eFileState::Held: return "held";
        case eFileState::Refused: return "refused";
        case eFileState::SetAside: return "set aside";
        case eFileState::LeftInPlace: return "left in place";
        case eFileState::FromCopy: return "read from its copy";
        case eFileState::CopyPutBack: return "its copy put back";
    }
    return "unknown";
}

// Unknown lets any digest pass. The three good states pass only the digest they recorded: with 7
// recorded and 9 on disk the answer is false.
bool sFileRecord::mayBecomeLastGood(const std::uint64_t _onDisk) const noexcept {
    switch (state) {
        case eFileState::Unknown: return true;
        case eFileState::Whole:
        case eFileState::FromCopy:
        case eFileState::CopyPutBack: return digest == _onDisk;
        case eFileState::Held:
        case eFileState::Refused:
        case eFileState::SetAside:
        case eFileState::LeftInPlace: return false;
    }
    return false;
}

void nextState(sFileRecord& _record, const eFileEvent _event, const std::uint64_t _digest, const int _error) noexcept {
    // Sets all three fields together, so an error stored by HeldNow is cleared by the next
    // transition that leaves _why at 0.
    const auto become = [&_record](eFileState _state, std::uint64_t _generation, int _why = 0) {
        _record.state = _state;
        _record.digest = _generation;
        _record.error = _why;
    };
    switch (_event) {
        case eFileEvent::Accepted:
            become(eFileState::Whole, _digest);
            _record.fileRead = true;
            return;
        case eFileEvent::Written:
            become(eFileState::Whole, _digest);
            _record.fileRead = true;
            _record.hasPending = false;
            _record.pending.clear();
            return;
        case eFileEvent::Refused:
            become(eFileState::Refused, _digest);
            // A digest of 0 never enters the refused set, though the state still becomes Refused.
            if (_digest != 0) _record.refused.insert(_digest);
            return;
        case eFileEvent::CopyRefused:
            // The state and digest stay as they are: this refusal concerns the copy, not the file.
            if (_digest != 0) _record.refused.insert(_digest);
            _record.copyRead = true;
            return;
        case eFileEvent::Moved:
            if (_record.state == eFileState::Refused) become(eFileState::SetAside, 0);
            return;
        case eFileEvent::NotMoved:
            if (_record.state == eFileState::Refused) become(eFileState::LeftInPlace, _record.digest);
            return;
        case eFileEvent::CopyRead:
            // LeftInPlace outlasts a read of the copy, so mayBecomeLastGood keeps answering false.
            if (_record.state != eFileState::LeftInPlace) become(eFileState::FromCopy, _digest);
            _record.copyRead = true;
            return;
        case eFileEvent::PutBack: become(eFileState::CopyPutBack, _digest); return;
        case eFileEvent::HeldNow: become(eFileState::Held, 0, _error); return;
        case eFileEvent::Released:
            if (_record.state == eFileState::Held) become(eFileState::Unknown, 0);
            return;
        case eFileEvent::Deleted:
            // The refused set and both read flags survive a deletion; forgetRefusals clears those.
            become(eFileState::Unknown, 0);
            _record.hasPending = false;
            _record.pending.clear();
            return;
    }
}

void forgetRefusals(sFileRecord& _record) noexcept {
    _record.refused.clear();
    _record.fileRead = false;
    _record.copyRead = false;
    // Back to Refused with its digest kept, so that a later Moved or NotMoved takes effect again.
    if (_record.state == eFileState::LeftInPlace) _record.state = eFileState::Refused;
}

}  // namespace Engine
