/*
 * Loads a picture from a layout, shifts it by an offset and joins the level once nothing else in
 * the constructor can fail. From then on process advances the animation each frame and queues the
 * picture for deletion when the position reaches the length.
 */
#include "Game/effects/PlayAndDiscardEffect.h"

#include "Game/effects/EffectLevel.h"
#include "Ui/Scavenger.h"
#include "system/Resource.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

cPlayAndDiscardEffect::cPlayAndDiscardEffect(cView* _parent, const Vector2& _offset, const WString& _xml_path) try
    : cPicture(_parent) {
    iResourceManager* resources = iResourceManager::getInstance();
    const String path = _xml_path.narrow();
    // A missing resource manager and a missing document both leave the reference empty, so both
    // end in the same error.
    const cResourceRef<iXML> xml(resources ? resources->getXML(path) : nullptr);
    if (!xml) throw String("Cannot read ") + path;
    loadXML(xml.get());
    // Must follow loadXML, because the offset is added to the position the layout gives.
    setPosition(getPosition() + _offset);
    if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
} catch (...) {
    rethrowWithTrace("cPlayAndDiscardEffect::cPlayAndDiscardEffect");
}

cPlayAndDiscardEffect::cPlayAndDiscardEffect(cView* _parent, const Vector2& _offset, iXML* _layout) try
    : cPicture(_parent) {
    loadXML(_layout);
    setPosition(getPosition() + _offset);
    if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
} catch (...) {
    rethrowWithTrace("cPlayAndDiscardEffect::cPlayAndDiscardEffect");
}

cPlayAndDiscardEffect::~cPlayAndDiscardEffect() {
    leaveEffectLevel(this, "cPlayAndDiscardEffect::~cPlayAndDiscardEffect");
}

void cPlayAndDiscardEffect::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
    QV_CATCH("void cPlayAndDiscardEffect::loadXML(iXML *_xml)")
}

void cPlayAndDiscardEffect::process() {
    QV_TRY
        cPicture::process();
        rollAnimation(UI::getDt());
        // An animation of zero length meets this test in the first frame, so such a picture goes
        // at once instead of staying forever.
        if (getAnimLength() <= getAnimPosition())
            discard(this, String("Game/effects/PlayAndDiscardEffect.cpp process"));
    QV_CATCH("void cPlayAndDiscardEffect::process()")
}
