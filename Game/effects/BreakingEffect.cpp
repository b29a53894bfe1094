/*
 * Breaks one animation frame of a picture into a grid of flying pieces. The effect keeps a hidden
 * copy of the picture and a hidden prototype piece, which receives the motion parameters from the
 * kind's XML file. prepareParticles clones the prototype once per grid cell, and emitParticles
 * launches the clones through generateParticle into the particle list. From then on each piece
 * moves itself in process() until it marks itself finished, which destroyFunc reports.
 * startBreakingEffect runs these steps in the order they need.
 */
#include "Game/effects/BreakingEffect.h"

#include <algorithm>

#include "Storage.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/Resource.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Runs the effect's loadXML on a parameter file of the resource manager.
void loadParameters(cBreakingEffect* _effect, const char* _path) {
    iResourceManager* resources = iResourceManager::getInstance();
    // Without a resource manager the reference stays null, so that case ends in the same exception
    // as a null document.
    const cResourceRef<iXML> xml(resources ? resources->getXML(String(_path)) : nullptr);
    if (!xml) throw String("Cannot read ") + _path;
    _effect->loadXML(xml.get());
}

}  // namespace

// ---------------------------------------------------------------- cBreakingParticle

cBreakingParticle::cBreakingParticle(cView* _parent) : cPicture(_parent) {}

// What is left out is set for each piece later: the base point and cell in prepareParticles, the
// speed in generateParticle.
cBreakingParticle::cBreakingParticle(const cBreakingParticle& _src)
    : cPicture(_src),
      m_limitByY(_src.m_limitByY),
      m_disappearanceY(_src.m_disappearanceY),
      m_life(_src.m_life),
      m_rotationSpeed(_src.m_rotationSpeed),
      m_gravity(_src.m_gravity) {}

// In a breaking effect this runs on the prototype only. The random limit and rotation speed drawn
// here are copied to the clones, so all pieces of one effect share them.
void cBreakingParticle::loadXML(iXML* _xml) {
    QV_TRY
        Vector2 liveTime;
        Vector2 rotateSpeed;
        readAttribute(_xml, u"Gravity", m_gravity);
        readAttribute(_xml, u"Speed", m_speed);
        readAttribute(_xml, u"LiveTime", liveTime);
        readAttribute(_xml, u"DisappearanceY", m_disappearanceY);
        readAttribute(_xml, u"LimitByY", m_limitByY);
        readAttribute(_xml, u"RotateSpeed", rotateSpeed);
        // One sign for both ends keeps the range on one side of zero: 2 and 5 become -2 and -5.
        const Float sign = randomInt(0, 2, 0) == 1 ? 1.0f : -1.0f;
        m_rotationSpeed = randomFloat(sign * rotateSpeed.x, sign * rotateSpeed.y);
        m_limitByY *= randomFloat(0.9f, 1.0f);
        // generateParticle replaces this life when it launches a piece.
        m_life = randomFloat(liveTime.x, liveTime.y);
    QV_CATCH("void cBreakingParticle::loadXML(iXML *xml_doc)")
}

void cBreakingParticle::process() {
    QV_TRY
        const Float dt = UI::getDt();
        m_speed.y += m_gravity * dt;
        const Vector2 position = getPosition() + m_speed * dt;
        setPosition(position);
        m_angle += m_rotationSpeed * dt;
        // The alpha comes from the absolute y and reaches 0 at the limit: with a base of 300 and a
        // limit of 200, y 400 gives 0.2 and y 500 gives 0.
        if (position.y > m_basePoint.y + m_disappearanceY) setAlpha(1 - position.y / (m_basePoint.y + m_limitByY));
        // Raising the elapsed time to the full life lets the next two lines finish the piece in
        // this same frame, as dt takes it past the life.
        if (position.y > m_basePoint.y + m_limitByY) m_elapsed = m_life;
        m_elapsed += dt;
        if (m_elapsed > m_life) m_finished = true;
        cPicture::process();
    QV_CATCH("void cBreakingParticle::process()")
}

// ---------------------------------------------------------------- cBreakingEffect

cBreakingEffect::cBreakingEffect(cView* _parent, const cPicture* _proto) try : cParticleSystem
    <cBreakingParticle>(_parent, nullptr, &cBreakingEffect::destroyFunc, 0) {
        // The frame shown at this moment is the one that gets cut up. _proto must not be null.
        m_frame = _proto->getAnimFrame();
        // The private copy keeps the effect independent of _proto after construction. It stays
        // hidden and serves only as the source of size, depth, colour and sheet layout.
        m_picture = treeOwned(new cPicture(*_proto));
        m_picture->setParent(this);
        m_picture->disable();
        m_picture->hide();
        m_protoParticle = treeOwned(new cBreakingParticle(this));
        m_protoParticle->disable();
        m_protoParticle->hide();
    }
catch (...) {
    rethrowWithTrace("cBreakingEffect::cBreakingEffect(cView *_parent, const cPicture *_proto)");
}

cBreakingEffect::~cBreakingEffect() {
    // An exception leaving a destructor would end the program, so it is logged here and goes no
    // further.
    try {
        // Prepared pieces never handed out are in no list: they go here.
        for (UInt i = m_nextPiece; i < m_pieces.size(); ++i)
            discard(m_pieces[i], String("Game/effects/BreakingEffect.cpp"));
        m_pieces.clear();
    } catch (...) {
        logErrorOf([] { return "cBreakingEffect::~cBreakingEffect(): " + errorTrace(); });
        clearErrorTrace();
    }
}

void cBreakingEffect::loadXML(iXML* _xml) {
    QV_TRY
        m_protoParticle->loadXML(_xml);
        readAttribute(_xml, u"BreakColumns", m_breakColumns);
        readAttribute(_xml, u"BreakRows", m_breakRows);
        // A grid needs a column and a row at least.
        m_breakColumns = std::max<UInt>(1, m_breakColumns);
        // Both counts are divisors in prepareParticles and generateParticle, so a 0 must not get
        // past this point.
        m_breakRows = std::max<UInt>(1, m_breakRows);
        readAttribute(_xml, u"RandAngle", m_randAngle);
        readAttribute(_xml, u"LiveTime", m_liveTime);
        Float frequency = 0;
        readAttribute(_xml, u"Frequency", frequency);
        setParticlesFrequency(frequency);
    QV_CATCH("void cBreakingEffect::loadXML(iXML *xml_doc)")
}

// Needs the emitter position and the grid size set beforehand, as both are built into the pieces.
// A second call appends another grid behind the first.
void cBreakingEffect::prepareParticles() {
    QV_TRY
        const Vector2 size = m_picture->getSize();
        const Vector2 piece(size.x / Float(m_breakColumns), size.y / Float(m_breakRows));
        const Float deep = m_picture->getDeep();
        const UInt animCols = m_picture->getAnimColumns();
        const UInt animRows = m_picture->getAnimRows();
        // Row and column of the frame in the animation sheet: frame 6 of a sheet with 4 columns is
        // row 1, column 2.
        const UInt fr = m_frame / animCols;
        const UInt fc = m_frame % animCols;
        // The sheet is treated as a finer one in which each piece is a frame of its own: 4 x 2
        // frames cut 3 x 2 give 12 columns and 4 rows, 48 frames.
        const UInt cols = animCols * m_breakColumns;
        const UInt rows = animRows * m_breakRows;
        // Assigns the cState part alone, so the gravity, limits and rotation speed read by loadXML
        // survive in the prototype.
        static_cast<cState&>(*m_protoParticle) = static_cast<const cState&>(*m_picture);
        m_protoParticle->setSize(piece);
        m_protoParticle->setAnimColumns(cols);
        m_protoParticle->setAnimRows(rows);
        m_protoParticle->setFramesCount(cols * rows);
        m_protoParticle->setAnimLength(Float(cols * rows));
        m_protoParticle->setColor(m_picture->getColor());
        // Centre of the top left piece. An emitter at 100, 100 and a 60 x 40 picture cut 3 x 2
        // give pieces of 20 x 20 and an origin of 80, 90.
        const Vector2 origin = m_emitterPosition - size * 0.5f + piece * 0.5f;
        m_pieces.reserve(m_pieces.size() + m_breakColumns * m_breakRows);
        for (UInt j = 0; j < m_breakRows; ++j) {
            for (UInt i = 0; i < m_breakColumns; ++i) {
                // The effect keeps it until it is taken or discarded.
                gsl::owner<cBreakingParticle*> p = new cBreakingParticle(*m_protoParticle);
                p->setDeep(deep);
                // The whole grid shares one base point, so every row fades and vanishes at the
                // same height.
                p->setBasePoint(m_emitterPosition);
                p->setPosition(origin + Vector2(Float(i) * piece.x, Float(j) * piece.y));
                // First the fine row, then the fine column. With the 12 column sheet above, frame
                // row 1 and column 2, the piece j 1, i 2 is (1 * 2 + 1) * 12 + 2 * 3 + 2 = 44.
                const UInt cell = (fr * m_breakRows + j) * cols + fc * m_breakColumns + i;
                p->setCell(cell);
                p->setAnimFrame(cell);
                p->hide();
                m_pieces.push_back(p);
            }
        }
    QV_CATCH("void cBreakingEffect::prepareParticles()")
}

cBreakingParticle* cBreakingEffect::generateParticle() {
    QV_TRY
        if (m_nextPiece >= m_pieces.size()) return nullptr;
        cBreakingParticle* piece = m_pieces[m_nextPiece];
        // From here on the destructor no longer discards this piece.
        ++m_nextPiece;
        Vector2 velocity = m_protoParticle->getSpeed();
        velocity.rotate(randomFloat(-m_randAngle, m_randAngle));
        // Every piece flies 1.2 s but the last of the grid, which flies 0.2 s.
        // (Whole grids handed out so far, this piece included.)
        const UInt grids = m_nextPiece / m_breakColumns / m_breakRows;
        // In a 3 x 2 grid the fifth piece gives 5 / 3 / 2 = 0 and keeps 1.2, while the sixth gives
        // 1 and gets 0.2.
        piece->setLiveTime(1.2f - Float(grids));
        piece->setSpeed(velocity);
        piece->show();
        piece->enable();
        return piece;
    QV_CATCH("cBreakingParticle *cBreakingEffect::generateParticle()")
}

void cBreakingEffect::emitParticles(UInt _count) {
    QV_TRY
        for (UInt k = 0; k < _count; ++k) {
            cBreakingParticle* piece = generateParticle();
            if (!piece) break;
            m_particles.push_back(piece);
        }
    QV_CATCH("Bool cBreakingEffect::destroyFunc(cBreakingParticle *_particle)")
}

// Only answers whether the piece is done; it frees nothing itself.
Bool cBreakingEffect::destroyFunc(cBreakingParticle* _particle) { return _particle->isFinished(); }

// ---------------------------------------------------------------- the two kinds

cBrokeHouseEffect::cBrokeHouseEffect(cView* _parent, const cPicture* _proto) try : cBreakingEffect(_parent, _proto) {
    // loadXML writes into the prototype piece, which the base constructor has already made by now.
    loadParameters(this, "Game/Effects/BrokeHouseEffect.xml");
} catch (...) {
    rethrowWithTrace("cBrokeHouseEffect::cBrokeHouseEffect(cView *_parent, const cPicture *_proto)");
}

cBrokeHouseEffect::~cBrokeHouseEffect() = default;

cBrokeCageEffect::cBrokeCageEffect(cView* _parent, const cPicture* _proto) try : cBreakingEffect(_parent, _proto) {
    loadParameters(this, "Game/Effects/BrokeCageEffect.xml");
} catch (...) {
    rethrowWithTrace("cBrokeCageEffect::cBrokeCageEffect(cView *_parent, const cPicture *_proto)");
}

cBrokeCageEffect::~cBrokeCageEffect() = default;

template <class T>
T* startBreakingEffect(cView* _parent, const cPicture* _proto, const Vector2& _pos) {
    T* effect = treeOwned(new cStorage<T, 0>(_parent, _proto));
    effect->show();
    effect->enable();
    // Must come before prepareParticles, which computes the piece positions from it.
    effect->setEmitterPosition(_pos);
    effect->prepareParticles();
    // Asks for the full grid at once, so all pieces start together.
    effect->emitParticles(effect->getBreakColumns() * effect->getBreakRows());
    return effect;
}

// The template body is visible in this source file only, so each further kind needs its own
// instantiation here or it will not link.
template cBrokeHouseEffect* startBreakingEffect<cBrokeHouseEffect>(cView*, const cPicture*, const Vector2&);
template cBrokeCageEffect* startBreakingEffect<cBrokeCageEffect>(cView*, const cPicture*, const Vector2&);
