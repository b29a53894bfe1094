/*
 * Builds child views from XML lists and moves a cover's alpha over time. A composite's loadXML
 * creates each child, records it in m_subViews and then loads it; clear hands the recorded views
 * to discard. A fade is set up by start and advanced by process, and the call after the one that
 * reaches the target sets m_done and runs the callback. cScreenFade drives one cover with two
 * parameter sets, one for opening and one for closing.
 */
#include "Common/Composite.h"

#include <algorithm>

#include "Ui/MultilineTextBox.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char* const kCompositeDiscardWhere = ".\\Common\\Composite105";

Float clampAlpha(Float _v) { return std::clamp(_v, 0.0f, 1.0f); }

// Every view under the root gets its own setAlpha, depth first.
void setAlphaBelow(cView* _root, const Float& _alpha) {
    for (cView* child : _root->getChildren()) {
        // A view that is no cControl gets no alpha, but its children are still visited.
        if (auto* control = dynamic_cast<cControl*>(child)) control->setAlpha(_alpha);
        setAlphaBelow(child, _alpha);
    }
}

}  // namespace

// ------------------------------------------------------------- cComposite

cComposite::cComposite(cView* _parent) : cPicture(_parent) {}

cComposite::~cComposite() = default;

void cComposite::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        iXML* list = nullptr;
        iXML* item = nullptr;
        if (_xml->get(String("SubPictures"), list)) {
            for (UInt i = 0; list->get(i, item); ++i) {
                auto* view = treeOwned(new cPicture(this));
                // Recorded before it is loaded, so that clear also reaches a view whose loadXML
                // throws.
                m_subViews.push_back(view);
                view->loadXML(item);
            }
        }
        if (_xml->get(String("SubTexts"), list)) {
            for (UInt i = 0; list->get(i, item); ++i) {
                auto* view = treeOwned(new cTextLine(this));
                m_subViews.push_back(view);
                view->loadXML(item);
            }
        }
        if (_xml->get(String("SubMultitexts"), list)) {
            for (UInt i = 0; list->get(i, item); ++i) {
                auto* view = treeOwned(new cMultilineText(this));
                m_subViews.push_back(view);
                view->loadXML(item);
            }
        }
        if (_xml->get(String("SubPyro"), list)) {
            for (UInt i = 0; list->get(i, item); ++i) {
                auto* view = treeOwned(new cPyroEffect(this, String()));
                m_subViews.push_back(view);
                view->loadXML(item);
                view->start(false, 0);
            }
        }
    QV_CATCH("void cComposite::loadXML(iXML *xml_doc)")
}

void cComposite::setAlpha(const Float& _alpha) {
    QV_TRY
        cPicture::setAlpha(_alpha);
        setAlphaBelow(this, _alpha);
    QV_CATCH("void cComposite::setAlpha")
}

void cComposite::clear() {
    QV_TRY
        for (cView* view : m_subViews) discard(view, String(kCompositeDiscardWhere));
        // Emptied after the hand-over, so that a second clear does not discard the same views
        // again.
        m_subViews.clear();
    QV_CATCH("cComposite::clear")
}

// ------------------------------------------------------------ cFadeEffect

cFadeEffect::cFadeEffect(Float _alpha) : cPicture(nullptr) {
    m_current = clampAlpha(_alpha);
    if (m_current > 0) {
        show();
        enable();
    } else {
        hide();
        disable();
    }
    setAlpha(m_current);
}

cFadeEffect::~cFadeEffect() = default;

void cFadeEffect::start(const sFadeParams& _params) {
    QV_TRY
        m_done = false;
        // The speed crosses the whole range 0..1 in the duration, whatever the distance: with 0.33
        // it is about 3.03 per second, so a fade from 0.5 to 0 takes about 0.165 s.
        m_speed = _params.m_duration > 0 ? 1.0f / _params.m_duration : 0.0f;
        m_target = clampAlpha(_params.m_target);
        m_finish = _params.m_finish;
        m_data = _params.m_data;
        if (m_current > m_target)
            m_speed = -m_speed;
        else if (m_current == m_target)
            m_speed = 0;
        show();
        enable();
    QV_CATCH("void cFadeEffect::start")
}

void cFadeEffect::process() {
    QV_TRY
        cPicture::process();
        if (m_done) return;
        // Speed 0 means that the target is reached or that there is nothing to cross. The step
        // that arrives only sets it, so the final alpha is applied once before the callback runs.
        if (m_speed == 0) {
            m_current = m_target;
            m_done = true;
            // The callback may start the next fade at once: take it out of
            // the fields before it runs, and leave a restarted fade shown.
            fFadeFinish finish = m_finish;
            void* data = m_data;
            m_finish = nullptr;
            m_data = nullptr;
            if (finish) finish(data);
            if (m_done && m_current <= 0) {
                hide();
                disable();
            }
        } else {
            m_current += m_speed * UI::getDt();
            // The sign of the speed tells which side of the target to test, and an overshoot is
            // cut off: 0.02 at -3.03 per second and a dt of 0.016 would give about -0.028 and
            // becomes 0.
            if ((m_speed > 0 && m_current >= m_target) || (m_speed < 0 && m_current <= m_target)) {
                m_current = m_target;
                m_speed = 0;
            }
        }
        setAlpha(m_current);
    QV_CATCH("void cFadeEffect::process")
}

// ------------------------------------------------------------ cScreenFade

cScreenFade::cScreenFade(fFadeFinish _opened, void* _data) {
    // Only the opening set gets the callback; m_out keeps a null one, so the end of a closing fade
    // has to be read from isIdle.
    m_in.m_finish = _opened;
    m_in.m_data = _data;
}

void cScreenFade::loadXML(iXML* _screenXml) {
    // A null screen element ends in the same throw as one without the child.
    iXML* cover = _screenXml ? getChildXML(_screenXml, u"FadeEffect") : nullptr;
    if (!cover) throw WString();
    m_cover.loadXML(cover);
}

void cScreenFade::open(cView& _screen) {
    m_cover.start(m_in);
    _screen.show();
}

void cScreenFade::close(cView& _screen) {
    m_cover.start(m_out);
    // Disabled as the fade starts, not when it ends, and not hidden here.
    _screen.disable();
}

Bool cScreenFade::isIdle() const { return m_cover.isDone() && UI::getTransparenty().empty(); }
