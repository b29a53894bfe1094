/*
 * Builds the documents and the global state an award test starts from. AwardsLayout turns its
 * fields into the text of the awards document, and AwardWorld registers that text with the tip and
 * panel documents. The text is made once, in AwardWorld's constructor, so a test must change the
 * layout's fields before handing it over.
 */
#pragma once
// A small world for the award tests: a resource cache holding the three award
// documents, a manual timer and a clean profile store.
#include <cmath>
#include <memory>
#include <string>

#include "Ui/Scavenger.h"
#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

namespace qvtest {

struct AwardsLayout {
    std::string root = "SaluteDuration='3' SalutesCount='3' SaluteRadius='50' SaluteCenter='400 300'";
    // Entry n - 1 becomes the AwardData of Award n: the fifth, 0.5, goes to Award5.
    std::string goals[22] = {"1", "2", "0", "1", "0.5", "3", "1", "1", "5", "2", "2",
                             "1", "1", "3", "2", "1",   "1", "2", "1", "1", "3", "2"};
    // The pop-up's Effect and the button of every award.
    std::string effect =
        "position='400 300' size='200 100' PositionPanel='400 200' MoveSpeed='100' AppearScaleSpeed='2'";
    int skipAward = 0;  // 1..22: leave that element out
    // When false, the root keeps its attributes but has no Awards child, and goals, effect and
    // skipAward go unused.
    bool withAwards = true;

    std::string text() const {
        std::string xml = "<AwardsScreen " + root + ">";
        if (withAwards) {
            xml += "<Awards>";
            for (int n = 1; n <= 22; ++n) {
                if (n == skipAward) continue;
                // Six 40-pixel buttons to a row, 100 apart, so none overlap. Award8 has n - 1 = 7,
                // column 1 and row 1, hence x = 200 and y = 200. A skipped award leaves its place
                // empty and the others don't move.
                const int x = 100 + ((n - 1) % 6) * 100, y = 100 + ((n - 1) / 6) * 100;
                xml += "<Award" + std::to_string(n) + " AwardData='" + goals[n - 1] + "'>";
                xml += "<Congratulation>Well done " + std::to_string(n) + "</Congratulation>";
                xml += "<DescText>Desc " + std::to_string(n) + "</DescText>";
                xml += "<Effect " + effect + "/>";
                xml += "<Button Visible='1' Enable='1' position='" + std::to_string(x) + " " + std::to_string(y) +
                       "' size='40 40'/>";
                xml += "</Award" + std::to_string(n) + ">";
            }
            xml += "</Awards>";
        }
        return xml + "</AwardsScreen>";
    }
};

inline const char* kAwardTip =
    "<AwardTip><Panel Visible='1' Enable='1' size='100 50' Offset='10 5'/>"
    "<Text Visible='1' Enable='1' position='5 7' size='90 30'/>"
    "<Progress Visible='1' Enable='1' size='80 10'/><ProgressText Visible='1' Enable='1'/></AwardTip>";
inline const char* kAwardPanel =
    "<AwardPanel Visible='1' Enable='1' position='400 400' size='300 100'>"
    "<OkButton Visible='1' Enable='1' position='400 430' size='100 40'/>"
    "<CongratulationText Visible='1' Enable='1' position='400 380' size='280 40'/></AwardPanel>";

class AwardWorld {
public:
    explicit AwardWorld(const AwardsLayout& _layout = AwardsLayout()) {
        Engine::cProfile::clearProps();
        awardsResetPending = false;
        resources.addXML("Awards/Awards.xml", _layout.text());
        resources.addXML("Awards/AwardTip.xml", kAwardTip);
        resources.addXML("Awards/AwardPanel.xml", kAwardPanel);
    }
    ~AwardWorld() {
        // The destructor's body runs before the members are destroyed, so the resources and the
        // timer still exist while both singletons go.
        delete cAwards::getInstance();
        delete cAwardManager::getInstance();
        Engine::cScavenger::freeAll();
        Engine::clearErrorTrace();
        // Cleared after the deletions, so anything stored during them doesn't reach the next test.
        Engine::cProfile::clearProps();
        awardsResetPending = false;
    }
    XmlResources resources;
    ManualTimer timer{0.1f};
};

}  // namespace qvtest
