/*
 * Keeps the resources a control shows together with the numbers for cutting and playing them. A
 * pointer handed in from outside gains a reference through takeRef, while what the resource
 * manager's getters return is stored without a further addRef. The picture has two companions, the
 * cached texture pointer and the atlas rectangle, so loading and the picture setters change the
 * picture first, then renew the texture, then the atlas entry. Assignment and copying take both
 * companions from the source instead of looking them up again.
 */
#include "Ui/State.h"

#include <typeinfo>

#include "graphics/Texture.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Throws rather than giving null, so the callers use the result untested. A state with no paths to
// load never gets here and can do without a manager.
iResourceManager& resources() {
    iResourceManager* manager = iResourceManager::getInstance();
    if (!manager) throw String("Resource manager not created.");
    return *manager;
}

// Null stays null, so empty slots are copied the same way as filled ones.
iResourcePtr takeRef(iResourcePtr _res) { return _res ? _res->addRef() : nullptr; }

UInt atLeastOne(UInt _value) { return _value ? _value : 1; }

// Written as a test for greater than 0, so that a NaN fails it as well and becomes 1.
Float positiveLength(Float _length) { return _length > 0 ? _length : 1.0f; }

}  // namespace

cState::cState() = default;

// The cached texture pointer is copied without a reference of its own; it stays valid because the
// copy's m_picture holds the same object.
cState::cState(const cState& _other)
    : m_atlasIndex(_other.m_atlasIndex),
      m_atlasX(_other.m_atlasX),
      m_atlasY(_other.m_atlasY),
      m_atlasWidth(_other.m_atlasWidth),
      m_atlasHeight(_other.m_atlasHeight),
      m_animLength(_other.m_animLength),
      m_framesCount(_other.m_framesCount),
      m_animColumns(_other.m_animColumns),
      m_animRows(_other.m_animRows),
      m_playAnimation(_other.m_playAnimation),
      m_animLoop(_other.m_animLoop),
      m_animation(takeRef(_other.m_animation.get())),
      m_mesh(takeRef(_other.m_mesh.get())),
      m_picture(takeRef(_other.m_picture.get())),
      m_texture(_other.m_texture) {}

cState& cState::operator=(const cState& _other) {
    if (this == &_other) return *this;
    // Equal pictures have equal cached textures, so both are left alone together.
    if (m_picture.get() != _other.m_picture.get()) {
        m_picture.reset(takeRef(_other.m_picture.get()));
        m_texture = _other.m_texture;
    }
    setMesh(_other.m_mesh.get());
    if (m_animation.get() != _other.m_animation.get()) setAnimation(_other.m_animation.get());
    // Copied without the limits of the setters, since the source's numbers were limited when they
    // were set.
    m_animColumns = _other.m_animColumns;
    m_animRows = _other.m_animRows;
    m_framesCount = _other.m_framesCount;
    m_animLength = _other.m_animLength;
    m_animLoop = _other.m_animLoop;
    m_playAnimation = _other.m_playAnimation;
    m_atlasIndex = _other.m_atlasIndex;
    m_atlasX = _other.m_atlasX;
    m_atlasY = _other.m_atlasY;
    m_atlasWidth = _other.m_atlasWidth;
    m_atlasHeight = _other.m_atlasHeight;
    return *this;
}

cState::~cState() {
    // Fixes the order as picture, animation, mesh; left to the members' own destruction, the mesh
    // would go before the animation.
    m_picture.reset();
    m_animation.reset();
    m_mesh.reset();
}

void cState::loadXML(iXML* _xml) {
    QV_TRY
        const iXML& xml = *_xml;
        const String picture = xml[u"Picture"].narrow();
        const String mesh = xml[u"Mesh"].narrow();
        const String animation = xml[u"Animation"].narrow();

        m_picture.reset();
        // Cleared along with the picture and before the load, so that if getTexture throws, no
        // pointer to the released texture is left.
        m_texture = nullptr;
        if (!picture.empty()) m_picture.reset(resources().getTexture(picture));
        pictureChanged();
        // Needs the new picture in place, because it asks the manager about m_picture and uses the
        // path only to find the entry.
        updateAtlasInfo(picture);
        m_mesh.reset();
        if (!mesh.empty()) m_mesh.reset(resources().getMesh(mesh));
        m_animation.reset();
        // Stored directly and not through the virtual setAnimation, so loading does not run a
        // control's blending.
        if (!animation.empty()) m_animation.reset(resources().getAnimation(animation));

        fromString(m_animLength, xml[u"anim_length"]);
        fromString(m_playAnimation, xml[u"PlayAnimation"]);
        fromString(m_framesCount, xml[u"frames_count"]);
        fromString(m_animLoop, xml[u"anim_loop"]);
        fromString(m_animColumns, xml[u"anim_columns"]);
        fromString(m_animRows, xml[u"anim_rows"]);

        // The records divide by these; keep them usable whatever the data says.
        m_animLength = positiveLength(m_animLength);
        m_framesCount = atLeastOne(m_framesCount);
        m_animColumns = atLeastOne(m_animColumns);
        m_animRows = atLeastOne(m_animRows);
        // Multiplied in 64 bits: 65536 columns by 65536 rows would wrap to 0 in 32 bits and cut
        // the frame count to 0. With 4 columns and 2 rows, a count of 10 becomes 8. The cast back
        // loses nothing, as the product is then below the old count.
        const std::uint64_t cells = static_cast<std::uint64_t>(m_animColumns) * m_animRows;
        if (m_framesCount > cells) m_framesCount = static_cast<UInt>(cells);
    QV_CATCH("void cState::loadXML(iXML * _xml_doc)")
}

iResourcePtr cState::getPicture() const { return m_picture.get(); }

// The new reference is taken before reset lets go of the old one, so setting the mesh already held
// cannot release its last reference in between. setAnimation and setPictureResource rely on the
// same order.
void cState::setMesh(iResourcePtr _mesh) { m_mesh.reset(takeRef(_mesh)); }

void cState::setAnimation(iResourcePtr _animation) { m_animation.reset(takeRef(_animation)); }

// Resources are compared by address, so two states match only when they hold the very same
// objects.
Bool cState::operator!=(const cState& _other) const {
    return m_picture.get() != _other.m_picture.get() || m_animation.get() != _other.m_animation.get() ||
           m_mesh.get() != _other.m_mesh.get() || m_animColumns != _other.m_animColumns ||
           m_animRows != _other.m_animRows || m_framesCount != _other.m_framesCount ||
           m_animLength != _other.m_animLength || m_animLoop != _other.m_animLoop ||
           m_playAnimation != _other.m_playAnimation;
}

void cState::setPicture(const String& _name) {
    QV_TRY
        m_picture.reset();
        m_texture = nullptr;
        if (!_name.empty()) m_picture.reset(resources().getTexture(_name));
        pictureChanged();
        updateAtlasInfo(_name);
    QV_CATCH("void cState::setPicture(const String& _name)")
}

void cState::setPictureResource(iResourcePtr _picture) {
    QV_TRY
        m_picture.reset(takeRef(_picture));
        pictureChanged();
        if (!m_picture) return;
        // A texture the resource manager does not hold (the frames of a video
        // control) is no atlas image and has no name to look one up by.
        iResourceManager* manager = iResourceManager::getInstance();
        // The manager is fetched directly because resources() would throw without one, and a
        // texture from elsewhere can be shown without it.
        if (manager && manager->isAtlasImage(m_picture.get())) {
            updateAtlasInfo(m_picture->getName());
        } else {
            m_atlasIndex = -1;
            m_atlasX = m_atlasY = m_atlasWidth = m_atlasHeight = 0;
        }
    QV_CATCH("void cState::setPictureResource(iResourcePtr _resource)")
}

const String& cState::getPictureName() const {
    // Static, since the function returns a reference that has to outlive the call.
    static const String empty;
    if (!m_picture) return empty;
    return resources().getResourceName(m_picture.get());
}

// Through getPicture, so views that draw another texture (text lines, video)
// hand that one to the renderer.
cTexture* cState::getTexture() const {
    iResourcePtr picture = getPicture();
    if (!picture) return nullptr;
    // The cached pointer belongs to the state's own picture only; a texture supplied by an
    // override of getPicture is cast below.
    if (picture == m_picture.get()) return m_texture;
    // Asked for every control drawn: a plain texture needs no cast search.
    if (typeid(*picture) == typeid(cTexture)) return static_cast<cTexture*>(picture);
    // Reached by classes derived from cTexture, which the exact type test does not match, and by
    // other kinds of resource, which give null.
    return dynamic_cast<cTexture*>(picture);
}

void cState::setAnimLength(Float _length) { m_animLength = positiveLength(_length); }
// The count is not compared with columns x rows here as it is in loadXML, so a caller that changes
// the grid has to keep the two in step.
void cState::setFramesCount(UInt _count) { m_framesCount = atLeastOne(_count); }
void cState::setAnimColumns(UInt _columns) { m_animColumns = atLeastOne(_columns); }
void cState::setAnimRows(UInt _rows) { m_animRows = atLeastOne(_rows); }

void cState::pictureChanged() {
    iResourcePtr picture = m_picture.get();
    // Holds no reference, so it must be renewed whenever m_picture changes; a resource that is no
    // texture gives null.
    m_texture = picture ? dynamic_cast<cTexture*>(picture) : nullptr;
}

void cState::updateAtlasInfo(const String& _name) {
    // The picture is tested first, so clearing it needs no manager.
    if (m_picture && resources().isAtlasImage(m_picture.get())) {
        const sAtlasInfo& info = resources().getAtlasInfo(_name);
        m_atlasIndex = info.index;
        m_atlasX = info.Pos.x;
        m_atlasY = info.Pos.y;
        m_atlasWidth = info.Size.x;
        m_atlasHeight = info.Size.y;
    } else {
        m_atlasIndex = -1;
        m_atlasX = m_atlasY = m_atlasWidth = m_atlasHeight = 0;
    }
}

}  // namespace Engine
