/*
 * Keeps a layer supplied with drifting clouds by copying hidden prototypes. loadXML reads the
 * settings of each type and turns the child elements into prototypes; makeStartClouds then
 * scatters copies over the screen, and process adds one at an edge whenever a type's timer runs
 * out. Each copy moves itself and is discarded past the far edge. The layer's direction is drawn
 * once per load and shared by the clouds whose Direction is 0.
 */
#include "Game/scenery/Clouds.h"

#include <cmath>
#include <iterator>
#include <string>

#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The index is appended in plain decimal without padding: Period and 3 give Period3. Characters
// are widened one by one, so names must be ASCII.
WString indexedKey(const char* _key, UInt _index) {
    WString key;
    for (const char* c = _key; *c; ++c) key.push_back(char16_t(*c));
    for (char c : std::to_string(_index)) key.push_back(char16_t(c));
    return key;
}

}  // namespace

Float sceneryScreenWidth() {
    Float width = 0;
    if (iSettings* settings = iSettings::getInstance()) settings->getPropertyT(u"graphics", u"width", width);
    return width > 0 ? width : 800.0f;
}

// ---------------------------------------------------------------- cCloud

cClouds::cCloud::cCloud(cClouds* _owner) : cPicture(_owner) {}

cClouds::cCloud::cCloud(const cCloud& _proto)
    : cPicture(_proto), m_direction(_proto.m_direction), m_type(_proto.m_type), m_speed(_proto.m_speed) {}

cClouds::cCloud::~cCloud() = default;

void cClouds::cCloud::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        readAttribute(_xml, u"Direction", m_direction);
        readAttribute(_xml, u"Speed", m_speed);
        readAttribute(_xml, u"type", m_type);
    QV_CATCH("void cClouds::cCloud::loadXML(iXML *_xml)")
}

// Taking the absolute value first overrides whatever sign Speed had: -30 turned right becomes 30.
void cClouds::cCloud::setMovingLeft(Bool _left) { m_speed = _left ? -std::abs(m_speed) : std::abs(m_speed); }

void cClouds::cCloud::process() {
    QV_TRY
        cPicture::process();
        // Prototypes are hidden and disabled, so this keeps them from drifting off and being
        // discarded.
        if (!isVisible() || !isEnabled()) return;
        const Float w = getSize().x;
        const Float screen = sceneryScreenWidth();
        const Vector2 pos = getPosition();
        // The position is the cloud's centre. On a screen of 800, a cloud 100 wide is gone past x
        // = 850 going right or below -50 going left; one with zero speed meets neither test.
        if ((m_speed > 0 && screen < pos.x - w / 2) || (m_speed < 0 && pos.x + w / 2 < 0)) {
            discard(this, String("Game/scenery/Clouds.cpp cCloud::process"));
            return;
        }
        setPosition(Vector2(pos.x + m_speed * UI::getDt(), pos.y));
    QV_CATCH("void cClouds::cCloud::process()")
}

// ---------------------------------------------------------------- cClouds

cClouds::cClouds(cView* _parent) : cView(_parent) {}

cClouds::~cClouds() {
    for (CLOUDS& list : m_prototypes) list.clear();
}

void cClouds::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        m_layerDirection = randomInt(0, 2) == 1;
        // Read before the children, because placing a prototype already needs its type's
        // YInterval.
        for (UInt i = 0; i < TYPES; ++i) {
            readAttribute(_xml, indexedKey("MaxStartClouds", i), m_maxStartClouds[i]);
            readAttribute(_xml, indexedKey("Period", i), m_period[i]);
            readAttribute(_xml, indexedKey("YInterval", i), m_yInterval[i]);
        }
        const Float screen = sceneryScreenWidth();
        for (UInt index = 0;; ++index) {
            iXML* child = nullptr;
            if (!_xml->get(index, child) || !child) break;
            auto* cloud = treeOwned(new cCloud(this));
            cloud->loadXML(child);
            const UInt type = cloud->getCloudType();
            if (type >= TYPES) {
                // A type past the arrays has no slot: the prototype is dropped.
                logError("cClouds::loadXML: cloud type " + std::to_string(type) + " is outside 0..29, ignored");
                // The cloud was created as a child of this layer and is not hidden yet, so
                // skipping it without deleting it would leave it there.
                deleteView(cloud);
                continue;
            }
            const Float w = cloud->getSize().x;
            const Float y = randomFloat(m_yInterval[type].x, m_yInterval[type].y);
            cloud->setPosition(Vector2(m_layerDirection ? screen - 1 + w / 2 : 1 - w / 2, y));
            cloud->hide();
            cloud->disable();
            m_prototypes[type].push_back(cloud);
        }
        for (UInt i = 0; i < TYPES; ++i) {
            m_elapsed[i] = 0;
            // -1 marks a type without prototypes, which process skips; the others wait a random
            // first period.
            m_nextSpawn[i] = m_prototypes[i].empty() ? -1.0f : randomFloat(m_period[i].x, m_period[i].y);
        }
    QV_CATCH("void cClouds::loadXML(iXML *_xml)")
}

// Direction 0 follows the layer, 1 goes left, 3 is drawn for each cloud and any other value goes
// right.
Bool cClouds::orient(cCloud* _cloud) const {
    Bool left = false;
    switch (_cloud->getDirection()) {
        case 0: left = m_layerDirection; break;
        case 1: left = true; break;
        case 3: left = randomInt(0, 2) == 1; break;
        default: left = false; break;
    }
    _cloud->setInverseX(left);
    _cloud->setMovingLeft(left);
    return left;
}

// The type must have at least one prototype, which both callers check beforehand. They also set
// the position and call orient afterwards.
cClouds::cCloud* cClouds::spawn(UInt _type) {
    const CLOUDS& protos = m_prototypes[_type];
    auto it = protos.begin();
    std::advance(it, randomInt(0, Int(protos.size())));
    auto* cloud = treeOwned(new cCloud(**it));
    cloud->setParent(this);
    cloud->show();
    cloud->enable();
    return cloud;
}

void cClouds::makeStartClouds() {
    QV_TRY
        const Float screen = sceneryScreenWidth();
        for (UInt i = 0; i < TYPES; ++i) {
            if (m_prototypes[i].empty()) continue;
            // A fractional limit rounds up: 2.5 places three clouds, while 0 or less places none.
            for (UInt k = 0; Float(k) < m_maxStartClouds[i]; ++k) {
                cCloud* cloud = spawn(i);
                const Float x = randomFloat(0, screen);
                cloud->setPosition(Vector2(x, randomFloat(m_yInterval[i].x, m_yInterval[i].y)));
                orient(cloud);
            }
        }
    QV_CATCH("void cClouds::makeStartClouds()")
}

void cClouds::process() {
    QV_TRY
        cView::process();
        const Float screen = sceneryScreenWidth();
        const Float dt = UI::getDt();
        for (UInt i = 0; i < TYPES; ++i) {
            if (m_nextSpawn[i] == -1.0f) continue;
            // The timer restarts from 0 instead of carrying the excess over, so even a long frame
            // adds at most one cloud per type.
            if (m_nextSpawn[i] <= m_elapsed[i]) {
                m_elapsed[i] = 0;
                m_nextSpawn[i] = randomFloat(m_period[i].x, m_period[i].y);
                cCloud* cloud = spawn(i);
                const Float y = randomFloat(m_yInterval[i].x, m_yInterval[i].y);
                // The direction is settled first because it picks the edge. With a screen of 800
                // and a width of 100 the centre starts at 849 or -49, which leaves one unit on
                // screen.
                const Bool left = orient(cloud);
                const Float w = cloud->getSize().x;
                cloud->setPosition(Vector2(left ? screen - 1 + w / 2 : 1 - w / 2, y));
            }
            m_elapsed[i] += dt;
        }
    QV_CATCH("void cClouds::process()")
}

UInt cClouds::getCloudCount() const {
    UInt count = 0;
    // Prototypes are children as well and drop out because they are hidden.
    for (cView* child : getChildren()) {
        if (child->isOwnVisible() && !cScavenger::isQueued(child)) ++count;
    }
    return count;
}
