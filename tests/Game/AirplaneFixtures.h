#pragma once
// Layouts of the airplane's buy screen and hold for tests: every line with
// its three Buy buttons (counts per line chosen by the test), the product
// places, and an airplane with a number of cargo places per upgrade level.
#include <string>
#include <vector>

namespace qvtest {

struct sAirplaneLayout {
    // Buy counts of every line; a negative count leaves ProductCount out.
    int counts[3] = {1, 5, 10};
    int lines = 38;
    int places = 16;
    bool withPlaces = true;
    bool withLines = true;
    bool withMoneyText = true;
};

inline std::string airplaneScreenXml(const sAirplaneLayout& _layout = {}) {
    const std::string button = "Visible='1' Enable='1' Picture='Common/button.png' size='160 48'";
    std::string xml = "<AirplaneScreen><OkButton " + button + " position='300 500'/><CancelButton " + button +
                      " position='500 500'/>";
    if (_layout.withLines) {
        xml += "<ProductLines>";
        for (int k = 0; k < _layout.lines; ++k) {
            xml +=
                "<L Visible='1' Enable='1'><CostText Visible='1' Enable='1' position='20 0'/><Icon Visible='1' "
                "Enable='1' position='0 0'/><IconMoney Visible='1' Enable='1' position='40 0'/>";
            for (int b = 0; b < 3; ++b) {
                const std::string tag = "Buy" + std::to_string(b + 1) + "Button";
                xml += "<" + tag + " Visible='1' Enable='1' size='30 20' position='" + std::to_string(60 + 40 * b) +
                       " 0'";
                if (_layout.counts[b] >= 0) xml += " ProductCount='" + std::to_string(_layout.counts[b]) + "'";
                xml += "/>";
            }
            xml += "</L>";
        }
        xml += "</ProductLines>";
    }
    if (_layout.withPlaces) {
        xml += "<ProductPlaces>";
        for (int i = 0; i < _layout.places; ++i) xml += "<P pos='100 " + std::to_string(100 + 10 * i) + "'/>";
        xml += "</ProductPlaces>";
    }
    if (_layout.withMoneyText) xml += "<BuyMoneyText Visible='1' Enable='1' position='600 440'><Coin/></BuyMoneyText>";
    return xml + "</AirplaneScreen>";
}

struct sHoldLayout {
    // Places per airplane upgrade level (one "Up" element each).
    std::vector<int> places = {3, 4, 5, 6, 7};
    int capacity = 10;
    int boxes = 38;
    bool withPictures = true;
};

inline std::string airplaneHoldXml(const sHoldLayout& _layout = {}) {
    std::string xml =
        "<Airplane Visible='1' Enable='1' CenterPosition='500 300'><SlotProto Visible='1' "
        "Enable='1'/><Upgrades0>";
    for (size_t n = 0; n < _layout.places.size(); ++n) {
        const std::string up = "Up" + std::to_string(n);
        xml += "<" + up + ">";
        if (_layout.withPictures)
            xml += "<Picture Visible='1' Enable='1' Picture='plane" + std::to_string(n) + ".png'/>";
        xml += "<ProductPlaces>";
        for (int j = 0; j < _layout.places[n]; ++j)
            xml += "<P>" + std::to_string(10 * j) + " " + std::to_string(n) + "</P>";
        xml += "</ProductPlaces></" + up + ">";
    }
    xml += "</Upgrades0><Upgrades1 copy='Upgrades0'/><ProductBoxes>";
    for (int k = 0; k < _layout.boxes; ++k)
        xml += "<B Visible='1' Enable='1' Capacity='" + std::to_string(_layout.capacity) +
               "'><CountProgress Visible='1' Enable='1' position='0 20'/></B>";
    return xml + "</ProductBoxes></Airplane>";
}

}  // namespace qvtest
