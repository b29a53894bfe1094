#include "graphics/Animation.h"

#include <cmath>
#include <utility>

#include "graphics/SourceReader.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

namespace Engine {

namespace {

gsl::owner<iResourcePtr> createAnimation(const String& _path) { return new cAnimation(_path); }

// Every parent is -1 or another node, and following parents never comes back
// to a node already passed. One walk per chain, marking finished nodes, so the
// check is linear in the node count.
Bool validParents(const std::vector<cAnimation::sNode>& _nodes) {
    const size_t n = _nodes.size();
    enum : Byte { kNew, kOnPath, kDone };
    std::vector<Byte> state(n, kNew);
    std::vector<size_t> path;
    for (size_t start = 0; start < n; ++start) {
        size_t i = start;
        path.clear();
        while (state[i] == kNew) {
            state[i] = kOnPath;
            path.push_back(i);
            const Int parent = _nodes[i].m_parent;
            if (parent == -1) break;
            if (parent < 0 || static_cast<size_t>(parent) >= n) return false;
            i = static_cast<size_t>(parent);
            if (state[i] == kOnPath) return false;
        }
        for (size_t p : path) state[p] = kDone;
    }
    return true;
}

}  // namespace

cAnimation::cAnimation(const String& _name) : iResource(_name) {
    QV_TRY
        // A local buffer: animations may load on the loader thread while
        // another reader runs elsewhere.
        std::vector<Byte> bytes;
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        const ULong size = files->readFile(_name, bytes);
        if (size == 0) throw "empty file";
        parse(bytes.data(), size);
}
catch (...) {
    rethrowNamingFile(_name, "cAnimation::cAnimation(const String& name )");
}
}

cAnimation::cAnimation(const String& _name, const sSource& _source) : iResource(_name) {
    QV_TRY
        parse(_source.m_data, _source.m_size);
    QV_CATCH("cAnimation::cAnimation(const String& name )")
}

void cAnimation::parse(const void* _source, ULong _size) {
    cSourceReader in(_source, _size);
    in.expectTag(kRouqTag);
    const UInt count = in.readUInt();
    const Float length = in.readFloat();
    // Each node block takes at least 12 bytes: a count beyond what the file
    // can hold ends the source before anything is allocated for it.
    if (std::uint64_t(count) * 12 > in.remaining()) throw "Unexpected end of source";
    std::vector<sNode> nodes(count);
    for (sNode& node : nodes) {
        const UInt keys = in.readUInt();
        node.m_parent = in.readInt();
        in.need(68ull * keys);
        node.m_keys.resize(keys);
        for (sKey& key : node.m_keys) {
            key.m_matrix = in.readMatrix();
            key.m_time = in.readFloat();
        }
        in.expectTag(kRouqTag);
    }
    if (!validParents(nodes)) throw "Invalid resource format";

    m_nodes = std::move(nodes);
    m_length = length;
    m_frames.assign(m_nodes.size(), Matrix());
    m_applied.assign(m_nodes.size(), false);
}

void cAnimation::registerCreator() { cResourceManager::setCreator(RESOURCE_ANIMATION, createAnimation); }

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
