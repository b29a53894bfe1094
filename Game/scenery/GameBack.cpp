/*
 * Builds the picture layers behind a level from the current world's element of a layout, and
 * animates two effects itself: a trembling colour and twinkling stars. The constructor makes the
 * background and then loads the layout; loadXML makes a child view for each optional part it finds
 * and leaves the last two to loadTremble and loadStars. Afterwards process moves the tremble
 * colour, while each star runs its own show and pause cycle in absoluteProcess. The parts belong
 * to the view tree, so the pointers kept here own nothing.
 */
#include "Game/scenery/GameBack.h"

#include <string>

#include "Common/Composite.h"
#include "Game/scenery/Clouds.h"
#include "Game/scenery/Foams.h"
#include "Game/level/Levels.h"
#include "Game/scenery/TiledSky.h"
#include "Ui/Layout.h"
#include "Ui/Random.h"
#include "Ui/SwingControl.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

// ---------------------------------------------------------------- cStar

cStar::cStar(cGameBack* _owner, const Vector2& _delay_range) : cPicture(_owner), m_delayRange(_delay_range) {}

cStar::~cStar() = default;

// Visibility is the state of the cycle: the animation rolls only while the star is shown and
// m_delay runs down only while it is hidden. As m_delay starts at 0, a star that is hidden at
// first appears on its first call without a pause.
void cStar::absoluteProcess() {
    QV_TRY
        const Float dt = UI::getDt();
        if (isOwnVisible()) {
            if (getAnimFlow() & ANIM_PINGPONG) {
                // The pass is over when the clock turns from backward to
                // forward again.
                const Bool wasBackward = (getAnimFlow() & ANIM_BACKWARD) != 0;
                // The direction has to be sampled before this call, because rolling the animation
                // may flip the flags and the turn could not be seen afterwards.
                rollAnimation(dt);
                if (wasBackward && (getAnimFlow() & ANIM_FORWARD)) {
                    setAnimPosition(0.0f);
                    hide();
                }
            } else {
                rollAnimation(dt);
                if (getAnimLength() <= getAnimPosition()) {
                    setAnimPosition(0.0f);
                    hide();
                }
            }
        } else if (m_delay > 0) {
            m_delay -= dt;
        } else {
            // The pause is drawn when the star appears but stays untouched until the star hides
            // again.
            m_delay = randomFloat(m_delayRange.x, m_delayRange.y);
            setAnimPosition(0.0f);
            show();
        }
    QV_CATCH("void cStar::absoluteProcess()")
}

// ---------------------------------------------------------------- cGameBack

cGameBack::cGameBack(cView* _parent) : cView(_parent) {
    // loadXML hands m_background to loadChildXML, so the composite has to exist before the layout
    // is loaded.
    QV_TRY
        m_background = treeOwned(new cComposite(this));
        loadLayout(*this, LAYOUT);
        show();
        enable();
    QV_CATCH("cGameBack::cGameBack")
}

cGameBack::~cGameBack() {
    // An exception that left a destructor would end the program, so it is logged and dropped here.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cGameBack::~cGameBack: " + errorTrace(); });
        clearErrorTrace();
    }
    // The stars are children: the view deletes them.
    m_stars.clear();
}

void cGameBack::loadXML(iXML* _xml) {
    QV_TRY
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        iXML* element = getChildXML(_xml, WString(("w" + std::to_string(world)).c_str()));
        // Nothing has been read or made at this point, so an unknown world also skips the view's
        // own keys.
        if (!element) return;
        cView::loadXML(element);
        loadChildXML(m_background, element, u"BackPicture");
        if (iXML* waves = getChildXML(element, u"Waves"))
            for (UInt i = 0; i < waves->getNodeCount(); ++i)
                treeOwned(new cTextureAnimation(this))->loadXML(getChildXMLAt(waves, i));
        if (iXML* clouds = getChildXML(element, u"Clouds")) {
            auto* layer = treeOwned(new cClouds(this));
            layer->loadXML(clouds);
            layer->makeStartClouds();
        }
        if (iXML* foams = getChildXML(element, u"Foams")) treeOwned(new cFoams(this))->loadXML(foams);
        if (iXML* sky = getChildXML(element, u"TiledSky")) {
            auto* layer = treeOwned(new cTiledSky(this));
            layer->loadXML(sky);
            // Has to follow loadXML: the first tiles are copies of the prototype picture that
            // loadXML creates.
            layer->makeStartClouds();
        }
        if (iXML* swings = getChildXML(element, u"Swings"))
            for (UInt i = 0; i < swings->getNodeCount(); ++i)
                treeOwned(new cSwingControl(this))->loadXML(getChildXMLAt(swings, i));
        if (iXML* tremble = getChildXML(element, u"Tremble")) loadTremble(tremble);
        if (iXML* stars = getChildXML(element, u"Stars")) loadStars(stars);
    QV_CATCH("void cGameBack::loadXML(iXML* xml_doc)")
}

void cGameBack::loadTremble(iXML* _xml) {
    m_tremble = treeOwned(new cPicture(this));
    m_tremble->loadXML(_xml);
    readAttribute(_xml, u"UpColor", m_upColor);
    readAttribute(_xml, u"DownColor", m_downColor);
    readAttribute(_xml, u"HalfPeriod", m_halfPeriod);
    m_timer = m_halfPeriod;
    m_rising = true;
    m_color = m_downColor;
    // Without a positive sweep time every frame ends a sweep and the step
    // is never used.
    m_step = m_halfPeriod > 0 ? (m_upColor - m_downColor) / m_halfPeriod : DXColor();
}

void cGameBack::loadStars(iXML* _xml) {
    Vector2 range(0, 0);
    readAttribute(_xml, u"Delay", range);
    for (UInt i = 0; i < _xml->getNodeCount(); ++i) {
        auto* star = treeOwned(new cStar(this, range));
        star->loadXML(getChildXMLAt(_xml, i));
        m_stars.push_back(star);
    }
}

void cGameBack::process() {
    QV_TRY
        if (!m_tremble) return;
        const Float dt = UI::getDt();
        // With a HalfPeriod of 1 and frames of 0.4 seconds the timer reads 0.6, 0.2 and then -0.2,
        // so the third frame ends the sweep. Time past the end is dropped, as the timer restarts
        // from the full HalfPeriod.
        m_timer -= dt;
        if (m_rising) {
            if (m_timer > 0) {
                m_color += m_step * dt;
            } else {
                // Setting the exact end colour keeps rounding errors of the added steps from
                // building up over many sweeps.
                m_color = m_upColor;
                m_timer = m_halfPeriod;
                m_rising = false;
            }
        } else if (m_timer > 0) {
            m_color -= m_step * dt;
        } else {
            m_color = m_downColor;
            m_timer = m_halfPeriod;
            m_rising = true;
        }
        m_tremble->setColor(m_color);
    QV_CATCH("void cGameBack::process()")
}
