/*
 * Shows a stack of help pages one at a time and keeps the Next and Prev buttons in step with the
 * position in it. loadXML builds one sPage per layout node and opens the first; the button
 * handlers then move through m_pages by way of turnTo, which is the one place that swaps pages
 * after loading. The handlers are static and reach the screen through getInstance, so they do
 * nothing when no help exists.
 */
#include "Game/panels/RoundHelp.h"

#include "Game/panels/GameMenu.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

// Each child node becomes a view of its own, owned by the view tree. Either group may be absent,
// which leaves the page without that kind of content.
void cRoundHelp::sPage::loadXML(iXML* _xml) {
    QV_TRY
        if (iXML* pictures = getChildXML(_xml, u"Pictures"))
            for (UInt i = 0; i < pictures->getNodeCount(); ++i)
                treeOwned(new cPicture(this))->loadXML(getChildXMLAt(pictures, i));
        if (iXML* texts = getChildXML(_xml, u"Texts"))
            for (UInt i = 0; i < texts->getNodeCount(); ++i)
                treeOwned(new cMultilineText(this))->loadXML(getChildXMLAt(texts, i));
    QV_CATCH("void cRoundHelp::sPage::loadXML")
}

cRoundHelp::cRoundHelp(cView* _parent) : cBack(_parent) {
    QV_TRY
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_nextButton = treeOwned(new cTextAnimButton(this));
        m_prevButton = treeOwned(new cTextAnimButton(this));
        loadLayout(*this, LAYOUT);
        m_okButton->setOnClick(&cRoundHelp::onOkButon);
        m_nextButton->setOnClick(&cRoundHelp::onNextButton);
        m_prevButton->setOnClick(&cRoundHelp::onPrevButton);
        // The first page is open at the start, so there is nothing to go back to. onNextButton
        // shows the button again.
        m_prevButton->hide();
    QV_CATCH("cRoundHelp::cRoundHelp")
}

cRoundHelp::~cRoundHelp() {
    try {
        hide();
        disable();
    } catch (...) {
        logErrorOf([] { return "cRoundHelp::~cRoundHelp: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cRoundHelp::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_nextButton, _xml, u"NextButton");
        loadChildXML(m_prevButton, _xml, u"PrevButton");
        if (iXML* pages = getChildXML(_xml, u"Pages")) {
            for (UInt i = 0; i < pages->getNodeCount(); ++i) {
                auto* page = treeOwned(new sPage(this));
                m_pages.push_back(page);
                page->loadXML(getChildXMLAt(pages, i));
            }
            m_currentPage = 0;
            // The test keeps an empty Pages node from indexing m_pages[0].
            if (!m_pages.empty()) {
                m_pages[0]->show();
                m_pages[0]->enable();
            }
            if (m_pages.size() > 1) m_pages[1]->hide();
        }
        // Nothing to leaf to: without a second page Next stays hidden (and
        // Prev, which the constructor hides, with it).
        if (m_pages.size() < 2) m_nextButton->hide();
    QV_CATCH("void cRoundHelp::loadXML(iXML *xml_doc)")
}

// An index past the end changes nothing, so m_currentPage stays on a real page. The old page is
// hidden before m_currentPage is overwritten, as its index would be lost afterwards.
void cRoundHelp::turnTo(UInt _page) {
    if (_page >= m_pages.size()) return;
    if (m_currentPage < m_pages.size()) m_pages[m_currentPage]->hide();
    m_currentPage = _page;
    m_pages[_page]->show();
    m_pages[_page]->enable();
}

void cRoundHelp::onNextButton(cView*) {
    QV_TRY
        cRoundHelp* help = getInstance();
        // Adding 1 to the index instead of subtracting 1 from the size keeps the unsigned
        // arithmetic right for an empty list: 0 + 1 >= 0 returns.
        if (!help || help->m_currentPage + 1 >= help->m_pages.size()) return;
        help->turnTo(help->m_currentPage + 1);
        // With 3 pages, a click on page 1 opens page 2, and 2 + 1 == 3 hides Next on the last
        // page.
        if (help->m_currentPage + 1 == help->m_pages.size()) help->m_nextButton->hide();
        help->m_prevButton->show();
        help->m_prevButton->enable();
    QV_CATCH("void cRoundHelp::onNextButton(cView*)")
}

void cRoundHelp::onPrevButton(cView*) {
    QV_TRY
        cRoundHelp* help = getInstance();
        // The zero test must come before the subtraction below, where an unsigned 0 - 1 would wrap
        // to a huge index.
        if (!help || help->m_currentPage == 0 || help->m_pages.empty()) return;
        help->turnTo(help->m_currentPage - 1);
        if (help->m_currentPage == 0) help->m_prevButton->hide();
        help->m_nextButton->show();
        help->m_nextButton->enable();
    QV_CATCH("void cRoundHelp::onPrevButton(cView*)")
}

void cRoundHelp::onOkButon(cView*) {
    QV_TRY
        cRoundHelp* help = getInstance();
        // The help is disabled further down, so a repeated click while it fades out returns here
        // and does not start the menu twice.
        if (!help || !help->isEnabled()) return;
        if (cGameMenu* menu = cGameMenu::getInstance()) {
            // The menu begins to show and gets one step at once, before the help is disabled and
            // starts to go.
            menu->startShowing();
            menu->process();
        }
        help->disable();
        help->hideTransparently();
    QV_CATCH("void cRoundHelp::onOkButon(cView*)")
}
