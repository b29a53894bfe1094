#include <gtest/gtest.h>

#include "Ui/ScreenArea.h"

using namespace Engine;

// A box is centred on its point; touching an edge keeps it on the screen,
// one unit further on any side takes it past.
TEST(ScreenArea, ABoxReachesPastTheScreenOnlyBeyondAnEdge) {
    const Vector2 screen(800, 600);
    const Vector2 size(100, 50);
    const struct {
        const char* name;
        Vector2 centre;
        bool past;
    } cases[] = {
        {"middle", {400, 300}, false},
        {"touching left and top", {50, 25}, false},
        {"touching right and bottom", {750, 575}, false},
        {"past left", {49, 300}, true},
        {"past right", {751, 300}, true},
        {"past top", {400, 24}, true},
        {"past bottom", {400, 576}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reachesPastScreen(c.centre, size, screen), c.past);
    }
    EXPECT_TRUE(reachesPastScreen(Vector2(400, 300), Vector2(801, 10), screen)) << "wider than the screen";
}

// Without a graphics system the views are laid out on 800 x 600.
TEST(ScreenArea, WithoutGraphicsTheScreenIs800By600) { EXPECT_EQ(screenSize(), Vector2(800, 600)); }
