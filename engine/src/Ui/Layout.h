#pragma once
// Helpers for loading views from layout documents.
#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/XML.h"

namespace Engine {

// Loads a view's layout document by path into the view and hands the document
// back to the resource manager, also when loading fails. Throws "Layout not
// found: <path>" when there is no resource manager or no such document.
template <class View>
void loadLayout(View& _view, const String& _path) {
    iResourceManager* resources = iResourceManager::getInstance();
    const cResourceRef<iXML> doc(resources ? resources->getXML(_path) : nullptr);
    if (!doc) throw String("Layout not found: ") + _path;
    _view.loadXML(doc.get());
}

// Loads the element into the view and moves the view by the offset from the
// position the element gave it (a prototype's child placed inside one row).
template <class View>
void loadPlaced(View* _view, iXML* _xml, const Vector2& _offset) {
    _view->loadXML(_xml);
    _view->setPosition(_view->getPosition() + _offset);
}

// The child of that tag; when the element is null or has none, throws the
// error text as a String, never gives null.
inline iXML* requireChild(iXML* _xml, const char16_t* _tag, const char* _error) {
    iXML* child = getChildXML(_xml, _tag);
    if (!child) throw String(_error);
    return child;
}

}  // namespace Engine
