#pragma once
// The sound resource: one sample that the sound manager loaded for an "ogg"
// or "wav" file. The resource manager creates it from the file's path; the
// sound manager's play operations read its sample handle.
//
// Without a sound manager (sound turned off at start-up) the resource holds
// handle 0 and plays nothing.
#include "system/Resource.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cSound : public iResource {
public:
    // Loads the sample through the sound manager when one exists; throws
    // when the file cannot be read or decoded.
    explicit cSound(const String& name);
    // Unloads the sample when the sound manager still exists.
    ~cSound() override;

    Int getType() const override { return RESOURCE_SOUND; }
    Int getHandle() const { return m_handle; }

    // Makes the resource manager create a cSound for "ogg" and "wav" paths.
    // The sound manager does it when it starts; with sound turned off the
    // engine root calls it, so that sound files still load (as silent sounds).
    static void registerCreator();

private:
    Int m_handle = 0;
};

}  // namespace Engine
