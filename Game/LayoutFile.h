#pragma once
// Reads a view's layout file: the document is fetched from the resource
// manager, handed to the view's own loadXML and given back, also when the
// load fails.
#include "system/Resource.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

template <class View>
void loadLayoutFile(View* _view, const char* _path) {
    Engine::iXML* doc = Engine::iResourceManager::getInstance()->getXML(_path);
    try {
        _view->View::loadXML(doc);
    } catch (...) {
        doc->release();
        throw;
    }
    doc->release();
}
