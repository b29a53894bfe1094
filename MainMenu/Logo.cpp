#include "MainMenu/Logo.h"

#include <memory>

#include "MainMenu/VirtualScreen.h"
#include "graphics/Texture.h"
#include "input/Input.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileManager.h"

using namespace Engine;

namespace {

// Every button event flips it; only the flips from true to false skip, so
// that of a press and its release only the press counts.
Bool g_keyToggle = true;

}  // namespace

cLogo::cLogo() : cView(nullptr), m_picture(this) {
    QV_TRY
        if (cInput* input = cInput::getInstance()) input->bind(CONTROL_ANY, &cLogo::onAnyKey, this);
        // The image is centred on the virtual screen, whatever its size.
        m_picture.setPosition(virtualScreenCentre());
        m_picture.setDeep(10000.0f);
        m_picture.setAlpha(0.0f);
        m_picture.show();
        m_picture.enable();
        show();
        enable();
    QV_CATCH("cLogo::cLogo()")
}

cLogo::~cLogo() {
    try {
        disable();
        hide();
        if (cInput* input = cInput::getInstance()) {
            ControlHandler handler;
            handler.m_handler = &cLogo::onAnyKey;
            handler.m_instance = this;
            input->unbind(CONTROL_ANY, handler);
        }
    } catch (...) {
        // A destructor never throws; there is nothing left to undo.
    }
}

Bool cLogo::getKeyToggle() { return g_keyToggle; }
void cLogo::resetKeyToggle() { g_keyToggle = true; }

const char* cLogo::imageFor(Int _state) {
    switch (_state) {
        case 0: return IMAGE_1;
        case 1: return IMAGE_2;
        default: return IMAGE_3;
    }
}

Bool cLogo::isImagePresent(const char* _name) {
    iFileManager* files = iFileManager::getInstance();
    if (!files || !files->isExist(_name)) return false;
    std::unique_ptr<iFile> file(files->open(_name));
    return file && file->getSize() > 0;
}

void cLogo::switchState() {
    QV_TRY
        switch (m_state) {
            case 0:
            case 1:
            case 2: {
                const Int from = m_state;
                const char* name = imageFor(from);
                ++m_state;
                m_speed = m_fadeInSpeed;
                // The first two images may be left out; the third is taken
                // as it is, and a missing one ends the program through the
                // texture getter's error.
                if (from < 2 && !isImagePresent(name)) {
                    switchState();
                    return;
                }
                m_elapsed = 0;
                m_picture.setAlpha(0.0f);
                m_picture.setPicture(name);
                if (const cTexture* texture = m_picture.getTexture()) {
                    m_picture.setSize(Vector2(static_cast<Float>(texture->getImageWidth()),
                                              static_cast<Float>(texture->getImageHeight())));
                }
                break;
            }
            case 3:
                m_state = 4;
                m_speed = m_fadeOutSpeed;
                setLoopFinished(true);
                break;
            default: break;
        }
    QV_CATCH("void cLogo::switchState")
}

void cLogo::onAnyKey(void* _logo) {
    QV_TRY
        cLogo* logo = static_cast<cLogo*>(static_cast<cView*>(_logo));
        if (!logo || logo->isLoopFinished()) return;
        g_keyToggle = !g_keyToggle;
        if (!g_keyToggle) logo->switchState();
    QV_CATCH("void cLogo::onAnyKey")
}

void cLogo::process() {
    QV_TRY
        if (m_state == 0 || (m_state >= 1 && m_state <= 3 && m_elapsed >= m_showTime)) switchState();
        const Float dt = UI::getDt();
        // Not capped: the image stands at up to 2.0 and sinks below 0 while
        // fading out; the drawn colour clamps.
        m_picture.setAlpha(m_picture.getAlpha() + m_speed * dt);
        m_elapsed += dt;
        cView::process();
    QV_CATCH("void cLogo::process")
}

Bool cLogo::isIdle() { return m_picture.getAlpha() <= 0.0f; }
