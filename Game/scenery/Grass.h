#pragma once
// cGrass: one tuft of grass on a tile of the level's grass grid. Watering
// plants it (or refills it): it grows to its amount over FloweringTime,
// takes its grown look (GrassState), then withers away over Lifespan while
// the animals eat from it, and removes itself when nothing is left.
//
// Tufts are made as cStorage<cGrass, 0>, so the registry holds every live
// tuft; the level ends them all with the level. Every tuft carries a number
// that no other tuft of the program's run has (the animals remember the tuft
// they eat by it).
//
// Keys ("Game/Grass.xml"): AutoDeep, the progress picture's keys (among
// them ProgressMaxValue), Radius, Lifespan, FloweringTime, Value,
// HeightOffset, the child GrassState and DropSound.
//
// Main thread only.
#include "Storage.h"
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

class cGrass : public Engine::cProgressAnim {
public:
    explicit cGrass(Engine::cView* _parent);
    cGrass(const cGrass&) = delete;
    cGrass& operator=(const cGrass&) = delete;
    // Frees the tile of the level's grid that holds the tuft (while the
    // level lives) and gives the drop sound back.
    ~cGrass() override;

    // "Game/Grass.xml" from the resource manager (a new reference).
    static Engine::iXML* getXml();

    // Growing, the grown look, withering, and the end at no amount left.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // With AutoDeep the depth follows the ground y.
    void setPosition(const Engine::Vector2& _position) override;
    // With AutoDeep the tuft is drawn HeightOffset above its ground point.
    void makeTransform() override;

    virtual const Engine::Float& getRadius() const { return m_radius; }
    virtual void setRadius(const Engine::Float& _radius) { m_radius = _radius; }
    // The amount of grass there is (the progress shows what has grown).
    virtual const Engine::Float& getValue() const { return m_amount; }
    virtual void setValue(const Engine::Float& _value) { m_amount = _value; }

    // Plays the drop sound at once when one is loaded.
    void playDropSound();
    // A tuft brought back from a saved level: shown at once with the amount
    // it had, grown, and withering on from there as the player left it.
    void restore(Engine::Float _amount);

    Engine::Bool isGrowing() const { return m_growing; }
    void setGrowing(Engine::Bool _growing) { m_growing = _growing; }
    Engine::Bool isAutoDeep() const { return m_autoDeep; }
    Engine::Float getLifespan() const { return m_lifespan; }
    Engine::Float getFloweringTime() const { return m_floweringTime; }
    Engine::Float getHeightOffset() const { return m_heightOffset; }
    Engine::iResourcePtr getDropSound() const { return m_dropSound.get(); }
    // The grown amount shown by the progress picture.
    Engine::Float getShownValue() const { return cProgressAnim::getValue(); }
    // Unique for the run of the program.
    Engine::Int getNumber() const { return m_number; }
    // Counts every tuft made, ended or moved: the level's lookup of the
    // nearest tuft is built again when it changes.
    static Engine::UInt getChangeCount() { return s_changes; }

private:
    Engine::Float m_radius = 10;
    Engine::Float m_lifespan = 10;
    Engine::Float m_floweringTime = 1;
    Engine::Float m_amount = 20;
    Engine::Float m_heightOffset = 0;
    Engine::Bool m_growing = true;
    Engine::Bool m_autoDeep = false;
    Engine::cResourceRef<Engine::iResource> m_dropSound;
    Engine::cState m_grassState;
    // Whether the data gave a grown look; without one the tuft keeps its own.
    Engine::Bool m_hasGrassState = false;
    Engine::Int m_number;

    static inline Engine::Int s_lastNumber = 0;
    static inline Engine::UInt s_changes = 0;

public:
    // The next tuft made is number 1 again (a new level).
    static void resetNumbers() { s_lastNumber = 0; }
};
