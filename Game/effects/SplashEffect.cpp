/*
 * Counts splashes up in both constructors, copies included, and down in the destructor.
 */
#include "Game/effects/SplashEffect.h"

using namespace Engine;

cSplashEffect::cSplashEffect(cView* _parent) : cFieldObject<cPyroEffect>(_parent) { ++s_live; }

cSplashEffect::cSplashEffect(const cSplashEffect& _proto) : cFieldObject<cPyroEffect>(_proto) { ++s_live; }

cSplashEffect::~cSplashEffect() { --s_live; }
