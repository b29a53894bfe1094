#pragma once
// cServicePet: what the cat and the dog share. Both read their definition
// from the world's character folder ("Cat.xml", "Dog.xml") and both carry a
// gag: a button over the animal that can be shown for a while, with a hit
// picture that a click on it shows and a look the animal takes meanwhile.
// While the gag button is up the animal stands: its picture rolls on, but
// its walk and its other tasks wait and go on where they stood afterwards.
//
// Definition keys after the template's: "MaxVigilTime" (kept, as is the time
// spent without a gag; nothing depends on them) and the child "Gag" (the gag
// look). The element given to showingGag: child "Button1" (the button's own
// layout, with "MinLength" and the child "PictureHit").
//
// Main thread only.
#include "Game/animals/Pet.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "system/String.h"
#include "system/Types.h"

class cServicePet : public cPet<Engine::cPicture> {
public:
    typedef cPet<Engine::cPicture> PET;

    // Under the parent, with a hidden gag button and hit picture and an
    // empty gag look. Reads no definition.
    cServicePet(Engine::cView* _parent, const eGlobalPet _type);
    ~cServicePet() override;

    // "Game/Characters/w<world>/" followed by "Cat.xml" (11) or "Dog.xml"
    // (12); any other kind gets the folder alone.
    static Engine::WString getXMLName(const eGlobalPet _type);

    // The template's keys, then "MaxVigilTime" and "Gag"; the gag button
    // and the hit picture stay hidden.
    void loadXML(Engine::iXML* _xml_doc) override;
    // With the gag up: the picture's own step, the button's animation and the
    // gag's time; otherwise the template's step.
    void process() override;

    // Shows the gag from the element for at least its "MinLength" (and at
    // least one run of the button's animation); _hit shows the hit picture
    // from the start.
    virtual void showingGag(Engine::iXML* _gag, Engine::Bool _hit);
    // Hides the gag button when it is shown.
    virtual void hideGag();

    Engine::Bool isGagShown() const { return m_gagButton && m_gagButton->isOwnVisible(); }
    Engine::Float getGagTime() const { return m_gagTime; }
    Engine::Float getGagMinLength() const { return m_gagMinLength; }
    Engine::Float getMaxVigilTime() const { return m_maxVigilTime; }
    Engine::Float getVigilTime() const { return m_vigilTime; }
    Engine::cButton* getGagButton() const { return m_gagButton; }
    Engine::cPicture* getHitPicture() const { return m_hitPicture; }
    const Engine::cState& getGagState() const { return m_gagState; }

private:
    Engine::Float m_gagTime = 0;
    Engine::Float m_gagMinLength = 0;
    // Child of the animal; the hit picture is a child of the button.
    Engine::cButton* m_gagButton = nullptr;
    Engine::cPicture* m_hitPicture = nullptr;
    Engine::cState m_gagState;
    Engine::Float m_maxVigilTime = 0;
    Engine::Float m_vigilTime = 0;
};

// The gag button's click.
namespace cGag {
// Shows the hit picture of the animal that owns the button; the click is no
// longer free for the field (no grass grows from it).
void clicked(Engine::cView* _button);
}  // namespace cGag
