/*
 * Runs a screen that shows one world at a time and dresses it with items according to the levels
 * completed there. loadXML reads the starting tags of each world, the tags each level shows or
 * hides, and the picture or effect behind each tag. loadLevelsStatus fetches the results from the
 * profile, and update turns both into item views. When a level was newly completed,
 * updateDecorItems hands the items it changed to startBlink, and process animates them. The layout
 * and the results must be loaded before update runs.
 */
#include "Game/panels/SuperProject.h"

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "Game/scenery/Clouds.h"
#include "Game/level/Levels.h"
#include "Ui/Layout.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Serialize.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Appends the number as it is: "Back" with 2 gives "Back2", and "InitialShowTags0" with 1 gives
// "InitialShowTags01".
String indexed(const char* _name, Int _i) { return String(_name) + intToString(_i); }

// One integer of a tag list; false when the text is not one.
Bool readTag(const String& _word, Int& _tag) {
    if (_word.empty()) return false;
    size_t i = (_word[0] == '-' || _word[0] == '+') ? 1 : 0;
    // A sign without digits is no number.
    if (i == _word.size()) return false;
    LongLong value = 0;
    for (; i < _word.size(); ++i) {
        if (_word[i] < '0' || _word[i] > '9') return false;
        value = value * 10 + (_word[i] - '0');
        // Checked after each digit, so a long run of digits cannot overflow LongLong. The limit is
        // one above the largest Int to let "-2147483648" through; the unsigned "2147483648" passes
        // here too and is turned down after the sign is applied. _tag is written only on success.
        if (value > 2147483648LL) return false;
    }
    if (_word[0] == '-') value = -value;
    if (value > 2147483647LL) return false;
    _tag = static_cast<Int>(value);
    return true;
}

}  // namespace

cSuperProject::cSuperProject(cView* _parent) : cBack(_parent) {
    QV_TRY
        m_returnButton = treeOwned(new cTextAnimButton(this));
        for (Int i = 0; i < WORLDS; ++i) {
            m_worldButtons[i] = treeOwned(new cTextAnimButton(this));
            m_worldButtons[i]->setOnClick(&cSuperProject::onWorldButton);
        }
        m_subst = treeOwned(new cPicture(this));
        loadLayout(*this, LAYOUT);

        // The world of the level just completed; after a level won before
        // (a replay from the archive) the world of the level just played.
        m_currentWorld = 0;
        if (cLevels* levels = cLevels::getInstance()) {
            const Int* slot = newCompletedLevelSlot();
            // The slot holds -1 when no level was newly completed. It must be read before update
            // below, because updateDecorItems sets it back to -1.
            const Int level = slot && *slot >= 0 ? *slot : static_cast<Int>(levels->currentLevel);
            if (level >= 0 && static_cast<UInt>(level) < levels->records.size()) {
                const Int world = levels->records[static_cast<UInt>(level)].World;
                // A world number outside 0 to WORLDS - 1 falls back to 0, which keeps
                // m_currentWorld valid as an index into the per-world arrays.
                m_currentWorld = world >= 0 && world < WORLDS ? world : 0;
            }
        }
        // update computes everything from m_levelStatus and does not read the level results
        // itself, so they are loaded first.
        loadLevelsStatus();
        update();
        m_returnButton->setOnClick(&cSuperProject::onButton);
        if (m_music)
            if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
        startShowing();
        enable();
    QV_CATCH("cSuperProject::cSuperProject")
}

// Errors from the shutdown steps are logged and cleared here, since an exception must not leave a
// destructor.
cSuperProject::~cSuperProject() {
    try {
        disable();
        hide();
        m_music.reset();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncSuperProject::~cSuperProject"; });
        clearErrorTrace();
    }
}

void cSuperProject::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        const WString& music = (*_xml)[u"Music"];
        if (!music.empty())
            if (iResourceManager* resources = iResourceManager::getInstance())
                m_music.reset(resources->getSound(music.narrow()));
        m_fade.loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("ReturnButton"), child) && child) m_returnButton->loadXML(child);
        if (_xml->get(String("Subst"), child) && child) m_subst->loadXML(child);
        for (Int i = 0; i < WORLDS; ++i) {
            m_initialTags[i].clear();
            parseTags(m_initialTags[i], (*_xml)[indexed("InitialShowTags0", i).widen()]);
        }
        // loadNodeInfo refuses nodes that already have tags, so a repeated load has to start from
        // an empty list. Sizing by the level count gives levels without a node an empty entry.
        m_nodes.clear();
        if (cLevels* levels = cLevels::getInstance()) m_nodes.resize(levels->records.size());
        loadNodeInfo(_xml, m_nodes);
        if (_xml->get(String("ItemBlinkEffect"), child) && child) {
            Float change = 0;
            fromString(change, (*child)[u"ChangeTime"]);
            // The blink value runs between 0 and 1, so the speed is the inverse of the time for
            // one fade: ChangeTime 0.5 gives 2 per second. A time that is not above 0 gives speed
            // 1 and avoids a division by zero.
            m_blinkSpeed = change > 0 ? 1.0f / change : 1.0f;
            fromString(m_pauseTime, (*child)[u"PauseTime"]);
            fromString(m_blinkNumber, (*child)[u"BlinkNumber"]);
        }
        m_itemPictures.clear();
        if (_xml->get(String("ItemPictures"), child) && child) {
            for (UInt i = 0; i < child->getNodeCount(); ++i) {
                iXML* element = nullptr;
                if (!child->get(i, element) || !element) continue;
                Int tag = 0;
                fromString(tag, (*element)[u"Tag"]);
                sDecorItem item;
                item.loadXML(element);
                // A tag must name exactly one item. emplace reports a tag that is already present,
                // and loading stops with an error instead of dropping the second item.
                if (!m_itemPictures.emplace(tag, item).second)
                    throw String("ItemPicture tag duplicate: ") + intToString(tag);
            }
        }
        for (Int i = 0; i < WORLDS; ++i) {
            // A world without its own node keeps a null entry in m_worldBacks, which showed and
            // onWorldClick test for.
            if (!_xml->get(indexed("Back", i), child) || !child) continue;
            auto* back = treeOwned(new cBack(this));
            back->loadBack(child);
            // Hidden until showed or onWorldClick picks the back of the current world.
            back->hide();
            m_worldBacks[i] = back;
            iXML* clouds = nullptr;
            if (child->get(String("Clouds"), clouds) && clouds) {
                // The clouds are children of their world's back, not of the screen, so they belong
                // to that world alone.
                m_clouds[i] = treeOwned(new cClouds(back));
                m_clouds[i]->loadXML(clouds);
                m_clouds[i]->makeStartClouds();
            }
        }
        for (Int i = 0; i < WORLDS; ++i)
            if (_xml->get(indexed("Button", i), child) && child) m_worldButtons[i]->loadXML(child);
        // The depth is taken from the first world button, so this has to follow the loading of the
        // buttons, which may change it.
        m_subst->setDeep(m_worldButtons[0]->getDeep() - 1);
    QV_CATCH("cSuperProject::loadXML")
}

// Puts the m_subst picture at the place of the current world's button. It is called again after
// each change of m_currentWorld.
void cSuperProject::placeSubst() {
    if (m_currentWorld >= 0 && m_currentWorld < WORLDS)
        m_subst->setPosition(m_worldButtons[m_currentWorld]->getPosition());
}

void cSuperProject::showed() {
    QV_TRY
        // A world without a back shows the screen's own background only.
        if (cBack* back = m_worldBacks[m_currentWorld]) {
            back->show();
            back->enable();
        }
        placeSubst();
        cBack::showed();
        if (cProfile* profile = cProfile::getInstance()) profile->save();
    QV_CATCH("void cSuperProject::showed")
}

void cSuperProject::enabled() {
    QV_TRY
        cBack::enabled();
        if (m_music)
            if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
    QV_CATCH("void cSuperProject::enabled")
}

Bool cSuperProject::isIdle() { return m_fade.isIdle(); }

void cSuperProject::startShowing() {
    QV_TRY
        m_fade.open(*this);
    QV_CATCH("void cSuperProject::startShowing")
}

void cSuperProject::startHiding() {
    QV_TRY
        m_fade.close(*this);
    QV_CATCH("void cSuperProject::startHiding")
}

void cSuperProject::onFinishFadeIn(void*) {}

void cSuperProject::process() {
    QV_TRY
        cBack::process();
        // The blink does not advance before the screen is ready, so none of it is spent while the
        // screen is still opening.
        if (isReady()) processBlink();
    QV_CATCH("void cSuperProject::process")
}

void cSuperProject::onButton(cView*) {
    QV_TRY
        cSuperProject* screen = getInstance();
        if (!screen) return;
        screen->setLoopResult(2);
        screen->setLoopFinished(true);
        screen->startHiding();
    QV_CATCH("void cSuperProject::onButton")
}

void cSuperProject::onWorldButton(cView* _sender) {
    QV_TRY
        cSuperProject* screen = getInstance();
        if (!screen || !_sender) return;
        // The button's world is its place among the world buttons.
        for (Int i = 0; i < WORLDS; ++i)
            if (screen->m_worldButtons[i] == _sender) screen->onWorldClick(i);
    QV_CATCH("void cSuperProject::onWorldButton")
}

void cSuperProject::onWorldClick(Int _world) {
    QV_TRY
        if (_world == m_currentWorld || _world < 0 || _world >= WORLDS) return;
        m_currentWorld = _world;
        placeSubst();
        // A new world's items never blink: the new level was used up when the
        // screen opened.
        discardItemViews();
        // With no new level, updateDecorItems empties the blink lists but does not touch this
        // flag, so it is cleared here.
        m_isBlinking = false;
        update();
        for (Int i = 0; i < WORLDS; ++i) {
            cBack* back = m_worldBacks[i];
            if (!back) continue;
            // Exactly the chosen world's back stays visible and enabled; the others are switched
            // off in the same pass.
            back->setVisible(i == _world);
            back->setEnabled(i == _world);
        }
    QV_CATCH("void cSuperProject::onWorldClick")
}

void cSuperProject::updateButtons() {
    for (Int i = 0; i < WORLDS; ++i) m_worldButtons[i]->setEnabled(cLevels::isWorldOpen(i));
}

// Starts at value 0 going up: appearing items are transparent and disappearing ones opaque. With
// both lists empty no blink runs.
void cSuperProject::startBlink(const VIEWS& _appearing, const VIEWS& _disappearing) {
    m_appearing = _appearing;
    m_disappearing = _disappearing;
    m_blinkValue = 0;
    m_blinkDirection = 1;
    m_pauseLeft = 0;
    m_blinkCount = 0;
    m_isBlinking = !m_appearing.empty() || !m_disappearing.empty();
}

void cSuperProject::processBlink() {
    if (!m_isBlinking) return;
    iTimer* timer = iTimer::getInstance();
    const Float dt = timer ? timer->getDt() : 0;
    // During a pause the value stands still. Time beyond the end of the pause is not carried over
    // into the next fade.
    if (m_pauseLeft > 0) {
        m_pauseLeft -= dt;
        return;
    }
    m_blinkValue += m_blinkSpeed * m_blinkDirection * dt;
    // Only the upper end counts as a blink. With BlinkNumber 3, the first two peaks pause and turn
    // back down, and the third one ends the animation.
    if (m_blinkValue > 1) {
        m_blinkValue = 1;
        m_blinkDirection = -1;
        ++m_blinkCount;
        if (m_blinkCount < m_blinkNumber) {
            m_pauseLeft = m_pauseTime;
        } else {
            // The fades run up to 1, whatever alpha the item was configured with, so the
            // configured one is put back at the end. An item with alpha 0.6 therefore settles at
            // 0.6.
            for (cView* view : m_appearing)
                if (auto* control = dynamic_cast<cControl*>(view)) {
                    const auto alpha = m_itemAlpha.find(view);
                    control->setAlpha(alpha == m_itemAlpha.end() ? 1.0f : alpha->second);
                }
            for (cView* view : m_disappearing) view->hide();
            m_appearing.clear();
            m_disappearing.clear();
            m_isBlinking = false;
            // Returning here keeps the loops at the bottom from overwriting the final alphas.
            return;
        }
    }
    // The low end pauses as well, then the value climbs again. Clamping to 0 keeps the alphas
    // below within 0 and 1.
    if (m_blinkValue < 0) {
        m_blinkValue = 0;
        m_blinkDirection = 1;
        m_pauseLeft = m_pauseTime;
    }
    // Both groups follow one value in opposite phase: at 0.25 appearing items have alpha 0.25 and
    // disappearing ones 0.75.
    for (cView* view : m_appearing)
        if (auto* control = dynamic_cast<cControl*>(view)) control->setAlpha(m_blinkValue);
    for (cView* view : m_disappearing)
        if (auto* control = dynamic_cast<cControl*>(view)) control->setAlpha(1.0f - m_blinkValue);
}

// ---- The model

void cSuperProject::parseTags(TAGS& _tags, const WString& _text) {
    const String text = _text.narrow();
    size_t pos = 0;
    while (true) {
        const size_t begin = text.find_first_not_of(" \t\r\n", pos);
        if (begin == String::npos) return;
        size_t end = text.find_first_of(" \t\r\n", begin);
        if (end == String::npos) end = text.size();
        Int tag = 0;
        // The first word that is not an integer ends the list, and so does -1; tags read before it
        // are kept. "3 5 -1 7" gives 3 and 5.
        if (!readTag(String(text.substr(begin, end - begin)), tag) || tag == -1) return;
        _tags.insert(tag);
        pos = end;
    }
}

void cSuperProject::loadNodeInfo(iXML* _root, NODES& _nodes) {
    QV_TRY
        iXML* nodes = nullptr;
        // The Nodes element is required; without it loading fails.
        if (!_root || !_root->get(String("Nodes"), nodes) || !nodes) throw WString();
        const UInt count = nodes->getNodeCount();
        // Only grows the list: a layout with fewer nodes than levels leaves the rest without tags,
        // one with more gets extra entries. Node i belongs to level i.
        if (_nodes.size() < count) _nodes.resize(count);
        for (UInt i = 0; i < count; ++i) {
            iXML* node = nullptr;
            if (!nodes->get(i, node) || !node) continue;
            sNodeInfo& info = _nodes[i];
            readAttribute(node, u"pos", info.position);
            readAttribute(node, u"deep", info.deep);
            // The caller must pass entries without tags, since parseTags adds to a set and would
            // mix two loads. The message counts nodes from 1.
            if (!info.hasNoTags())
                throw String("HideTags or ShowTags already filled. ") +
                    " Node: " + intToString(static_cast<Int>(i) + 1);
            parseTags(info.HideTags, (*node)[u"HideTags"]);
            parseTags(info.ShowTags, (*node)[u"ShowTags"]);
        }
    QV_CATCH("void cSuperProject::loadNodeInfo(iXML*, NODES&)")
}

// Reads the layout into a local list of its own, so the answer does not depend on a screen being
// open or on its m_nodes.
Bool cSuperProject::levelHasTags(UInt _level) {
    QV_TRY
        NODES nodes;
        const cResourceRef<iXML> doc(iResourceManager::getInstance()->getXML(LAYOUT));
        loadNodeInfo(doc.get(), nodes);
        // A level without a node leaves the picture as it is.
        return _level < nodes.size() && !nodes[_level].hasNoTags();
    QV_CATCH("Bool cSuperProject::levelHasTags(UInt)")
}

// Takes a snapshot of the results, one entry per level in list order. The profile key ends in the
// level's index counted from 0.
void cSuperProject::loadLevelsStatus() {
    QV_TRY
        m_levelStatus.clear();
        cLevels* levels = cLevels::getInstance();
        if (!levels) return;
        m_levelStatus.resize(levels->records.size());
        for (size_t i = 0; i < levels->records.size(); ++i) {
            sLevelStatus& status = m_levelStatus[i];
            status.result = cProfile::getInt(modeKey(WString(u"Level") + intToWString(static_cast<Int>(i))));
            status.world = levels->records[i].World;
            // Results from 0 up mean completed; updateNodesAndOwners counts 0 itself as gold.
            status.done = status.result >= 0;
        }
    QV_CATCH("void cSuperProject::loadLevelsStatus()")
}

void cSuperProject::calcVisibleItemsTags(TAGS& _tags) {
    const Int world = m_currentWorld >= 0 && m_currentWorld < ALL_WORLDS ? m_currentWorld : 0;
    // Starts from the world's initial tags and replays its completed levels in list order, so a
    // later level can undo an earlier one. Initial tags 1 and 2 with a completed level that hides
    // 1 and shows 3 give 2 and 3.
    _tags = m_initialTags[world];
    for (size_t i = 0; i < m_levelStatus.size() && i < m_nodes.size(); ++i) {
        const sLevelStatus& status = m_levelStatus[i];
        if (!status.done || status.world != m_currentWorld) continue;
        // Hiding comes before showing, so a tag in both sets of one node ends up visible.
        for (Int tag : m_nodes[i].HideTags) _tags.erase(tag);
        for (Int tag : m_nodes[i].ShowTags) _tags.insert(tag);
    }
}

// Counts levels of all worlds, not just the current one, and writes both totals to the profile
// each time update runs.
void cSuperProject::updateNodesAndOwners() {
    QV_TRY
        m_completedCount = 0;
        m_goldCount = 0;
        for (const sLevelStatus& status : m_levelStatus) {
            if (status.result != -1) ++m_completedCount;
            if (status.result == 0) ++m_goldCount;
        }
        cProfile::setUInt(u"s_LevelCompleteCount", m_completedCount);
        cProfile::setUInt(u"s_LevelGoldCompleteCount", m_goldCount);
    QV_CATCH("void cSuperProject::updateNodesAndOwners()")
}

cView* cSuperProject::makeItemView(const sDecorItem& _item) {
    // An item with a pyro name becomes an effect, any other a picture. Both views are owned by the
    // tree, and m_itemViews only points to them.
    if (_item.pyro.empty()) {
        auto* picture = treeOwned(new cPicture(this));
        setupPicture(picture, _item);
        return picture;
    }
    auto* effect = treeOwned(new cPyroEffect(this));
    // The effect loads itself from an XML element, so a small one is built in memory. The name is
    // escaped because a quote or ampersand in it would break the attribute.
    const String text = "<Item pyro_file=\"" + escapeXml(_item.pyro.widen()).narrow() + "\"/>";
    cXML element(text.data(), static_cast<Int>(text.size()));
    effect->loadXML(&element);
    effect->start(false, 0);
    setupPyro(effect, _item);
    return effect;
}

void cSuperProject::setupItem(cView* _view, const sDecorItem& _item) {
    auto* control = dynamic_cast<cControl*>(_view);
    if (!control) return;
    control->setPosition(_item.position);
    control->setSize(_item.size);
    control->setDeep(_item.deep);
    control->setAlpha(_item.alpha);
    // Remembered per view because the blink overwrites the control's alpha, and processBlink needs
    // the configured value when it ends.
    m_itemAlpha[_view] = _item.alpha;
    control->setVisible(_item.visible);
    control->setEnabled(_item.visible);
    control->setRenderType(static_cast<UInt>(_item.renderType));
}

void cSuperProject::setupPicture(cView* _view, const sDecorItem& _item) {
    QV_TRY
        setupItem(_view, _item);
        if (auto* picture = dynamic_cast<cPicture*>(_view)) picture->setPicture(_item.picture);
    QV_CATCH("void cSuperProject::setupPicture")
}

void cSuperProject::setupPyro(cView* _view, const sDecorItem& _item) {
    QV_TRY
        setupItem(_view, _item);
    QV_CATCH("void cSuperProject::setupPyro")
}

void cSuperProject::updateDecorItems() {
    QV_TRY
        TAGS visible;
        // The tags as they stand with the new level included.
        calcVisibleItemsTags(visible);
        Int level = -1;
        Int* slot = newCompletedLevelSlot();
        if (slot) level = *slot;
        TAGS newShown;
        TAGS newHidden;
        // Finds what the new level changed by computing the tags a second time as if it were not
        // done. Comparing the two sets, instead of taking the node's own tags, leaves out items
        // that other levels had already shown or hidden.
        if (level >= 0 && static_cast<size_t>(level) < m_levelStatus.size()) {
            sLevelStatus& status = m_levelStatus[static_cast<size_t>(level)];
            const Bool done = status.done;
            // The flag is lowered only for this one calculation and put back right after it.
            status.done = false;
            TAGS before;
            calcVisibleItemsTags(before);
            status.done = done;
            // If the tags were 1 and 2 before and are 2 and 3 now, 3 is newly shown and 1 newly
            // hidden.
            for (Int tag : visible)
                if (!before.count(tag)) newShown.insert(tag);
            for (Int tag : before)
                if (!visible.count(tag)) newHidden.insert(tag);
        }
        // The new level blinks once only.
        if (slot) *slot = -1;

        // Room for visible and vanishing items together. Tags without a picture use no slot, so k
        // stays within this size. The list is never shortened here; slots left over are hidden
        // below.
        if (m_itemViews.size() < visible.size() + newHidden.size())
            m_itemViews.resize(visible.size() + newHidden.size(), nullptr);
        VIEWS appearing;
        VIEWS disappearing;
        size_t k = 0;
        for (Int tag : visible) {
            const auto item = m_itemPictures.find(tag);
            if (item == m_itemPictures.end()) continue;
            if (!m_itemViews[k]) m_itemViews[k] = makeItemView(item->second);
            if (newShown.count(tag)) {
                // Matches the blink's starting value 0, so the item does not flash up at its full
                // alpha before the first step.
                if (auto* control = dynamic_cast<cControl*>(m_itemViews[k])) control->setAlpha(0);
                appearing.push_back(m_itemViews[k]);
            }
            ++k;
        }
        // Items the level removed are no longer among the visible tags, yet they need a view to
        // fade out with. They take the slots after the visible ones.
        for (Int tag : newHidden) {
            const auto item = m_itemPictures.find(tag);
            if (item == m_itemPictures.end()) continue;
            if (!m_itemViews[k]) {
                m_itemViews[k] = makeItemView(item->second);
            } else if (item->second.pyro.empty()) {
                // The slot may hold a view left from an earlier update, so it is set up again with
                // this item's values.
                setupPicture(m_itemViews[k], item->second);
            } else {
                setupPyro(m_itemViews[k], item->second);
            }
            disappearing.push_back(m_itemViews[k]);
            ++k;
        }
        for (; k < m_itemViews.size(); ++k)
            if (m_itemViews[k]) m_itemViews[k]->hide();
        // Tests the saved level, as the slot is already reset. A new level that changed no item
        // passes two empty lists, and startBlink then leaves the blink off.
        if (level != -1) {
            startBlink(appearing, disappearing);
        } else {
            m_appearing.clear();
            m_disappearing.clear();
        }
    QV_CATCH("void cSuperProject::updateDecorItems()")
}

// m_itemAlpha and the blink lists hold pointers to the same views, so they are emptied together
// with m_itemViews; otherwise processBlink could reach a discarded view.
void cSuperProject::discardItemViews() {
    for (cView* view : m_itemViews)
        if (view) discard(view, String("Game/panels/SuperProject.cpp onWorldClick"));
    m_itemViews.clear();
    m_itemAlpha.clear();
    m_appearing.clear();
    m_disappearing.clear();
}

// Recomputes counts, items and buttons from the results already in m_levelStatus. It runs on
// opening and on each change of world; only the first run can find a newly completed level, as it
// resets the slot.
void cSuperProject::update() {
    QV_TRY
        updateNodesAndOwners();
        updateDecorItems();
        updateButtons();
    QV_CATCH("void cSuperProject::update()")
}
