/*
 * Builds XML text in memory from two plain structs, one for the sell screen and one for the car's
 * hold. A test changes the fields it cares about and passes the struct to the matching builder,
 * which appends elements in a fixed order and returns the whole string. The screen builder makes
 * each line through one shared helper, so product, animal, cat and dog lines have the same
 * controls at the same offsets. Nothing is kept between calls, and values are pasted in unescaped
 * and unchecked, so a count of zero simply gives an empty list element.
 */
#pragma once
// The car's sell screen and hold layouts for tests: every required element,
// lines whose controls sit at known offsets, and a hold whose places and
// capacities a test chooses.
#include <string>

namespace qvtest {

struct CarScreenLayout {
    int productLines = 45;
    int petLines = 11;
    int productPlaces = 45;
    // Differs from productPlaces = 0, which still writes the element but leaves it empty.
    bool productPlacesGiven = true;  // false: no "ProductPlaces" element at all
    int petPlaces = 7;
    bool catLine = true;
    bool dogLine = true;
    // Applies to the cat and dog lines together; when false, both lines are still written, just
    // without a States child.
    bool lineStates = true;
};

// One line: the Sell buttons at offsets (100, 0) and (150, 0).
inline std::string tradeLineXml(const std::string& _tag, const std::string& _children = "") {
    // Holds no position, so both buttons can share it and add their own offset.
    const std::string button = "Visible='1' Enable='1' Picture='Common/button.png' size='40 20'";
    return "<" + _tag +
           " Visible='1' Enable='1'><CountText Visible='1' Enable='1' position='20 0'/>"
           "<CostText Visible='1' Enable='1' position='60 0'/><Icon Visible='1' Enable='1' Picture='icon.png' "
           "size='20 20'><Tip><Panel size='80 40'/></Tip></Icon><PictureX Visible='1' Enable='1' position='40 0'/>"
           "<IconMoney Visible='1' Enable='1' position='80 0'/><Sell1Button " +
           button + " position='100 0'/><SellAllButton " + button + " position='150 0'/>" + _children + "</" + _tag +
           ">";
}

// Four pictures numbered from 0: the prefix "cat" gives cat0.png to cat3.png.
inline std::string lineStatesXml(const std::string& _prefix) {
    std::string s = "<States>";
    for (int i = 0; i < 4; ++i) s += "<S Picture='" + _prefix + std::to_string(i) + ".png'/>";
    return s + "</States>";
}

// Product place i at (0, 20 i); animal place i at (400, 30 i).
inline std::string carScreenXml(const CarScreenLayout& _l = CarScreenLayout()) {
    const std::string button = "Visible='1' Enable='1' Picture='Common/button.png' size='160 48'";
    std::string s = "<CarScreen><ProductLines>";
    for (int k = 0; k < _l.productLines; ++k) s += tradeLineXml("L");
    s += "</ProductLines><PetLines>";
    for (int k = 0; k < _l.petLines; ++k) s += tradeLineXml("L");
    s += "</PetLines>";
    if (_l.catLine) s += tradeLineXml("CatLine", _l.lineStates ? lineStatesXml("cat") : "");
    if (_l.dogLine) s += tradeLineXml("DogLine", _l.lineStates ? lineStatesXml("dog") : "");
    if (_l.productPlacesGiven) {
        s += "<ProductPlaces>";
        // With the default 45 places, the last one lies at y = 20 * 44 = 880.
        for (int i = 0; i < _l.productPlaces; ++i) s += "<P pos='0 " + std::to_string(20 * i) + "'/>";
        s += "</ProductPlaces>";
    }
    s += "<PetPlaces>";
    for (int i = 0; i < _l.petPlaces; ++i) s += "<P pos='400 " + std::to_string(30 * i) + "'/>";
    s +=
        "</PetPlaces><OkButton " + button + " position='300 500'/><CancelButton " + button +
        " position='500 500'/><SellMoneyText Visible='1' Enable='1' position='600 500'><Coin Picture='coin.png'/></SellMoneyText><MoneyBack Visible='1' "
        "Enable='1'/><Scroll Visible='1' Enable='1' Picture='bar.png' position='700 100' size='16 200' Min='0' "
        "Max='1' Layout='1'><Slider Visible='1' Enable='1' Picture='knob.png' size='20 20'/></Scroll></CarScreen>";
    return s;
}

struct CarHoldLayout {
    // Places per car level (level n gets "Up" + n); the standard places
    // count of each level.
    int levels = 2;
    // Indexed by car level; levels past the fifth reuse the last entry, here and in maxStd, so a
    // larger levels value never reads outside the arrays.
    int places[5] = {4, 6, 6, 6, 6};
    int maxStd[5] = {3, 5, 5, 5, 5};
    bool maxStdGiven = true;
    int productBoxes = 45;
    int capacity = 10;
    bool catStates = true;
    bool dogStates = true;
};

// Place j of every level at offset (50 j, 0) from CenterPosition (100, 400);
// every box at depth 10.
inline std::string carHoldXml(const CarHoldLayout& _l = CarHoldLayout()) {
    std::string s = "<Car Visible='1' Enable='1' CenterPosition='100 400'><SlotProto Picture='slot.png'/><Upgrades0>";
    for (int n = 0; n < _l.levels; ++n) {
        const std::string tag = "Up" + std::to_string(n);
        s += "<" + tag;
        // Without the attribute the level still gets its picture and places. By default level 0
        // has 4 places, at x = 0, 50, 100 and 150, with a standard count of 3.
        if (_l.maxStdGiven) s += " MaxStdProductPlaces='" + std::to_string(_l.maxStd[n < 5 ? n : 4]) + "'";
        s += "><Picture Visible='1' Enable='1' Picture='car" + std::to_string(n) + ".png'/><ProductPlaces>";
        for (int j = 0; j < _l.places[n < 5 ? n : 4]; ++j) s += "<P>" + std::to_string(50 * j) + " 0</P>";
        s += "</ProductPlaces></" + tag + ">";
    }
    s += "</Upgrades0><ProductBoxes>";
    // Left without its closing tag so that the animal boxes below can put states inside; each use
    // must add the closing tag itself. Product and animal boxes share the one capacity.
    const std::string box = "<B Visible='1' Enable='1' Picture='box.png' size='30 30' deep='10' Capacity='" +
                            std::to_string(_l.capacity) + "'><CountProgress Visible='1' Enable='1' position='0 20'/>";
    for (int k = 0; k < _l.productBoxes; ++k) s += box + "</B>";
    s += "</ProductBoxes><PetBoxes>";
    // The number of animal boxes is fixed, because the states are attached by index: 11 gets the
    // cat's and 12 the dog's. Turning a flag off drops only the states, not the box, so the
    // indices of the others stay put.
    for (int k = 0; k < 13; ++k) {
        s += box;
        const char* tag = k == 11 ? "CatStates" : k == 12 ? "DogStates" : nullptr;
        const bool given = k == 11 ? _l.catStates : k == 12 ? _l.dogStates : false;
        if (tag && given) {
            s += std::string("<") + tag + ">";
            for (int i = 0; i < 4; ++i)
                s += "<S Picture='" + std::string(k == 11 ? "catbox" : "dogbox") + std::to_string(i) + ".png'/>";
            s += std::string("</") + tag + ">";
        }
        s += "</B>";
    }
    return s + "</PetBoxes></Car>";
}

}  // namespace qvtest
