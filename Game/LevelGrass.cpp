// The level's grass-tile grid, the well's rules per frame (watering clicks
// and the automatic well), the field press and the effects of watering and
// of things flying off the field.
#include <algorithm>
#include <cmath>

#include "Common/Tutorial/Tutorial.h"
#include "Game/CarMinimap.h"
#include "Game/AirMinimap.h"
#include "Game/FieldObject.h"
#include "Game/FoodDropEffect.h"
#include "Game/Grass.h"
#include "Game/Level.h"
#include "Game/MoveSizeRotateEffect.h"
#include "Game/StatusPanel.h"
#include "Game/Well.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Ui/GameMode.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/FrameDriver.h"
#include "system/Profile.h"
#include "system/Random.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char* const FLY_FILE = "Game/Effects/MoveSizeRotateEffect.xml";

// The enemy kind of each world, in world order: its file is
// "Game/Characters/w" + world + "/" + kind + ".xml".
const char* const WORLD_ENEMIES[] = {"Bear", "SmallCverg", "Yotun", "BigCverg", "GromGiant", "FireGiant", "IneyGiant"};

// The animal tips whose press counter the field press advances.
constexpr Int TIP_ANIMAL = 73;
constexpr Int TIP_ANIMAL_ADD = 74;
constexpr Int TIP_ANIMAL_REMOVE = 75;

// Press counts below this many show the empty-well tip.
constexpr UInt EMPTY_WELL_TIP_LIMIT = 3;


Vector2 cursorPosition() {
    iLogic* logic = iLogic::getInstance();
    return logic ? logic->getCursorPosition() : Vector2(0, 0);
}

// A quotient cut toward zero, kept within what an Int holds.
Int truncated(Float _value) {
    if (!(_value == _value)) return 0;
    return static_cast<Int>(std::clamp(_value, -1.0e9f, 1.0e9f));
}

}  // namespace

// One set for the whole run, not one per level: the tip presses and the empty-well streak carry
// over into the next level.
cLevel::sProcessStatics& cLevel::processStatics() {
    static sProcessStatics statics;
    return statics;
}

// ---------------------------------------------------------------- grid

void cLevel::buildGrassGrid() {
    const Float w = m_grassTileDistance.x;
    const Float h = m_grassTileDistance.y;
    if (!(w > 0) || !(h > 0)) throw "Invalid NearestGrassTilesDistance.";
    const Rect& zone = m_movingZone.OutsideRect;
    // Only whole tiles count: a zone 400 wide with tiles 30 wide gets 13 columns, and the last 10
    // units have no tile.
    m_grassColumns = std::max(0, truncated((zone.x2 - zone.x1) / w));
    m_grassRows = std::max(0, truncated((zone.y2 - zone.y1) / h));
    // Tiles lie row by row. The old tiles are dropped with their pointers, but the tufts they
    // pointed to are not deleted here.
    m_grassTiles.assign(static_cast<size_t>(m_grassColumns) * static_cast<size_t>(m_grassRows), sGrassTile());
    for (Int row = 0; row < m_grassRows; ++row) {
        for (Int column = 0; column < m_grassColumns; ++column) {
            const sTileIndex index{column, row};
            // A tile is judged by its centre alone; growGrassOrFishFeeding refuses it when that
            // lies off the grass zone.
            getGrassTile(index)->outside = !m_grassZone.isInside(getGrassTilePos(index));
        }
    }
}

cLevel::sGrassTile* cLevel::getGrassTile(const sTileIndex& _index) {
    // With 13 columns, column 5 of row 2 is tile 31; LongLong keeps the product from overflowing.
    // The check covers this flat index only, so the column has to be within its row already.
    const LongLong index = static_cast<LongLong>(_index.row) * m_grassColumns + _index.column;
    if (index < 0 || index >= static_cast<LongLong>(m_grassTiles.size())) return nullptr;
    return &m_grassTiles[static_cast<size_t>(index)];
}

Vector2 cLevel::getGrassTilePos(const sTileIndex& _index) const {
    const Float w = m_grassTileDistance.x;
    const Float h = m_grassTileDistance.y;
    const Rect& zone = m_movingZone.OutsideRect;
    // Gives the tile's centre, with odd rows shifted half a tile to the right. For tiles of 30 by
    // 20 and a zone from (100, 50), column 2 of row 1 lies at (190, 80).
    Float x = zone.x1 + static_cast<Float>(_index.column) * w + w / 2;
    if (_index.row % 2 != 0) x += w / 2;
    return Vector2(x, zone.y1 + static_cast<Float>(_index.row) * h + h / 2);
}

// The inverse of getGrassTilePos, so both must shift the same rows: in that grid (190, 80) gives
// row 30 / 20 = 1, then column (90 - 15) / 30 = 2.
cLevel::sTileIndex cLevel::getGrassTileIndex(const Vector2& _pos) const {
    const Rect& zone = m_movingZone.OutsideRect;
    sTileIndex index;
    index.row = m_grassTileDistance.y > 0 ? truncated((_pos.y - zone.y1) / m_grassTileDistance.y) : 0;
    Float dx = _pos.x - zone.x1;
    if (index.row % 2 != 0) dx -= m_grassTileDistance.x / 2;
    index.column = m_grassTileDistance.x > 0 ? truncated(dx / m_grassTileDistance.x) : 0;
    // Points left of or above the zone fall into the first column or row. There is no upper limit
    // here; findGrassTile checks that.
    index.column = std::max(index.column, 0);
    index.row = std::max(index.row, 0);
    return index;
}

cLevel::sGrassTile* cLevel::findGrassTile(const Vector2& _pos) {
    const sTileIndex index = getGrassTileIndex(_pos);
    // getGrassTile would take a column past the last from the next row.
    if (index.column >= m_grassColumns || index.row >= m_grassRows) return nullptr;
    return getGrassTile(index);
}

// Forgets the tuft without deleting it, so growGrassOrFishFeeding makes a new one the next time
// this tile is watered.
void cLevel::clearGrassTile(const Vector2& _pos) {
    if (sGrassTile* tile = findGrassTile(_pos)) tile->grass = nullptr;
}

void cLevel::deleteGrasses() noexcept {
    try {
        // Each pointer is cleared before the delete, so its tile doesn't refer to a tuft that is
        // being destroyed. destroyAll then deals with tufts that no tile held.
        for (sGrassTile& tile : m_grassTiles) {
            cGrass* grass = tile.grass;
            tile.grass = nullptr;
            delete grass;
        }
        cStorage<cGrass, 0>::destroyAll(false);
    } catch (...) {
        logError("cLevel::deleteObjectsAndGrasses: " + errorTrace());
        clearErrorTrace();
    }
}

cGrass* cLevel::getClosestGrass(const Vector2& _pos) {
    QV_TRY
        cGrass* best = nullptr;
        // Distances are compared squared, which keeps their order without a square root. The start
        // value means a tuft 100000 or more away isn't found; of equal distances the first one
        // stays.
        Float bestDistance = 1e10f;
        for (cGrass* grass : cRegistry<cGrass>::storage) {
            if (!(grass->getValue() > 0)) continue;
            const Vector2 d = grass->getPosition() - _pos;
            const Float distance = d.x * d.x + d.y * d.y;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = grass;
            }
        }
        return best;
    QV_CATCH("cGrass *cLevel::getClosestGrass(const Vector2 &_pos)")
}

// ---------------------------------------------------------------- the press

void cLevel::onMouseClickHandler(void* _view) { onMouseClick(static_cast<cView*>(_view)); }

void cLevel::onMouseClick(cView*) {
    QV_TRY
        cLevel* level = getInstance();
        if (!level) return;
        const cWell* well = cWell::getInstance();
        // With the automatic well a click waters nothing, so it isn't noted. Otherwise the flag
        // waits for processGrass, which does the watering.
        if (!(well && well->getUpgrade() == cWell::AUTO_LEVEL) && level->m_grassZone.isInside(cursorPosition()))
            level->m_fieldClicked = true;
        cTutorial* tutorial = cTutorial::getInstance();
        if (!tutorial || !tutorial->getActiveTip()) return;
        const eTip tip = tutorial->getActiveTipId();
        if (tip != TIP_ANIMAL && tip != TIP_ANIMAL_ADD && tip != TIP_ANIMAL_REMOVE) return;
        // The three animal tips share this count. From 0, two presses only count, the third hides
        // the tip and leaves 3, and the fourth starts over at 1.
        Int& presses = processStatics().animalTipPresses;
        if (presses > 2)
            presses = 0;
        else if (presses == 2)
            tutorial->hideTip(tip, false);
        ++presses;
    QV_CATCH("void cLevel::onMouseClick(cView*)")
}

// ---------------------------------------------------------------- rules

void cLevel::processTrips() {
    const cCarMinimap* car = cCarMinimap::getInstance();
    const cAirMinimap* air = cAirMinimap::getInstance();
    const Bool running = (car && car->isTripActive()) || (air && air->isTripActive());
    // m_tripsUnbroken is true until the first trip starts, and after that as long as a car or air
    // trip is active. One pass with neither turns it false, and nothing here sets it back.
    if (!m_tripStarted) {
        if (running) m_tripStarted = true;
        m_tripsUnbroken = true;
    } else if (!running) {
        m_tripsUnbroken = false;
    }
}

void cLevel::processGrass() {
    QV_TRY
        const Float dt = frameDt();
        cWell* well = cWell::getInstance();
        if (!well) return;
        cStatusPanel* panel = cStatusPanel::getInstance();
        if (well->getUpgrade() == cWell::AUTO_LEVEL) {
            if (!well->isAutoMode()) return;
            m_grassTimer += dt;
            const ULong cost = well->getFillWellCost();
            // When the money is short the timer isn't reset, so the well waters in the first frame
            // the player can pay.
            if (!(m_grassAppearanceTime < m_grassTimer) || !panel || panel->getMoney() < cost) return;
            m_grassTimer = 0;
            Vector2 point = m_movingZone.getRandPos();
            const Rect& zone = m_movingZone.OutsideRect;
            // Keeps the point one ellipse radius inside the zone: with x from 100 to 500 and a
            // radius of 20, a point at 495 moves to 480.
            point.x = std::max(std::min(point.x, zone.x2 - m_ellipseRadiusX), zone.x1 + m_ellipseRadiusX);
            point.y = std::max(std::min(point.y, zone.y2 - m_ellipseRadiusY), zone.y1 + m_ellipseRadiusY);
            // Only a tile that takes grass is paid for; a miss costs just the wait, as the timer
            // is already back at 0.
            if (cGrass* grass = growGrassOrFishFeeding(point)) {
                startWateringEffect(grass, point);
                panel->changeMoney(panel->getMoney() - cost);
                panel->startFlyingMoneyEffect(cost);
            }
            return;
        }
        // A click counts for this pass only: both flags are set back below even when the well is
        // filling, so such a click is dropped and not served later.
        if (m_fieldClicked && m_clickFree && !well->isFilling()) {
            cTutorial* tutorial = cTutorial::getInstance();
            if (tutorial) tutorial->hideTip(Tip_Feeding, false);
            if (well->getWater() > 0) {
                well->setWater(well->getWater() - well->getDeltaWater());
                const Vector2 point = cursorPosition();
                if (iSoundManager* sound = iSoundManager::getInstance())
                    if (m_sounds[SOUND_FISH_FEEDING]) sound->playSoundImmediately(m_sounds[SOUND_FISH_FEEDING]);
                if (cGrass* grass = growGrassOrFishFeeding(point)) startWateringEffect(grass, point);
            } else {
                well->showArrowPointer();
                const WString key = modeKey(u"TipWaterWellEmptyCount");
                if (cProfile::getUInt(key) < EMPTY_WELL_TIP_LIMIT) {
                    sProcessStatics& statics = processStatics();
                    // The streak is read before this click is added. Quick clicks raise it from 1
                    // to 5, then the sixth finds 5 and tries the tip; a tip that comes up adds to
                    // the profile's count for this mode.
                    if (statics.emptyWellStreak % 5 == 0 && tutorial) {
                        const Vector2 at = well->getPosition();
                        if (tutorial->tryShowTip(Tip_WellWaterEmpty, this, &at, TIP_FLYING))
                            cProfile::setUInt(key, cProfile::getUInt(key) + 1);
                    }
                    const Float since = m_levelTime - statics.emptyWellLastClick;
                    // Clicks less than 2 seconds apart add to the streak, others restart it at 1.
                    // The last click may come from an earlier level with a later time, which makes
                    // since negative and also restarts it.
                    statics.emptyWellStreak = since > 0 && since < 2 ? statics.emptyWellStreak + 1 : 1;
                    statics.emptyWellLastClick = m_levelTime;
                }
            }
        }
        m_fieldClicked = false;
        m_clickFree = true;
    QV_CATCH("void cLevel::processGrass()")
}

// ---------------------------------------------------------------- effects

void cLevel::loadBattleParameters() {
    const Int world = m_record ? m_record->World : 0;
    if (world < 0 || world >= static_cast<Int>(std::size(WORLD_ENEMIES))) return;
    const String path = "Game/Characters/w" + std::to_string(world) + "/" + WORLD_ENEMIES[world] + ".xml";
    // The world's enemy joins the level's data with the enemies.
    iFileManager* files = iFileManager::getInstance();
    if (!files || !files->isExist(path)) return;
    const cResourceRef<iXML> enemy(cResourceManager::getInstance()->getXML(path));
    const WString sound = (*enemy)[u"BattleSound"];
    if (!sound.empty()) {
        iResourcePtr battle = cResourceManager::getInstance()->getSound(sound.narrow());
        if (m_battleSound) m_battleSound->release();
        m_battleSound = battle;
    }
    iXML* battle = nullptr;
    if (!enemy->get(String("Battle"), battle) || !battle) throw String();
    // One prototype is kept and only reloaded on later calls. It stays hidden, as
    // startBattleEffect works with copies of it.
    if (!m_battleProto) {
        m_battleProto = new cFieldObject<cPicture>(this);
    }
    m_battleProto->loadXML(battle);
    m_battleProto->hide();
}

void cLevel::loadFlyParameters() {
    iFileManager* files = iFileManager::getInstance();
    if (!files || !files->isExist(FLY_FILE)) return;
    const cResourceRef<iXML> fly(cResourceManager::getInstance()->getXML(FLY_FILE));
    readAttribute(fly.get(), u"SizeY", m_flySize);
    readAttribute(fly.get(), u"MaxY", m_flyHeight);
    readAttribute(fly.get(), u"RotateSpeed", m_flyRotateSpeed);
    readAttribute(fly.get(), u"Gravity", m_flyGravity);
    readAttribute(fly.get(), u"EndY", m_flyEndY);
    // Cleared first so that a second load replaces the intervals and doesn't add to them.
    m_flyIntervals.clear();
    iXML* intervals = nullptr;
    if (!fly->get(String("Intervals"), intervals) || !intervals) return;
    for (UInt i = 0; i < intervals->getNodeCount(); ++i) {
        iXML* item = nullptr;
        if (!intervals->get(i, item) || !item) continue;
        Vector2 interval(0, 0);
        readAttribute(item, u"Interval", interval);
        m_flyIntervals.push_back(interval);
    }
}

void cLevel::releaseGrassResources() noexcept {
    if (m_battleSound) m_battleSound->release();
    // Cleared so that a second call, or a later load, doesn't release the same sound again.
    m_battleSound = nullptr;
}

void cLevel::startMoveSizeRotateEffect(const cPicture* _picture, const Vector2& _from) {
    QV_TRY
        if (!_picture) return;
        // Without intervals the flight ends straight below its start.
        Float x = _from.x;
        if (!m_flyIntervals.empty()) {
            // Picks one interval at random and then a landing x within it: (200, 400) gives an x
            // from 200 to 400, at the height m_flyEndY.
            const Vector2& interval = m_flyIntervals[static_cast<size_t>(randomNext()) % m_flyIntervals.size()];
            x = randomFloat(interval.x, interval.y);
        }
        const Vector2 target(x, m_flyEndY);
        cMoveSizeRotateEffect* effect = new cMoveSizeRotateEffect(this, _picture, _from, target, m_flySize, m_flyHeight,
                                                                  m_flyRotateSpeed, m_flyGravity, nullptr, nullptr);
        effect->setPosition(_from);
        effect->show();
        effect->setDeep(1000.0f);
    QV_CATCH("void cLevel::startMoveSizeRotateEffect")
}

void cLevel::startBattleEffect(const Vector2& _pos) {
    QV_TRY
        if (m_battleProto) {
            // The effect gets a copy, so the prototype can serve the next battle. The copy goes to
            // discard as soon as the effect has been started with it.
            cFieldObject<cPicture>* copy = new cFieldObject<cPicture>(*m_battleProto);
            copy->setParent(this);
            copy->show();
            copy->enable();
            startMoveSizeRotateEffect(copy, _pos);
            discard(copy, String("Game/LevelGrass.cpp startBattleEffect"));
        }
        if (m_battleSound)
            if (iSoundManager* sound = iSoundManager::getInstance()) sound->playSoundImmediately(m_battleSound);
    QV_CATCH("void cLevel::startBattleEffect")
}

void cLevel::startWateringEffect(cGrass* _tuft, const Vector2& _pos) {
    QV_TRY
        if (!_tuft) return;
        new cFoodDropEffect(this, _pos, _tuft);
    QV_CATCH("cLevel::startWateringEffect")
}

cGrass* cLevel::growGrassOrFishFeeding(const Vector2& _pos) {
    QV_TRY
        const sTileIndex index = getGrassTileIndex(_pos);
        const Vector2 centre = getGrassTilePos(index);
        // A column past the last would be a tile of the next row, far off.
        sGrassTile* tile = findGrassTile(_pos);
        if (!tile || tile->outside) return nullptr;
        if (!tile->grass) {
            cGrass* grass = new cStorage<cGrass, 0>(this);
            // Until the tile holds it the tuft belongs to this function, so a failed setup has to
            // delete it.
            try {
                if (m_grassXml) grass->loadXML(m_grassXml);
                // Placed at the tile's centre and not at the click, so clicks within one tile feed
                // the same tuft.
                grass->setPosition(centre);
                grass->setValue(0.0f);
                grass->hide();
            } catch (...) {
                delete grass;
                throw;
            }
            tile->grass = grass;
        }
        cGrass* grass = tile->grass;
        const Float maximum = grass->getMaxValue();
        // Fills up a new or partly used tuft: with a maximum of 10, a value of 4 goes to 10 and is
        // set growing, while 12 is left as it is.
        if (!(grass->getValue() > maximum)) {
            grass->setValue(maximum);
            grass->setGrowing(true);
        }
        return grass;
    QV_CATCH("cLevel::growGrassOrFishFeeding")
}
