#pragma once
// The game's handle on one sound or piece of music that the sound manager
// started: pause and resume it, ask whether it plays, read and move its
// position, set its volume and pan. Deleting the channel stops the sound.
//
// Every operation goes to the sound library by the channel's id. While sound
// is disabled, while no sound manager exists, or for a channel the library
// could not give (a negative id), the operations answer neutral values and
// do nothing.
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cChannel {
public:
    // Takes a reference to the sound whatever the id.
    cChannel(Int _id, iResourcePtr sound);
    // Stops the sound (a valid id) and gives the reference back.
    virtual ~cChannel();
    cChannel(const cChannel&) = delete;
    cChannel& operator=(const cChannel&) = delete;

    // True also while sound is disabled, so that owners resuming their paused
    // channels call play(), which then does nothing.
    Bool isPaused();
    Bool isPlaying();
    Int getLength();
    Int getPlayPosition();
    void setPlayPosition(Int _position);
    Int getPan();
    void setPan(Int _pan);
    // The user's volume of the channel's group, 0 to 1 (0 for no group).
    Float getGroupVolume();
    // The channel's volume relative to its group's volume, 0..100.
    Int getVolume();
    void setVolume(UInt _volume);
    // Holds a playing (or finished) channel.
    void pause();
    // Resumes a paused channel and starts a stopped one from where it is.
    void play();

    Int getId() const { return m_id; }
    iResourcePtr getSound() const { return m_sound.get(); }
    Int getGroup() const { return m_group; }
    void setGroup(Int _group) { m_group = _group; }

private:
    // The library may be asked: a manager exists, is enabled, and the id is valid.
    Bool isLive() const;

    Int m_id;
    cResourceRef<iResource> m_sound;
    Int m_group = 0;
};

// The text of one of the sound library's error codes; any other code gives
// its decimal text.
WString getSquallErrorText(Int code);

}  // namespace Engine
