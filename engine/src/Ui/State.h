#pragma once
// What a control shows: a picture (texture), a mesh and an animation, each a
// counted reference to a resource of the resource manager, with the frame
// layout of the picture (frames in columns and rows, numbered row by row) and
// the animation settings. A state owns one reference to each resource it
// holds and releases it when the resource is replaced or the state ends.
//
// cState is the second base of cControl; free-standing states are assigned to
// controls to switch a whole look at once.
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class iXML;
class cTexture;

class cState {
public:
    cState();
    // Takes a new reference to each resource of the source.
    cState(const cState& _other);
    // Replaces the picture only when it differs, always sets the mesh and
    // sets the animation when it differs (through the virtual setters, so a
    // control's blending runs), then copies the layout, the animation
    // settings and the atlas entry.
    cState& operator=(const cState& _other);
    // Releases picture, animation and mesh.
    virtual ~cState();

    // Reads Picture, Mesh, Animation, anim_length, PlayAnimation,
    // frames_count, anim_loop, anim_columns and anim_rows. Missing paths
    // clear the resource; missing numbers keep their value. Counts below 1
    // become 1 and a length that is not positive becomes 1, since the
    // renderer's records divide by them; a frame count above columns x rows
    // is cut down to it.
    virtual void loadXML(iXML* _xml);
    virtual iResourcePtr getPicture() const;
    // Releases the old mesh and holds the new one (null allowed).
    virtual void setMesh(iResourcePtr _mesh);
    // Releases the old animation and holds the new one (null allowed).
    virtual void setAnimation(iResourcePtr _animation);

    // Compares resources, layout and animation settings; not the atlas entry.
    Bool operator!=(const cState& _other) const;

    // An empty name gives no picture; any other the texture of that path.
    // The atlas entry is renewed for the name.
    void setPicture(const String& _name);
    // With a resource: holds it and renews the atlas entry for its name.
    // With null: no picture, and the atlas entry keeps its values.
    void setPictureResource(iResourcePtr _picture);
    // The picture's path, or an empty text without a picture.
    const String& getPictureName() const;
    // The picture as a texture, or null.
    cTexture* getTexture() const;
    // The state's own picture as a texture (what getTexture gives unless a
    // view draws another texture), or null.
    cTexture* cachedTexture() const { return m_texture; }

    iResourcePtr getMesh() const { return m_mesh.get(); }
    iResourcePtr getAnimation() const { return m_animation.get(); }

    Float getAnimLength() const { return m_animLength; }
    UInt getFramesCount() const { return m_framesCount; }
    UInt getAnimColumns() const { return m_animColumns; }
    UInt getAnimRows() const { return m_animRows; }
    Bool getPlayAnimation() const { return m_playAnimation; }
    Bool getAnimLoop() const { return m_animLoop; }
    // The setters keep the same limits as loading: at least 1 frame, column
    // and row, a positive length.
    void setAnimLength(Float _length);
    void setFramesCount(UInt _count);
    void setAnimColumns(UInt _columns);
    void setAnimRows(UInt _rows);
    void setPlayAnimation(Bool _play) { m_playAnimation = _play; }
    void setAnimLoop(Bool _loop) { m_animLoop = _loop; }

    // -1 when the picture is not a sub-image of an atlas; otherwise the
    // index of its atlas entry and its pixel rectangle in the atlas texture.
    Int getAtlasIndex() const { return m_atlasIndex; }
    Float getAtlasX() const { return m_atlasX; }
    Float getAtlasY() const { return m_atlasY; }
    Float getAtlasWidth() const { return m_atlasWidth; }
    Float getAtlasHeight() const { return m_atlasHeight; }

private:
    void updateAtlasInfo(const String& _name);
    // Renews the picture's texture kept beside it (after every change of the
    // picture).
    void pictureChanged();

    Int m_atlasIndex = -1;
    Float m_atlasX = 0;
    Float m_atlasY = 0;
    Float m_atlasWidth = 0;
    Float m_atlasHeight = 0;
    Float m_animLength = 1.0f;
    UInt m_framesCount = 1;
    UInt m_animColumns = 1;
    UInt m_animRows = 1;
    Bool m_playAnimation = false;
    Bool m_animLoop = true;
    cResourceRef<iResource> m_animation;
    cResourceRef<iResource> m_mesh;
    cResourceRef<iResource> m_picture;
    // m_picture as a texture, or null: cast once when the picture is set, so
    // a frame's drawing does not read the texture object to find its type.
    cTexture* m_texture = nullptr;
};

}  // namespace Engine
