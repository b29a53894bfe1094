#pragma once
// Loads a view's layout document by path into the view and hands the document
// back to the resource manager, also when loading fails. Throws "Layout not
// found: <path>" when there is no resource manager or no such document.
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/XML.h"

namespace Engine {

template <class View>
void loadLayout(View& _view, const String& _path) {
    iResourceManager* resources = iResourceManager::getInstance();
    const cResourceRef<iXML> doc(resources ? resources->getXML(_path) : nullptr);
    if (!doc) throw String("Layout not found: ") + _path;
    _view.loadXML(doc.get());
}

}  // namespace Engine
