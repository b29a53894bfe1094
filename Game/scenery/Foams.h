#pragma once
// cFoams: the layer of water foam at the shore of the level backdrop. Each
// piece (cFoam) runs an endless cycle: it slides from From towards To,
// slowing down evenly so that it stops at To, slides back speeding up, stays
// invisible for a pause and starts again, fading in and out as it slides.
#include "Ui/Picture.h"
#include "Ui/View.h"
#include "system/Math.h"

class cFoams : public Engine::cView {
public:
    class cFoam : public Engine::cPicture {
    public:
        explicit cFoam(cFoams* _owner);
        ~cFoam() override;

        void process() override;
        void loadXML(Engine::iXML* _xml) override;
        // Advances the cycle (and the picture animation) by _dt.
        void rollAnim(Engine::Float _dt);

        Engine::Float getCycle() const { return m_cycle; }
        Engine::Float getTimer() const { return m_timer; }
        Engine::Float getOutTime() const { return m_outTime; }
        // False for a piece that cannot move (BaseSpeed not above 0, or From
        // on To): it stays hidden at From.
        Engine::Bool isMoving() const { return m_moving; }

    private:
        void setUp(Engine::Float _anim_offset);

        Engine::Float m_cycle = 0;
        Engine::Float m_timer = 0;
        Engine::Float m_outTime = 0;
        Engine::Float m_backTime = 0;
        Engine::Float m_startTime = 0;
        Engine::Float m_baseSpeed = 0;
        Engine::Vector2 m_velocity;
        Engine::Float m_delay = 0;
        Engine::Vector2 m_acceleration;
        Engine::Vector2 m_from;
        Engine::Vector2 m_to;
        Engine::Float m_backTimeFactor = 0;
        Engine::Float m_startTimeFactor = 0.2f;
        Engine::Bool m_moving = false;
    };

    explicit cFoams(Engine::cView* _parent);
    ~cFoams() override;

    void loadXML(Engine::iXML* _xml) override;
};
