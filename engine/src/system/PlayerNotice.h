#pragma once
// What the player is told about their saved data: a save that failed, a
// damaged file restored from its last good copy or reset. Each kind of news
// is shown once per run, in a message box, and written to the "error" log.
#include "system/String.h"

namespace Engine {

enum class ePlayerNotice { SaveFailed, Restored, Reset, Count };

// Shows the text (and logs it) unless news of this kind was shown already in
// this run. Never throws.
void tellPlayerOnce(ePlayerNotice kind, const String& text) noexcept;
// Forgets what was shown (for tests, and a new run in the same process).
void resetPlayerNotices() noexcept;

// The words for a failed save, from the system's error code: "The game
// cannot save: the disk is full." and the like.
String saveFailureWords(int error);

}  // namespace Engine
