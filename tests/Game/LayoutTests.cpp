// Every screen and panel of both game modes, as the screen tour reaches them
// on the whole-game driver, checked the way a player reads them: every text
// line shown (numbers at their widest, a plot's price with its hover wave) lies
// inside its frame (the panel the player sees around it: a card laid over
// its line, a shop tile beside its caption), no two texts overlap, no icon is
// drawn over a text nor a text run into an icon beside it, no button is
// covered by another
// button that would take its click, no button is drawn under its own panel
// nor laid on a card across the card's edge,
// and no tip is shown without a text. The walk rests the pointer on every
// button and sensor of the menus, the map, the shop, the galleries, the HUD
// and the panels, and visits each hover tip that opens: a tip stands inside
// the screen, leaves the pointed control and the texts on it visible, and
// the screen's own texts that lie on no button and in no other item (its
// title, its counters);
// no text of the screen is drawn over it. Other controls and other items'
// labels it may cover: it is a pop-up, gone when the pointer moves on. Its
// own texts are drawn over its panel. A
// box of wrapped text that holds one of a known set of texts (the award
// pop-up any award's congratulation or description, an award's tip any
// description, a tutorial's tip any tip's text, a plot's hover tip either
// rubble text, a level's line on the map any level's name) is laid out with
// every text of the set, each line inside the box's frame: the text seen on
// the walk is not the only one a player meets.
// Texts are measured by the game's own
// line layout over the demo fonts, which the asset generator renders with
// FreeType from the pinned face. A text in a frame the generator draws with
// a border (a panel's rim, a button's outline: tools/assetgen/assets.txt
// names them) lies inside the border, with room to spare at its sides: a
// glyph on the rim fails.
//
// Every piece is drawn in its layer: the level's panels (the drop-in panels,
// the trade screens, the finish panel) over the HUD (the status bar, the buy
// bar, their hover tips, the trip strips) over the field (the buildings,
// animals, goods, drops and what flies over the backdrop, the depot's
// goods); where a piece of a lower layer is drawn over a higher one where
// both are opaque (read from the pictures' alpha), the check fails. The walk
// looks at the level's start with its animals falling (and as one passes
// the HUD's bars), the trade screens as they fade in over the level with a
// drop of the well still in flight, the depot full of goods and the award
// the manager brings as it stands grown over the screen that earned it. The
// depot's goods stand clear of the building. A tutorial's tip leaves
// readable the label of the control its arrow points at and every title of
// the screen (a level's name on the map, a panel's title), and hides no
// building or plot of the field (nor a button of the animal shop's bar) but
// the one it points at, nor a good of the depot's rows, nor a good of the
// field but under a tip that holds the level until OK (a blocking tip),
// where the good waits; a field
// object's hover tip hides no other building, plot or good; the award's
// pop-up covers no title. A plot's price with its coin lies on the plot,
// inside its rim, where the rim rounds its corners too; a tutorial's tip
// covers neither the coin of the price it points at nor the level badge of
// the building it points at.
//
// A count on a box of the depot's rows stays in its box (the good's icon
// with the box under it) and off every other box's good.
//
// No text crosses the frame it sits in: it stays inside the thin inner line
// of a frame drawn with one (above and below too), else inside its rim,
// with a field's caret as part of its typed text; a hover tip's bar stays
// inside the tip's inner line; a wrapped line begins at its word, never
// with the blank it was broken at. The walk types the longest name a
// player can into the name fields and lists and deletes that player.
//
// What waits for an answer stands clear: no tutorial's tip nor hover tip is
// drawn over a dialog (a question, a message box, a panel dropped in over
// the level) or its buttons. No good is drawn under the tile or slot that
// holds it. A tutorial's tip covers no price, label or button of what it
// points at (the building, plot, map line or shop item its arrow ends on;
// for a tip without an arrow, the screen it explains), nor anything a player
// reads on a line of the map (a name, a goal with its amount, a prize's
// caption, coin and sum), whichever line it points at. A tutorial's tip on a
// trade screen hides no row of goods or animals but the one its arrow sits
// on, nor a place or box of the screen's hold. A hover tip is drawn opaque, and nothing of the screen is drawn over it.
//
// One hover tip stands at a time, and none over another control of the kind
// it was opened on (another animal of the shop bar, another card of the
// shop): a click on the tip's words would go to that one. A trade screen's
// tutorial tip goes with the screen: none is left standing once it closed.
// A building's upgrade price stays on its button under hover.
//
// What a tip names stays in sight: a tutorial tip's arrow points at it from
// beside it, its point on no text, coin or badge, and neither its box nor
// its button hides it (an arrow at an animal is not drawn across the
// animal); the walk shows every tip of each level as it first shows, in
// every level of both modes. A building's upgrade button's hover tip stands
// beside the button. No button lies over the depot's goods nor shares a place
// with a good of the field, the well's mark stands on the well, the
// airplane's cargo slots lie clear of its body and its level mark, and the
// animal shop's buttons stand at one spacing.
//
// A hover tip keeps clear of the HUD's trip strips (a vehicle's trip and its
// sum stay in sight). A tutorial tip whose words ask for a click at a button
// of a screen or of the HUD points at it: a press at its arrow's point
// reaches that button, clear of every other one. One that asks for a click
// at a piece of the field (a building, a plot, a good, a cage, what walks)
// is pressed there as the input hands a press on (each button's hit test
// with its mask, the deep set's topmost): the press reaches what its words
// name (the piece it was shown for, a part of it too: the well's mark and
// price) and nothing else. No tutorial tip covers a sum of money: a prize,
// a price tag, a plot's price sign, a building's upgrade price.
//
// An exception is a line of tests/Game/LayoutAllowList.txt, one per reason:
//   screens | rule | control [| other control] | reason
// with patterns over the screens and the controls ("*", "{a,b}"); a fault
// found that no line matches whole fails the test and names the screen, the
// rule, the controls and their extents.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "progression/AwardPanel.h"
#include "support/ScreenRect.h"
#include "Common/SystemMessage.h"
#include "Common/YesNoPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/buildings/HousePlace.h"
#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/ScreenTour.h"
#include "Common/GamePanel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/hud/TripStrip.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/Car.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/vehicles/TradeScreen.h"
#include "Game/vehicles/TradeHold.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/buildings/Well.h"
#include "Game/animals/Enemy.h"
#include "Game/animals/ProductionPet.h"
#include "Game/animals/ServicePet.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/level/GameKinds.h"
#include "Game/goods/Product.h"
#include "Game/level/Level.h"
#include "Game/scenery/GameBack.h"
#include "graphics/Mask.h"
#include "graphics/TextureMask.h"
#include "progression/Award.h"
#include "Ui/ButtonPrototype.h"
#include "Ui/Control.h"
#include "Ui/Letter.h"
#include "Ui/ListBox.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Text.h"
#include "Ui/Button.h"
#include "Ui/TextBox.h"
#include "Ui/TextButton.h"
#include "Ui/TextCoinStar.h"
#include "Ui/TextMoney.h"
#include "Ui/View.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "Game/level/Levels.h"
#include "Game/panels/GameMenu.h"
#include "progression/Awards.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/StringManager.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// How far a text may come to its frame's edge (to the inner edge of the
// frame's border where the frame has one), and how much two extents may
// touch before it counts.
constexpr Float kMargin = 1.0f;
constexpr Float kBorderMargin = 2.0f;
// The room a count on a box of the depot's rows and a text of a shop's tile
// (its caption, its price, its hover tip's lines) keep from every edge of
// their frame, above and below too: a small frame whose edge a glyph
// touches reads as cut.
constexpr Float kRoom = 2.0f;
constexpr Float kTouch = 1.0f;
// How far a button's label may stand from the middle of its button.
constexpr Float kCentre = 3.0f;
// A picture at least this large is a panel or a backdrop, not an icon: what
// it covers is behind it, not under a badge.
constexpr Float kPanelArea = 20000.0f;
// A picture smaller than this is an icon or a badge, never a text's frame.
constexpr Float kIconArea = 2500.0f;
// What one picture may cover of another where both are drawn opaque before
// it counts (a few pixels of soft edge).
constexpr Float kCoverArea = 16.0f;
// What a tip may cover of a building, a plot or a good of the field before
// it hides it (a corner of its roof, its level mark).
constexpr Float kHideArea = 100.0f;

using qvtest::spriteRect;
using qvtest::sRect;
using qvtest::str;
using qvtest::textRect;

std::string typeName(const cControl& _c) {
    int status = 0;
    const char* mangled = typeid(_c).name();
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string s = status == 0 && name ? name.get() : mangled;
    // Template arguments say nothing a person fixing the data needs.
    if (const size_t lt = s.find('<'); lt != std::string::npos) s.erase(lt);
    if (const size_t colons = s.rfind("::"); colons != std::string::npos) s.erase(0, colons + 2);
    return s;
}

bool hasDigit(const WString& _text) {
    return std::any_of(_text.begin(), _text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A text with its digits as '#': the same control whatever it counts.
std::string textKey(const WString& _text) {
    std::string s;
    for (char16_t c : _text) s += c >= u'0' && c <= u'9' ? '#' : c < 128 ? static_cast<char>(c) : '?';
    return s;
}

struct sItem {
    cControl* control = nullptr;
    size_t z = 0;  // draw order
    sRect rect;
    bool text = false;
    bool button = false;
    // A hit area drawn with a clear picture: it hides nothing.
    bool sensor = false;
    // A button over another takes its click unless it is a sensor with no
    // click of its own: every button under the pointer gets the press, and
    // such a sensor only opens its tip on hover.
    bool takesClick = false;
    std::string id;
};

void grow(sRect& _rect, const sRect& _other) {
    _rect.left = std::min(_rect.left, _other.left);
    _rect.right = std::max(_rect.right, _other.right);
    _rect.top = std::min(_rect.top, _other.top);
    _rect.bottom = std::max(_rect.bottom, _other.bottom);
}

// The line's extent at its longest: the text it shows and, for a line whose
// text came from the string table, the table's text for its key; each with
// every digit as each digit in turn (counters at their widest). Measured on
// a copy of the line: the line keeps its text and its key.
sRect widestRect(cTextLine& _line) {
    sRect rect = textRect(_line, _line.getWidth(), _line.getHeight());
    std::vector<WString> texts{_line.getText()};
    // A sum of money beside its coin holds five digits: a prize grows with
    // the catalogue, a bank over a campaign.
    if (dynamic_cast<cTextMoney*>(&_line) && hasDigit(_line.getText())) texts.push_back(u"00000");
    if (!_line.getKey().empty() && iStringManager::getInstance()) {
        const WString table = iStringManager::getInstance()->getString(_line.getKey());
        if (table != _line.getText()) texts.push_back(table);
    }
    if (texts.size() == 1 && !hasDigit(texts[0])) return rect;
    cTextLine copy(_line);
    copy.setLocalized(false);
    for (const WString& text : texts) {
        copy.setText(text);
        grow(rect, textRect(_line, copy.getWidth(), copy.getHeight()));
        if (!hasDigit(text)) continue;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            WString wide = text;
            for (char16_t& c : wide)
                if (c >= u'0' && c <= u'9') c = digit;
            copy.setText(wide);
            grow(rect, textRect(_line, copy.getWidth(), copy.getHeight()));
        }
    }
    return rect;
}

// How far the hover wave moves the letters of a button's label up and down
// while the pointer rests on the button (0 for a text that is no label).
template <class tButton>
bool waveOf(const cControl& _text, Float& _wave) {
    auto* button = dynamic_cast<const tButton*>(_text.getParent());
    if (!button || static_cast<const cView*>(button->getLabel()) != static_cast<const cView*>(&_text)) return false;
    _wave = std::fabs(button->getLabel()->getWaveOffset());
    return true;
}

// Whether the text is the label of its button (the text a labelled button
// lays out on itself), not a tag the button carries beside it.
bool isButtonLabel(const cControl& _text) {
    Float wave = 0;
    return waveOf<cTextButtonT<cButton>>(_text, wave) || waveOf<cTextButtonT<cAnimButton>>(_text, wave) ||
           waveOf<cTextButtonT<cAnimButton, cTextCoinStar>>(_text, wave) ||
           waveOf<cTextButtonT<cLightButton, cTextCoinStar>>(_text, wave);
}

// Judged on the rows of lists (a player's name), on the plots' prices and
// on the buildings' upgrade prices, whose wave runs while the pointer rests
// on a row, a plot or an upgrade button.
Float waveOffset(const cControl& _text) {
    Float wave = 0;
    (void)(waveOf<cTextButtonT<cButton>>(_text, wave) ||
           waveOf<cTextButtonT<cLightButton, cTextCoinStar>>(_text, wave) ||
           (dynamic_cast<const cUpgradeButton*>(_text.getParent()) &&
            waveOf<cTextButtonT<cAnimButton, cTextCoinStar>>(_text, wave)));
    return wave;
}

// The pictures the asset generator draws with a border: a panel's rim and
// a button's outline, as the generator's recipes lay them out in a picture
// of the size the manifest gives (the picture is drawn scaled to its
// control). Read from tools/assetgen/assets.txt.
struct sBordered {
    Float width = 0, height = 0;
    // The inner edge of the border from each side, in the picture's pixels,
    // and of a thin line inside it (0: none).
    Float left = 0, top = 0, right = 0, bottom = 0, line = 0;
    // The inner edge of that thin line above and below (0: none).
    Float lineTop = 0, lineBottom = 0;
    // A panel (a card, a tile, a box) rather than a button.
    bool panel = false;
};

std::string lowered(std::string _s) {
    for (char& c : _s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return _s;
}

// The bordered pictures by name, and those a family of the manifest makes
// ("Map/line_{w}.png": one per world) by the text around the family's value.
struct sBorderedPictures {
    std::map<std::string, sBordered> named;
    struct sFamily {
        std::string prefix, suffix;
        sBordered look;
    };
    std::vector<sFamily> families;
};

const sBorderedPictures& borderedPictures() {
    static sBorderedPictures pictures;
    static bool read = false;
    if (read) return pictures;
    read = true;
    const char* source = std::getenv("QV_SOURCE_DIR");
    if (!source) return pictures;
    std::ifstream in(std::string(source) + "/tools/assetgen/assets.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string path, recipe;
        if (!(words >> path >> recipe) || path[0] == '#') continue;
        if (recipe != "panel" && recipe != "button") continue;
        sBordered b;
        // The recipes' defaults.
        b.width = recipe == "panel" ? 400 : 160;
        b.height = recipe == "panel" ? 300 : 48;
        bool innerLine = true;
        for (std::string word; words >> word;) {
            if (word == "line=0") innerLine = false;
            if (word.size() < 3 || !std::isdigit(static_cast<unsigned char>(word[2]))) continue;
            if (word.rfind("w=", 0) == 0) b.width = std::stof(word.substr(2));
            if (word.rfind("h=", 0) == 0) b.height = std::stof(word.substr(2));
        }
        b.panel = recipe == "panel";
        if (recipe == "panel") {
            // A 5-pixel rim around the face inset by 4, its bottom 6 up, and
            // (unless line=0) a thin line 9 inside the rim: at the sides a
            // text keeps inside the line too; the line's inner edge above
            // and below is for the check of texts across their frame.
            b.left = b.right = b.top = 6.5f;
            b.bottom = 8.5f;
            if (innerLine) {
                b.line = 14;
                b.lineTop = 14;
                b.lineBottom = 16;
            }
        } else {
            // A 2-pixel outline around the face inset by 3 and 2, its bottom
            // 6 up (the room of the drop shadow).
            b.left = b.right = 4;
            b.top = 3;
            b.bottom = 7;
        }
        const std::string name = lowered(path);
        const size_t open = name.find('{'), close = name.rfind('}');
        if (open == std::string::npos || close == std::string::npos) pictures.named[name] = b;
        // The building plots are soil lying flat on the field, drawn as a
        // panel: the price they carry is judged by the plots' own rule (on
        // the plot, inside its rim at the sides), not as a text inside a
        // frame.
        else if (name.rfind("game/houses/", 0) != 0)
            pictures.families.push_back({name.substr(0, open), name.substr(close + 1), b});
    }
    return pictures;
}

// The border of a picture the generator draws with one, or null.
const sBordered* borderOf(const cControl& _control) {
    std::string name;
    // A picture the resource manager does not name (a video frame).
    try {
        name = lowered(_control.getPictureName());
    } catch (const std::string&) {
        return nullptr;
    }
    const sBorderedPictures& pictures = borderedPictures();
    if (const auto found = pictures.named.find(name); found != pictures.named.end()) return &found->second;
    for (const sBorderedPictures::sFamily& family : pictures.families)
        if (name.size() > family.prefix.size() + family.suffix.size() && name.rfind(family.prefix, 0) == 0 &&
            name.compare(name.size() - family.suffix.size(), std::string::npos, family.suffix) == 0)
            return &family.look;
    return nullptr;
}

std::vector<cControl*>& shown() {
    static std::vector<cControl*> list;
    return list;
}

bool isAncestor(const cView* _ancestor, const cView* _view) {
    for (const cView* v = _view ? _view->getParent() : nullptr; v; v = v->getParent())
        if (v == _ancestor) return true;
    return false;
}

std::string pictureName(const cControl& _c) {
    std::string name;
    // A picture the resource manager does not name (a video frame).
    try {
        name = _c.getPictureName();
    } catch (const std::string&) {
        return {};
    }
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// What a person reads in the layout to find the control: its class, its
// text or picture, and the picture of the nearest drawn ancestor.
std::string describe(const cControl& _c) {
    std::string id = typeName(_c);
    if (auto* line = dynamic_cast<const cTextLine*>(&_c))
        id += " \"" + textKey(line->getText()) + "\"";
    else if (!pictureName(_c).empty())
        id += " " + pictureName(_c);
    for (const cView* v = _c.getParent(); v; v = v->getParent())
        if (auto* parent = dynamic_cast<const cControl*>(v); parent && !pictureName(*parent).empty()) {
            id += " in " + pictureName(*parent);
            break;
        }
    return id;
}

// How opaque the control is drawn: its root's fade, its alpha, its colour's.
Float alphaOf(const cControl& _c) { return _c.getRootAlpha() * _c.getAlpha() * _c.getColor().a; }

// The alpha grid of a picture file as the hit test reads it (a cell is set
// where the pixel is not clear), read once per picture; null when it cannot
// be read.
const cMask* alphaGrid(const std::string& _picture) {
    static std::map<std::string, std::unique_ptr<cMask>> grids;
    auto [at, fresh] = grids.try_emplace(_picture);
    if (fresh) {
        auto grid = std::make_unique<cMask>();
        try {
            UI::loadTextureMask(String(_picture), *grid);
        } catch (const std::string&) {
            grid.reset();
        }
        if (grid && grid->getWidth() > 0 && grid->getHeight() > 0) at->second = std::move(grid);
    }
    return at->second.get();
}

// Whether the item is drawn opaque at the screen point: inside its extent,
// and for a picture the texel of the frame it shows there not clear (turned
// as the picture is mirrored). A text counts as opaque over its extent, a
// picture whose alpha cannot be read or that is tiled over its whole
// rectangle.
bool opaqueAt(const sItem& _item, Float _x, Float _y) {
    if (!_item.rect.containsPoint(_x, _y)) return false;
    if (_item.text || !_item.control->getPicture()) return true;
    const cControl& c = *_item.control;
    const cMask* grid = alphaGrid(c.getPictureName());
    if (!grid || (c.getTile().x > 0 && c.getTile().y > 0)) return true;
    const UInt columns = std::max<UInt>(1, c.getAnimColumns()), rows = std::max<UInt>(1, c.getAnimRows());
    const UInt frame = c.getAnimFrame();
    Float u = (_x - _item.rect.left) / std::max(_item.rect.width(), 1.0f);
    Float v = (_y - _item.rect.top) / std::max(_item.rect.height(), 1.0f);
    if (c.getInverseX()) u = 1 - u;
    if (c.getInverseY()) v = 1 - v;
    const Float cellW = static_cast<Float>(grid->getWidth()) / static_cast<Float>(columns);
    const Float cellH = static_cast<Float>(grid->getHeight()) / static_cast<Float>(rows);
    const auto tx = static_cast<Int>(static_cast<Float>(frame % columns) * cellW + std::min(u, 0.999f) * cellW);
    const auto ty = static_cast<Int>(static_cast<Float>(frame / columns % rows) * cellH + std::min(v, 0.999f) * cellH);
    return grid->isSet(tx, ty);
}

// The area, in square units, where both items are drawn opaque (sampled on
// a grid of two units).
Float opaqueOverlap(const sItem& _a, const sItem& _b) {
    const sRect i = _a.rect.intersect(_b.rect);
    if (i.width() <= 0 || i.height() <= 0) return 0;
    constexpr Float kStep = 2;
    Float area = 0;
    for (Float y = i.top + kStep / 2; y < i.bottom; y += kStep)
        for (Float x = i.left + kStep / 2; x < i.right; x += kStep)
            if (opaqueAt(_a, x, y) && opaqueAt(_b, x, y)) area += kStep * kStep;
    return area;
}

// Every award's congratulation and description, as the awards layout gives
// them (translated as the panel and the tip show them).
struct sAwardTexts {
    std::vector<WString> congratulations, descriptions;
};

const sAwardTexts& awardTexts() {
    static sAwardTexts texts;
    static bool read = false;
    if (read) return texts;
    read = true;
    iResourceManager* resources = iResourceManager::getInstance();
    const cResourceRef<iXML> doc(resources ? resources->getXML(String("Awards/Awards.xml")) : nullptr);
    iXML* awards = nullptr;
    if (!doc || !doc->get(String("Awards"), awards)) return texts;
    auto translated = [](const WString& _text) {
        iStringManager* strings = iStringManager::getInstance();
        return strings ? WString(strings->getString(_text)) : _text;
    };
    iXML* award = nullptr;
    for (UInt i = 0; awards->get(i, award); ++i) {
        WString text;
        if (award->getNode(String("Congratulation"), text) && !text.empty())
            texts.congratulations.push_back(translated(text));
        text.clear();
        if (award->getNode(String("DescText"), text) && !text.empty()) texts.descriptions.push_back(translated(text));
    }
    return texts;
}

// The questions of the map and the pause menu that name levels: each with
// every level's name of the catalogue, and every other's for the farm kept.
std::vector<WString> levelQuestions(const cYesNoPanel& _question) {
    std::vector<WString> forms;
    if (const cMap* map = cMap::getInstance(); map && map->getQuestion() == &_question)
        forms = {map->getBeginText(), map->getContinueText(), map->getReplaceText()};
    if (const cGameMenu* menu = cGameMenu::getInstance(); menu && menu->getQuestion() == &_question)
        forms = {menu->getQuestionText(), menu->getRestartText(), menu->getReplaceText()};
    std::vector<WString> texts;
    const Int count = cLevels::getInstance() ? static_cast<Int>(cLevels::getInstance()->records.size()) : 0;
    for (const WString& form : forms)
        for (Int first = 0; first < count; ++first)
            for (Int second = 0; second < count; ++second)
                if (!form.empty()) texts.push_back(cLevels::withLevelNames(form, first, second));
    return texts;
}

// The texts a box of wrapped text may be given besides the one it shows:
// none for a box the check knows no set for.
std::vector<WString> textsItMayHold(const cMultilineText& _box) {
    std::vector<WString> texts;
    for (const cView* v = _box.getParent(); v; v = v->getParent()) {
        // A question of the map or the pause menu: any it asks, of any level.
        if (auto* question = dynamic_cast<const cYesNoPanel*>(v)) {
            if (question->getQuestion() == &_box) texts = levelQuestions(*question);
            break;
        }
        if (dynamic_cast<const cAwardPanel*>(v)) {
            // A new award's congratulation, or an obtained award's
            // description when it is pressed in the gallery.
            texts = awardTexts().congratulations;
            texts.insert(texts.end(), awardTexts().descriptions.begin(), awardTexts().descriptions.end());
            break;
        }
        if (dynamic_cast<const cAwardTip*>(v)) {
            texts = awardTexts().descriptions;
            break;
        }
        // A blocking (or simple) tip's panel is fitted to the text it shows,
        // and so is a flying tip's whose layout asks for it: another text
        // gets a panel of its own (every tip's text in its panel:
        // TipFitDemoTests).
        if (dynamic_cast<const cBlockingTip*>(v)) break;
        if (auto* flying = dynamic_cast<const cFlyingTip*>(v); flying && flying->fitsText()) break;
        // Another tutorial's tip: any tip's text (which tip a view shows is
        // the calling screen's choice).
        if (dynamic_cast<const iTip*>(v)) {
            if (const cTutorial* tutorial = cTutorial::getInstance())
                for (Int tip = 0; tip < TIP_COUNT; ++tip) texts.push_back(tutorial->getText(static_cast<eTip>(tip)));
            break;
        }
        // A hover tip: a plot's description line says either of the plot's
        // rubble texts; the tip's other lines are its own.
        if (auto* tip = dynamic_cast<const cHouseTip*>(v)) {
            auto* plot = dynamic_cast<const cHousePlace*>(tip->getParent());
            const auto desc = tip->getTexts().equal_range("Desc");
            for (auto it = desc.first; plot && it != desc.second; ++it)
                if (it->second == &_box) texts = {plot->getZavalString(), plot->getZavalNeedBoar()};
            // A shop tile's line of what the item does: the words of every
            // level it may be bought to.
            const auto what = tip->getTexts().equal_range("What");
            for (auto it = what.first; it != what.second; ++it) {
                if (it->second != &_box) continue;
                for (const cView* up = tip->getParent(); up; up = up->getParent()) {
                    auto* item = dynamic_cast<cShopItem*>(const_cast<cView*>(up));
                    if (!item) continue;
                    const UInt bought = item->getBoughtLevel();
                    for (UInt level = 0; level <= item->getLevelCount(); ++level) {
                        item->setBoughtLevel(level);
                        texts.push_back(item->levelWords());
                    }
                    item->setBoughtLevel(bought);
                    break;
                }
            }
            break;
        }
        // A level's line on the map: any level's name of the catalogue.
        if (auto* line = dynamic_cast<const cLevelInfo*>(v)) {
            if (line->getName() == &_box && cLevels::getInstance())
                for (const auto& record : cLevels::getInstance()->records) texts.push_back(record.Name);
            break;
        }
    }
    return texts;
}

// A tip panel: the hover tips of the field and the map, the awards' tips and
// the tutorial's tips. Shown, it must say something.
bool isTip(const cControl& _c) {
    return dynamic_cast<const cHouseTip*>(&_c) || dynamic_cast<const cAwardTip*>(&_c) || dynamic_cast<const iTip*>(&_c);
}

// A pop-up that opens while the pointer rests on a control: the hover tips
// of the screens and the field, and the awards' tips.
bool isHoverTip(const cControl& _c) {
    return dynamic_cast<const cHouseTip*>(&_c) || dynamic_cast<const cAwardTip*>(&_c);
}

// The hover tip that _c is or belongs to, or null.
const cControl* hoverTipOf(const cControl& _c) {
    for (const cView* v = &_c; v; v = v->getParent())
        if (auto* c = dynamic_cast<const cControl*>(v); c && isHoverTip(*c)) return c;
    return nullptr;
}

// A panel that opens over the level and its HUD: the drop-in panels (start,
// goals, pause menu, upgrade, questions), the trade screens and the finish
// panel.
bool isLevelPanel(const cView& _v) {
    return dynamic_cast<const cGamePanel*>(&_v) || dynamic_cast<const cTradeScreen*>(&_v) ||
           dynamic_cast<const cLevelFinishPanel*>(&_v);
}

// What a control of a level belongs to, from the bottom up: the field (the
// level's pieces, the backdrop with what flies over it, the depot's goods),
// the HUD over it, the panels over both. Tips and the award's pop-up stand
// over every layer, and hover tips of the field belong to no layer; a HUD's
// hover tip is the HUD's.
enum eLayer { LAYER_NONE, LAYER_FIELD, LAYER_HUD, LAYER_PANEL };

eLayer layerOf(const cControl& _c) {
    bool fieldTip = false;
    for (const cView* v = &_c; v; v = v->getParent()) {
        if (dynamic_cast<const iTip*>(v) || dynamic_cast<const cAward*>(v)) return LAYER_NONE;
        if (dynamic_cast<const cHouseTip*>(v)) fieldTip = true;
        if (isLevelPanel(*v)) return LAYER_PANEL;
        if (dynamic_cast<const cStatusPanel*>(v) || dynamic_cast<const cTripStrip*>(v)) return LAYER_HUD;
        if (dynamic_cast<const cLevel*>(v) || dynamic_cast<const cGameBack*>(v) || dynamic_cast<const cBoxPic*>(v))
            return fieldTip ? LAYER_NONE : LAYER_FIELD;
    }
    return LAYER_NONE;
}

const char* layerName(eLayer _layer) { return _layer == LAYER_FIELD ? "field" : _layer == LAYER_HUD ? "hud" : "panel"; }

// A text in the titles' font: a screen's or a panel's title, a level's name
// on its map card.
bool isTitle(const sItem& _item) {
    auto* line = _item.text ? dynamic_cast<const cTextLine*>(_item.control) : nullptr;
    return line && lowered(line->getFontName()).find("title") != std::string::npos;
}

// The tutorial's tip that _c belongs to, or null.
const iTip* tutorialTipOf(const cControl& _c) {
    for (const cView* v = &_c; v; v = v->getParent())
        if (auto* tip = dynamic_cast<const iTip*>(v)) return tip;
    return nullptr;
}

// A tutorial tip's arrow, or null.
const cControl* arrowOf(const iTip& _tip) {
    if (auto* blocking = dynamic_cast<const cBlockingTip*>(&_tip)) return blocking->getArrow();
    if (auto* flying = dynamic_cast<const cFlyingTip*>(&_tip)) return flying->getArrow();
    return nullptr;
}

// A building, a plot or a good lying on the field: what a player clicks on
// the field.
bool isFieldPiece(const cView& _c) {
    return dynamic_cast<const cHouse*>(&_c) || dynamic_cast<const cHousePlace*>(&_c) ||
           dynamic_cast<const cProduct*>(&_c) || dynamic_cast<const cCagedEnemy*>(&_c);
}

// A good of the depot's rows: a box's icon, or the box picture under it.
bool isDepotGood(const cView& _v) {
    return dynamic_cast<const cBoxPic*>(&_v) || (_v.getParent() && dynamic_cast<const cBoxPic*>(_v.getParent()));
}

// A button of the animal shop's bar over the field.
bool isShopButton(const cView& _c) {
    const cStatusPanel* panel = cStatusPanel::getInstance();
    if (!panel) return false;
    for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i)
        if (&_c == panel->getBuyButton(i)) return true;
    return false;
}

// A good under a tip that holds the level until OK (a blocking tip) waits
// there: nothing takes it or ages it meanwhile, and it is in sight again
// with the tip gone.
bool waitsUnder(const iTip& _tip, const cView& _c) {
    return dynamic_cast<const cBlockingTip*>(&_tip) && dynamic_cast<const cProduct*>(&_c);
}

struct sFault {
    std::string screen, rule, first, second, detail;
    [[nodiscard]] std::string key() const {
        return screen + " | " + rule + " | " + first + (second.empty() ? "" : " | " + second);
    }
};

// The frame's rectangle less the insets (in the picture's own pixels, scaled
// with it), mirrored with the picture.
sRect insetBy(const sItem& _frame, const sBordered& _b, Float _left, Float _right, Float _top, Float _bottom) {
    const Float sx = _frame.rect.width() / _b.width, sy = _frame.rect.height() / _b.height;
    if (_frame.control->getInverseX()) std::swap(_left, _right);
    if (_frame.control->getInverseY()) std::swap(_top, _bottom);
    return {_frame.rect.left + _left * sx, _frame.rect.top + _top * sy, _frame.rect.right - _right * sx,
            _frame.rect.bottom - _bottom * sy};
}

// The part of a drawn picture inside its border: the whole picture for one
// the generator draws without a border. A mirrored picture has its border
// mirrored. For a text, the sides are taken inside the thin line too.
sRect faceOf(const sItem& _frame, bool _forText = false) {
    const sBordered* border = borderOf(*_frame.control);
    if (!border) return _frame.rect;
    const sBordered& b = *border;
    const bool line = _forText && b.line > 0;
    return insetBy(_frame, b, line ? b.line : b.left, line ? b.line : b.right, b.top, b.bottom);
}

// ---- Texts across their frames.
//
// A text lies inside the thin inner line of the frame it sits in, on every
// side, where the frame is drawn with one, and inside the frame's rim where
// it is not: a field's typed name with its caret, a row's name, a tip's
// lines and the numbers on its bar, each at its longest (a wrapped box with
// every text it may hold). A tip's own bar lies inside the tip's inner line
// too. A wrapped line begins at its word, not with the blank it was broken
// at.

// The part of a bordered picture inside its thin inner line on every side,
// or inside its rim for a picture drawn without one; the whole picture for
// one the generator draws without a border. Mirrored with the picture.
sRect innerFaceOf(const sItem& _frame) {
    const sBordered* border = borderOf(*_frame.control);
    if (!border) return _frame.rect;
    const sBordered& b = *border;
    return insetBy(_frame, b, b.line > 0 ? b.line : b.left, b.line > 0 ? b.line : b.right,
                   b.lineTop > 0 ? b.lineTop : b.top, b.lineBottom > 0 ? b.lineBottom : b.bottom);
}

// A text's extent with what is drawn as part of it: a field's caret, shown
// or in the off half of its blink.
sRect withCaret(const sItem& _text) {
    sRect rect = _text.rect;
    auto* box = dynamic_cast<cTextBox*>(_text.control);
    if (!box || !box->getCaret()) return rect;
    try {
        grow(rect, spriteRect(box->getCaret()->getSprite()));
    } catch (const std::string&) {
    }
    return rect;
}

// The frame a text sits in (a bordered picture), or null.
using FrameFinder = std::function<const sItem*(const cView* _view, size_t _z, const sRect& _extent)>;

void textsAcrossTheirFrames(const std::string& _screen, const std::vector<sItem>& _items,
                            const std::function<bool(const sItem&)>& _behindPanel, const FrameFinder& _frameOf,
                            std::vector<sFault>& _faults) {
    auto bordered = [](const sItem* _frame) { return _frame && borderOf(*_frame->control); };
    for (const sItem& t : _items) {
        if (!t.text || _behindPanel(t)) continue;
        const sRect extent = withCaret(t);
        const sItem* frame = _frameOf(t.control, t.z, t.rect);
        if (!bordered(frame)) continue;
        const sRect inner = innerFaceOf(*frame);
        if (!inner.contains(extent, 0))
            _faults.push_back({_screen, "across-frame", t.id, "",
                               "text " + str(extent) + " crosses the inner frame " + str(inner) + " of " + frame->id});
    }
    // A wrapped box: every text it may hold, laid out as it lays out its own.
    std::map<cMultilineText*, const sItem*> boxes;
    for (const sItem& t : _items)
        if (auto* box = t.text ? dynamic_cast<cMultilineText*>(t.control->getParent()) : nullptr;
            box && !_behindPanel(t) && !boxes.count(box))
            boxes[box] = &t;
    for (const auto& [box, line] : boxes) {
        for (const cTextLine* shown : box->getLines())
            if (box->getWrapText() && !shown->getText().empty() &&
                (shown->getText()[0] == u' ' || shown->getText()[0] == u'\t'))
                _faults.push_back({_screen, "wrapped-line-blank", line->id, "",
                                   "the wrapped line \"" + textKey(shown->getText()) + "\" begins with a blank"});
        const sItem* frame = _frameOf(box, line->z, line->rect);
        if (!bordered(frame)) continue;
        const sRect inner = innerFaceOf(*frame);
        for (const WString& text : textsItMayHold(*box)) {
            cMultilineText copy(*box);
            copy.hide();
            copy.setLocalized(false);
            copy.setText(text, true);
            for (cTextLine* l : copy.getLines()) {
                if (l->getText().empty()) continue;
                if (box->getWrapText() && (l->getText()[0] == u' ' || l->getText()[0] == u'\t'))
                    _faults.push_back({_screen, "wrapped-line-blank", "cMultilineText \"" + textKey(text) + "\"", "",
                                       "the wrapped line \"" + textKey(l->getText()) + "\" begins with a blank"});
                const sRect r = widestRect(*l);
                if (!inner.contains(r, 0))
                    _faults.push_back(
                        {_screen, "longest-across-frame", "cMultilineText \"" + textKey(text) + "\"", "",
                         "line " + str(r) + " crosses the inner frame " + str(inner) + " of " + frame->id});
            }
        }
    }
    // A hover tip's bar and the pictures on it stand inside the tip's inner
    // line.
    for (const sItem& p : _items) {
        const cControl* owner = p.text || _behindPanel(p) ? nullptr : hoverTipOf(*p.control);
        if (!owner || owner == p.control) continue;
        for (const sItem& tip : _items)
            if (tip.control == owner && !innerFaceOf(tip).contains(p.rect, 0))
                _faults.push_back(
                    {_screen, "bar-across-frame", p.id, tip.id,
                     "picture " + str(p.rect) + " crosses the inner frame " + str(innerFaceOf(tip)) + " of its tip"});
    }
}

// The point of a tip's arrow: the corner its picture points at, the lower
// left one as drawn unmirrored, mirrored with the arrow (a panel slid along
// its side may stand on either side of the arrow's middle).
void arrowTipOf(const sItem& _arrow, Float& _x, Float& _y) {
    const sRect& a = _arrow.rect;
    _x = _arrow.control->getInverseX() ? a.right : a.left;
    _y = _arrow.control->getInverseY() ? a.top : a.bottom;
}

// What a tutorial's tip points at: the topmost button or field piece under
// its arrow's point; null for a tip without an arrow shown.
const cControl* pointedBy(const std::vector<sItem>& _items, const iTip& _tip) {
    const sItem* arrow = nullptr;
    const sItem* panel = nullptr;
    for (const sItem& i : _items) {
        if (i.control == static_cast<const cControl*>(&_tip)) panel = &i;
        if (i.control == arrowOf(_tip)) arrow = &i;
    }
    const cControl* pointed = nullptr;
    if (arrow && panel) {
        Float px = 0, py = 0;
        arrowTipOf(*arrow, px, py);
        for (const sItem& i : _items)
            if (!i.text && !tutorialTipOf(*i.control) && i.rect.containsPoint(px, py) &&
                (dynamic_cast<cButtonPrototype*>(i.control) || isFieldPiece(*i.control)))
                pointed = i.control;
    }
    return pointed;
}

// A dialog that waits for the player's answer: a question, a message box, a
// panel dropped in over the level.
const cView* dialogOf(const cView& _v) {
    for (const cView* v = &_v; v; v = v->getParent())
        if (dynamic_cast<const cYesNoPanel*>(v) || dynamic_cast<const cSystemMessage*>(v) ||
            dynamic_cast<const cGamePanel*>(v))
            return v;
    return nullptr;
}

// A good's picture, wherever it is shown: the products' icons.
bool isGood(const cControl& _c) {
    std::string name;
    try {
        name = lowered(_c.getPictureName());
    } catch (const std::string&) {
        return false;
    }
    return name.rfind("game/products/", 0) == 0;
}

// What a tutorial's tip is about, whose prices, labels and buttons it must
// leave in sight: the building or plot, the map's line or the shop's item
// holding what its arrow points at; for a tip without an arrow, the view it
// was shown for (unless that is the whole field).
const cView* subjectOf(const std::vector<sItem>& _items, const iTip& _tip) {
    if (const cControl* pointed = pointedBy(_items, _tip)) {
        for (const cView* v = pointed; v; v = v->getParent())
            if (isFieldPiece(*v) || dynamic_cast<const cLevelInfo*>(v) || dynamic_cast<const cShopItem*>(v)) return v;
        return pointed;
    }
    const cTutorial* tutorial = cTutorial::getInstance();
    const cView* target = tutorial && tutorial->getActiveTip() == &_tip ? tutorial->getActiveTarget() : nullptr;
    return target && !dynamic_cast<const cLevel*>(target) ? target : nullptr;
}

// The rules of what is drawn over what, beyond the layers: no tip (a
// tutorial's or a hover tip) over a dialog that waits for an answer; no good
// under the tile or slot that holds it; no part of a tutorial's tip over a
// price, a label or a button of what it points at; and a hover tip stands
// opaque over whatever lies under it, nothing of the screen drawn over it.
std::vector<sFault> drawOrderFaults(const std::string& _screen, const std::vector<sItem>& _items,
                                    const std::function<bool(const sItem&)>& _behindPanel) {
    std::vector<sFault> faults;
    // A tip drawn over a dialog hides its question or its buttons: it waits
    // for the dialog to close, or stands clear of it. A dialog's own tips
    // are its own.
    for (const sItem& t : _items) {
        const cControl* tip = tutorialTipOf(*t.control);
        if (!tip) tip = hoverTipOf(*t.control);
        if (!tip || _behindPanel(t)) continue;
        const cView* own = dialogOf(*tip);
        for (const sItem& d : _items) {
            const cView* dialog = dialogOf(*d.control);
            if (!dialog || dialog == own || d.z > t.z || tutorialTipOf(*d.control) || hoverTipOf(*d.control) ||
                _behindPanel(d) || !t.rect.overlaps(d.rect, kTouch) || opaqueOverlap(t, d) < kCoverArea)
                continue;
            const bool button = dynamic_cast<const cButtonPrototype*>(d.control) != nullptr;
            faults.push_back({_screen, "tip-over-dialog", t.id, d.id,
                              "tip " + str(t.rect) + " drawn over the dialog's " +
                                  (button   ? "button "
                                   : d.text ? "text "
                                            : "") +
                                  str(d.rect)});
        }
    }
    // A good in a tile or a slot (the depot's box, a trade screen's slot)
    // is drawn over it: the tile drawn after the good hides what is stored.
    // The tile is the good's own parent, child or sibling, at least as large
    // as the good and under its middle; a panel is not a tile.
    for (const sItem& good : _items) {
        if (good.text || !isGood(*good.control) || _behindPanel(good)) continue;
        const Float cx = (good.rect.left + good.rect.right) / 2, cy = (good.rect.top + good.rect.bottom) / 2;
        for (const sItem& tile : _items) {
            // Another good flying past is no tile.
            if (tile.text || tile.sensor || tile.z < good.z || &tile == &good || isGood(*tile.control) ||
                tile.rect.area() >= kPanelArea || tile.rect.area() < good.rect.area() ||
                !tile.rect.containsPoint(cx, cy) || tutorialTipOf(*tile.control) ||
                hoverTipOf(*tile.control) != hoverTipOf(*good.control))
                continue;
            const bool related = isAncestor(tile.control, good.control) || isAncestor(good.control, tile.control) ||
                                 tile.control->getParent() == good.control->getParent();
            if (related && opaqueOverlap(good, tile) >= kCoverArea)
                faults.push_back(
                    {_screen, "good-under-tile", good.id, tile.id,
                     "good " + str(good.rect) + " drawn under the tile " + str(tile.rect) + " that holds it"});
        }
    }
    // A tutorial's tip leaves every price, label and button of what it
    // points at in sight: a player reads what the tip explains. (The
    // pointed control's own label is the rule of the tip's labels above;
    // the pointed control itself is where its arrow ends.)
    for (const sItem& part : _items) {
        const iTip* tip = part.text ? nullptr : tutorialTipOf(*part.control);
        if (!tip || _behindPanel(part)) continue;
        const cView* subject = subjectOf(_items, *tip);
        const cControl* pointed = pointedBy(_items, *tip);
        for (const sItem& o : _items) {
            if (!subject || o.z > part.z || o.control == pointed || o.control == subject || tutorialTipOf(*o.control) ||
                hoverTipOf(*o.control) || !isAncestor(subject, o.control) || !part.rect.overlaps(o.rect, kTouch))
                continue;
            const bool button = dynamic_cast<const cButtonPrototype*>(o.control) != nullptr && !o.sensor;
            if (!o.text && !button) continue;
            if (o.text && pointed && isAncestor(pointed, o.control)) continue;
            // A button under the pointed control's own picture (its frame).
            if (pointed && isAncestor(o.control, pointed)) continue;
            if (opaqueOverlap(part, o) < kCoverArea) continue;
            faults.push_back({_screen, "tip-over-pointed-item", part.id, o.id,
                              "tip " + str(part.rect) + " covers the " + (o.text ? "text " : "button ") + str(o.rect) +
                                  " of what it points at"});
        }
        // A sum of money (a prize, a price: the sign on a plot or a
        // building's upgrade button too) is what a player weighs a choice
        // by: no tip covers one, whatever it points at.
        for (const sItem& o : _items) {
            if (!o.text || o.z > part.z || !dynamic_cast<const cPriceText*>(o.control) || tutorialTipOf(*o.control) ||
                hoverTipOf(*o.control) || isAncestor(subject, o.control) || !part.rect.overlaps(o.rect, kTouch) ||
                opaqueOverlap(part, o) < kCoverArea)
                continue;
            faults.push_back(
                {_screen, "tip-over-price", part.id, o.id, "tip " + str(part.rect) + " covers the sum " + str(o.rect)});
        }
        // A line of the map is what a player picks a level by: its name, its
        // goals with their amounts and its prize (the caption, the coin and
        // the sum) stay readable under any tip, on the line it points at and
        // on the others. (The line's own text where the arrow ends is no
        // exception: the arrow points at the card, not at a word of it.)
        for (const sItem& o : _items) {
            const cLevelInfo* line = nullptr;
            for (const cView* v = o.control->getParent(); v && !line; v = v->getParent())
                line = dynamic_cast<const cLevelInfo*>(v);
            if (!line || o.z > part.z || o.sensor || o.control == line->getBack() || tutorialTipOf(*o.control) ||
                hoverTipOf(*o.control) || (!o.text && o.rect.area() >= kIconArea) ||
                !part.rect.overlaps(o.rect, kTouch) || opaqueOverlap(part, o) < kCoverArea)
                continue;
            faults.push_back({_screen, "tip-over-map-line", part.id, o.id,
                              "tip " + str(part.rect) + " covers the " + (o.text ? "text " : "picture ") + str(o.rect) +
                                  " of a level's line"});
        }
    }
    // A hover tip is opaque over what lies under it: drawn at full alpha, and
    // nothing of the screen (a bar, a panel, a building) drawn over its panel.
    for (const sItem& tip : _items) {
        if (tip.text || !isHoverTip(*tip.control) || _behindPanel(tip)) continue;
        if (alphaOf(*tip.control) < 0.99f)
            faults.push_back({_screen, "hover-tip-see-through", tip.id, "",
                              "tip " + str(tip.rect) + " drawn at alpha " + std::to_string(alphaOf(*tip.control)) +
                                  ": what lies under it shows through"});
        for (const sItem& o : _items) {
            if (o.text || o.sensor || o.z < tip.z || hoverTipOf(*o.control) == tip.control ||
                tutorialTipOf(*o.control) || !tip.rect.overlaps(o.rect, kTouch) || opaqueOverlap(tip, o) < kCoverArea)
                continue;
            faults.push_back({_screen, "over-hover-tip", o.id, tip.id,
                              "picture " + str(o.rect) + " drawn over the hover tip " + str(tip.rect)});
        }
    }
    return faults;
}

// The row of a trade screen (a line of goods or animals to sell or buy)
// that _v belongs to, or null.
const cView* tradeRowOf(const cView* _v) {
    for (const cView* v = _v; v; v = v->getParent())
        if (dynamic_cast<const cCarScreen::cLine*>(v) || dynamic_cast<const cAirplaneScreen::cLine*>(v)) return v;
    return nullptr;
}

// Whether _v is drawn in a trade screen's hold as one of its places or
// boxes (not the vehicle's picture they lie on).
bool inTradeHold(const cView* _v) {
    for (const cView* v = _v->getParent(); v; v = v->getParent())
        if (auto* hold = dynamic_cast<const cTradeHold*>(v)) {
            for (UInt level = 0; level < cTradeHold::LEVELS; ++level)
                if (_v == hold->getLevelPicture(level)) return false;
            return true;
        }
    return false;
}

// A tutorial's tip on a trade screen leaves every row but the one it points
// at in sight: the player reads the rows (what they are, how many, at what
// price) while the tip explains them, so neither its panel, nor its button,
// nor its arrow hides a row's icon, text or button, nor a place or box of
// the hold, where what is bought or sold goes. A tip's arrow sits on the
// row it points at, never on the row below.
void tipOverRowFaults(const std::string& _screen, const std::vector<sItem>& _items,
                      const std::function<bool(const sItem&)>& _behindPanel, std::vector<sFault>& _faults) {
    for (const sItem& part : _items) {
        const iTip* tip = part.text ? nullptr : tutorialTipOf(*part.control);
        if (!tip || _behindPanel(part)) continue;
        const cControl* pointed = pointedBy(_items, *tip);
        const cView* ownRow = pointed ? tradeRowOf(pointed) : nullptr;
        for (const sItem& o : _items) {
            const cView* row = tradeRowOf(o.control);
            const bool inHold = !row && inTradeHold(o.control);
            if ((!row && !inHold) || row == ownRow || o.z > part.z || o.sensor || hoverTipOf(*o.control) ||
                tutorialTipOf(*o.control) || _behindPanel(o) || !part.rect.overlaps(o.rect, kTouch) ||
                opaqueOverlap(part, o) < kCoverArea)
                continue;
            _faults.push_back({_screen, inHold ? "tip-over-hold" : "tip-over-row", part.id, o.id,
                               "tip " + str(part.rect) + " hides " + str(o.rect) +
                                   (inHold ? " of the hold" : " of a row it does not point at")});
        }
    }
}

// ---- What a tutorial's tip and the field's plots leave readable.
//
// A plot's price (its label with the coin drawn beside it, at the height of
// its hover wave) lies on the plot's picture, inside its rim, the rim's
// rounded corners too: a price that runs onto the rim or past the plot
// reads as a price of what lies beside it. A
// tutorial's tip covers neither the coin beside a label of what its arrow
// points at nor the building's level badge (a small picture of the building
// with the building's own text on it).

// A panel the generator draws (tools/assetgen/assets.txt): its face inset
// by 4 with its bottom 6 up, its corners rounded, a 5-pixel rim on its edge;
// in the picture's own pixels.
struct sRoundedLook {
    Float width, height, radius;
};
// A building plot.
constexpr sRoundedLook kPlotLook{64, 48, 8};

// The inner edge of the rim of such a panel drawn over _picture, less its
// rounding.
sRect insideRoundedRim(const sRect& _picture, const sRoundedLook& _look) {
    const Float sx = _picture.width() / _look.width, sy = _picture.height() / _look.height;
    return {_picture.left + 6.5f * sx, _picture.top + 6.5f * sy, _picture.right - 6.5f * sx,
            _picture.bottom - 8.5f * sy};
}

// Whether _r lies inside the rim of that panel, its corners too: near a
// rounded corner the rim comes in.
bool withinRoundedRim(const sRect& _picture, const sRoundedLook& _look, const sRect& _r) {
    const sRect inner = insideRoundedRim(_picture, _look);
    if (!inner.contains(_r, 0)) return false;
    const Float sx = _picture.width() / _look.width, sy = _picture.height() / _look.height;
    // The rim's inner edge is rounded by the corner's radius less half the rim.
    const Float rx = (_look.radius - 2.5f) * sx, ry = (_look.radius - 2.5f) * sy;
    const Float xs[] = {_r.left, _r.right}, ys[] = {_r.top, _r.bottom};
    for (const Float x : xs)
        for (const Float y : ys) {
            const Float cx = x < inner.left + rx ? inner.left + rx : x > inner.right - rx ? inner.right - rx : x;
            const Float cy = y < inner.top + ry ? inner.top + ry : y > inner.bottom - ry ? inner.bottom - ry : y;
            const Float dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy > 1.0f) return false;
        }
    return true;
}

// The extent of a text with the pictures drawn as part of it (a price's
// coin).
sRect withOwnPictures(const std::vector<sItem>& _items, const sItem& _text) {
    sRect rect = _text.rect;
    for (const sItem& o : _items)
        if (!o.text && isAncestor(_text.control, o.control)) grow(rect, o.rect);
    return rect;
}

std::vector<sFault> fieldTipFaults(const std::string& _screen, const std::vector<sItem>& _items,
                                   const std::function<bool(const sItem&)>& _behindPanel) {
    std::vector<sFault> faults;
    for (const sItem& t : _items) {
        auto* plot = t.text ? dynamic_cast<const cHousePlace*>(t.control->getParent()) : nullptr;
        if (!plot || _behindPanel(t) || !isButtonLabel(*t.control)) continue;
        const sItem* picture = nullptr;
        for (const sItem& o : _items)
            if (o.control == plot) picture = &o;
        if (!picture) continue;
        const sRect price = withOwnPictures(_items, t);
        const sRect inside = insideRoundedRim(picture->rect, kPlotLook);
        if (!withinRoundedRim(picture->rect, kPlotLook, price))
            faults.push_back({_screen, "price-off-plot", t.id, picture->id,
                              "price " + str(price) + " not inside the plot " + str(inside) + " within its rim"});
    }
    for (const sItem& part : _items) {
        const iTip* tip = part.text ? nullptr : tutorialTipOf(*part.control);
        if (!tip || _behindPanel(part)) continue;
        const cControl* pointed = pointedBy(_items, *tip);
        if (!pointed) continue;
        for (const sItem& o : _items) {
            if (o.text || o.z > part.z || !isAncestor(pointed, o.control) || tutorialTipOf(*o.control) ||
                hoverTipOf(*o.control) || !part.rect.overlaps(o.rect, kTouch))
                continue;
            // A picture drawn as part of a label (a price's coin).
            bool ofLabel = false;
            for (const cView* v = o.control->getParent(); v && v != pointed; v = v->getParent())
                if (dynamic_cast<const cTextLine*>(v)) ofLabel = true;
            // A small picture that carries a text of the building: its badge.
            bool badge = false;
            if (!ofLabel && o.rect.area() < kIconArea)
                for (const sItem& t : _items)
                    if (t.text && isAncestor(pointed, t.control) &&
                        o.rect.containsPoint((t.rect.left + t.rect.right) / 2, (t.rect.top + t.rect.bottom) / 2))
                        badge = true;
            if ((!ofLabel && !badge) || opaqueOverlap(part, o) < kCoverArea) continue;
            faults.push_back({_screen, badge ? "tip-over-badge" : "tip-over-label", part.id, o.id,
                              "tip " + str(part.rect) + " covers the " + (badge ? "badge " : "label's picture ") +
                                  str(o.rect) + " of what it points at"});
        }
    }
    return faults;
}

// ---- What a tip names and where it stands against it.
//
// A tutorial's tip names a thing with its arrow: the arrow's point (the
// corner away from its panel) stands next to the thing, never on a text, a
// price's coin or a badge of a count (the player reads them while the tip
// explains), and the tip's box and button leave the thing in sight (its
// middle; of what walks, all but a corner): the thing is what the tip asks
// the player to look at or to click. An arrow at a small thing of the field
// (something that walks: an animal, a pet, an intruder; or a good lying
// there, a caged intruder in its cage too, but under a tip that holds the
// level, where the good waits) points at it from beside it, not drawn
// across it. The thing named is the topmost button, field piece or walker
// under the arrow's point (the cage a caught intruder sits in names it),
// else the nearest within a few pixels of it.

// How far from the arrow's point the thing it names may lie.
constexpr Float kNear = 12.0f;

// An animal, a pet or an intruder: what walks on the field.
bool walks(const cView& _v) {
    return dynamic_cast<const cProductionPet*>(&_v) || dynamic_cast<const cServicePet*>(&_v) ||
           dynamic_cast<const cEnemy*>(&_v);
}

// The arrow of a shown tip and its point; false for a tip without one.
bool arrowPoint(const std::vector<sItem>& _items, const iTip& _tip, const sItem*& _arrow, Float& _x, Float& _y) {
    const sItem* panel = nullptr;
    _arrow = nullptr;
    for (const sItem& i : _items) {
        if (i.control == static_cast<const cControl*>(&_tip)) panel = &i;
        if (i.control == arrowOf(_tip)) _arrow = &i;
    }
    if (!_arrow || !panel) return false;
    arrowTipOf(*_arrow, _x, _y);
    return true;
}

// A good lying on the field (a caged intruder too).
bool isFieldGood(const cView& _v) {
    return dynamic_cast<const cProduct*>(&_v) || dynamic_cast<const cCagedEnemy*>(&_v);
}

// The item of the caught intruder whose cage the item is, or null.
const sItem* goodOfPicture(const std::vector<sItem>& _items, const sItem& _i) {
    const auto* parent = _i.text ? nullptr : dynamic_cast<const cCagedEnemy*>(_i.control->getParent());
    if (!parent || _i.control != parent->getCagePicture()) return nullptr;
    for (const sItem& o : _items)
        if (o.control == parent) return &o;
    return nullptr;
}

// The thing the tip's arrow names, or null.
const sItem* namedBy(const std::vector<sItem>& _items, Float _x, Float _y,
                     const std::function<bool(const sItem&)>& _behindPanel) {
    auto candidate = [&](const sItem& _i) {
        return !_i.text && !_i.sensor && !tutorialTipOf(*_i.control) && !hoverTipOf(*_i.control) && !_behindPanel(_i) &&
               (dynamic_cast<const cButtonPrototype*>(_i.control) || isFieldPiece(*_i.control) || walks(*_i.control) ||
                goodOfPicture(_items, _i));
    };
    // A caught intruder's cage stands for it.
    auto thing = [&](const sItem& _i) {
        const sItem* good = goodOfPicture(_items, _i);
        return good ? good : &_i;
    };
    const sItem* under = nullptr;
    for (const sItem& i : _items)
        if (candidate(i) && opaqueAt(i, _x, _y)) under = thing(i);
    if (under) return under;
    const sItem* nearest = nullptr;
    Float best = kNear;
    for (const sItem& i : _items) {
        if (!candidate(i)) continue;
        // The nearest opaque texel of the item, sampled on a grid of two.
        const sRect r = i.rect.intersect({_x - kNear, _y - kNear, _x + kNear, _y + kNear});
        for (Float y = r.top + 1; y < r.bottom; y += 2)
            for (Float x = r.left + 1; x < r.right; x += 2) {
                const Float d = std::hypot(x - _x, y - _y);
                if (d < best && opaqueAt(i, x, y)) best = d, nearest = thing(i);
            }
    }
    return nearest;
}

// A text a player reads at the point, or a picture drawn as part of one (a
// price's coin) or carrying one (a badge with its count); null when none.
const sItem* readAt(const std::vector<sItem>& _items, Float _x, Float _y,
                    const std::function<bool(const sItem&)>& _behindPanel) {
    for (const sItem& i : _items) {
        if (tutorialTipOf(*i.control) || hoverTipOf(*i.control) || _behindPanel(i) || !i.rect.containsPoint(_x, _y))
            continue;
        if (i.text) return &i;
        if (i.rect.area() >= kIconArea || !opaqueAt(i, _x, _y) || dynamic_cast<const cButtonPrototype*>(i.control))
            continue;
        for (const cView* v = i.control->getParent(); v; v = v->getParent())
            if (dynamic_cast<const cTextLine*>(v)) return &i;
        for (const sItem& t : _items)
            if (t.text && !tutorialTipOf(*t.control) &&
                i.rect.containsPoint((t.rect.left + t.rect.right) / 2, (t.rect.top + t.rect.bottom) / 2) &&
                (t.control->getParent() == i.control->getParent() || isAncestor(i.control, t.control)))
                return &i;
    }
    return nullptr;
}

// A tutorial tip whose words ask the player to click.
bool asksForAClick(const std::vector<sItem>& _items, const iTip& _tip) {
    for (const sItem& i : _items) {
        const auto* line = i.text ? dynamic_cast<const cTextLine*>(i.control) : nullptr;
        if (!line || tutorialTipOf(*i.control) != &_tip) continue;
        std::string words = line->getText().narrow();
        std::transform(words.begin(), words.end(), words.begin(),
                       [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
        if (words.find("click") != std::string::npos) return true;
    }
    return false;
}

// How many tips' clicks the walk has pressed at their arrows' points.
size_t& pressedTips() {
    static size_t count = 0;
    return count;
}

// The buttons a press at the point reaches, as the input hands a press on
// (cButtonPrototype::onMouseDown): every shown button bound to the press
// (enabled, not locked) whose hit test (its mask included) holds there, a
// deep-processing one only where it is the topmost of the deep set. The
// view a blocking tip holds counts as it is once the tip is gone. A
// tutorial tip's own controls are left out.
std::vector<cButtonPrototype*> pressedAt(Float _x, Float _y) {
    const Vector2 at(_x, _y);
    const cTutorial* tutorial = cTutorial::getInstance();
    const cView* held = tutorial ? tutorial->getBlockedView() : nullptr;
    const cButtonPrototype* deep = cButtonPrototype::getDeepButtonAt(at);
    std::vector<cButtonPrototype*> reached;
    for (cControl* c : shown()) {
        auto* button = dynamic_cast<cButtonPrototype*>(c);
        if (!button || !button->isVisible() || tutorialTipOf(*button) || button->isLocked()) continue;
        if (!button->isEnabled() && !(held && (held == button || isAncestor(held, button)))) continue;
        if (auto* house = dynamic_cast<cHouse*>(button); house && house->isFalling()) continue;
        if (!button->pointInRect(at) || (button->getDeepProcessing() && deep != button)) continue;
        reached.push_back(button);
    }
    return reached;
}

// What the words of a field's tip that asks for a click name, by the tip:
// the kind of piece a player clicks. (A tip the tutorial shows for the
// level, which it holds, names its piece only in its words.)
template <class T>
bool isA(const cView& _v) {
    return dynamic_cast<const T*>(&_v) != nullptr;
}
struct sClickWords {
    eTip tip;
    bool (*names)(const cView&);
    const char* what;
};
constexpr sClickWords kClickWords[] = {
    {Tip_WellWaterEmpty, isA<cWell>, "the well"},
    {Tip_WellWaterHouse, isA<cWell>, "the well"},
    {Tip_CarHouse, isA<cCar>, "the car"},
    {Tip_AirplaneHouse, isA<cAirplane>, "the airplane"},
    {Tip_Bear, isA<cEnemy>, "the intruder"},
    {Tip_CatchEnemy, isA<cEnemy>, "the intruder"},
    {Tip_UpgradeButton, isA<cUpgradeButton>, "an upgrade button"},
    {Tip_Product, isA<cProduct>, "the good"},
    {Tip_CagedEnemy, isA<cCagedEnemy>, "the cage"},
    {Tip_Zaval, isA<cHousePlace>, "the plot"},
};

// What a tip that asks for a click at a piece of the field names: the kind
// its words name, else the piece the tutorial showed it for (a building);
// false for a tip about a screen or the HUD.
struct sClickTarget {
    std::function<bool(const cView&)> names;
    std::string what;
};
bool clickedFor(const iTip& _tip, sClickTarget& _target) {
    const cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial || tutorial->getActiveTip() != &_tip) return false;
    for (const sClickWords& w : kClickWords)
        if (w.tip == tutorial->getActiveTipId()) {
            _target = {w.names, w.what};
            return true;
        }
    const auto* target = dynamic_cast<const cControl*>(tutorial->getActiveTarget());
    if (!target || !(isFieldPiece(*target) || dynamic_cast<const cEnemy*>(target))) return false;
    _target = {[target](const cView& _v) { return &_v == target; }, describe(*target)};
    return true;
}

std::vector<sFault> namedThingFaults(const std::string& _screen, const std::vector<sItem>& _items,
                                     const std::function<bool(const sItem&)>& _behindPanel) {
    std::vector<sFault> faults;
    std::set<const iTip*> tips;
    for (const sItem& i : _items)
        if (const iTip* tip = i.text ? nullptr : tutorialTipOf(*i.control); tip && !_behindPanel(i)) tips.insert(tip);
    for (const iTip* tip : tips) {
        const sItem* arrow = nullptr;
        Float x = 0, y = 0;
        if (!arrowPoint(_items, *tip, arrow, x, y)) continue;
        const std::string at = "(" + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) + ")";
        if (const sItem* read = readAt(_items, x, y, _behindPanel))
            faults.push_back({_screen, "arrow-on-label", arrow->id, read->id,
                              "the arrow's point " + at + " lies on " + str(read->rect)});
        const sItem* named = namedBy(_items, x, y, _behindPanel);
        // A tip that asks for a click at a button of a screen or of the HUD:
        // a press at its arrow's point reaches that button (its edge
        // included) and lies clear of every other button of a screen or of
        // the HUD, no seam between two. (A tip that holds the level until OK disables what lies under
        // it: what takes the click once the tip is gone counts.)
        const auto clicks = [](const sItem& _i) {
            const auto* button = dynamic_cast<const cButtonPrototype*>(_i.control);
            return button && (!_i.sensor || button->getOnClick() || button->getOnPress());
        };
        if (named && clicks(*named) && !isFieldPiece(*named->control) && !walks(*named->control) &&
            asksForAClick(_items, *tip)) {
            const auto near = [&](const sItem& _i, Float _by) {
                return sRect{_i.rect.left - _by, _i.rect.top - _by, _i.rect.right + _by, _i.rect.bottom + _by}
                    .containsPoint(x, y);
            };
            if (!near(*named, kTouch))
                faults.push_back({_screen, "click-misses", arrow->id, named->id,
                                  "a press at the arrow's point " + at + " misses " + str(named->rect) +
                                      ", which the arrow names"});
            for (const sItem& i : _items)
                if (clicks(i) && &i != named && !_behindPanel(i) && !tutorialTipOf(*i.control) &&
                    !isFieldPiece(*i.control) && !walks(*i.control) &&
                    !isAncestor(i.control, named->control) && !isAncestor(named->control, i.control) &&
                    near(i, kNear))
                    faults.push_back({_screen, "click-at-seam", arrow->id, i.id,
                                      "the arrow's point " + at + " names " + str(named->rect) + " but lies within " +
                                          std::to_string(std::lround(kNear)) + " px of " + str(i.rect)});
        }
        // A tip that asks for a click at a piece of the field (a building, a
        // plot, a good, a caught intruder, an animal or an intruder): a
        // press at its arrow's point, as the input hands it on, reaches
        // what its words name (a part of it: the well's mark and price take
        // its click) and nothing else.
        sClickTarget wanted;
        const bool asked = asksForAClick(_items, *tip);
        if (std::getenv("QV_LAYOUT_DUMP") && asked)
            std::printf("layout: click asked on %s at %s\n", _screen.c_str(), at.c_str());
        if (asked && clickedFor(*tip, wanted)) {
            ++pressedTips();
            // A part of what the words name takes its click too (the well's
            // mark and price).
            const auto partOf = [&](const cView* _v) {
                for (; _v; _v = _v->getParent())
                    if (wanted.names(*_v)) return true;
                return false;
            };
            const std::vector<cButtonPrototype*> reached = pressedAt(x, y);
            std::string hits;
            for (cButtonPrototype* b : reached) hits += (hits.empty() ? "" : ", ") + describe(*b);
            if (std::none_of(reached.begin(), reached.end(), partOf)) {
                // Why the press passes by what the words name, where it is
                // drawn under the point.
                std::string why;
                for (cControl* c : shown()) {
                    auto* b = dynamic_cast<cButtonPrototype*>(c);
                    if (!b || !partOf(b) || !b->isVisible()) continue;
                    const sRect drawn = spriteRect(b->getSprite());
                    if (!sRect{drawn.left - 2, drawn.top - 2, drawn.right + 2, drawn.bottom + 2}.containsPoint(x, y))
                        continue;
                    why += "; " + describe(*b) + " " + str(spriteRect(b->getSprite())) + " there";
                    if (!b->isEnabled()) why += ", disabled";
                    if (b->isLocked()) why += ", locked";
                    if (!b->pointInRect(Vector2(x, y))) why += ", its hit test fails";
                }
                faults.push_back({_screen, "press-misses", arrow->id, "",
                                  "a press at the arrow's point " + at + " reaches " +
                                      (hits.empty() ? std::string("nothing") : hits) + ", not " + wanted.what +
                                      ", which the words name" + why});
            }
            for (cButtonPrototype* b : reached) {
                // A piece under what the words name (the plot a building
                // stands on) that takes the press with it.
                const bool under = std::any_of(reached.begin(), reached.end(), [&](cButtonPrototype* _o) {
                    return partOf(_o) && isAncestor(b, _o);
                });
                if (!partOf(b) && !under)
                    faults.push_back({_screen, "press-reaches-other", arrow->id, describe(*b),
                                      "a press at the arrow's point " + at + " meant for " + wanted.what +
                                          " reaches " + str(spriteRect(b->getSprite())) + " too"});
            }
        }
        if (!named) continue;
        const bool walker = walks(*named->control);
        // (A good waits under a tip that holds the level until OK.)
        const bool small = walker || (isFieldGood(*named->control) && !waitsUnder(*tip, *named->control));
        const Float mx = (named->rect.left + named->rect.right) / 2, my = (named->rect.top + named->rect.bottom) / 2;
        for (const sItem& part : _items) {
            // What walks is small: no more than a corner of it under the
            // tip; a building, a plot or a card keeps its middle in sight.
            if (part.text || &part == arrow || tutorialTipOf(*part.control) != tip ||
                (walker ? opaqueOverlap(part, *named) < kHideArea : !part.rect.containsPoint(mx, my)))
                continue;
            faults.push_back({_screen, "tip-over-named", part.id, named->id,
                              "tip " + str(part.rect) + " hides " + str(named->rect) + ", which its arrow names"});
        }
        // The thing with the cage it sits in.
        Float across = 0;
        if (small)
            for (const sItem& i : _items)
                if (&i == named || (goodOfPicture(_items, i) == named && !_behindPanel(i)))
                    across += opaqueOverlap(*arrow, i);
        if (across >= kHideArea)
            faults.push_back({_screen, "arrow-over-named", arrow->id, named->id,
                              "arrow " + str(arrow->rect) + " drawn across " + str(named->rect) + ", which it names"});
    }
    return faults;
}

// ---- Buttons, marks and slots against what they stand by.
//
// No button lies over a good of the depot's rows (a click there buys an
// upgrade, and the good under it is not seen), and no button of a building
// or a plot shares a place with a good lying on the field, over it or under
// it (the good is half hidden, or the button, and a click meant for the one
// goes to the other); the well's mark stands on the well it marks; a slot
// of the airplane's hold lies clear of the airplane's picture it is drawn
// beside, its body and the level mark in its corner alike (no more of
// either under it than a soft edge); the animal shop's buttons stand at one
// spacing, with no empty place for an animal the world does not sell; the
// hover tip of a building's upgrade button stands beside the button.

// How far a mark may stand above its building, and a hover tip from its
// control.
constexpr Float kMarkGap = 12.0f;
constexpr Float kBeside = 16.0f;

// A button a building or a plot carries (its upgrade button, its mark).
bool ofBuilding(const cView& _v) {
    for (const cView* p = _v.getParent(); p; p = p->getParent())
        if (dynamic_cast<const cHouse*>(p) || dynamic_cast<const cHousePlace*>(p)) return true;
    return false;
}

std::vector<sFault> standingFaults(const std::string& _screen, const std::vector<sItem>& _items,
                                   const std::function<bool(const sItem&)>& _behindPanel) {
    std::vector<sFault> faults;
    for (const sItem& good : _items) {
        if (good.text || _behindPanel(good)) continue;
        const bool inDepot = isDepotGood(*good.control);
        const auto* lying = dynamic_cast<const cProduct*>(good.control);
        if (!inDepot && (!lying || lying->isParachuting())) continue;
        for (const sItem& b : _items) {
            if (!b.button || b.sensor || tutorialTipOf(*b.control) || hoverTipOf(*b.control) || _behindPanel(b) ||
                b.control == good.control || isAncestor(good.control, b.control) ||
                (!inDepot && !ofBuilding(*b.control)))
                continue;
            if (opaqueOverlap(good, b) >= kCoverArea)
                faults.push_back({_screen, "button-over-goods", b.id, good.id,
                                  "button " + str(b.rect) + " and the " + (inDepot ? "depot's " : "field's ") +
                                      "good " + str(good.rect) + " share a place"});
        }
    }
    const cWell* well = cWell::getInstance();
    const sItem *mark = nullptr, *building = nullptr;
    for (const sItem& i : _items) {
        if (well && i.control == well->getArrow()) mark = &i;
        if (well && i.control == static_cast<const cControl*>(well)) building = &i;
    }
    if (mark && building && !_behindPanel(*mark)) {
        // The first opaque row of the well under the mark's middle.
        const Float x = (mark->rect.left + mark->rect.right) / 2;
        Float top = -1;
        for (Float y = building->rect.top; y < building->rect.bottom && top < 0; y += 1)
            if (opaqueAt(*building, x, y)) top = y;
        if (top < 0 || mark->rect.bottom < top - kMarkGap)
            faults.push_back({_screen, "mark-off-building", mark->id, building->id,
                              "mark " + str(mark->rect) + " stands " +
                                  (top < 0 ? std::string("beside")
                                           : std::to_string(std::lround(top - mark->rect.bottom)) + " px above") +
                                  " its building " + str(building->rect)});
    }
    for (const sItem& slot : _items) {
        if (slot.text || !dynamic_cast<const cAirplaneUI*>(
                             slot.control->getParent() ? slot.control->getParent()->getParent() : nullptr))
            continue;
        for (const sItem& body : _items)
            if (body.control == slot.control->getParent() && opaqueOverlap(slot, body) >= kCoverArea)
                faults.push_back({_screen, "slot-over-vehicle", slot.id, body.id,
                                  "slot " + str(slot.rect) + " drawn over the body " + str(body.rect)});
    }
    if (const cStatusPanel* hud = cStatusPanel::getInstance()) {
        std::vector<const sItem*> bar;
        for (Int b = 0; b < cStatusPanel::BUY_BUTTONS; ++b)
            for (const sItem& i : _items)
                if (i.control == hud->getBuyButton(b) && !_behindPanel(i)) bar.push_back(&i);
        std::sort(bar.begin(), bar.end(),
                  [](const sItem* _a, const sItem* _b) { return _a->rect.left < _b->rect.left; });
        for (size_t b = 2; b < bar.size(); ++b) {
            const Float step = bar[1]->rect.left - bar[0]->rect.left;
            const Float gap = bar[b]->rect.left - bar[b - 1]->rect.left;
            if (std::fabs(gap - step) > 1)
                faults.push_back({_screen, "gap-in-bar", bar[b]->id, bar[b - 1]->id,
                                  "button " + str(bar[b]->rect) + " stands " + std::to_string(std::lround(gap)) +
                                      " from the one before, the bar's step is " + std::to_string(std::lround(step))});
        }
    }
    // (A building's upgrade button: the screens' own hover tips may stand
    // in a place of their own, as the shop's does.)
    if (const cControl* hovered = qvtest::tourHoveredControl(); dynamic_cast<const cUpgradeButton*>(hovered))
        for (const sItem& tip : _items) {
            if (tip.text || !isHoverTip(*tip.control) || tip.control->getParent() != hovered) continue;
            for (const sItem& own : _items) {
                if (own.control != hovered) continue;
                // Beside it, over it or under it: within a few pixels, and
                // across the control's middle one way or the other, not off
                // at a corner of it.
                const Float dx = std::max({own.rect.left - tip.rect.right, 0.0f, tip.rect.left - own.rect.right});
                const Float dy = std::max({own.rect.top - tip.rect.bottom, 0.0f, tip.rect.top - own.rect.bottom});
                const Float cx = (own.rect.left + own.rect.right) / 2, cy = (own.rect.top + own.rect.bottom) / 2;
                const bool across = (cx >= tip.rect.left && cx <= tip.rect.right) ||
                                    (cy >= tip.rect.top && cy <= tip.rect.bottom);
                if (std::max(dx, dy) > kBeside || !across)
                    faults.push_back({_screen, "hover-tip-away", tip.id, own.id,
                                      "tip " + str(tip.rect) + " stands " +
                                          std::to_string(std::lround(std::max(dx, dy))) + " from its control " +
                                          str(own.rect) + (across ? "" : ", off at a corner of it")});
            }
        }
    return faults;
}

// The shown controls of the screen now and the faults among them.
std::vector<sFault> checkScreen(const std::string& _screen) {
    shown().clear();
    UI::forEachShownControl([](cControl* _c) { shown().push_back(_c); });
    std::vector<sItem> items;
    for (size_t z = 0; z < shown().size(); ++z) {
        cControl* c = shown()[z];
        if (!c->isVisible() || alphaOf(*c) < 0.05f) continue;
        if (dynamic_cast<cLetter*>(c) && dynamic_cast<cTextLine*>(c->getParent())) continue;
        sItem item;
        item.control = c;
        item.z = z;
        if (auto* line = dynamic_cast<cTextLine*>(c)) {
            WString trimmed = line->getText();
            trimmed.erase(std::remove(trimmed.begin(), trimmed.end(), u' '), trimmed.end());
            if (trimmed.empty()) continue;
            item.text = true;
            item.rect = widestRect(*line);
            // A button's label (a plot's price, a row's name) steps out of
            // its line, a letter up and the next down, by the wave offset
            // while the pointer rests on the button.
            const Float wave = waveOffset(*line);
            item.rect.top -= wave;
            item.rect.bottom += wave;
        } else {
            if (!c->getPicture()) continue;
            // A picture the null device cannot make a sprite of (a video
            // frame) has no extent here.
            try {
                item.rect = spriteRect(c->getSprite());
            } catch (const std::string&) {
                continue;
            }
            item.sensor = pictureName(*c).rfind("sensor", 0) == 0;
            auto* button = dynamic_cast<cButtonPrototype*>(c);
            // A building falling in takes no click until it stands.
            auto* house = dynamic_cast<cHouse*>(c);
            item.button = button != nullptr && c->isEnabled() && !c->isLocked() && !(house && house->isFalling());
            item.takesClick = item.button && (!item.sensor || button->getOnClick() || button->getOnPress());
        }
        if (item.rect.area() <= 0) continue;
        item.id = describe(*c);
        items.push_back(item);
    }
    if (std::getenv("QV_LAYOUT_DUMP"))
        for (const sItem& i : items) std::printf("  %s %s %s\n", _screen.c_str(), i.id.c_str(), str(i.rect).c_str());
    // A control hidden behind a panel drawn after it is not what the player
    // sees on this screen.
    auto behindPanel = [&](const sItem& _item) {
        for (const sItem& o : items)
            if (o.z > _item.z && !o.text && o.rect.area() >= kPanelArea && o.rect.contains(_item.rect, 0) &&
                !isAncestor(o.control, _item.control) && alphaOf(*o.control) > 0.9f)
                return true;
        return false;
    };
    const sRect screenRect{0, 0, 800, 600};
    std::vector<sFault> faults;
    // A text's frame: the nearest drawn ancestor larger than an icon (a
    // count beside its good's icon belongs to the panel), else the screen;
    // or, when the picture drawn last under the text's middle is a panel of
    // another branch smaller than that (a card laid over its line, a tile
    // under its caption), that panel: it is the frame the player sees
    // around the text. Its face: the frame less its border, for a picture
    // drawn with one.
    auto frameOf = [&](const cView* _view, size_t _z, const sRect& _extent, sRect& _frame, std::string& _frameId,
                       sRect* _face = nullptr, const sItem** _item = nullptr) {
        // A count written on a box of the depot's rows: its frame is the box
        // with the good in it (the icon and the box picture drawn under it),
        // not the depot the rows stand beside.
        if (const auto* box = dynamic_cast<const cBoxPic*>(_view->getParent())) {
            const sItem* icon = nullptr;
            sRect cell{};
            bool any = false;
            for (const sItem& o : items)
                if (!o.text && (o.control == box || o.control->getParent() == box)) {
                    if (o.control == box) icon = &o;
                    if (any)
                        grow(cell, o.rect);
                    else
                        cell = o.rect;
                    any = true;
                }
            if (icon) {
                _frame = cell;
                _frameId = "its box " + icon->id;
                if (_face) *_face = cell;
                if (_item) *_item = icon;
                return;
            }
        }
        const sItem* ancestor = nullptr;
        for (const cView* v = _view->getParent(); v && !ancestor; v = v->getParent())
            for (const sItem& o : items)
                if (o.control == v && !o.text && o.rect.area() >= kIconArea) {
                    ancestor = &o;
                    break;
                }
        const Float cx = (_extent.left + _extent.right) / 2, cy = (_extent.top + _extent.bottom) / 2;
        const sItem* under = nullptr;
        for (const sItem& o : items)
            if (!o.text && !o.sensor && o.z < _z && o.rect.area() >= kIconArea && o.rect.containsPoint(cx, cy) &&
                alphaOf(*o.control) > 0.5f && (!under || o.z > under->z))
                under = &o;
        const sItem* found = ancestor;
        if (under && under != ancestor && !isAncestor(under->control, _view) &&
            under->rect.area() < (ancestor ? ancestor->rect.area() : screenRect.area())) {
            const sBordered* border = borderOf(*under->control);
            if (border && border->panel) found = under;
        }
        _frame = found ? found->rect : screenRect;
        _frameId = found ? found->id : "the screen";
        if (_face) *_face = found ? faceOf(*found, true) : screenRect;
        if (_item) *_item = found;
    };
    // A count on a box of the depot's rows, or a text of a shop's tile.
    auto keepsRoom = [](const cView& _text) {
        if (dynamic_cast<const cBoxPic*>(_text.getParent())) return true;
        for (const cView* v = &_text; v; v = v->getParent())
            if (dynamic_cast<const cShopItem*>(v)) return true;
        return false;
    };
    // A text lies inside its frame, and inside the face of a bordered frame
    // with a margin to spare at its sides: a glyph on the rim is not read.
    auto onBorder = [&](const sRect& _text, const sRect& _frame, const sRect& _face) {
        if (_face.left == _frame.left && _face.right == _frame.right && _face.top == _frame.top &&
            _face.bottom == _frame.bottom)
            return false;
        return !(_text.left >= _face.left + kBorderMargin && _text.right <= _face.right - kBorderMargin &&
                 _text.top >= _face.top && _text.bottom <= _face.bottom);
    };
    for (const sItem& t : items) {
        if (!t.text || behindPanel(t)) continue;
        sRect frame, face;
        std::string frameId;
        frameOf(t.control, t.z, t.rect, frame, frameId, &face);
        if (!frame.contains(t.rect, kMargin))
            faults.push_back({_screen, "outside-frame", t.id, "",
                              "text " + str(t.rect) + " outside its frame " + frameId + " " + str(frame)});
        else if (keepsRoom(*t.control) && !(frame.contains(t.rect, kRoom) && t.rect.top >= frame.top + kRoom &&
                                             t.rect.bottom <= frame.bottom - kRoom))
            faults.push_back({_screen, "no-room", t.id, "",
                              "text " + str(t.rect) + " at an edge of its frame " + frameId + " " + str(frame) + ": " +
                                  std::to_string(static_cast<int>(kRoom)) + " to spare on every side"});
        else if (onBorder(t.rect, frame, face))
            faults.push_back({_screen, "on-border", t.id, "",
                              "text " + str(t.rect) + " on the border of its frame " + frameId + ": face " + str(face) +
                                  ", " + std::to_string(static_cast<int>(kBorderMargin)) + " to spare at its sides"});
        const cControl* ownTip = hoverTipOf(*t.control);
        for (const sItem& o : items) {
            if (&o == &t || behindPanel(o) || !o.rect.overlaps(t.rect, kTouch)) continue;
            // What a hover tip or a tutorial's tip covers is judged by the
            // tips' own rules (its opaque panel hides what lies under it).
            if (const cControl* tip = hoverTipOf(*o.control); tip && tip != ownTip) continue;
            if (const iTip* tip = tutorialTipOf(*o.control); tip && tip != tutorialTipOf(*t.control)) continue;
            if (o.text && o.z > t.z)
                faults.push_back(
                    {_screen, "text-overlap", t.id, o.id, "texts " + str(t.rect) + " and " + str(o.rect) + " overlap"});
            if (!o.text && !o.sensor && o.z > t.z && o.rect.area() < kPanelArea && !isAncestor(o.control, t.control))
                faults.push_back({_screen, "icon-over-text", t.id, o.id,
                                  "text " + str(t.rect) + " under the picture " + str(o.rect)});
            // A text drawn over an icon of its own frame that it does not
            // stand on as its label (the icon does not hold the text's
            // middle): it runs into the icon beside it.
            if (!o.text && !o.sensor && o.z < t.z && o.rect.area() < kIconArea && !isAncestor(o.control, t.control) &&
                !o.rect.containsPoint((t.rect.left + t.rect.right) / 2, (t.rect.top + t.rect.bottom) / 2)) {
                sRect iconFrame;
                std::string iconFrameId;
                frameOf(o.control, o.z, o.rect, iconFrame, iconFrameId);
                // A count on a box of the depot's rows runs into the good of
                // any other box it reaches.
                const auto* ownBox = dynamic_cast<const cBoxPic*>(t.control->getParent());
                const bool otherBox = ownBox && dynamic_cast<const cBoxPic*>(o.control) && o.control != ownBox;
                if (iconFrameId == frameId || otherBox)
                    faults.push_back({_screen, "text-into-icon", t.id, o.id,
                                      "text " + str(t.rect) + " runs into the picture " + str(o.rect)});
            }
        }
    }
    // A button's label (with the coin drawn beside its sum) lies across
    // the button's face, centred on it, whatever the button's size: a label
    // at one end of its button reads as a label of what lies beside it. A
    // button that carries a picture of its own beside its label (a plot's
    // good) lays the two out together and is judged by the frame rules.
    for (const sItem& t : items) {
        if (!t.text || behindPanel(t) || !isButtonLabel(*t.control)) continue;
        auto* button = dynamic_cast<cButtonPrototype*>(t.control->getParent());
        if (!button || !button->getPicture()) continue;
        const sItem* face = nullptr;
        for (const sItem& o : items)
            if (o.control == button) face = &o;
        if (!face || face->sensor) continue;
        sRect label = t.rect;
        bool icon = false;
        for (const sItem& o : items) {
            if (o.text || &o == face || !isAncestor(button, o.control)) continue;
            if (isAncestor(t.control, o.control))
                grow(label, o.rect);
            else
                icon = true;
        }
        const sRect inside = faceOf(*face);
        if (label.left < inside.left || label.right > inside.right)
            faults.push_back({_screen, "label-off-button", t.id, face->id,
                              "label " + str(label) + " not on the face " + str(inside) + " of its button"});
        const Float off = (label.left + label.right) / 2 - (inside.left + inside.right) / 2;
        if (!icon && std::fabs(off) > kCentre)
            faults.push_back({_screen, "label-off-centre", t.id, face->id,
                              "label " + str(label) + " " + std::to_string(static_cast<int>(std::lround(off))) +
                                  " from the middle of its button " + str(inside)});
    }
    // A panel over the level is drawn over the HUD and the field, the HUD
    // over the field: no part of a lower layer (the HUD's bars, labels and
    // hover tips; the field's buildings, animals, goods, drops and the flights
    // over it) shows through a higher one or lies on it where both are drawn.
    std::vector<eLayer> layers;
    layers.reserve(items.size());
    for (const sItem& i : items) layers.push_back(layerOf(*i.control));
    for (size_t lo = 0; lo < items.size(); ++lo) {
        if (layers[lo] == LAYER_NONE || behindPanel(items[lo])) continue;
        const sItem& piece = items[lo];
        const sItem* over = nullptr;
        Float most = 0;
        for (size_t hi = 0; hi < items.size(); ++hi) {
            const sItem& o = items[hi];
            if (layers[hi] <= layers[lo] || o.z > piece.z || alphaOf(*o.control) < 0.5f ||
                !piece.rect.overlaps(o.rect, kTouch))
                continue;
            const Float area = opaqueOverlap(piece, o);
            if (area > most) most = area, over = &o;
        }
        if (over && most >= kCoverArea)
            faults.push_back(
                {_screen, std::string(layerName(layers[lo])) + "-over-" + layerName(layerOf(*over->control)), piece.id,
                 over->id,
                 "part " + str(piece.rect) + " at depth " + std::to_string(piece.control->getDeep()) + " drawn over " +
                     str(over->rect) + " at depth " + std::to_string(over->control->getDeep())});
    }
    // The depot's goods stand in front of it, not across the building.
    for (const sItem& box : items) {
        const cView* parent = box.control->getParent();
        if ((!dynamic_cast<const cBoxPic*>(box.control) && !dynamic_cast<const cBoxPic*>(parent)) || behindPanel(box))
            continue;
        for (const sItem& depot : items)
            if (dynamic_cast<const cDepot*>(depot.control) && opaqueOverlap(box, depot) >= kCoverArea)
                faults.push_back({_screen, "goods-on-building", box.id, depot.id,
                                  "good " + str(box.rect) + " drawn across the building " + str(depot.rect)});
    }
    // A building falling in is drawn over no building that stands: the
    // buildings come down in front of those behind them before those land.
    for (const sItem& f : items) {
        auto* falling = dynamic_cast<const cHouse*>(f.control);
        if (!falling || !falling->isFalling() || behindPanel(f)) continue;
        for (const sItem& o : items) {
            auto* standing = dynamic_cast<const cHouse*>(o.control);
            if (!standing || standing->isFalling() || o.z > f.z || opaqueOverlap(f, o) < kHideArea) continue;
            faults.push_back({_screen, "falling-over-building", f.id, o.id,
                              "falling " + str(f.rect) + " drawn over the standing " + str(o.rect)});
        }
    }
    // A tutorial's tip points at what it explains and leaves it readable:
    // its panel, arrow and button cover neither the label of the control it
    // points at nor a title of the screen (a level's name on the map), nor a
    // building, plot or good of the field other than the one it points at,
    // nor a good of the depot's rows (a player reads the stock there).
    // Its point is the corner its arrow points at.
    for (const sItem& part : items) {
        const iTip* tip = part.text ? nullptr : tutorialTipOf(*part.control);
        if (!tip || behindPanel(part)) continue;
        const cControl* pointed = pointedBy(items, *tip);
        for (const sItem& o : items) {
            if (o.z > part.z || tutorialTipOf(*o.control) || !part.rect.overlaps(o.rect, kTouch)) continue;
            const bool label = o.text && pointed && isAncestor(pointed, o.control);
            const bool title = isTitle(o);
            const bool piece = !o.text &&
                               (isFieldPiece(*o.control) || isDepotGood(*o.control) ||
                                (isShopButton(*o.control) && !behindPanel(o))) &&
                               !waitsUnder(*tip, *o.control) && o.control != pointed && !isAncestor(o.control, pointed);
            if (!label && !title && !piece) continue;
            if (opaqueOverlap(part, o) < (piece ? kHideArea : kCoverArea)) continue;
            faults.push_back({_screen,
                              label   ? "tip-over-label"
                              : title ? "tip-over-title"
                                      : "tip-over-field",
                              part.id, o.id,
                              "tip " + str(part.rect) + " covers " +
                                  (label   ? "the label "
                                   : title ? "the title "
                                           : "") +
                                  str(o.rect)});
        }
    }
    // A field object's hover tip opens beside it: it hides no other
    // building, plot or good that the pointer may go to next.
    for (const sItem& tip : items) {
        if (tip.text || !dynamic_cast<const cHouseTip*>(tip.control) || behindPanel(tip)) continue;
        const cView* owner = tip.control->getParent();
        if (!owner || !isFieldPiece(*owner)) continue;
        for (const sItem& o : items)
            if (!o.text && o.control != owner && isFieldPiece(*o.control) && !hoverTipOf(*o.control) &&
                opaqueOverlap(tip, o) >= kHideArea)
                faults.push_back(
                    {_screen, "tip-over-field", tip.id, o.id, "tip " + str(tip.rect) + " hides " + str(o.rect)});
    }
    // A hover tip keeps clear of the trip strips of the HUD: a vehicle's
    // trip, its sum and its way back stay in sight while the pointer rests
    // on a building near them.
    for (const sItem& tip : items) {
        if (tip.text || !dynamic_cast<const cHouseTip*>(tip.control) || behindPanel(tip)) continue;
        for (const sItem& o : items) {
            bool strip = false;
            for (const cView* v = o.control; v && !strip; v = v->getParent())
                strip = dynamic_cast<const cTripStrip*>(v) != nullptr;
            if (strip && !behindPanel(o) && tip.rect.overlaps(o.rect, kTouch))
                faults.push_back({_screen, "tip-over-strip", tip.id, o.id,
                                  "tip " + str(tip.rect) + " covers the trip strip's " + str(o.rect)});
        }
    }
    // The award's pop-up leaves the titles of the screen under it readable.
    for (const sItem& badge : items) {
        if (badge.text || !dynamic_cast<const cAward*>(badge.control) || behindPanel(badge)) continue;
        for (const sItem& o : items)
            if (isTitle(o) && o.z < badge.z && !isAncestor(badge.control, o.control) &&
                opaqueOverlap(badge, o) >= kCoverArea)
                faults.push_back({_screen, "badge-over-title", badge.id, o.id,
                                  "award " + str(badge.rect) + " covers the title " + str(o.rect)});
    }
    // A tip shown with no text in it: an empty box on the screen.
    for (const sItem& tip : items) {
        if (tip.text || !isTip(*tip.control) || behindPanel(tip)) continue;
        const bool says = std::any_of(items.begin(), items.end(),
                                      [&](const sItem& _t) { return _t.text && isAncestor(tip.control, _t.control); });
        if (!says)
            faults.push_back({_screen, "empty-tip", tip.id, "", "tip " + str(tip.rect) + " shown without a text"});
    }
    // A hover tip is a pop-up: while the pointer rests on a control it may
    // cover other controls and the labels of other items, wholly or in part
    // (they come back when the pointer moves on). It must stand inside the
    // screen, leave the pointed control visible where the pointer rests and
    // every text lying on that control (its name, its price), and leave the
    // screen's own texts: those that lie on no button and belong to no other
    // item beside the pointed one (the screen's title, its counters).
    cControl* hovered = qvtest::tourHoveredControl();
    const sItem* pointed = nullptr;
    for (const sItem& i : items)
        if (i.control == hovered) pointed = &i;
    // A sensor without a picture: its size around its position.
    sItem sensor;
    if (hovered && !pointed) {
        const Vector2 p = hovered->getPosition(), half = hovered->getSize() / 2;
        sensor.control = hovered;
        sensor.rect = {p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y};
        sensor.id = describe(*hovered);
        pointed = &sensor;
    }
    auto onButton = [&](const sItem& _text) {
        const Float cx = (_text.rect.left + _text.rect.right) / 2, cy = (_text.rect.top + _text.rect.bottom) / 2;
        return std::any_of(items.begin(), items.end(), [&](const sItem& _b) {
            return !_b.text && dynamic_cast<cButtonPrototype*>(_b.control) && _b.rect.containsPoint(cx, cy) &&
                   !hoverTipOf(*_b.control);
        });
    };
    // A text inside another item of the list the pointed control's item
    // belongs to (another tile of the shop, another goal of a card).
    auto inOtherItem = [&](const sItem& _text) {
        const cView* item = hovered ? hovered->getParent() : nullptr;
        const cView* list = item ? item->getParent() : nullptr;
        if (!list) return false;
        for (const cView* v = _text.control->getParent(); v; v = v->getParent())
            if (v->getParent() == list) return v != item;
        return false;
    };
    // One hover tip at a time: the pointer rests on one control.
    const sItem* firstTip = nullptr;
    for (const sItem& tip : items) {
        if (tip.text || !isHoverTip(*tip.control) || behindPanel(tip) || alphaOf(*tip.control) <= 0) continue;
        if (!firstTip)
            firstTip = &tip;
        else
            faults.push_back({_screen, "two-hover-tips", firstTip->id, tip.id,
                              "tips " + str(firstTip->rect) + " and " + str(tip.rect) + " shown at once"});
    }
    // The tutorial's tip goes with the screen it was shown for: a trade
    // screen's tip left standing once the screen has closed points at
    // nothing over the level.
    if (cTutorial* tutorial = cTutorial::getInstance(); tutorial && tutorial->getActiveTip()) {
        const cView* target = tutorial->getActiveTarget();
        if (dynamic_cast<const cTradeScreen*>(target) && !target->isVisible())
            for (const sItem& part : items)
                if (!part.text && tutorialTipOf(*part.control) == tutorial->getActiveTip()) {
                    faults.push_back({_screen, "tip-of-closed-screen", part.id, typeid(*target).name(),
                                      "tip " + str(part.rect) + " of a screen no longer shown"});
                    break;
                }
    }
    for (const sItem& tip : items) {
        if (tip.text || !isHoverTip(*tip.control) || behindPanel(tip)) continue;
        // A click on the tip's words goes to what lies under it: a tip over
        // another control of the pointed one's kind (the next animal of the
        // shop bar, the next card of the shop) sends the player's click to
        // that one, and hides what it shows.
        if (pointed && dynamic_cast<const cHouseTip*>(tip.control))
            for (const sItem& o : items)
                // (A sensor that only opens a tip takes no click, but the
                // buy bar's sensors stand on their buy buttons.)
                if (!o.text && o.control != pointed->control && o.control->isEnabled() &&
                    (o.takesClick || dynamic_cast<const cBuyPetSensor*>(o.control)) &&
                    typeid(*o.control) == typeid(*pointed->control) && !hoverTipOf(*o.control) &&
                    tip.rect.intersect(o.rect).area() >= kHideArea)
                    faults.push_back({_screen, "tip-over-other", tip.id, o.id,
                                      "tip " + str(tip.rect) + " covers " + str(o.rect) + ", another of the pointed " +
                                          str(pointed->rect)});
        if (!screenRect.contains(tip.rect, 0))
            faults.push_back({_screen, "tip-off-screen", tip.id, "",
                              "tip " + str(tip.rect) + " reaches past the screen " + str(screenRect)});
        if (pointed && tip.rect.containsPoint((pointed->rect.left + pointed->rect.right) / 2,
                                              (pointed->rect.top + pointed->rect.bottom) / 2))
            faults.push_back({_screen, "tip-over-pointed", tip.id, pointed->id,
                              "tip " + str(tip.rect) + " covers where the pointer rests on " + str(pointed->rect)});
        // The tip's own pictures (an icon beside its text) lie on its face.
        const sRect face = faceOf(tip);
        for (const sItem& p : items)
            if (!p.text && p.control != tip.control && hoverTipOf(*p.control) == tip.control &&
                !face.contains(p.rect, 0))
                faults.push_back({_screen, "icon-outside-tip", p.id, tip.id,
                                  "picture " + str(p.rect) + " not on the face " + str(face) + " of its tip"});
        for (const sItem& t : items) {
            // The tip's own text drawn before its panel: the panel hides it.
            if (t.text && hoverTipOf(*t.control) == tip.control && t.z < tip.z && tip.rect.overlaps(t.rect, kTouch))
                faults.push_back({_screen, "text-under-tip", t.id, tip.id,
                                  "text " + str(t.rect) + " drawn under its own tip's panel " + str(tip.rect)});
            if (!t.text || hoverTipOf(*t.control) || behindPanel(t) || !tip.rect.overlaps(t.rect, kTouch)) continue;
            if (t.z > tip.z) {
                faults.push_back({_screen, "text-over-tip", t.id, tip.id,
                                  "text " + str(t.rect) + " drawn over the tip " + str(tip.rect)});
                continue;
            }
            const Float cx = (t.rect.left + t.rect.right) / 2, cy = (t.rect.top + t.rect.bottom) / 2;
            if (pointed && pointed->rect.containsPoint(cx, cy))
                faults.push_back({_screen, "tip-over-pointed", tip.id, t.id,
                                  "tip " + str(tip.rect) + " covers the pointed control's text " + str(t.rect)});
            else if (!onButton(t) && !inOtherItem(t))
                faults.push_back({_screen, "tip-over-screen-text", tip.id, t.id,
                                  "tip " + str(tip.rect) + " covers the screen's text " + str(t.rect)});
        }
    }
    // Every text a box of wrapped text may hold, laid out as the box lays
    // out its own, line by line inside the frame of the box's shown lines.
    // (The box itself is never drawn: it is found through its shown lines.)
    // The box's shown lines: where it is drawn and what it spans now.
    std::map<cMultilineText*, std::pair<size_t, sRect>> boxes;
    for (const sItem& t : items)
        if (auto* box = t.text ? dynamic_cast<cMultilineText*>(t.control->getParent()) : nullptr;
            box && !behindPanel(t)) {
            auto [at, fresh] = boxes.try_emplace(box, t.z, t.rect);
            if (!fresh) {
                at->second.first = std::min(at->second.first, t.z);
                grow(at->second.second, t.rect);
            }
        }
    for (const auto& [box, shownLines] : boxes) {
        const std::vector<WString> texts = textsItMayHold(*box);
        if (texts.empty()) continue;
        sRect frame, face;
        std::string frameId;
        frameOf(box, shownLines.first, shownLines.second, frame, frameId, &face);
        const size_t in = frameId.find(' ');
        for (const WString& text : texts) {
            cMultilineText copy(*box);
            copy.hide();
            copy.setLocalized(false);
            copy.setText(text, true);
            sRect extent;
            bool any = false;
            for (cTextLine* line : copy.getLines()) {
                if (line->getText().empty()) continue;
                const sRect r = widestRect(*line);
                if (!any) extent = r;
                grow(extent, r);
                any = true;
            }
            const bool roomy = !keepsRoom(*box) || (frame.contains(extent, kRoom) && extent.top >= frame.top + kRoom &&
                                                     extent.bottom <= frame.bottom - kRoom);
            if (any && (!frame.contains(extent, kMargin) || onBorder(extent, frame, face) || !roomy))
                faults.push_back({_screen, "longest-outside-frame",
                                  "cMultilineText \"" + textKey(text) + "\" in " +
                                      (in == std::string::npos ? frameId : frameId.substr(in + 1)),
                                  "",
                                  "text " + str(extent) + " outside the face " + str(face) + " of its frame " +
                                      frameId + " " + str(frame)});
        }
    }
    for (const sItem& b : items) {
        if (!b.button || behindPanel(b)) continue;
        const Float cx = (b.rect.left + b.rect.right) / 2, cy = (b.rect.top + b.rect.bottom) / 2;
        // A panel's own button drawn under the panel's picture, or at the
        // panel's own depth (which of the two the renderer draws last is not
        // defined): its label may show, the button does not.
        for (const sItem& o : items)
            if (!o.text && (o.z > b.z || o.control->getDeep() >= b.control->getDeep()) &&
                isAncestor(o.control, b.control) && alphaOf(*o.control) > 0.9f && o.rect.containsPoint(cx, cy))
                faults.push_back({_screen, "under-its-panel", b.id, o.id,
                                  "button " + str(b.rect) + " drawn under its own panel " + str(o.rect)});
        // A button laid on a card (a panel of the generator's, its face
        // more than twice the button's height: the button's own panel, or
        // one beside it under its middle) lies inside the card: its
        // body (the outline and the face, not the room of its drop shadow)
        // crosses neither the card's thin inner line nor, where it has none,
        // its rim. A list's rows scroll past its frame; a bar's buttons are
        // as tall as the bar.
        const sBordered* own = borderOf(*b.control);
        sRect body = b.rect;
        if (own && !own->panel) {
            const Float bx = b.rect.width() / own->width, by = b.rect.height() / own->height;
            body = {b.rect.left + (own->left - 2) * bx, b.rect.top + (own->top - 2) * by,
                    b.rect.right - (own->right - 2) * bx, b.rect.bottom - (own->bottom - 2) * by};
        }
        for (const sItem& o : items) {
            const sBordered* panel = o.text ? nullptr : borderOf(*o.control);
            // The card is the button's own panel, or a picture of the same
            // parent that the button stands on (laid on the card; a tile
            // that is a button of its own is not the button's card).
            const bool on = isAncestor(o.control, b.control) ||
                            (!o.button && o.control->getParent() == b.control->getParent() &&
                             o.rect.containsPoint(cx, cy));
            if (b.sensor || !panel || !panel->panel || o.z > b.z || !on || dynamic_cast<const cListBox*>(o.control))
                continue;
            const Float px = o.rect.width() / panel->width, py = o.rect.height() / panel->height;
            const bool line = panel->line > 0;
            const sRect face{o.rect.left + (line ? panel->line : panel->left) * px,
                             o.rect.top + (line ? panel->lineTop : panel->top) * py,
                             o.rect.right - (line ? panel->line : panel->right) * px,
                             o.rect.bottom - (line ? panel->lineBottom : panel->bottom) * py};
            if (body.height() * 2 < face.height() && face.overlaps(body, kTouch) && !face.contains(body, 0))
                faults.push_back({_screen, "off-its-card", b.id, o.id,
                                  "button " + str(body) + " crosses the edge of its card's face " + str(face)});
        }
        for (const sItem& o : items)
            if (o.takesClick && o.z > b.z && o.rect.containsPoint(cx, cy) && !isAncestor(o.control, b.control) &&
                !isAncestor(b.control, o.control))
                faults.push_back({_screen, "click-covered", b.id, o.id,
                                  "button " + str(b.rect) + " covered at its middle by the button " + str(o.rect)});
    }
    textsAcrossTheirFrames(
        _screen, items, behindPanel,
        [&](const cView* _view, size_t _z, const sRect& _extent) {
            sRect frame;
            std::string id;
            const sItem* found = nullptr;
            frameOf(_view, _z, _extent, frame, id, nullptr, &found);
            return found;
        },
        faults);
    for (sFault& f : drawOrderFaults(_screen, items, behindPanel)) faults.push_back(f);
    tipOverRowFaults(_screen, items, behindPanel, faults);
    for (sFault& f : fieldTipFaults(_screen, items, behindPanel)) faults.push_back(f);
    for (sFault& f : namedThingFaults(_screen, items, behindPanel)) faults.push_back(f);
    for (sFault& f : standingFaults(_screen, items, behindPanel)) faults.push_back(f);
    return faults;
}

std::string trim(const std::string& _s) {
    const size_t a = _s.find_first_not_of(" \t");
    const size_t b = _s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : _s.substr(a, b - a + 1);
}

// A line of the allow-list: its patterns made into expressions, and its
// reason.
struct sAllowed {
    std::string line, reason;
    std::regex screen, rule, first, second;
    bool hasSecond = false;
};

// An allow-list pattern as an expression that matches a name whole: "*" any
// run of characters, "{a,b}" one of the choices (which may nest), every
// other character itself. Throws the fault of a pattern that does not read.
std::regex patternExpression(const std::string& _pattern) {
    std::string e;
    int depth = 0;
    for (const char c : _pattern) {
        if (c == '*') {
            e += ".*";
        } else if (c == '{') {
            e += "(?:";
            ++depth;
        } else if (c == '}') {
            if (depth == 0) throw std::string("a \"}\" without its \"{\"");
            e += ")";
            --depth;
        } else if (c == ',' && depth > 0) {
            e += "|";
        } else {
            if (std::string(".^$|()[]+?\\/").find(c) != std::string::npos) e += '\\';
            e += c;
        }
    }
    if (depth != 0) throw std::string("a \"{\" without its \"}\"");
    return std::regex(e);
}

// A line of the allow-list read; throws what is wrong with it. A rule is
// named, not guessed at ("*"), and a control's pattern starts with its class
// ("cProduct *.png", not "*.png"): a line lets pass the faults it names and
// none that only resemble them.
sAllowed allowedLine(const std::string& _line) {
    std::vector<std::string> fields;
    std::stringstream s(_line);
    for (std::string field; std::getline(s, field, '|');) fields.push_back(trim(field));
    if (fields.size() < 4 || fields.size() > 5) throw std::string("not screens | rule | control [| other] | reason");
    for (const std::string& f : fields)
        if (f.empty()) throw std::string("an empty field");
    sAllowed a;
    a.line = _line;
    a.reason = fields.back();
    if (fields[1].find('*') != std::string::npos) throw std::string("a rule named by \"*\"");
    for (size_t i = 2; i + 1 < fields.size(); ++i) {
        const std::string& control = fields[i];
        const bool classFirst = control.size() > 1 && (control[0] == 'c' || (control[0] == '{' && control[1] == 'c')) &&
                                control.substr(0, control.find(' ')).find('*') == std::string::npos;
        if (!classFirst) throw std::string("a control's pattern without its class: ") + control;
    }
    a.screen = patternExpression(fields[0]);
    a.rule = patternExpression(fields[1]);
    a.first = patternExpression(fields[2]);
    a.hasSecond = fields.size() == 5;
    if (a.hasSecond) a.second = patternExpression(fields[3]);
    return a;
}

bool allows(const sAllowed& _a, const sFault& _f) {
    return std::regex_match(_f.screen, _a.screen) && std::regex_match(_f.rule, _a.rule) &&
           std::regex_match(_f.first, _a.first) && _a.hasSecond == !_f.second.empty() &&
           (!_a.hasSecond || std::regex_match(_f.second, _a.second));
}

// The allow-list's lines; a line that does not read fails the test.
std::vector<sAllowed> allowList() {
    std::vector<sAllowed> allowed;
    const char* source = std::getenv("QV_SOURCE_DIR");
    if (!source) {
        ADD_FAILURE() << "QV_SOURCE_DIR is set by the test runner";
        return allowed;
    }
    std::ifstream in(std::string(source) + "/tests/Game/LayoutAllowList.txt");
    if (!in) ADD_FAILURE() << "no tests/Game/LayoutAllowList.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        try {
            allowed.push_back(allowedLine(line));
        } catch (const std::string& _error) {
            ADD_FAILURE() << "allow-list line: " << _error << ": " << line;
        } catch (const std::regex_error& _error) {
            ADD_FAILURE() << "allow-list line: " << _error.what() << ": " << line;
        }
    }
    return allowed;
}

// A line lets pass what its patterns name, over screens and controls, and
// nothing that only resembles it: another rule, another kind of control, a
// screen outside its choices, a fault with one control more or less.
TEST(LayoutAllowList, ALineLetsPassWhatItsPatternsNameAndNothingElse) {
    struct Case {
        const char* name;
        const char* line;
        sFault fault;
        bool allowed;
    };
    const char* const goods = "* | click-covered | cProduct *.png | cProduct *.png | goods lie one over another";
    const char* const well =
        "*: {tip of the empty well,the empty well's mark} | outside-frame | cTextMoney \"##\" in well_1.png | a tag";
    const char* const shop = "story: {Glacier,Harbour}: tip Tip_X as it first shows | tip-over-field | "
                             "cBlockingTip tip_panel.png | cTextAnimButton buy_*.png in shop_panel{,_l}.png | hides";
    const Case cases[] = {
        {"any screen, any two goods", goods,
         {"normal: Frost: the depot full", "click-covered", "cProduct wool.png", "cProduct honey.png", ""}, true},
        {"a good over a building", goods,
         {"normal: Frost: the depot full", "click-covered", "cProduct wool.png", "cProductionHouse idle.png", ""},
         false},
        {"another rule", goods,
         {"normal: Frost: the depot full", "tip-over-field", "cProduct wool.png", "cProduct honey.png", ""}, false},
        {"one control only", goods, {"normal: Frost: the depot full", "click-covered", "cProduct wool.png", "", ""},
         false},
        {"the tip, in either mode", well,
         {"story: Ember: tip of the empty well", "outside-frame", "cTextMoney \"##\" in well_1.png", "", ""}, true},
        {"the mark", well,
         {"normal: Hills: the empty well's mark", "outside-frame", "cTextMoney \"##\" in well_1.png", "", ""}, true},
        {"another screen of the well", well,
         {"normal: Hills: the empty well's mark over the HUD", "outside-frame", "cTextMoney \"##\" in well_1.png", "",
          ""},
         false},
        {"another price", well,
         {"normal: Hills: the empty well's mark", "outside-frame", "cTextMoney \"##\" in plot.png", "", ""}, false},
        {"a price of three digits", well,
         {"normal: Hills: the empty well's mark", "outside-frame", "cTextMoney \"###\" in well_1.png", "", ""}, false},
        {"a level among the choices", shop,
         {"story: Harbour: tip Tip_X as it first shows", "tip-over-field", "cBlockingTip tip_panel.png",
          "cTextAnimButton buy_dog0.png in shop_panel_l.png", ""},
         true},
        {"a level outside them", shop,
         {"story: Storm: tip Tip_X as it first shows", "tip-over-field", "cBlockingTip tip_panel.png",
          "cTextAnimButton buy_dog0.png in shop_panel_l.png", ""},
         false},
        {"the other mode", shop,
         {"normal: Harbour: tip Tip_X as it first shows", "tip-over-field", "cBlockingTip tip_panel.png",
          "cTextAnimButton buy_dog0.png in shop_panel_l.png", ""},
         false},
        {"another panel", shop,
         {"story: Harbour: tip Tip_X as it first shows", "tip-over-field", "cBlockingTip tip_panel.png",
          "cTextAnimButton buy_dog0.png in shop_panel_r.png", ""},
         false},
        {"characters of expressions stand for themselves", "a (b). | r | cX [1]+ | cY ? | why",
         {"a (b).", "r", "cX [1]+", "cY ?", ""}, true},
        {"nor for what they would match", "a (b). | r | cX [1]+ | cY ? | why", {"a b!", "r", "cX 11", "cY", ""},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allows(allowedLine(c.line), c.fault), c.allowed);
    }
}

TEST(LayoutAllowList, ALineThatCouldLetPassWhatItDoesNotNameIsRefused) {
    const char* const lines[] = {
        "* | * | cProduct *.png | a rule guessed at",
        "* | click-covered | *.png | cProduct *.png | a control without its class",
        "* | click-covered | c*.png | a class guessed at",
        "{a,b | rule | cX | an open choice",
        "a} | rule | cX | a choice closed twice",
        "* | rule | cX | | an empty field",
        "* | rule | cX",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_THROW(allowedLine(line), std::string);
    }
    EXPECT_FALSE(allowList().empty());
}

class Layout : public ::testing::TestWithParam<bool> {};

TEST_P(Layout, EveryScreenReadsRight) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const auto started = std::chrono::steady_clock::now();
    const std::vector<sAllowed> allowed = allowList();
    std::vector<sFault> faults;
    std::vector<std::string> screens;
    qvtest::GameDriver game(qvtest::tourOptions());
    pressedTips() = 0;
    auto visit = [&](const std::string& _screen) {
        screens.push_back(_screen);
        try {
            for (sFault& f : checkScreen(_screen)) faults.push_back(f);
        } catch (const std::string& _error) {
            ADD_FAILURE() << _screen << ": the check stopped: " << _error;
        }
    };
    if (GetParam())
        qvtest::tourStoryGame(game, visit);
    else
        qvtest::tourNormalGame(game, visit);
    EXPECT_GE(screens.size(), 8u);
    std::set<std::string> reported;
    size_t allowedCount = 0;
    for (const sFault& f : faults) {
        if (!reported.insert(f.key()).second) continue;
        const auto by = std::find_if(allowed.begin(), allowed.end(), [&](const sAllowed& _a) { return allows(_a, f); });
        if (by != allowed.end()) {
            ++allowedCount;
            std::printf("layout: allowed %s: %s (%s)\n", f.key().c_str(), f.detail.c_str(), by->reason.c_str());
            continue;
        }
        ADD_FAILURE() << f.key() << ": " << f.detail;
    }
    std::printf("layout: %zu screens, %zu faults (%zu allowed), %zu tips' clicks pressed, %.1f s\n", screens.size(),
                reported.size(), allowedCount, pressedTips(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    for (const std::string& s : screens) std::printf("layout: screen %s\n", s.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, Layout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) {
                             return std::string(_info.param ? "Story" : "Normal");
                         });

}  // namespace
