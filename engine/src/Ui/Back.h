#pragma once
// cBack: a background group. A plain view (no position or picture of its
// own) that builds its decoration from four optional groups of its XML
// element, in this order:
//
//   Background     pictures (cPicture)
//   BackText       single text lines (cTextLine)
//   BackMultitext  multi-line texts (cMultilineText)
//   BackPyro       particle effects (cPyroEffect), started at once
//
// Each child element of a group, whatever its tag, becomes one view of the
// group's class under the background. The items are children of the
// background (the view tree owns them); the background only remembers which
// children are its decoration. Items are not shown or enabled by the
// background: their own Visible and Enable attributes decide.
//
// A BackPyro item with UseOffset="1" is emitted from (0, 0) and drawn at its
// XML position through its render offset, so the cloud moves as a whole.
//
// Screens and panels derive from it and call its loadXML from their own.
#include <set>
#include <vector>

#include "Ui/View.h"
#include "Ui/ViewHandle.h"

namespace Engine {

class cBack : public cView {
public:
    explicit cBack(cView* _parent);
    ~cBack() override;

    // The view's own attributes, then loadBack with the same element.
    void loadXML(iXML* _xml) override;
    // Builds the decoration. A failing item ends the load with its error;
    // the items made before it stay.
    virtual void loadBack(iXML* _xml);
    // Hands every decoration view still alive to the deferred deletion and
    // forgets them.
    void clear();

    // The decoration views that still live.
    UI::VIEW_SET getBackViews() const;

protected:
    // An item may be discarded by another owner and a view made at its
    // address: the handles name only the items made here.
    std::vector<tViewHandle<cView>> m_backViews;
};

}  // namespace Engine
