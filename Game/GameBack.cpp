/*
 * Builds the scenery of the current world from one layout file that has an element per world. The
 * constructor creates the background first, because loadXML fills it, and then shows and enables
 * the view.
 */
#include "Game/GameBack.h"

#include <string>

#include "Common/Composite.h"
#include "Game/LayoutFile.h"
#include "Game/Levels.h"
#include "Ui/SwingControl.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cGameBack::cGameBack(cView* _parent) : cView(_parent) {
    QV_TRY
        m_background = new cComposite(this);
        loadLayoutFile(this, LAYOUT);
        show();
        enable();
    QV_CATCH("cGameBack::cGameBack")
}

cGameBack::~cGameBack() {
    try {
        disable();
        hide();
    } catch (...) {
        logError("cGameBack::~cGameBack: " + errorTrace());
        clearErrorTrace();
    }
}

void cGameBack::loadXML(iXML* _xml) {
    QV_TRY
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        // World 2 reads the element w2; without a cLevels object the world is 0 and w0 is read.
        iXML* element = getChildXML(_xml, WString(("w" + std::to_string(world)).c_str()));
        if (!element) return;
        cView::loadXML(element);
        loadChildXML(m_background, element, u"BackPicture");
        if (iXML* waves = getChildXML(element, u"Waves"))
            for (UInt i = 0; i < waves->getNodeCount(); ++i)
                (new cTextureAnimation(this))->loadXML(getChildXMLAt(waves, i));
        if (iXML* swings = getChildXML(element, u"Swings"))
            for (UInt i = 0; i < swings->getNodeCount(); ++i)
                (new cSwingControl(this))->loadXML(getChildXMLAt(swings, i));
    QV_CATCH("void cGameBack::loadXML(iXML* xml_doc)")
}
