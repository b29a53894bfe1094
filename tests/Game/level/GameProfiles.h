#pragma once
// While it lives, the profile store reads and writes as in the game: the
// new-player defaults and the game's checks of player files installed, the
// player's message boxes recorded.
#include <memory>
#include <vector>

#include "Game/level/Level.h"
#include "platform/messagebox/MessageBox.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"

namespace qvtest {

class cGameProfiles {
public:
    cGameProfiles() {
        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        m_boxes = boxes.get();
        platform::setMessageBox(std::move(boxes));
        Engine::resetPlayerNotices();
        Engine::cProfile::initProfileCallback = cLevel::onInitProfile;
        Engine::cProfile::checkPropertyCallback = cLevel::checkProfileProperty;
        Engine::cProfile::requiredProperties = cLevel::REQUIRED_PROFILE_PROPERTIES;
    }
    ~cGameProfiles() {
        Engine::cProfile::initProfileCallback = nullptr;
        Engine::cProfile::checkPropertyCallback = nullptr;
        Engine::cProfile::requiredProperties = {};
        platform::setMessageBox(nullptr);
        Engine::resetPlayerNotices();
    }
    cGameProfiles(const cGameProfiles&) = delete;
    cGameProfiles& operator=(const cGameProfiles&) = delete;

    [[nodiscard]] const std::vector<platform::sMessageBox>& told() const { return m_boxes->boxes(); }

private:
    platform::cRecordingMessageBox* m_boxes = nullptr;
};

}  // namespace qvtest
