// The typed-character buffer.
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include "input/Input.h"
#include "shell/Cheats.h"

using namespace Engine;

// Feeds characters through the input while a cCheats lives and again after its scope ends, reading
// the static buffer each time.
TEST(Cheats, KeepsTheLastTwentyCharacters) {
    qvtest::ShellInstallation shell;
    shell.start();
    cInput* input = cInput::getInstance();
    {
        cCheats cheats;
        const std::u16string typed = u"abcdefghijklmnopqrstuvwxy";  // 25
        for (char16_t c : typed) input->insertChar(c);
        input->process();
        // Of 25 characters the oldest 5 drop out, leaving f to y.
        EXPECT_EQ(cCheats::getBuffer(), WString(typed.substr(5)));
    }
    EXPECT_TRUE(cCheats::getBuffer().empty());
    // With no cCheats alive, a typed character must not be collected.
    input->insertChar(u'z');
    input->process();
    EXPECT_TRUE(cCheats::getBuffer().empty());
}
