// The sound manager on the real library and SDL's dummy audio driver (the
// suite sets SDL_AUDIODRIVER=dummy). The device is held so that what the test
// reads is exactly what the mixer produced.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Sound/Channel.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "platform/sound/SdlSoundLibrary.h"
#include "support/GameFolders.h"
#include "support/SdlTestSupport.h"
#include "support/SoundFixtures.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace {

double rms(const std::vector<std::int16_t>& out, int side, std::size_t fromFrame = 0) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = fromFrame * 2 + static_cast<std::size_t>(side); i < out.size(); i += 2, ++n)
        sum += double(out[i]) * out[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

constexpr int kAmplitude = 16000;

class SoundPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::avoidSessionBusAutolaunch();
        auto library = std::make_unique<platform::cSdlSoundLibrary>();
        m_lib = library.get();
        platform::setSoundLibrary(std::move(library));
        cSound::registerCreator();

        // Both sounds come from a pack in the data folder.
        qvtest::TempDir scratch;
        const std::string pack = qvtest::writeZip(
            scratch.path() / "sounds.pack",
            {{"Sounds/tone.ogg", qvtest::makeOgg(2, 44100, qvtest::sineWave(44100, 2, 44100, 440.0, kAmplitude))},
             {"Sounds/tone.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(22050, 1, 22050, 330.0, kAmplitude))}});
        m_folders.data("sounds.pack", pack);
        m_folders.start();
        m_manager = std::make_unique<cSoundManager>();
        // The device opens on its own thread: it is held once it is open.
        ASSERT_FALSE(m_manager->isDisabled());
        m_lib->holdDevice(true);
    }
    void TearDown() override {
        for (iResourcePtr sound : m_held) sound->release();
        m_manager.reset();
        m_folders.stop();
        platform::setSoundLibrary(nullptr);
        cResourceManager::setCreator(RESOURCE_SOUND, nullptr);
        clearErrorTrace();
    }
    iResourcePtr sound(const String& path) {
        m_held.push_back(cResourceManager::getInstance()->getSound(path));
        return m_held.back();
    }

    qvtest::cGameFolders m_folders;
    platform::cSdlSoundLibrary* m_lib = nullptr;
    std::unique_ptr<cSoundManager> m_manager;
    std::vector<iResourcePtr> m_held;
};

}  // namespace

TEST_F(SoundPlayback, SoundsFromAPackPlayAtTheExpectedLevel) {
    ASSERT_FALSE(m_manager->isDisabled());
    EXPECT_EQ(m_lib->outputRate(), 44100);
    iResourcePtr ogg = sound("Sounds/tone.ogg");
    iResourcePtr wav = sound("sounds/TONE.wav");
    ASSERT_GT(static_cast<cSound*>(ogg)->getHandle(), 0);
    ASSERT_GT(static_cast<cSound*>(wav)->getHandle(), 0);

    const double full = kAmplitude / std::sqrt(2.0);
    // The sound group at 25: the library's group volume is 50 and the channel
    // starts at the same 50, so a quarter of the file's level comes out.
    m_manager->setSoundVolume(25);
    m_manager->setMusicVolume(100);
    const struct {
        const char* name;
        iResourcePtr res;
        bool music;
        double level;
    } cases[] = {
        {"ogg as sound", ogg, false, 0.25}, {"wav as music", wav, true, 1.0}, {"ogg as music", ogg, true, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<cChannel> channel(c.music ? m_manager->playMusic(c.res, false, true)
                                                  : m_manager->playSound(c.res, false, true));
        ASSERT_NE(channel, nullptr);
        ASSERT_GE(channel->getId(), 0);
        EXPECT_TRUE(channel->isPlaying());
        const auto out = m_lib->mix(22050);
        EXPECT_NEAR(rms(out, 0, 2048), full * c.level, full * c.level * 0.03 + 1);
        EXPECT_NEAR(rms(out, 1, 2048), full * c.level, full * c.level * 0.03 + 1);
    }
    // Every channel was deleted: silence.
    EXPECT_EQ(rms(m_lib->mix(1024), 0), 0.0);
}

TEST_F(SoundPlayback, HeldSoundIsSilentUntilPlayed) {
    iResourcePtr wav = sound("Sounds/tone.wav");
    std::unique_ptr<cChannel> channel(m_manager->playSound(wav, true, false));
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isPaused());
    EXPECT_EQ(rms(m_lib->mix(4096), 0), 0.0);  // not even a blip
    EXPECT_EQ(channel->getPlayPosition(), 0);

    channel->play();
    EXPECT_TRUE(channel->isPlaying());
    EXPECT_GT(rms(m_lib->mix(4096), 0), 1000.0);

    // The window goes to the background: all output is held, and comes back.
    m_manager->pause(true);
    EXPECT_EQ(rms(m_lib->mix(2048), 0), 0.0);
    m_manager->pause(false);
    EXPECT_GT(rms(m_lib->mix(2048), 0), 1000.0);

    // The channel volume is relative to the group's: 50 of a group at 100.
    channel->setVolume(50);
    EXPECT_EQ(channel->getVolume(), 50);
    const double full = kAmplitude / std::sqrt(2.0);
    EXPECT_NEAR(rms(m_lib->mix(22050), 0), full * 0.5, full * 0.5 * 0.03 + 1);
}
