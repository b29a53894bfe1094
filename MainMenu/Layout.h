#pragma once
// Loads a screen's or panel's layout document into it and hands the
// document back, also when loading fails.
#include "system/Resource.h"
#include "system/String.h"
#include "system/XML.h"

template <class View>
void loadLayout(View& _view, const char* _path) {
    Engine::iResourceManager* resources = Engine::iResourceManager::getInstance();
    Engine::iXML* doc = resources ? resources->getXML(_path) : nullptr;
    if (!doc) throw Engine::String("Layout not found: ") + _path;
    try {
        _view.loadXML(doc);
    } catch (...) {
        doc->release();
        throw;
    }
    doc->release();
}
