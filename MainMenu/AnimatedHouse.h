#pragma once
// cAnimatedHouse: a house of the main menu's backdrop that rests on its first
// frame for a random time, then plays its frame animation a random number of
// times and rests again. A click on a resting house starts it at once.
//
// Its element (besides the picture attributes) holds
//   PlayCicles    lowest and highest play count, two Int ("1 3")
//   WaitInterval  shortest and longest rest in seconds, two Float ("2 5")
// Play counts are drawn from [lowest, highest); a count below 1 counts as 1,
// so every play ends and the house rests again.
#include "Ui/Picture.h"

namespace Engine {
class cAnimButton;
}

class cAnimatedHouse : public Engine::cPicture {
public:
    // The picture under the parent, with its click area (an invisible
    // button, child of the house).
    explicit cAnimatedHouse(Engine::cView* _parent);
    ~cAnimatedHouse() override;

    // Rests, or plays and counts the plays down.
    void process() override;
    // The picture's attributes, the two ranges, a first rest; the animation
    // stands on its start and the click area takes the house's place.
    void loadXML(Engine::iXML* _xml) override;

    // The click area's callback: a resting house (animation on its start)
    // plays from the next frame; a playing one ignores it.
    static void onClick(Engine::cView* _sender);

    Engine::Int getPlayCountLow() const { return m_playLow; }
    Engine::Int getPlayCountHigh() const { return m_playHigh; }
    Engine::Float getWaitLow() const { return m_waitLow; }
    Engine::Float getWaitHigh() const { return m_waitHigh; }
    Engine::Int getPlayCount() const { return m_playCount; }
    Engine::Float getWait() const { return m_wait; }
    Engine::cAnimButton* getClickArea() const { return m_clickArea; }

private:
    // A play count from the range, at least 1.
    Engine::Int drawPlayCount() const;

    Engine::Int m_playLow = 0;
    Engine::Int m_playHigh = 0;
    Engine::Float m_waitLow = 0;
    Engine::Float m_waitHigh = 0;
    // A child of the house: the view tree deletes it.
    Engine::cAnimButton* m_clickArea = nullptr;
    Engine::Int m_playCount = 0;
    Engine::Float m_wait = 0;
};
