// What each shop tile's tip says at every level of its item, in the shop of
// each game mode, against what that level does in play: the cage's clicks to
// catch and the time each click holds a cage under way before it falls
// apart (from the enemies' definitions), the level from which a cat fetches
// whole piles, the dogs the level's dog button drops; each line also names
// what the next level adds, and the line of the top level names nothing
// more. No level is sold that changes nothing. The service buildings keep
// saying that they unlock upgrades in levels, and a house says the same at
// every level. Every line fits its tip, measured with the demo font. The
// cage's words are also played: at each level an intruder of the demo data
// is clicked as a player clicks it, and its cage catches and holds as long
// as the tile says.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/animals/Cage.h"
#include "Game/animals/Cat.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Text.h"
#include "progression/Shop.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "support/Unavailable.h"
#include "Storage.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// How far a line keeps from the tip's sides: the generated panel's rim
// (6.5 px of its picture, drawn at its own size) and 2 px to spare, as the
// layout walk judges a text in a bordered frame.
constexpr Float kTileTipSide = 8.5f;

struct sCageLevel {
    UInt clicks = 0;
    // The seconds one click holds the cage: what it adds over what the cage
    // loses a second.
    Float hold = 0;
    bool operator==(const sCageLevel& _o) const { return clicks == _o.clicks && hold == _o.hold; }
};

// The cage's records as every enemy of every world reads them; empty with a
// test failure when two enemies differ (a tile could not say both).
std::vector<sCageLevel> cageLevels() {
    std::vector<sCageLevel> levels;
    int read = 0;
    for (Int world = 0; world < 7; ++world)
        for (const char* name : ENEMY_NAMES) {
            const std::string path = "Game/Characters/w" + std::to_string(world) + "/" + name + ".xml";
            if (!std::filesystem::exists(qvtest::GameDriver::builtData() / path)) continue;
            const cResourceRef<iXML> xml(cResourceManager::getInstance()->getXML(String(path)));
            iXML* node = nullptr;
            if (!xml.get() || !xml->get(String("Cage"), node) || !node) {
                ADD_FAILURE() << path << " has no cage";
                continue;
            }
            cCage cage(nullptr);
            cage.loadXML(node);
            std::vector<sCageLevel> own;
            for (UInt r = 0; r < cCage::RECORDS; ++r) {
                const cCage::sUpgrade& record = cage.getRecord(r);
                // Each click adds the build speed; the enemy is caught once
                // the cage is full.
                own.push_back({static_cast<UInt>(std::ceil(record.maxValue / record.buildSpeed)),
                               record.buildSpeed * record.brokeTime / record.maxValue});
            }
            ++read;
            if (levels.empty()) levels = own;
            if (!(own == levels)) {
                ADD_FAILURE() << path << ": its cage levels differ from the other enemies'";
                return {};
            }
        }
    EXPECT_GT(read, 0) << "no enemy definition read";
    return levels;
}

std::string number(Float _v) {
    return std::fabs(_v - std::round(_v)) < 0.001f ? std::to_string(std::lround(_v)) : std::to_string(_v);
}

bool has(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

enum eTileKind { TILE_CAGE, TILE_CAT, TILE_DOG, TILE_BUILDING, TILE_HOUSE };

eTileKind kindOf(Int _item) {
    if (_item == cUpgrade::UpCage) return TILE_CAGE;
    if (_item == cUpgrade::UpCat) return TILE_CAT;
    if (_item == cUpgrade::UpDog) return TILE_DOG;
    return houseOfItem(_item) != PROD_HOUSE_COUNT ? TILE_HOUSE : TILE_BUILDING;
}

// What is wrong with the words of item _item at bought level _level (of
// _levels), "" when nothing: _now is what the level does, _next what the
// next one adds (empty at the top), _first the words at level 0.
std::string judge(Int _item, UInt _level, UInt _levels, const std::string& _now, const std::string& _next,
                  const std::string& _first, const std::vector<sCageLevel>& _cage, const cShopItem& _tile) {
    const bool top = _level >= _levels;
    if (_now.empty()) return "no words";
    switch (kindOf(_item)) {
        case TILE_CAGE: {
            if (_cage.empty()) return "";
            const sCageLevel& is = _cage[std::min<UInt>(_level, cCage::RECORDS - 1)];
            if (!has(_now, std::to_string(is.clicks) + " clicks") ||
                !has(_now, "each holds " + number(is.hold) + " s"))
                return "not " + std::to_string(is.clicks) + " clicks and " + number(is.hold) + " s a click";
            if (top) return _next.empty() ? "" : "a next level named at the top";
            const sCageLevel& then = _cage[std::min<UInt>(_level + 1, cCage::RECORDS - 1)];
            if (then == is) return "a level sold that changes nothing";
            if (then.clicks != is.clicks && !has(_next, "next: " + std::to_string(then.clicks) + " clicks"))
                return "the next level's clicks not named";
            if (then.hold != is.hold && !has(_next, number(then.hold) + " s")) return "the next level's time not named";
            return "";
        }
        case TILE_CAT: {
            // The cat's level: the item level the tile's levels bought reach.
            const UInt full = cCat::FULL_DROP_LEVEL;
            const UInt cat = _tile.itemLevelAt(_level);
            if (has(_now, "whole piles") != (cat >= full) || has(_now, "1 good") == (cat >= full))
                return "whole piles from cat level " + std::to_string(full) + " on, one good below";
            if (top) return _next.empty() ? "" : "a next level named at the top";
            // Below whole piles a cat fetches one good at every level, and
            // whole piles at every level from there: a level sold that does
            // not reach them, or past them, changes nothing it does.
            if (cat >= full || _tile.itemLevelAt(_level + 1) < full) return "a level sold that changes nothing";
            return _next == "next: whole piles" ? "" : "the next level's whole piles not named";
        }
        case TILE_DOG: {
            const UInt dogs = cDog::dogsBought(_level);
            if (!has(_now, " " + std::to_string(dogs) + (dogs == 1 ? " dog" : " dogs")))
                return "not " + std::to_string(dogs) + " dogs a purchase";
            if (top) return _next.empty() ? "" : "a next level named at the top";
            return _next == "next: " + std::to_string(cDog::dogsBought(_level + 1)) ? "" : "the next level's dogs";
        }
        case TILE_BUILDING:
            return has(_now, "upgrades in levels") && _next.empty() ? "" : "not the upgrades it unlocks in levels";
        case TILE_HOUSE:
            return _now + (_next.empty() ? "" : "; " + _next) == _first ? "" : "not the same at every level";
    }
    return "";
}

TEST(ShopTileWordsDemo, EveryTileSaysWhatEachLevelDoesAndWhatTheNextAddsInsideItsTip) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Bea"));
    const std::vector<sCageLevel> cage = cageLevels();
    for (const bool story : {false, true}) {
        isStoryMode = story;
        std::unique_ptr<cShop> shop;
        ASSERT_NO_THROW(shop = std::make_unique<cShop>(nullptr)) << errorTrace();
        for (Int item = 0; item < cUpgrade::ITEMS_COUNT; ++item) {
            cShopItem& tile = shop->getItem(item);
            cHouseTip& tip = tile.getTile().getTip();
            const auto what = tip.getTexts().find("What");
            ASSERT_NE(what, tip.getTexts().end()) << cUpgrade::itemNames[item].narrow();
            ASSERT_GT(tile.getLevelCount(), 0u);
            tile.setOffered(true);
            std::string first;
            for (UInt level = 0; level <= tile.getLevelCount(); ++level) {
                const std::string where = std::string(story ? "story" : "normal") + " shop, " +
                                          cUpgrade::itemNames[item].narrow() + " bought " + std::to_string(level);
                tile.setBoughtLevel(level);
                tile.setItemState();
                const std::string words = what->second->getText().narrow();
                if (level == 0) first = words;
                const size_t split = words.find("; ");
                const std::string now = words.substr(0, split);
                const std::string next = split == std::string::npos ? "" : words.substr(split + 2);
                const std::string fault = judge(item, level, tile.getLevelCount(), now, next, first, cage, tile);
                EXPECT_EQ(fault, "") << where << " says \"" << words << "\"";

                const Vector2 p = tip.getPosition(), half = tip.getSize() / 2;
                const qvtest::sRect panel{p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y};
                EXPECT_EQ(what->second->getLines().size(), 1u) << where << ": \"" << words << "\" on one line";
                for (cTextLine* line : what->second->getLines()) {
                    const qvtest::sRect r = qvtest::textRect(*line, line->getWidth(), line->getHeight());
                    EXPECT_TRUE(panel.contains(r, kTileTipSide)) << where << ": \"" << words << "\" " << qvtest::str(r)
                                                                 << " leaves its tip " << qvtest::str(panel);
                }
            }
        }
        shop.reset();
    }
    isStoryMode = false;
}

// The number of clicks and the seconds a cage tile's words give for the
// level ("N clicks, each holds T s": the first number of clicks and of
// seconds before "; next"). False when they do not say both.
bool cageWords(const std::string& _words, UInt& _clicks, Float& _hold) {
    static const std::regex said(R"((\d+) clicks[^;]*?(\d+(?:\.\d+)?) s\b)");
    std::smatch m;
    if (!std::regex_search(_words, m, said)) return false;
    _clicks = static_cast<UInt>(std::stoul(m[1].str()));
    _hold = std::stof(m[2].str());
    return _clicks > 0 && _hold > 0;
}

// A click where the intruder's picture was drawn last, in its middle.
void clickIntruder(qvtest::GameDriver& _game, cEnemy& _enemy) {
    const iGraphics::sSprite& drawn = _enemy.getSprite();
    _game.clickAt((drawn.m_topLeft.x + drawn.m_bottomRight.x) / 2, (drawn.m_topLeft.y + drawn.m_bottomRight.y) / 2);
}

// The cage tile's words at every level the normal shop sells and at its top,
// played on Forge with the demo data's intruders: one click holds the cage
// for the seconds the words say, not a frame less (nor much more), then its
// bars go; the clicks they name, at a player's pace, catch the intruder, and
// one click fewer does not.
TEST(ShopTileWordsDemo, EveryCageLevelHoldsAndCatchesAsItsTileSays) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    constexpr Float kPace = 0.4f;
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Bea"));
    std::vector<std::string> words;
    {
        std::unique_ptr<cShop> shop;
        ASSERT_NO_THROW(shop = std::make_unique<cShop>(nullptr)) << errorTrace();
        cShopItem& tile = shop->getItem(cUpgrade::UpCage);
        const auto what = tile.getTile().getTip().getTexts().find("What");
        ASSERT_NE(what, tile.getTile().getTip().getTexts().end());
        tile.setOffered(true);
        for (UInt level = 0; level <= tile.getLevelCount(); ++level) {
            tile.setBoughtLevel(level);
            tile.setItemState();
            words.push_back(what->second->getText().narrow());
        }
    }
    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(1);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, 30, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 10, "the field landing"));
    auto intruder = [&]() -> cEnemy* {
        const std::set<cEnemy*> before(cRegistry<cEnemy>::storage.begin(), cRegistry<cEnemy>::storage.end());
        level->createEnemy(0);
        for (cEnemy* enemy : cRegistry<cEnemy>::storage)
            if (!before.count(enemy)) return enemy;
        return nullptr;
    };
    for (UInt bought = 0; bought < words.size(); ++bought) {
        SCOPED_TRACE("cage bought " + std::to_string(bought) + ": \"" + words[bought] + "\"");
        UInt clicks = 0;
        Float hold = 0;
        ASSERT_TRUE(cageWords(words[bought], clicks, hold));
        cProfile::setUInt(modeKey(u"UpCage"), bought);

        // One click: the cage stands for the seconds one click holds.
        cEnemy* held = intruder();
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(game.until([&] { return held->isOnGround(); }, 10, "the intruder landing"));
        clickIntruder(game, *held);
        ASSERT_TRUE(held->getCage()->isOwnVisible()) << "the click missed the intruder";
        // The press was the click's second frame, the release its third.
        const double pressed = game.gameTime() - 0.02;
        ASSERT_TRUE(game.until([&] { return !held->getCage()->isOwnVisible(); }, hold + 5, "the cage falling apart"));
        const double stood = game.gameTime() - pressed;
        EXPECT_GE(stood, hold - 0.021) << "the cage opened after " << stood << " s";
        EXPECT_LE(stood, hold + 0.25) << "the cage opened after " << stood << " s";
        held->battle();

        // The clicks the words name, a player's pace apart, catch it; one
        // fewer does not.
        cEnemy* caught = intruder();
        ASSERT_NE(caught, nullptr);
        ASSERT_TRUE(game.until([&] { return caught->isOnGround(); }, 10, "the intruder landing"));
        // A caught intruder goes at the end of its frame.
        auto gone = [&] { return !cRegistry<cEnemy>::isAlive(caught) || caught->isGone(); };
        for (UInt click = 1; click <= clicks; ++click) {
            ASSERT_FALSE(gone()) << "caught after " << click - 1 << " clicks";
            clickIntruder(game, *caught);
            if (click < clicks) {
                ASSERT_TRUE(game.runFor(kPace - 0.06f));
            }
        }
        EXPECT_TRUE(gone()) << "not caught by " << clicks << " clicks " << kPace << " s apart";
    }
    cProfile::setUInt(modeKey(u"UpCage"), 0);
    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
