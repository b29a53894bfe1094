#pragma once
// A skeleton animation: nodes (bones), each with its parent and a track of
// keyed 4x4 transforms. Asked for a time, it computes one matrix per node:
// the keys interpolated at that time, concatenated down the hierarchy and,
// for every animated node, premultiplied by the inverse of the skinned
// mesh's bind matrix of that bone.
#include <vector>

#include "graphics/Resource.h"
#include "system/Math.h"

namespace Engine {

class cAnimation : public iResource {
public:
    struct sKey {
        Matrix m_matrix;
        Float m_time = 0;
    };
    struct sNode {
        // In ascending time.
        std::vector<sKey> m_keys;
        // -1 for a root.
        Int m_parent = -1;
    };

    // An animation built from its nodes; time wraps at the length.
    cAnimation(const String& _name, std::vector<sNode> _nodes, Float _length);

    Int getType() const override { return RESOURCE_ANIMATION; }

    // Poses the nodes for time t against the mesh's bind matrices. Nothing
    // happens for a null bone list or when t is the current time.
    void setTime(Float _t, const std::vector<Matrix>* _bones);
    const Matrix& getFrame(UInt _index) const { return m_frames[_index]; }
    const std::vector<Matrix>& getFrames() const { return m_frames; }
    UInt getNodeCount() const { return static_cast<UInt>(m_nodes.size()); }
    Float getLength() const { return m_length; }
    // The time of the last computation; -1 before the first.
    Float getCurrentTime() const { return m_currentTime; }

private:
    void applyHierarchy(UInt _index);

    Float m_currentTime = -1;
    std::vector<Bool> m_applied;
    std::vector<Matrix> m_frames;
    std::vector<sNode> m_nodes;
    Float m_length = 1;
};

}  // namespace Engine
