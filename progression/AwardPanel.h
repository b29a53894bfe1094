#pragma once
// cAwardPanel: congratulates the player on a new award (with its sound) or,
// for an obtained award pressed in the gallery, shows its description. Its
// OK shows the award's pop-up again, discards the panel and calls the
// owner's event. A root view, in its registry while it lives: the gallery
// ends one still open when the gallery goes.
//
// Layout "Awards/AwardPanel.xml": the picture's keys, Sound, OkButton and
// CongratulationText.
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/TextButton.h"
#include "Ui/ViewHandle.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

class cAward;

class cAwardPanel : public Engine::cPicture {
public:
    using fButtonEvent = void (*)(Engine::cView*);

    cAwardPanel(const cAward* _award, fButtonEvent _onOk, Engine::Bool _playSound);
    ~cAwardPanel() override;

    void loadXML(Engine::iXML* _xml) override;
    void showed() override;

    void setText(const Engine::WString& _text);
    static void onOkButton(Engine::cView* _button);

    Engine::cTextAnimButton& getOkButton() { return m_okButton; }
    Engine::cMultilineText& getText() { return m_text; }
    const Engine::WString& getTextValue() const { return m_textValue; }
    Engine::Bool hasSound() const { return m_sound.get() != nullptr; }
    // Test hook: called instead of the sound manager when the sound plays.
    static inline void (*onSound)(cAwardPanel*) = nullptr;

private:
    Engine::cTextAnimButton m_okButton;
    Engine::cMultilineText m_text;
    Engine::WString m_textValue;
    // The award may end while the panel is up.
    Engine::tViewHandle<const cAward> m_award;
    Engine::cResourceRef<Engine::iResource> m_sound;
    fButtonEvent m_onOk;
    Engine::Bool m_playSound;
};
