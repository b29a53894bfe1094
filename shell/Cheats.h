#pragma once
// cCheats keeps the last characters the player typed (at most 20), from
// the input manager's typed-character handlers.
#include "system/Singleton.h"
#include "system/String.h"

class cCheats : public Engine::cSingleton<cCheats> {
public:
    static constexpr size_t BUFFER_LENGTH = 20;

    // Listens to the typed characters.
    cCheats();
    // Stops listening and empties the buffer.
    ~cCheats() override;

    // Appends the character, dropping the oldest beyond 20.
    static void onCheat(char16_t _chr, void* _view);
    static const Engine::WString& getBuffer();
};
