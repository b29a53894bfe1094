#pragma once
// cHousePlace: a plot on one of the level's building places. It offers one
// kind of production house for its price (level 0 of the kind's shop item in
// "UpgradeCosts"); a click with enough money pays, has the level build the
// house on the place and lets it fall in; the house discards the plot when it
// lands. A plot can be rubble instead: it blocks the place until a boar from
// the field has cleared it, then the level puts what its record holds there.
//
// It reads the "HousePlace" node of the house kind's definition ("Product",
// "BrokenWork", "BrokenIcon", the label, "Tip", the ground and rubble
// textures, "Points<W>" with one boar point per place). A definition without
// "Points<W>" or without a positive "BoarAccel" is refused ("Invalid
// BoarAccel." with the file's name). Without a usable fall speed the plot
// lands at once.
//
// Every live plot is in allPlaces (in the order made). Main thread only.
#include "Ui/ViewHandle.h"
#include "system/OrderedSet.h"
#include <set>

#include "Game/level/FieldObject.h"
#include "Game/level/GameKinds.h"
#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "Ui/Task.h"
#include "Ui/TextButton.h"
#include "Ui/TextCoinStar.h"
#include "Ui/TipButton.h"
#include "input/Input.h"
#include "system/ResourceRef.h"

class cBrokeHouseEffect;
class cProductionPet;
class cSimpleMoveEffect;

class cHousePlace
    : public cTipButton<cFieldObject<Engine::cTextButtonT<Engine::cLightButton, cTextCoinStar>>, cHouseTip>,
      public Engine::cPersonage {
public:
    typedef cTipButton<cFieldObject<Engine::cTextButtonT<Engine::cLightButton, cTextCoinStar>>, cHouseTip> BUTTON;
    typedef Engine::tOrderedSet<cHousePlace*> PLACES;
    static constexpr Engine::UInt POINTS = 7;

    static PLACES allPlaces;
    static void registerInstance(cHousePlace* _place) { allPlaces.insert(_place); }
    static void unregisterInstance(cHousePlace* _place) { allPlaces.erase(_place); }

    explicit cHousePlace(eProdHouse _kind);
    ~cHousePlace() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void enabled() override;
    void disabled() override;
    void setState(Engine::eButtonState _state) override;
    void clicked() override;
    void hovered() override;
    void setHeightOffset(Engine::Float _height) override;
    virtual Engine::Float& getFallingDelay() { return m_fallingDelay; }
    virtual void setFallingDelay(const Engine::Float& _delay) { m_fallingDelay = _delay; }

    void setBroken(Engine::Bool _broken, Engine::Bool _work);
    void setGrass(Engine::Bool _grass);
    void fallHousePlace(cBrokeHouseEffect* _wait_effect);
    void updateHousePlace();

    static Engine::Bool taskFalling(void* _data);
    static void taskEndFalling(void* _data);
    static Engine::Bool taskBoarWalk(void* _data);
    static void taskEndBoarWalk(void* _data);
    static Engine::Bool taskCleanup(void* _data);
    static void taskEndCleanup(void* _data);
    // Shows and enables the animal a flight carried back (when it still
    // lives).
    static void showNewProduct(cSimpleMoveEffect* _effect, void* _data);
    // The boar at work: dust, the work look and the cleanup task.
    void startCleanup();
    // Puts the animal back beside the plot, towards the screen centre.
    void releasePet(Engine::Int _order, cProductionPet* _pet, Engine::Float _height);
    // A live Boar or BoarUp standing on the ground and not hungry, picked at
    // random; null when there is none.
    static cProductionPet* getRandomBoar(ePet _kind);
    static Engine::Bool showHelpTip(Engine::cControl* _place);
    static void mouseMove(Engine::eControl _control, Engine::Int _value, void* _this);

    Engine::Vector2 getGroundPosition() const;
    eProdHouse getKind() const { return m_kind; }
    Engine::Int getPlaceIndex() const { return m_placeIndex; }
    void setPlaceIndex(Engine::Int _index) { m_placeIndex = _index; }
    Engine::UInt getPrice() const { return m_price; }
    Engine::Bool isBroken() const { return m_broken; }
    Engine::Bool isWork() const { return m_work; }
    Engine::Bool isFalling() const { return m_falling; }
    Engine::Bool isLocked() const override { return m_locked; }
    Engine::Bool isBought() const { return m_bought; }
    Engine::Bool isBoarSent() const { return m_boarSent; }
    Engine::Bool getGrass() const { return m_grass; }
    ePet getBoarKind() const { return m_boarKind; }
    // A boar of the field works the plot: it comes back when the work ends.
    Engine::Bool isBoarAway() const { return m_boarKind == PET_BOAR || m_boarKind == PET_BOAR_UP; }
    void setBoarKind(ePet _kind) { m_boarKind = _kind; }
    Engine::Float getFallingSpeed() const { return m_fallingSpeed; }
    Engine::Float getFinalHeightOffset() const { return m_finalHeightOffset; }
    Engine::Float getCleanupTime() const { return m_cleanupTime; }
    Engine::Float getCleanupTimeLeft() const { return m_cleanupTimeLeft; }
    Engine::Float getWalkTimeLeft() const { return m_walkTimeLeft; }
    Engine::Float getBoarAccel() const { return m_boarAccel; }
    const Engine::WString& getZavalString() const { return m_zavalString; }
    const Engine::WString& getZavalNeedBoar() const { return m_zavalNeedBoar; }
    const Engine::Vector2& getBoarPoint(Engine::UInt _i) const { return m_boarPoints[_i]; }
    Engine::cPicture& getProductPicture() { return m_product; }
    Engine::cPicture& getWorkPicture() { return m_workPicture; }

private:
    // Places the tutorial's tip at the plot, just shown, beside the plot's
    // corner clear of its price.
    void pointPlaceTip();
    eProdHouse m_kind;
    Engine::Int m_placeIndex = 0;
    Engine::UInt m_price = 0;
    Engine::Float m_fallingSpeed = 0;
    Engine::Float m_finalHeightOffset = 0;
    Engine::Bool m_falling = false;
    Engine::Bool m_locked = true;
    Engine::Bool m_hovered = false;
    Engine::Float m_fallingDelay = 0;
    // The breaking effect the fall waits for, as a handle: an effect made
    // later at its address is not waited for.
    Engine::tViewHandle<cBrokeHouseEffect> m_waitEffect;
    Engine::cPicture m_product;
    Engine::Vector2 m_productOffset{0, 0};
    cTutorialHook m_placeTip{Tip_HousePlace};
    cTutorialHook m_rubbleTip{Tip_Zaval};
    Engine::Bool m_bought = false;
    Engine::Bool m_grass = false;
    Engine::Bool m_broken = false;
    Engine::Bool m_work = false;
    Engine::Bool m_boarSent = false;
    Engine::Float m_cleanupTimeLeft = 0;
    Engine::Float m_cleanupTime = 5;
    ePet m_boarKind = PET_NONE;
    Engine::Float m_walkTimeLeft = 0;
    Engine::cPicture m_workPicture;
    Engine::cState m_brokenIcon;
    Engine::WString m_zavalString;
    Engine::WString m_zavalNeedBoar;
    // The tip's second line while the plot can be bought ("Click to build");
    // while the money is short it says so instead.
    Engine::WString m_buildText;
    Engine::Bool m_tellsShort = false;
    Engine::Float m_boarAccel = 0;
    Engine::Vector2 m_boarPoints[POINTS] = {};
    Engine::Bool m_mouseBound = false;
    // The state textures: disabled shadow, shadow, grass, grass disabled,
    // then the four rubble ones (normal, pressed, hover, disabled).
    enum eTexture {
        TEX_SHADOW_DISABLED,
        TEX_SHADOW,
        TEX_GRASS,
        TEX_GRASS_DISABLED,
        TEX_BROKEN_NORMAL,
        TEX_BROKEN_PRESSED,
        TEX_BROKEN_HOVER,
        TEX_BROKEN_DISABLED,
        TEX_COUNT
    };
    Engine::String m_textures[TEX_COUNT];
    void applyGroundLook();
    void sendBoar();
};
