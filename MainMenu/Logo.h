#pragma once
// The logo screen: the first screen after start-up. It shows up to three
// splash images one after the other, each fading in from transparent and
// standing for a fixed time; any key, mouse button or joystick button skips
// to the next image (a press skips, its release does nothing). After the
// third image it fades out, finishes its loop and turns idle once the image
// is fully transparent.
//
// The screen reads no layout: its images and timings are fixed.
#include "Common/Loop.h"
#include "Ui/Picture.h"
#include "Ui/View.h"
#include "system/Singleton.h"

class cLogo : public Engine::cView, public iLoop, public Engine::cSingleton<cLogo> {
public:
    static cLogo* getInstance() { return Engine::cSingleton<cLogo>::getInstance(); }

    // The splash images, shown in this order.
    static constexpr const char* IMAGE_1 = "logo/logo.jpg";
    static constexpr const char* IMAGE_2 = "logo/logo2.jpg";
    static constexpr const char* IMAGE_3 = "logo/logo3.jpg";

    // A root view; binds the any-button code. A second logo throws
    // "Object already exist.".
    cLogo();
    // Disables and hides the screen and removes the input binding.
    ~cLogo() override;

    // Takes the first image on the first frame and the next one when the
    // current one has stood its time, then moves the alpha on.
    void process() override;
    // Moves to the next state: images 1 to 3, then the fade-out.
    void switchState();
    // The any-button handler; the view is the logo.
    static void onAnyKey(void* _logo);

    // True once the picture is fully transparent.
    Engine::Bool isIdle() override;

    // 0 before the first image, 1-3 while an image shows, 4 fading out.
    Engine::Int getState() const { return m_state; }
    Engine::Float getElapsed() const { return m_elapsed; }
    Engine::Float getSpeed() const { return m_speed; }
    const Engine::cPicture& getPicture() const { return m_picture; }

    // The process-wide toggle that lets every second button event through
    // (true at start, never reset by a new logo).
    static Engine::Bool getKeyToggle();
    // Puts the toggle back to its value at start, for a program that runs
    // many games one after another (the tests).
    static void resetKeyToggle();

private:
    // The next image's name for states 0-2.
    static const char* imageFor(Engine::Int _state);
    // Whether an image file is there and not empty.
    static Engine::Bool isImagePresent(const char* _name);

    Engine::cPicture m_picture;
    Engine::Float m_elapsed = 0;
    Engine::Int m_state = 0;
    Engine::Float m_showTime = 4.0f;
    Engine::Float m_fadeInSpeed = 0.5f;
    Engine::Float m_fadeOutSpeed = -5.0f;
    Engine::Float m_speed = 0;
};
