#include "graphics/Animation.h"

#include <cmath>
#include <utility>

#include "system/ErrorTrace.h"

namespace Engine {

cAnimation::cAnimation(const String& _name, std::vector<sNode> _nodes, Float _length)
    : iResource(_name), m_nodes(std::move(_nodes)), m_length(_length) {
    m_frames.resize(m_nodes.size());
    m_applied.resize(m_nodes.size(), false);
}

void cAnimation::setTime(Float _t, const std::vector<Matrix>* _bones) {
    QV_TRY
        if (!_bones || _t == m_currentTime) return;
        // Without a positive length there is nothing to wrap at.
        if (m_length > 0) {
            m_currentTime = std::fmod(_t, m_length);
            if (m_currentTime < 0) m_currentTime += m_length;
        } else {
            m_currentTime = 0;
        }

        for (size_t i = 0; i < m_nodes.size(); ++i) {
            m_applied[i] = false;
            const std::vector<sKey>& keys = m_nodes[i].m_keys;
            if (keys.empty()) {
                m_frames[i] = Matrix();
                continue;
            }
            size_t next = 0;
            while (next < keys.size() && !(keys[next].m_time > m_currentTime)) ++next;
            if (next == keys.size()) {
                m_frames[i] = keys.back().m_matrix;
            } else if (next == 0) {
                m_frames[i] = keys.front().m_matrix;
            } else {
                const sKey& p = keys[next - 1];
                const sKey& n = keys[next];
                const Float d = n.m_time - p.m_time;
                const Float wp = 1 - (m_currentTime - p.m_time) / d;
                const Float wn = 1 - (n.m_time - m_currentTime) / d;
                Matrix blended = p.m_matrix.multiplyScalar(wp) + n.m_matrix.multiplyScalar(wn);
                blended.scaleAxes(p.m_matrix.getAxisLengths() * wp + n.m_matrix.getAxisLengths() * wn);
                m_frames[i] = blended;
            }
        }

        for (UInt j = 0; j < m_nodes.size(); ++j) applyHierarchy(j);

        const size_t count = std::min(_bones->size(), m_nodes.size());
        for (size_t k = 0; k < count; ++k) {
            if (m_nodes[k].m_keys.empty()) continue;
            Matrix inverse = (*_bones)[k];
            inverse.inverse();
            m_frames[k] = inverse * m_frames[k];
        }
    QV_CATCH("void cAnimation::setTime(Float t)")
}

void cAnimation::applyHierarchy(UInt _index) {
    if (m_applied[_index]) return;
    // Marked first: a parent chain that loops back ends here instead of
    // recursing for ever.
    m_applied[_index] = true;
    const Int parent = m_nodes[_index].m_parent;
    if (parent < 0 || static_cast<size_t>(parent) >= m_nodes.size()) return;
    applyHierarchy(static_cast<UInt>(parent));
    m_frames[_index].concatenate(m_frames[static_cast<UInt>(parent)]);
}

}  // namespace Engine
