// The demo's tip texts as a player meets them in a row: an animal lands, it
// grows hungry, the watering tip comes up. Each says what is new at its
// moment; none repeats another's instruction, or after a resumed level the
// player reads the same tip twice.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "Game/Tutorial/TutorialHook.h"
#include "Game/level/GameKinds.h"
#include "support/BuiltData.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The text's runs of four words, lower-cased, without punctuation.
std::set<std::string> fourWordRuns(const std::string& _text) {
    std::vector<std::string> words(1);
    for (const char c : _text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!words.back().empty())
            words.emplace_back();
    }
    if (words.back().empty()) words.pop_back();
    std::set<std::string> runs;
    for (size_t i = 0; i + 4 <= words.size(); ++i)
        runs.insert(words[i] + " " + words[i + 1] + " " + words[i + 2] + " " + words[i + 3]);
    return runs;
}

}  // namespace

TEST(TipTexts, AnAnimalsLandingHungerAndWateringTipsEachSaySomethingNew) {
    qvtest::BuiltData data;
    ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
    {
        const cResourceRef<iXML> doc(data.resources().getXML(String("Tutorial/Tutorial.xml")));
        ASSERT_NE(doc.get(), nullptr);
        iXML* tips = nullptr;
        ASSERT_TRUE(doc->get(String("Tips"), tips) && tips);
        auto text = [&](eTip _tip) {
            iXML* node = nullptr;
            return tips->get(WString(getTipName(_tip)).narrow(), node) && node ? (*node)[u"String"].narrow()
                                                                               : std::string();
        };
        for (const sAnimalKind& animal : ANIMAL_TABLE) {
            if (!(animal.flags & (ANIMAL_PRODUCTION | ANIMAL_SUPER))) continue;
            SCOPED_TRACE(WString(animal.name).narrow());
            std::vector<eTip> met = {animal.tip, animal.hungryTip};
            // A grass eater's player is shown how watering grows grass.
            if (animal.food == PRODUCT_NONE) met.push_back(Tip_Feeding);
            for (size_t a = 0; a < met.size(); ++a)
                for (size_t b = a + 1; b < met.size(); ++b) {
                    const std::string first = text(met[a]), second = text(met[b]);
                    ASSERT_FALSE(first.empty() || second.empty());
                    const std::set<std::string> runs = fourWordRuns(second);
                    for (const std::string& run : fourWordRuns(first))
                        EXPECT_EQ(runs.count(run), 0u)
                            << "\"" << first << "\" and \"" << second << "\" both say \"" << run << "\"";
                }
        }
    }
    data.unmount();
}
