#pragma once
// cGameBack: the scenery behind a level, a child of the level screen. It is
// built from the world element ("w" + the current world, counted from 0) of
// "Game/Back/Back.xml": the element's own view keys, BackPicture (a
// composite), Waves (one texture animation per child) and Swings (one
// swaying picture per child). A missing world element leaves the empty
// background only. Clouds, foam, the tiled sky, the tremble picture and the
// stars are scenery still to come.
//
// Main thread only.
#include "Ui/View.h"

class cComposite;

class cGameBack : public Engine::cView {
public:
    static constexpr const char* LAYOUT = "Game/Back/Back.xml";

    explicit cGameBack(Engine::cView* _parent);
    ~cGameBack() override;

    void loadXML(Engine::iXML* _xml) override;

    cComposite* getBackground() const { return m_background; }

private:
    cComposite* m_background = nullptr;
};
