#pragma once
// cClouds: a scenery layer of clouds drifting across the screen without end.
// Up to 30 cloud types, each with its own spawn period, height band and
// number of clouds placed at the start. Every cloud enters at one screen edge,
// moves at its own speed and discards itself once it has left the screen on
// the other side. The owner calls loadXML, then makeStartClouds.
#include <list>

#include "Ui/Picture.h"
#include "Ui/View.h"
#include "system/Math.h"
#include "system/Types.h"

class cClouds : public Engine::cView {
public:
    static constexpr Engine::UInt TYPES = 30;

    class cCloud : public Engine::cPicture {
    public:
        explicit cCloud(cClouds* _owner);
        // Copies the picture, Direction, type and Speed of a prototype.
        cCloud(const cCloud& _proto);
        ~cCloud() override;

        void process() override;
        void loadXML(Engine::iXML* _xml) override;
        // Gives Speed its sign: negative moves left.
        void setMovingLeft(Engine::Bool _left);

        Engine::UInt getDirection() const { return m_direction; }
        Engine::UInt getCloudType() const { return m_type; }
        Engine::Float getSpeed() const { return m_speed; }

    private:
        Engine::UInt m_direction = 0;
        Engine::UInt m_type = 0;
        Engine::Float m_speed = 0;
    };

    typedef std::list<cCloud*> CLOUDS;

    explicit cClouds(Engine::cView* _parent);
    ~cClouds() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // Fills the screen once with the start clouds of every type.
    void makeStartClouds();

    Engine::Bool getLayerDirection() const { return m_layerDirection; }
    const CLOUDS& getPrototypes(Engine::UInt _type) const { return m_prototypes[_type]; }
    Engine::Float getNextSpawn(Engine::UInt _type) const { return m_nextSpawn[_type]; }
    // The clouds shown now (the prototypes are not counted).
    Engine::UInt getCloudCount() const;

private:
    // A shown, enabled copy of a random prototype of the type.
    cCloud* spawn(Engine::UInt _type);
    // Mirrors the cloud and signs its speed; true when it moves left.
    Engine::Bool orient(cCloud* _cloud) const;

    Engine::Bool m_layerDirection = false;
    CLOUDS m_prototypes[TYPES];
    Engine::Float m_elapsed[TYPES] = {};
    Engine::Float m_nextSpawn[TYPES] = {};
    Engine::Float m_maxStartClouds[TYPES] = {};
    Engine::Vector2 m_period[TYPES] = {};
    Engine::Vector2 m_yInterval[TYPES] = {};
};

// The scenery's screen width: the user's graphics/width setting, 800 when it
// is missing or not a positive number.
Engine::Float sceneryScreenWidth();
