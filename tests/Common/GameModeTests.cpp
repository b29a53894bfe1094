/*
 * Checks that modeKey puts s_ before a name in story mode and otherwise returns the name
 * unchanged.
 */
#include <gtest/gtest.h>

#include "Common/GameMode.h"

using namespace Engine;

TEST(ModeKey, PrefixesTheStoryGame) {
    struct Case {
        Bool story;
        const char16_t* name;
        const char16_t* key;
    };
    const Case cases[] = {
        {false, u"Money", u"Money"}, {true, u"Money", u"s_Money"}, {true, u"Level3", u"s_Level3"},
        {false, u"", u""},           {true, u"", u"s_"},
    };
    const Bool saved = isStoryMode;
    for (const Case& c : cases) {
        isStoryMode = c.story;
        EXPECT_TRUE(modeKey(c.name) == WString(c.key)) << int(c.story);
    }
    // isStoryMode is global, so its old value is put back for later tests.
    isStoryMode = saved;
}
