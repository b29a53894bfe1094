#pragma once
// cAudio holds the one piece of ambient music that plays across screens, so
// that a screen asking for the music that already plays does not restart
// it. The music plays on until a screen asks for other music or something
// stops it.
#include "system/Resource.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {
class cChannel;
}

class cAudio : public Engine::cSingleton<cAudio> {
public:
    cAudio();
    // Stops the music.
    ~cAudio() override;

    // Plays the sound as looping music. Without force, the music that plays
    // already goes on untouched; otherwise the current music stops and the
    // new one starts from its beginning.
    void playAmbientMusic(Engine::iResourcePtr _sound, Engine::Bool _force);
    // Stops the music when some plays.
    void stopAmbientMusic();

    Engine::cChannel* getChannel() const { return m_channel; }

private:
    gsl::owner<Engine::cChannel*> m_channel = nullptr;
};
