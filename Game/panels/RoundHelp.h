#pragma once
// cRoundHelp: the in-level help, pages of pictures and texts leafed through
// with Next and Prev; OK brings the pause menu back. A root view created by
// the level; the pause menu opens it by fading it in.
//
// Layout "Game/UI/Help.xml": the background groups (Background, BackText,
// BackMultitext, BackPyro), OkButton, NextButton, PrevButton and Pages, one
// child per page with Pictures and Texts. With fewer than two pages there
// is nothing to leaf through: Next and Prev stay hidden.
//
// Main thread only.
#include <vector>

#include "Ui/Back.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
}

class cRoundHelp : public Engine::cBack, public Engine::cSingleton<cRoundHelp> {
public:
    static constexpr const char* LAYOUT = "Game/UI/Help.xml";

    // One page: its pictures and texts are its children.
    class sPage : public Engine::cView {
    public:
        explicit sPage(Engine::cView* _parent) : cView(_parent) {}
        void loadXML(Engine::iXML* _xml) override;
    };

    explicit cRoundHelp(Engine::cView* _parent);
    ~cRoundHelp() override;

    static cRoundHelp* getInstance() { return Engine::cSingleton<cRoundHelp>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;

    static void onNextButton(Engine::cView* _sender);
    static void onPrevButton(Engine::cView* _sender);
    // Back to the pause menu.
    static void onOkButon(Engine::cView* _sender);

    Engine::UInt getCurrentPage() const { return m_currentPage; }
    const std::vector<sPage*>& getPages() const { return m_pages; }
    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::cTextAnimButton* getNextButton() const { return m_nextButton; }
    Engine::cTextAnimButton* getPrevButton() const { return m_prevButton; }

private:
    void turnTo(Engine::UInt _page);

    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextAnimButton* m_nextButton = nullptr;
    Engine::cTextAnimButton* m_prevButton = nullptr;
    Engine::UInt m_currentPage = 0;
    std::vector<sPage*> m_pages;
};
