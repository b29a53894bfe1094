/*
 * Turns the groups of an XML element into decoration views and keeps track of them for later
 * removal. loadBack passes each group through forEachItem, which makes a child view per element,
 * loads it and then stores a handle in m_backViews. clear and getBackViews work from these handles
 * and skip views that have died since. Loading does not call clear, so a second load adds to the
 * decoration already there.
 */
#include "Ui/Back.h"

#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Calls make for every child element of the group, by index.
template <class Make>
void forEachItem(iXML* _xml, const char16_t* _group, Make _make) {
    // An absent group, or an index that yields no item, is passed over without an error.
    iXML* group = getChildXML(_xml, _group);
    if (!group) return;
    const UInt count = group->getNodeCount();
    for (UInt i = 0; i < count; ++i) {
        iXML* item = nullptr;
        if (group->get(i, item) && item) _make(item);
    }
}

}  // namespace

cBack::cBack(cView* _parent) : cView(_parent) {}

cBack::~cBack() = default;

void cBack::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        loadBack(_xml);
    QV_CATCH("cBack::loadXML")
}

void cBack::loadBack(iXML* _xml) {
    QV_TRY
        forEachItem(_xml, u"Background", [this](iXML* _item) {
            cPicture* picture = treeOwned(new cPicture(this));
            picture->loadXML(_item);
            m_backViews.emplace_back(picture);
        });
        forEachItem(_xml, u"BackText", [this](iXML* _item) {
            cTextLine* text = treeOwned(new cTextLine(this));
            text->loadXML(_item);
            m_backViews.emplace_back(text);
        });
        forEachItem(_xml, u"BackMultitext", [this](iXML* _item) {
            cMultilineText* text = treeOwned(new cMultilineText(this));
            text->loadXML(_item);
            m_backViews.emplace_back(text);
        });
        forEachItem(_xml, u"BackPyro", [this](iXML* _item) {
            cPyroEffect* effect = treeOwned(new cPyroEffect(this));
            effect->loadXML(_item);
            effect->start(false, 0, nullptr, nullptr);
            m_backViews.emplace_back(effect);
            Bool useOffset = false;
            fromString(useOffset, (*_item)[u"UseOffset"]);
            if (useOffset) {
                // The offset must take the position before that is zeroed: an item placed at (100,
                // 40) ends with offset (100, 40) and position (0, 0).
                effect->setOffset(effect->getPosition());
                effect->setPosition(Vector2(0, 0));
            }
        });
    QV_CATCH("cBack::loadBack")
}

// A handle may name a view that is already dead or already queued by another owner; both are
// skipped, so no view is queued twice.
void cBack::clear() {
    QV_TRY
        for (const tViewHandle<cView>& item : m_backViews)
            if (cView* view = item.get(); view && !cScavenger::isQueued(view)) discard(view, "Ui\\Back:111");
        m_backViews.clear();
    QV_CATCH("cBack::clear")
}

UI::VIEW_SET cBack::getBackViews() const {
    UI::VIEW_SET views;
    for (const tViewHandle<cView>& item : m_backViews)
        if (cView* view = item.get()) views.insert(view);
    return views;
}

}  // namespace Engine
