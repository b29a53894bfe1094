#pragma once
// A skeleton animation: nodes (bones), each with its parent and a track of
// keyed 4x4 transforms. Asked for a time, it computes one matrix per node:
// the keys interpolated at that time, concatenated down the hierarchy and,
// for every animated node, premultiplied by the inverse of the skinned
// mesh's bind matrix of that bone.
//
// File ("anim", little-endian):
//   0   4   tag "rouq"
//   4   4   UInt node count N
//   8   4   Float length
//   12      N node blocks, each: UInt key count K, Int parent (-1 for a root),
//           K keys of 68 bytes (16 Float matrix row by row, Float time), tag
// Bytes after the last node block's tag are ignored.
//
// Loading checks every field against the bytes really there ("Unexpected end
// of source"), every tag ("Invalid resource format") and the parents: each
// must be -1 or another node, and no chain of parents may come back to a node
// ("Invalid resource format"). A length that is not positive poses every
// node at time 0.
#include <vector>

#include "system/Math.h"
#include "system/Resource.h"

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

    // Reads and checks the file of that path through the file manager.
    explicit cAnimation(const String& _name);
    // An anim file held in memory.
    struct sSource {
        const void* m_data = nullptr;
        ULong m_size = 0;
    };
    // Reads and checks an anim file held in memory.
    cAnimation(const String& _name, const sSource& _source);
    // An animation built from its nodes; time wraps at the length. Parents
    // are not checked here: one out of range counts as a root, and a chain
    // that loops back stops where it would repeat.
    cAnimation(const String& _name, std::vector<sNode> _nodes, Float _length);

    Int getType() const override { return RESOURCE_ANIMATION; }

    // Poses the nodes for time t against the mesh's bind matrices. Nothing
    // happens for a null bone list or when t is the current time.
    void setTime(Float _t, const std::vector<Matrix>* _bones);
    const Matrix& getFrame(UInt _index) const { return m_frames[_index]; }
    const std::vector<Matrix>& getFrames() const { return m_frames; }
    UInt getNodeCount() const { return static_cast<UInt>(m_nodes.size()); }
    const std::vector<sNode>& getNodes() const { return m_nodes; }
    Float getLength() const { return m_length; }
    // The time of the last computation; -1 before the first.
    Float getCurrentTime() const { return m_currentTime; }

    // Makes the resource manager create a cAnimation for "anim" paths.
    static void registerCreator();

private:
    void parse(const void* _source, ULong _size);
    void applyHierarchy(UInt _index);

    Float m_currentTime = -1;
    std::vector<Bool> m_applied;
    std::vector<Matrix> m_frames;
    std::vector<sNode> m_nodes;
    Float m_length = 1;
};

}  // namespace Engine
