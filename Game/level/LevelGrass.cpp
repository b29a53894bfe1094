// The level's grass-tile grid, the well's rules per frame (watering clicks
// and the automatic well), the field press and the effects of watering and
// of things flying off the field.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "Game/Tutorial/Tutorial.h"
#include "Game/hud/CarMinimap.h"
#include "Game/hud/AirMinimap.h"
#include "Game/level/FieldObject.h"
#include "Game/effects/FoodDropEffect.h"
#include "Game/scenery/Grass.h"
#include "Game/level/Level.h"
#include "Game/effects/MoveSizeRotateEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Common/GameMode.h"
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

// Without an input logic the cursor counts as being at the origin.
Vector2 cursorPosition() {
    iLogic* logic = iLogic::getInstance();
    return logic ? logic->getCursorPosition() : Vector2(0, 0);
}

// A quotient cut toward zero, kept within what an Int holds.
Int truncated(Float _value) {
    // Only a NaN differs from itself. It is turned into 0 here because clamping would let it
    // through and converting it to an integer is undefined.
    if (!(_value == _value)) return 0;
    // The bounds keep the conversion defined for huge quotients. 2.9 gives 2 and -0.5 gives 0.
    return static_cast<Int>(std::clamp(_value, -1.0e9f, 1.0e9f));
}

}  // namespace

// The record is made at the first call and lives until the program ends, so each level sees the
// values the last one left unless they are reset.
cLevel::sProcessStatics& cLevel::processStatics() {
    static sProcessStatics statics;
    return statics;
}

// ---------------------------------------------------------------- grid

void cLevel::buildGrassGrid() {
    const Float w = m_grassTileDistance.x;
    const Float h = m_grassTileDistance.y;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes,
    // before the divisions below.
    if (!(w > 0) || !(h > 0)) throw "Invalid NearestGrassTilesDistance.";
    const Rect& zone = m_movingZone.OutsideRect;
    // Only whole tiles count: a zone 100 wide with tiles of 30 gets 3 columns, and the last 10
    // units have none.
    m_grassColumns = std::max(0, truncated((zone.x2 - zone.x1) / w));
    m_grassRows = std::max(0, truncated((zone.y2 - zone.y1) / h));
    // Replaces the whole grid, so tuft pointers held by an earlier one are forgotten without the
    // tufts being deleted.
    m_grassTiles.assign(static_cast<size_t>(m_grassColumns) * static_cast<size_t>(m_grassRows), sGrassTile());
    for (Int row = 0; row < m_grassRows; ++row) {
        for (Int column = 0; column < m_grassColumns; ++column) {
            const sTileIndex index{column, row};
            // Decided once from the tile's centre, so a tile cut by the edge of the grass zone
            // belongs to the side its centre is on. A later change of the zone needs a new grid.
            getGrassTile(index)->outside = !m_grassZone.isInside(getGrassTilePos(index));
        }
    }
}

// Tiles are stored row by row: with 10 columns, column 3 of row 2 is entry 23. The product is
// formed in 64 bits so it cannot overflow, and only the resulting entry is checked, not the column
// by itself.
cLevel::sGrassTile* cLevel::getGrassTile(const sTileIndex& _index) {
    const LongLong index = static_cast<LongLong>(_index.row) * m_grassColumns + _index.column;
    if (index < 0 || index >= static_cast<LongLong>(m_grassTiles.size())) return nullptr;
    return &m_grassTiles[static_cast<size_t>(index)];
}

// Gives the centre of a tile, with odd rows shifted right by half a tile like bricks. In a zone
// starting at 0,0 with tiles of 40 by 20, column 1 of row 1 lies at x = 40 + 20 + 20 = 80 and y =
// 20 + 10 = 30.
Vector2 cLevel::getGrassTilePos(const sTileIndex& _index) const {
    const Float w = m_grassTileDistance.x;
    const Float h = m_grassTileDistance.y;
    const Rect& zone = m_movingZone.OutsideRect;
    Float x = zone.x1 + static_cast<Float>(_index.column) * w + w / 2;
    if (_index.row % 2 != 0) x += w / 2;
    return Vector2(x, zone.y1 + static_cast<Float>(_index.row) * h + h / 2);
}

// The reverse of getGrassTilePos. With the same 40 by 20 tiles, the point 80,30 gives row 1 (30 /
// 20 = 1.5), then 80 - 20 = 60 and column 1 (60 / 40 = 1.5). The row has to be found first, as its
// parity decides the shift.
cLevel::sTileIndex cLevel::getGrassTileIndex(const Vector2& _pos) const {
    const Rect& zone = m_movingZone.OutsideRect;
    sTileIndex index;
    index.row = m_grassTileDistance.y > 0 ? truncated((_pos.y - zone.y1) / m_grassTileDistance.y) : 0;
    Float dx = _pos.x - zone.x1;
    if (index.row % 2 != 0) dx -= m_grassTileDistance.x / 2;
    index.column = m_grassTileDistance.x > 0 ? truncated(dx / m_grassTileDistance.x) : 0;
    // Points left of or above the grid, and those in the half-tile gap at the start of an odd row,
    // are taken to the first column or row. The upper ends are not limited here; findGrassTile
    // refuses them.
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

// Only cuts the tile's link to its tuft and deletes nothing. The next watering of that tile then
// makes a new tuft.
void cLevel::clearGrassTile(const Vector2& _pos) {
    if (sGrassTile* tile = findGrassTile(_pos)) tile->grass = nullptr;
}

void cLevel::deleteGrasses() noexcept {
    try {
        for (sGrassTile& tile : m_grassTiles) {
            cGrass* grass = tile.grass;
            // The link is cut before the deletion, so the tile does not point at a dying tuft even
            // if the deletion calls back into the level.
            tile.grass = nullptr;
            deleteView(grass);
        }
        cStorage<cGrass, 0>::destroyAll(false);
    } catch (...) {
        logError("cLevel::deleteObjectsAndGrasses: " + errorTrace());
        clearErrorTrace();
    }
}

namespace {

// The live tufts in square cells of the field, so that a hungry animal looks
// at the tufts near it instead of every tuft. Built again whenever a tuft
// comes, goes or moves (cGrass counts those) or the registry changes size;
// a tuft's amount is looked at when asked, as it changes all the time.
class cGrassCells {
public:
    // Loose tufts are tried first, then cells in growing square rings around the point. The grid
    // only saves work: the answer must equal that of a plain walk over all tufts.
    cGrass* closest(const Vector2& _pos) {
        refresh();
        // What a walk over every tuft in the order they were made finds: the
        // nearest tuft with grass left, the earliest made among equals, none
        // farther than the walk's starting distance.
        cGrass* best = nullptr;
        Float bestDistance = kFarthest;
        const auto consider = [&](cGrass* _grass) {
            // Tufts eaten down to zero are passed over, as is a NaN amount.
            if (!(_grass->getValue() > 0)) return;
            const Vector2 d = _grass->getPosition() - _pos;
            const Float distance = d.x * d.x + d.y * d.y;
            // Rings do not follow the order of creation, so equal distances are settled by the
            // serial number. The test of best is needed because a tuft at exactly the starting
            // distance ties before any has been chosen.
            if (distance < bestDistance ||
                (distance == bestDistance && best && _grass->getCreationSerial() < best->getCreationSerial())) {
                bestDistance = distance;
                best = _grass;
            }
        };
        for (cGrass* grass : m_loose) consider(grass);
        // A point that is not finite has no cell to start from. The plain walk then finds nothing,
        // because no distance from such a point compares below the limit.
        if (m_columns == 0 || !(std::isfinite(_pos.x) && std::isfinite(_pos.y))) {
            for (const auto& cell : m_cells)
                for (cGrass* grass : cell) consider(grass);
            return best;
        }
        // Rounded down rather than toward zero, so a point just left of the grid gets cell -1 and
        // not cell 0.
        const Float fx = std::floor((_pos.x - m_x0) / m_size), fy = std::floor((_pos.y - m_y0) / m_size);
        // Limits the value before the conversion, which is undefined for a float outside the
        // integer's range.
        const Int cx = static_cast<Int>(std::clamp(fx, -1.0e6f, 1.0e6f));
        const Int cy = static_cast<Int>(std::clamp(fy, -1.0e6f, 1.0e6f));
        // Rings of cells around the point's cell, until no cell of the next
        // ring can hold a tuft as near as the best (the point may lie
        // anywhere in its cell, outside the grid too).
        const Int lastColumn = m_columns - 1, lastRow = m_rows - 1;
        // The first ring that touches the grid. With 10 columns and the point's cell at column -3,
        // rings 0 to 2 hold no cells and the search starts at 3.
        const Int first = std::max({0, -cx, cx - lastColumn, -cy, cy - lastRow});
        // The ring that reaches the grid's farthest side. With 10 columns, column 2 needs max(2,
        // 7) = 7, unless the rows need more.
        const Int farthest = std::max({cx, lastColumn - cx, cy, lastRow - cy});
        const auto visit = [&](Int _x, Int _y) {
            for (cGrass* grass :
                 m_cells[static_cast<size_t>(_y) * static_cast<size_t>(m_columns) + static_cast<size_t>(_x)])
                consider(grass);
        };
        for (Int ring = first; ring <= farthest; ++ring) {
            // A cell in a ring is at least ring - 1 whole cells away. With cells of 32, ring 3
            // starts no nearer than 64, or 4096 squared, so a best of 4000 ends the search. An
            // equal gap goes on, since a tuft at the same distance may be older. For rings 0 and 1
            // the gap is zero and says nothing.
            if (ring > 1) {
                const Float gap = static_cast<Float>(ring - 1) * m_size;
                if (gap * gap > bestDistance) break;
            }
            const Int left = std::max(0, cx - ring), right = std::min(lastColumn, cx + ring);
            for (Int y = std::max(0, cy - ring); y <= std::min(lastRow, cy + ring); ++y) {
                // The top and bottom rows of a ring are visited in full, the rows between only at
                // their two ends. No cell is visited twice, and ring 0 is the one cell of the
                // point itself.
                if (y == cy - ring || y == cy + ring) {
                    for (Int x = left; x <= right; ++x) visit(x, y);
                } else {
                    if (cx - ring >= 0) visit(cx - ring, y);
                    if (cx + ring <= lastColumn) visit(cx + ring, y);
                }
            }
        }
        return best;
    }

private:
    static constexpr Float kFarthest = 1e10f;
    static constexpr Int kMaxSide = 64;

    // Finds the bounds of the placeable tufts, chooses a cell size from them, then sorts every
    // tuft into a cell or the loose list. closest calls it first, because the lists hold plain
    // pointers that must not outlive a change of the registry.
    void refresh() {
        const auto& tufts = cRegistry<cGrass>::storage;
        // All three must hold to keep the old cells. The change count alone tells of moves, which
        // leave the size as it was.
        if (m_built && m_generation == cGrass::getChangeCount() && m_count == tufts.size()) return;
        m_built = true;
        m_generation = cGrass::getChangeCount();
        m_count = tufts.size();
        m_loose.clear();
        // Emptied before the resize, which keeps the surviving cells together with whatever they
        // hold.
        for (auto& cell : m_cells) cell.clear();
        Float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (cGrass* grass : tufts) {
            const Vector2 p = grass->getPosition();
            // A tuft at an odd place must not stretch the bounds, or all the others would crowd
            // into a few huge cells.
            if (!placeable(p)) continue;
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        m_x0 = x0;
        m_y0 = y0;
        // Cells of at least 32 units, at most kMaxSide to a side.
        m_size = std::max({32.0f, (x1 - x0) / kMaxSide, (y1 - y0) / kMaxSide});
        // A span of 100 gives cells of 32 and 3 + 1 = 4 columns. A span of 6400 gives cells of 100
        // and 64 + 1 = 65, cut to 64. With no placeable tuft there are no cells at all.
        m_columns = any ? std::min(kMaxSide, static_cast<Int>((x1 - x0) / m_size) + 1) : 0;
        m_rows = any ? std::min(kMaxSide, static_cast<Int>((y1 - y0) / m_size) + 1) : 0;
        m_cells.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
        for (cGrass* grass : tufts) {
            const Vector2 p = grass->getPosition();
            if (!placeable(p)) {
                m_loose.push_back(grass);
                continue;
            }
            // Brings a tuft on the far edge into the last cell: at 6400 with cells of 100 the
            // quotient is 64, while the last column is 63.
            const Int x = std::min(m_columns - 1, static_cast<Int>((p.x - m_x0) / m_size));
            const Int y = std::min(m_rows - 1, static_cast<Int>((p.y - m_y0) / m_size));
            m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_columns) + static_cast<size_t>(x)].push_back(grass);
        }
    }
    // Tufts at odd places (far off, not a number) are looked at every time.
    static bool placeable(const Vector2& _p) {
        return std::isfinite(_p.x) && std::isfinite(_p.y) && std::abs(_p.x) < 1.0e6f && std::abs(_p.y) < 1.0e6f;
    }

    // Makes the first call build even when the count and generation happen to equal their starting
    // zeros.
    bool m_built = false;
    UInt m_generation = 0;
    size_t m_count = 0;
    Float m_x0 = 0, m_y0 = 0, m_size = 32;
    Int m_columns = 0, m_rows = 0;
    // Cells are stored row by row, m_columns to a row. The tufts are not owned.
    std::vector<std::vector<cGrass*>> m_cells;
    std::vector<cGrass*> m_loose;
};

}  // namespace

// One index serves all levels, as the tuft registry it mirrors is shared too. The result is null
// when no tuft with grass left lies within 100000 units.
cGrass* cLevel::getClosestGrass(const Vector2& _pos) {
    QV_TRY
        static cGrassCells cells;
        return cells.closest(_pos);
    QV_CATCH("cGrass *cLevel::getClosestGrass(const Vector2 &_pos)")
}

// ---------------------------------------------------------------- the press

void cLevel::onMouseClickHandler(void* _view) { onMouseClick(static_cast<cView*>(_view)); }

// A press on the field is only noted in m_fieldClicked; the watering itself happens when
// processGrass next runs. The rest of the method counts presses while an animal tip is shown.
void cLevel::onMouseClick(cView*) {
    QV_TRY
        cLevel* level = getInstance();
        if (!level) return;
        const cWell* well = cWell::getInstance();
        cTutorial* tutorial = cTutorial::getInstance();
        // A press on a tip's panel is the tip's (its OK), not the ground's.
        const Vector2& cursor = cursorPosition();
        // With the automatic well, presses do not water, so none is noted.
        if (!(well && well->getUpgrade() == cWell::AUTO_LEVEL) && level->m_grassZone.isInside(cursor) &&
            !(tutorial && tutorial->takesPressAt(cursor)))
            level->m_fieldClicked = true;
        if (!tutorial || !tutorial->getActiveTip()) return;
        const eTip tip = tutorial->getActiveTipId();
        if (tip != TIP_ANIMAL && tip != TIP_ANIMAL_ADD && tip != TIP_ANIMAL_REMOVE) return;
        Int& presses = processStatics().animalTipPresses;
        // The count goes 1, 2, 3 and then starts again at 1. The third press finds 2 and hides the
        // tip; the fourth finds 3 and is counted as a first. The three animal tips share this
        // count.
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
    // Until a first trip starts the flag is held true. From then on a single call with neither
    // vehicle under way clears it, and later trips do not set it again here. A missing minimap
    // counts as no trip.
    if (!m_tripStarted) {
        if (running) m_tripStarted = true;
        m_tripsUnbroken = true;
    } else if (!running) {
        m_tripsUnbroken = false;
    }
}

// Works in one of two ways. The automatic well grows tufts at random points on a timer and pays
// with money; any other well answers the press noted by onMouseClick and pays with water.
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
            // Leaves the timer running when money is short, so the tuft comes as soon as the cost
            // can be met instead of after another full wait. The test also keeps the unsigned
            // subtraction below from wrapping.
            if (!(m_grassAppearanceTime < m_grassTimer) || !panel || panel->getMoney() < cost) return;
            m_grassTimer = 0;
            Vector2 point = m_movingZone.getRandPos();
            const Rect& zone = m_movingZone.OutsideRect;
            // Holds the point one ellipse radius inside the zone: with a zone from 0 to 800 and a
            // radius of 50, 790 becomes 750.
            point.x = std::max(std::min(point.x, zone.x2 - m_ellipseRadiusX), zone.x1 + m_ellipseRadiusX);
            point.y = std::max(std::min(point.y, zone.y2 - m_ellipseRadiusY), zone.y1 + m_ellipseRadiusY);
            // Money is taken only when a tile accepted the point. The timer has been reset either
            // way, so a miss costs a wait but no money.
            if (cGrass* grass = growGrassOrFishFeeding(point)) {
                startWateringEffect(grass, point);
                panel->changeMoney(panel->getMoney() - cost);
                panel->startFlyingMoneyEffect(cost);
            }
            return;
        }
        // The press counts only if nothing cleared m_clickFree since the last run and the well is
        // not being filled. Otherwise it is dropped below, not kept for later.
        if (m_fieldClicked && m_clickFree && !well->isFilling()) {
            cTutorial* tutorial = cTutorial::getInstance();
            if (tutorial) tutorial->hideTip(Tip_Feeding, false);
            if (well->getWater() > 0) {
                // The press itself uses the water, before it is known whether the tile under the
                // cursor can grow anything.
                well->setWater(well->getWater() - well->getDeltaWater());
                const Vector2 point = cursorPosition();
                if (iSoundManager* sound = iSoundManager::getInstance())
                    if (m_sounds[SOUND_FISH_FEEDING]) sound->playSoundImmediately(m_sounds[SOUND_FISH_FEEDING].get());
                if (cGrass* grass = growGrassOrFishFeeding(point)) startWateringEffect(grass, point);
            } else {
                well->showArrowPointer();
                const WString key = modeKey(u"TipWaterWellEmptyCount");
                // The profile counts the tips really shown, so this limit holds across levels. The
                // arrow above appears at each empty press regardless.
                if (cProfile::getUInt(key) < EMPTY_WELL_TIP_LIMIT) {
                    sProcessStatics& statics = processStatics();
                    // The streak is tested before this press is added. After a restart at 1, four
                    // more quick presses bring it to 5, and the next press tries the tip.
                    if (statics.emptyWellStreak % 5 == 0 && tutorial) {
                        const Vector2 at = well->getPosition();
                        if (tutorial->tryShowTip(Tip_WellWaterEmpty, this, &at, TIP_FLYING))
                            cProfile::setUInt(key, cProfile::getUInt(key) + 1);
                    }
                    const Float since = m_levelTime - statics.emptyWellLastClick;
                    // Presses less than 2 apart extend the streak. The last press may stem from an
                    // earlier level whose clock ran further: at time 3 after a press at 200 the
                    // difference is -197, so the streak starts again at 1.
                    statics.emptyWellStreak = since > 0 && since < 2 ? statics.emptyWellStreak + 1 : 1;
                    statics.emptyWellLastClick = m_levelTime;
                }
            }
        }
        m_fieldClicked = false;
        // Whatever blocks a press has to clear this flag again for each run.
        m_clickFree = true;
    QV_CATCH("void cLevel::processGrass()")
}

// ---------------------------------------------------------------- effects

void cLevel::loadBattleParameters() {
    // A level without a record takes the files of world 0; a world without an entry in the table
    // leaves the battle parameters as they are.
    const Int world = m_record ? m_record->World : 0;
    if (world < 0 || world >= static_cast<Int>(std::size(WORLD_ENEMIES))) return;
    const String path = "Game/Characters/w" + std::to_string(world) + "/" + WORLD_ENEMIES[world] + ".xml";
    const cResourceRef<iXML> enemy(cResourceManager::getInstance()->getXML(path));
    // The sound is optional, and a missing one leaves the current sound in place. The Battle node
    // below is required: without it the load throws.
    const WString sound = (*enemy)[u"BattleSound"];
    if (!sound.empty()) {
        iResourcePtr battle = cResourceManager::getInstance()->getSound(sound.narrow());
        m_battleSound.reset(battle);
    }
    iXML* battle = nullptr;
    if (!enemy->get(String("Battle"), battle) || !battle) throw String();
    // The picture is created once and reloaded by later calls. It stays hidden, as
    // startBattleEffect shows copies of it.
    if (!m_battleProto) {
        m_battleProto = treeOwned(new cFieldObject<cPicture>(this));
    }
    m_battleProto->loadXML(battle);
    m_battleProto->hide();
}

void cLevel::loadFlyParameters() {
    const cResourceRef<iXML> fly(cResourceManager::getInstance()->getXML(FLY_FILE));
    readAttribute(fly.get(), u"SizeY", m_flySize);
    readAttribute(fly.get(), u"MaxY", m_flyHeight);
    readAttribute(fly.get(), u"RotateSpeed", m_flyRotateSpeed);
    readAttribute(fly.get(), u"Gravity", m_flyGravity);
    readAttribute(fly.get(), u"EndY", m_flyEndY);
    // Cleared first so that a second load does not add to the old intervals. Without an Intervals
    // node the list stays empty, which startMoveSizeRotateEffect allows for.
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

void cLevel::releaseGrassResources() noexcept { m_battleSound.reset(); }

void cLevel::startMoveSizeRotateEffect(const cPicture* _picture, const Vector2& _from) {
    QV_TRY
        if (!_picture) return;
        // Without intervals the flight ends straight below its start.
        Float x = _from.x;
        if (!m_flyIntervals.empty()) {
            const Vector2& interval = m_flyIntervals[static_cast<size_t>(randomNext()) % m_flyIntervals.size()];
            // The interval holds field positions, not offsets, so the landing point does not
            // depend on where the flight began.
            x = randomFloat(interval.x, interval.y);
        }
        const Vector2 target(x, m_flyEndY);
        cMoveSizeRotateEffect* effect = treeOwned(new cMoveSizeRotateEffect(
            this, _picture, _from, target, m_flySize, m_flyHeight, m_flyRotateSpeed, m_flyGravity, nullptr, nullptr));
        effect->setPosition(_from);
        effect->show();
        effect->setDeep(1000.0f);
    QV_CATCH("void cLevel::startMoveSizeRotateEffect")
}

void cLevel::startBattleEffect(const Vector2& _pos) {
    QV_TRY
        if (m_battleProto) {
            // A copy flies so that the hidden prototype is ready for the next battle.
            cFieldObject<cPicture>* copy = treeOwned(new cFieldObject<cPicture>(*m_battleProto));
            copy->setParent(this);
            copy->show();
            copy->enable();
            startMoveSizeRotateEffect(copy, _pos);
            // Must come last, because the effect is built from the copy.
            discard(copy, String("Game/level/LevelGrass.cpp startBattleEffect"));
        }
        // The sound does not depend on the picture and plays even when no prototype was loaded.
        if (m_battleSound)
            if (iSoundManager* sound = iSoundManager::getInstance()) sound->playSoundImmediately(m_battleSound.get());
    QV_CATCH("void cLevel::startBattleEffect")
}

void cLevel::startWateringEffect(cGrass* _tuft, const Vector2& _pos) {
    QV_TRY
        if (!_tuft) return;
        // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
        treeOwned(new cFoodDropEffect(this, _pos, _tuft));
    QV_CATCH("cLevel::startWateringEffect")
}

// Makes sure the tile under the point has a full tuft and returns it, whether new or already
// there. Null means the point is off the grid or on an outside tile; the automatic well then takes
// no money.
cGrass* cLevel::growGrassOrFishFeeding(const Vector2& _pos) {
    QV_TRY
        const sTileIndex index = getGrassTileIndex(_pos);
        const Vector2 centre = getGrassTilePos(index);
        // A column past the last would be a tile of the next row, far off.
        sGrassTile* tile = findGrassTile(_pos);
        if (!tile || tile->outside) return nullptr;
        if (!tile->grass) {
            cGrass* grass = treeOwned(new cStorage<cGrass, 0>(this));
            try {
                if (m_grassXml) grass->loadXML(m_grassXml.get());
                // The tuft stands at the tile's centre, not at the point, so repeated waterings of
                // one tile share one tuft.
                grass->setPosition(centre);
                grass->setValue(0.0f);
                grass->hide();
            } catch (...) {
                // The view tree already holds the new tuft, so a failed setup has to remove it.
                // The tile is linked only after the setup succeeds and thus never keeps a
                // half-loaded one.
                deleteView(grass);
                throw;
            }
            tile->grass = grass;
        }
        cGrass* grass = tile->grass;
        const Float maximum = grass->getMaxValue();
        // A tuft at or below its maximum is filled and set growing; one above it is left alone
        // rather than cut down.
        if (!(grass->getValue() > maximum)) {
            grass->setValue(maximum);
            grass->setGrowing(true);
        }
        return grass;
    QV_CATCH("cLevel::growGrassOrFishFeeding")
}
