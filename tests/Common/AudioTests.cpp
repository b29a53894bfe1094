// The audio holder.
#include <gtest/gtest.h>

#include "Common/Audio.h"
#include "Sound/Channel.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "system/ResourceManager.h"

using namespace Engine;

// Follows one audio holder through a first start, a repeat, a forced restart, a change of track
// and a stop.
TEST(Audio, AmbientMusicRestartsOnlyWhenAsked) {
    qvtest::ShellInstallation shell;
    const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(2205, 1, 22050, 440, 8000));
    shell.data("Music/a.wav", wav);
    shell.data("Music/b.wav", wav);
    shell.start();
    cResourceManager* resources = cResourceManager::getInstance();
    iResourcePtr a = resources->getSound("Music/a.wav");
    iResourcePtr b = resources->getSound("Music/b.wav");
    // Counts the samples started so far, so a restart shows even when the sound on the channel
    // stays the same.
    auto plays = [&] { return shell.inst.sound->count("samplePlayEx"); };

    cAudio audio;
    audio.stopAmbientMusic();  // nothing plays: nothing happens
    EXPECT_EQ(audio.getChannel(), nullptr);
    audio.playAmbientMusic(a, false);
    cChannel* first = audio.getChannel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSound(), a);
    EXPECT_EQ(plays(), 1u);

    // The same track without the restart flag is left playing: same channel, count still 1.
    audio.playAmbientMusic(a, false);
    EXPECT_EQ(audio.getChannel(), first);
    EXPECT_EQ(plays(), 1u);

    audio.playAmbientMusic(a, true);
    EXPECT_EQ(plays(), 2u);
    EXPECT_EQ(audio.getChannel()->getSound(), a);

    // Another track starts without the flag. The single channel left shows that the old one was
    // ended, not left playing underneath.
    audio.playAmbientMusic(b, false);
    EXPECT_EQ(plays(), 3u);
    EXPECT_EQ(audio.getChannel()->getSound(), b);
    EXPECT_EQ(shell.inst.sound->channelCount(), 1u);

    audio.stopAmbientMusic();
    EXPECT_EQ(audio.getChannel(), nullptr);
    EXPECT_EQ(shell.inst.sound->channelCount(), 0u);
    // Gives back the two references taken with getSound.
    a->release();
    b->release();
}
