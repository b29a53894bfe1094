// What the shop's cat and dog tiles say against what their levels do, in the
// shop of each game mode: the cat's tile names the level from which a cat
// carries a whole pile (the tile's level counts from 1, the cat's from 0),
// and the dog's tile says its level adds dogs to those bought in a level.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Game/animals/Cat.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

namespace {

// The "What" line of the tip of the shop item _item in the shop file _text.
std::string whatOf(const std::string& _text, const std::string& _item) {
    const size_t item = _text.find("<Item Name=\"" + _item + "\"");
    if (item == std::string::npos) return {};
    const size_t what = _text.find("Tag=\"What\"", item);
    const size_t end = _text.find("</Item>", item);
    if (what == std::string::npos || what > end) return {};
    const size_t string = _text.find("String=\"", what);
    if (string == std::string::npos || string > end) return {};
    const size_t from = string + 8;
    return _text.substr(from, _text.find('"', from) - from);
}

TEST(ShopTileWordsDemo, TheCatAndDogTilesSayWhatTheirLevelsDo) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const char* file : {"Shop/Shop.xml", "Shop/ShopStory.xml"}) {
        SCOPED_TRACE(file);
        std::ifstream in(qvtest::GameDriver::builtData() / file, std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string cat = whatOf(text, "UpCat");
        const std::string level = "level " + std::to_string(cCat::FULL_DROP_LEVEL + 1);
        EXPECT_NE(cat.find(level), std::string::npos)
            << "the cat's tile says \"" << cat << "\", not \"" << level << "\"";
        EXPECT_EQ(cat.find_first_of("0123456789"), cat.find_last_of("0123456789")) << cat;
        // Dogs come only when bought in a level: the tile says so.
        const std::string dog = whatOf(text, "UpDog");
        EXPECT_NE(dog.find("in levels"), std::string::npos) << "the dog's tile says \"" << dog << "\"";
    }
}

}  // namespace
