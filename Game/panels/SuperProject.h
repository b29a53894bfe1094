#pragma once
// cSuperProject: the super-project screen (loop 7). Seven world pictures,
// one shown at a time (first the world of the level just won, a replay's
// too), each a background group with an optional cloud layer; a button per
// world (enabled while the world has a completed or an
// open level) with a highlight under the current one; the return button
// finishes the screen with result 2. The decoration items of the shown
// world fade in and out a few times when they are new (the blink); the
// items themselves are laid out by the project's model.
//
// Layout "SuperProject/SuperProject.xml": the background groups and Music
// on the root; FadeEffect (required), ReturnButton, Subst, ItemBlinkEffect
// (ChangeTime, PauseTime, BlinkNumber), Back0..Back6 (each with an optional
// Clouds child), Button0..Button6.
//
// The model in the same file: Nodes (one child per level in level order,
// each with HideTags and ShowTags, lists of integer tags that completing the
// level hides and shows), InitialShowTags00..06 (the tags of each world
// before any of its levels is completed) and ItemPictures (one decoration
// per tag: a picture or a particle effect). The items shown for a world are
// those whose tags stay visible after its completed levels, in level order.
#include <list>
#include <map>
#include <set>
#include <vector>

#include "Game/panels/DecorItem.h"

#include "Common/Composite.h"
#include "Common/Loop.h"
#include "Ui/Back.h"
#include "Ui/Picture.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
}
class cClouds;

class cSuperProject : public Engine::cBack, public Engine::cSingleton<cSuperProject>, public iLoop {
public:
    // Every world a level may belong to has a page: a won level of any
    // world adds to that world's village.
    static constexpr Engine::Int WORLDS = 7;
    static constexpr Engine::Int ALL_WORLDS = 7;
    typedef std::list<Engine::cView*> VIEWS;
    typedef std::set<Engine::Int> TAGS;

    // One level's node: the tags its completion hides and shows.
    struct sNodeInfo {
        Engine::Vector2 position = Engine::Vector2(0, 0);
        Engine::Float deep = 0;
        TAGS HideTags;
        TAGS ShowTags;

        Engine::Bool hasNoTags() const { return HideTags.empty() && ShowTags.empty(); }
    };
    typedef std::vector<sNodeInfo> NODES;

    // One catalogue level as the profile has it.
    struct sLevelStatus {
        Engine::Bool done = false;
        // -1 not completed, 0 gold, 1 silver, 2 no medal.
        Engine::Int result = -1;
        Engine::Int world = 0;
    };

    static constexpr const char* LAYOUT = "SuperProject/SuperProject.xml";

    // Fills the nodes from the child "Nodes" of the root (missing: an empty
    // text is thrown). The list grows to the number of children; a node read
    // into a record that already has tags throws "HideTags or ShowTags
    // already filled.  Node: <n>".
    static void loadNodeInfo(Engine::iXML* _root, NODES& _nodes);
    // Adds the tags of a list of integers separated by white space; the list
    // ends at the first text that is not a number or at -1.
    static void parseTags(TAGS& _tags, const Engine::WString& _text);
    // Whether completing the level changes the super project: its node in
    // the layout file has tags. A level without a node has none.
    static Engine::Bool levelHasTags(Engine::UInt _level);

    static cSuperProject* getInstance() { return Engine::cSingleton<cSuperProject>::getInstance(); }

    explicit cSuperProject(Engine::cView* _parent);
    cSuperProject(const cSuperProject&) = delete;
    cSuperProject& operator=(const cSuperProject&) = delete;
    ~cSuperProject() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void showed() override;
    void enabled() override;
    Engine::Bool isIdle() override;

    void startShowing();
    void startHiding();
    static void onFinishFadeIn(void* _screen);
    static void onButton(Engine::cView* _sender);
    static void onWorldButton(Engine::cView* _sender);
    void onWorldClick(Engine::Int _world);
    void updateButtons();
    // One step of the blink of new and removed items.
    void processBlink();
    // Starts the blink over the given item views (appearing fade in,
    // disappearing fade out); the model calls it for a new level's items.
    void startBlink(const VIEWS& _appearing, const VIEWS& _disappearing);

    // The model.
    void loadLevelsStatus();
    // The visible tags of the current world after its completed levels.
    void calcVisibleItemsTags(TAGS& _tags);
    // Counts completed and gold levels of every world into the profile's
    // "s_LevelCompleteCount" and "s_LevelGoldCompleteCount" (both modes).
    void updateNodesAndOwners();
    // Creates, updates and hides the item views of the current world and
    // picks those of the newly completed level for the blink (once).
    void updateDecorItems();
    void setupPicture(Engine::cView* _view, const sDecorItem& _item);
    void setupPyro(Engine::cView* _view, const sDecorItem& _item);
    void update();

    const NODES& getNodes() const { return m_nodes; }
    std::vector<sLevelStatus>& getLevelStatus() { return m_levelStatus; }
    Engine::UInt getCompletedCount() const { return m_completedCount; }
    Engine::UInt getGoldCount() const { return m_goldCount; }
    const TAGS& getInitialTags(Engine::Int _world) const { return m_initialTags[_world]; }
    const std::map<Engine::Int, sDecorItem>& getItemPictures() const { return m_itemPictures; }
    const std::vector<Engine::cView*>& getItemViews() const { return m_itemViews; }
    const VIEWS& getAppearing() const { return m_appearing; }
    const VIEWS& getDisappearing() const { return m_disappearing; }
    void setCurrentWorld(Engine::Int _world) { m_currentWorld = _world; }

    Engine::Int getCurrentWorld() const { return m_currentWorld; }
    Engine::cTextAnimButton* getReturnButton() const { return m_returnButton; }
    Engine::cTextAnimButton* getWorldButton(Engine::Int _i) const { return m_worldButtons[_i]; }
    Engine::cBack* getWorldBack(Engine::Int _i) const { return m_worldBacks[_i]; }
    cClouds* getClouds(Engine::Int _i) const { return m_clouds[_i]; }
    Engine::cPicture* getSubst() const { return m_subst; }
    Engine::Float getBlinkSpeed() const { return m_blinkSpeed; }
    Engine::Float getPauseTime() const { return m_pauseTime; }
    Engine::UInt getBlinkNumber() const { return m_blinkNumber; }
    Engine::Float getBlinkValue() const { return m_blinkValue; }
    Engine::UInt getBlinkCount() const { return m_blinkCount; }
    Engine::Bool isBlinking() const { return m_isBlinking; }
    cFadeEffect& getFade() { return m_fade.getCover(); }
    Engine::iResourcePtr getMusic() const { return m_music.get(); }

private:
    void placeSubst();
    // A new view for the item: a particle effect when it names one, else a
    // picture.
    Engine::cView* makeItemView(const sDecorItem& _item);
    void setupItem(Engine::cView* _view, const sDecorItem& _item);
    void discardItemViews();

    Engine::cTextAnimButton* m_returnButton = nullptr;
    Engine::cTextAnimButton* m_worldButtons[WORLDS] = {};
    Engine::cBack* m_worldBacks[WORLDS] = {};
    cClouds* m_clouds[WORLDS] = {};
    Engine::cPicture* m_subst = nullptr;
    Engine::cResourceRef<Engine::iResource> m_music;
    cScreenFade m_fade{&cSuperProject::onFinishFadeIn, this};
    // One fade per second unless the layout says otherwise.
    Engine::Float m_blinkSpeed = 1.0f;
    Engine::Float m_pauseTime = 0;
    Engine::UInt m_blinkNumber = 0;
    Engine::Float m_blinkValue = 0;
    Engine::Float m_blinkDirection = 1;
    Engine::Float m_pauseLeft = 0;
    Engine::UInt m_blinkCount = 0;
    Engine::Bool m_isBlinking = false;
    VIEWS m_appearing;
    VIEWS m_disappearing;
    Engine::Int m_currentWorld = 0;

    NODES m_nodes;
    std::vector<sLevelStatus> m_levelStatus;
    Engine::UInt m_completedCount = 0;
    Engine::UInt m_goldCount = 0;
    TAGS m_initialTags[ALL_WORLDS];
    std::map<Engine::Int, sDecorItem> m_itemPictures;
    std::vector<Engine::cView*> m_itemViews;
    // The Alpha each item view had from its item: the blink ends there.
    std::map<Engine::cView*, Engine::Float> m_itemAlpha;
};
