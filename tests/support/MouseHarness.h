#pragma once
// Drives UI controls with injected mouse input: the fake input devices feed
// the engine's input manager, a stand-in frame driver holds the cursor
// position the test sets, and a recording sound manager notes what was
// played.
//
//   qvtest::MouseHarness mouse;
//   mouse.moveTo(100, 50);   // one input frame with a movement
//   mouse.press();           // one input frame with the left button down
//   mouse.release();
//   mouse.step();            // one process pass of the view tree
#include <functional>
#include <memory>
#include <vector>

#include "Sound/SoundManager.h"
#include "input/Input.h"
#include "logic/Logic.h"
#include "platform/input/FakeInput.h"
#include "system/Context.h"
#include "system/Math.h"

namespace qvtest {

// Records every sound played; everything else does nothing.
class RecordingSounds : public Engine::iSoundManager {
public:
    Engine::cChannel* playSound(Engine::iResourcePtr sound, Engine::Bool, Engine::Bool) override {
        played.push_back(sound);
        return nullptr;
    }
    void playSoundImmediately(Engine::iResourcePtr sound) override {
        played.push_back(sound);
        if (onPlay) onPlay(sound);
    }
    Engine::cChannel* playMusic(Engine::iResourcePtr sound, Engine::Bool, Engine::Bool) override {
        music.push_back(sound);
        return nullptr;
    }
    Engine::Bool isDisabled() override { return false; }
    Engine::UInt getSoundVolume() override { return 100; }
    void setSoundVolume(Engine::UInt) override {}
    Engine::UInt getMusicVolume() override { return 100; }
    void setMusicVolume(Engine::UInt) override {}
    void storeVolumes() override {}
    Engine::Bool isPaused() override { return false; }
    void pause(Engine::Bool) override {}

    std::vector<Engine::iResourcePtr> played;
    // Every sound asked to play as music, in order.
    std::vector<Engine::iResourcePtr> music;
    // Called after each playSoundImmediately, when set.
    std::function<void(Engine::iResourcePtr)> onPlay;
};

// A sound resource with no sample, to register with FakeResources.
class FakeSound : public Engine::iResource {
public:
    FakeSound() : Engine::iResource("") {}
    Engine::Int getType() const override { return Engine::RESOURCE_SOUND; }
};

// A frame driver that only holds the cursor position; its frame does
// nothing (the harness runs the steps it needs itself).
class CursorLogic : public Engine::iLogic {
public:
    void setPause(Engine::Bool pause) override { m_paused = pause; }
    Engine::Bool isPaused() override { return m_paused; }
    void process() override {}
    void drawProcess() override {}
    const Engine::Vector2& getCursorPosition() override { return cursor; }
    void exit() override {}
    void setProcessCallback(void (*)()) override {}
    void setInactive(Engine::Bool inactive) override { m_inactive = inactive; }
    Engine::Bool isInactive() override { return m_inactive; }

    Engine::Vector2 cursor;

private:
    Engine::Bool m_paused = false;
    Engine::Bool m_inactive = false;
};

class MouseHarness {
public:
    // Installs the fake devices, builds the input manager with them acquired,
    // the cursor's frame driver and the recording sound manager; the cursor
    // starts at (-1000, -1000), away from everything.
    MouseHarness();
    ~MouseHarness();
    MouseHarness(const MouseHarness&) = delete;
    MouseHarness& operator=(const MouseHarness&) = delete;

    // The cursor goes there and one input frame delivers a movement.
    void moveTo(Engine::Float x, Engine::Float y);
    // One input frame with the left button pressed, or released.
    void press();
    void release();
    // Press and release in one input frame.
    void click();
    // The cursor goes there without any input event (as between frames).
    void placeCursor(Engine::Float x, Engine::Float y);
    // One input frame with whatever was injected.
    void inputFrame();
    // One process pass of the view tree (the per-frame steps).
    void step();

    platform::cFakeInputSystem& devices() { return *m_devices; }
    Engine::cInput& input() { return *m_input; }
    RecordingSounds& sounds() { return *m_sounds; }

private:
    platform::cFakeInputSystem* m_devices = nullptr;
    Engine::sContext m_context;
    std::unique_ptr<Engine::cInput> m_input;
    std::unique_ptr<RecordingSounds> m_sounds;
    std::unique_ptr<CursorLogic> m_logic;
};

}  // namespace qvtest
