/*
 * Builds animation files as byte strings, loads them into cAnimation and checks the matrices that
 * come out. animFile packs a length and a list of nodes with timed keys, the constructor parses
 * those bytes, setTime takes a time and a list of bind matrices, and getFrame gives the matrix
 * computed for one node. The current time is kept between calls, so the result of setTime depends
 * on what was set before. Damaged files go through loadError, which reduces the thrown trace to
 * its first line. The last test loads through cResourceManager and compares the whole trace.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/Animation.h"
#include "support/GraphicsFiles.h"
#include "support/TestFiles.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

using namespace Engine;
using qvtest::animFile;
using qvtest::AnimKey;
using qvtest::AnimNode;
using qvtest::identity16;
using qvtest::translation16;

namespace {

cAnimation load(const std::string& bytes) {
    return cAnimation("test.anim", {bytes.data(), static_cast<ULong>(bytes.size())});
}

// Returns the reason a load failed, or "(loaded)" when it did not, so good and bad files can be
// compared in the same way. The trace holds the reason first and function signatures on the lines
// after it. Without a newline, find gives npos and the whole text is kept.
std::string loadError(const std::string& bytes) {
    try {
        cAnimation a("test.anim", {bytes.data(), static_cast<ULong>(bytes.size())});
    } catch (const String& trace) {
        return trace.substr(0, trace.find('\n'));
    }
    return "(loaded)";
}

// Elements 12 to 14 hold the translation, so rotation and scale in the other rows do not disturb
// this check.
Vector3 translationOf(const Matrix& m) { return Vector3(m[12], m[13], m[14]); }

void expectNear(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// One node moving along x from 0 at time 0 to 10 at time 1, holding there
// until time 2; length 4.
std::string slider() {
    // x is 10 * t during the first second and then stays at 10. No key lies between time 2 and the
    // length 4, which tests the hold after the last key.
    return animFile(4,
                    {{-1, {{translation16(0, 0, 0), 0}, {translation16(10, 0, 0), 1}, {translation16(10, 0, 0), 2}}}});
}

// Eight entries are more than enough, as the animations posed with this list have one node at
// most. An identity bind leaves the node's own matrix unchanged.
const std::vector<Matrix> kNoBinds(8);  // identity bind matrices

}  // namespace

TEST(Animation, LoadsNodesKeysAndLength) {
    const std::string bytes = animFile(
        2.5f, {{-1, {{translation16(1, 2, 3), 0}, {translation16(4, 5, 6), 1.5f}}}, {0, {}}, {1, {{identity16(), 0}}}});
    // The loader stops after the last node it was told to expect, so bytes beyond it are ignored.
    cAnimation a = load(bytes + "trailing bytes");
    EXPECT_EQ(a.getType(), RESOURCE_ANIMATION);
    EXPECT_EQ(a.getNodeCount(), 3u);
    EXPECT_EQ(a.getFrames().size(), 3u);
    EXPECT_EQ(a.getLength(), 2.5f);
    // A fresh animation stands at -1. With a positive length, setTime wraps into the range from 0
    // up to the length, so -1 cannot be mistaken for a time already computed.
    EXPECT_EQ(a.getCurrentTime(), -1);
    ASSERT_EQ(a.getNodes()[0].m_keys.size(), 2u);
    EXPECT_EQ(a.getNodes()[0].m_keys[1].m_time, 1.5f);
    EXPECT_EQ(a.getNodes()[0].m_keys[1].m_matrix[13], 5);
    EXPECT_EQ(a.getNodes()[1].m_parent, 0);
    EXPECT_TRUE(a.getNodes()[1].m_keys.empty());

    cAnimation empty = load(animFile(1, {}));
    EXPECT_EQ(empty.getNodeCount(), 0u);
    // With no nodes there is no frame to write, and setTime must cope with that even though the
    // bind list is longer.
    empty.setTime(0.5f, &kNoBinds);
    EXPECT_TRUE(empty.getFrames().empty());
}

TEST(Animation, TimeWrapsAndPicksKeys) {
    struct Case {
        const char* name;
        Float t;
        Float x;  // translation x of the node's frame
        Float current;
    };
    // With length 4, the time 4.5 wraps to 0.5, where x is 10 * 0.5 = 5. The time -3.75 gains one
    // length and becomes 0.25, which gives 2.5. The length itself belongs to the next round, so 4
    // and -4 both end at 0.
    const Case cases[] = {
        {"at the first key", 0, 0, 0},
        {"between keys", 0.25f, 2.5f, 0.25f},
        {"on a key: that key is the earlier one", 1, 10, 1},
        {"after the last key", 3, 10, 3},
        {"t = length is t = 0", 4, 0, 0},
        {"past the length", 4.5f, 5, 0.5f},
        {"negative t wraps backwards", -3.75f, 2.5f, 0.25f},
        {"-length wraps to 0", -4, 0, 0},
    };
    for (const Case& k : cases) {
        // Each case loads its own animation, because setTime computes nothing for a time it
        // already holds and could leave an earlier pose in place.
        cAnimation a = load(slider());
        a.setTime(k.t, &kNoBinds);
        EXPECT_NEAR(a.getCurrentTime(), k.current, 1e-5f) << k.name;
        EXPECT_NEAR(a.getFrame(0)[12], k.x, 1e-4f) << k.name;
    }

    // Before the first key: a node whose track starts late holds its first key.
    cAnimation late = load(animFile(4, {{-1, {{translation16(7, 0, 0), 1}, {translation16(9, 0, 0), 3}}}}));
    late.setTime(0.5f, &kNoBinds);
    EXPECT_EQ(late.getFrame(0)[12], 7);
    // Time 2 lies halfway between the keys at 1 and 3, so x is 7 + (9 - 7) * 0.5 = 8.
    late.setTime(2, &kNoBinds);
    EXPECT_NEAR(late.getFrame(0)[12], 8, 1e-5f);
}

TEST(Animation, BlendKeepsAxisLengths) {
    // From the identity to a quarter turn about z scaled by 3: halfway the
    // element-wise blend of the rows is rescaled to the blended axis
    // lengths (2).
    const qvtest::Matrix16 turned = {0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
    cAnimation a = load(animFile(1, {{-1, {{identity16(), 0}, {turned, 1}}}}));
    a.setTime(0.5f, &kNoBinds);
    const Matrix& m = a.getFrame(0);
    // The blended x row is (0.5, 1.5, 0), whose length is the root of 2.5. The lengths 1 and 3
    // blend to 2, so the row is multiplied by 2 / sqrt(2.5), about 1.265. Without this step the
    // node would shrink in the middle of a turn.
    const Float s = 2 / std::sqrt(2.5f);
    expectNear(Vector3(m[0], m[1], m[2]), Vector3(0.5f * s, 1.5f * s, 0), "x axis");
    expectNear(Vector3(m[4], m[5], m[6]), Vector3(-1.5f * s, 0.5f * s, 0), "y axis");
    // The z axis keeps its direction, so the plain blend of (0, 0, 1) and (0, 0, 3) already has
    // length 2 and the rescaling changes nothing.
    expectNear(Vector3(m[8], m[9], m[10]), Vector3(0, 0, 2), "z axis");
    EXPECT_EQ(m[15], 1);
}

TEST(Animation, HierarchyAndInverseBind) {
    // Node 2's parent is node 1, whose parent is the root 0; node 1 has no
    // keys. Nodes are listed child first, so the hierarchy must be walked
    // up from any order.
    const std::string bytes = animFile(
        1, {{-1, {{translation16(0, 2, 0), 0}}}, {2, {{translation16(1, 0, 0), 0}}}, {0, {}}});
    cAnimation a = load(bytes);
    // The three binds differ only in z, while the keys move only x and y. The z of a frame
    // therefore shows which bind was inverted into it, if one was.
    std::vector<Matrix> binds(3);
    binds[0] = Matrix::translation(Vector3(0, 0, 5));
    binds[1] = Matrix::translation(Vector3(0, 0, 7));
    binds[2] = Matrix::translation(Vector3(0, 0, 9));
    a.setTime(0.5f, &binds);
    expectNear(translationOf(a.getFrame(0)), Vector3(0, 2, -5), "root: its key after the inverse bind");
    // Node 1 names node 2 as its parent, and node 2 names node 0. The frame takes x 1 from its own
    // key, nothing from node 2 and y 2 from the root. Only its own bind counts, giving z -7 and
    // not a sum with those of its ancestors.
    expectNear(translationOf(a.getFrame(1)), Vector3(1, 2, -7), "child of the keyless node");
    expectNear(translationOf(a.getFrame(2)), Vector3(0, 2, 0), "keyless node: ancestors only, no inverse bind");

    // A bind list shorter than the nodes leaves the rest without the inverse.
    cAnimation b = load(bytes);
    const std::vector<Matrix> one{Matrix::translation(Vector3(0, 0, 5))};
    b.setTime(0.5f, &one);
    expectNear(translationOf(b.getFrame(0)), Vector3(0, 2, -5), "bound");
    expectNear(translationOf(b.getFrame(1)), Vector3(1, 2, 0), "beyond the bind list");
}

TEST(Animation, RecomputesOnlyForANewTime) {
    cAnimation a = load(slider());
    // The null list is turned away before the time is stored. Otherwise the next call with 0.5
    // would count as a repeat and compute nothing.
    a.setTime(0.5f, nullptr);
    EXPECT_EQ(a.getCurrentTime(), -1) << "a null bind list does nothing";

    a.setTime(0.5f, &kNoBinds);
    const std::vector<Matrix> moved{Matrix::translation(Vector3(100, 0, 0))};
    // The new bind would shift x by -100, so a result of 5 proves that the old frame was kept. A
    // changed bind list takes effect only together with a changed time.
    a.setTime(0.5f, &moved);
    EXPECT_NEAR(a.getFrame(0)[12], 5, 1e-5f) << "the same time computes nothing";
    a.setTime(0.75f, &moved);
    EXPECT_NEAR(a.getFrame(0)[12], 7.5f - 100, 1e-4f);
}

TEST(Animation, LengthNotPositiveMeansTimeZero) {
    // NaN answers false to every ordered comparison, so a plain "length <= 0" would let it
    // through. All three lengths must lead to time 0 and the first key, without wrapping by the
    // length.
    for (Float length : {0.0f, -2.0f, std::nanf("")}) {
        cAnimation a = load(animFile(length, {{-1, {{translation16(3, 0, 0), 0}, {translation16(9, 0, 0), 1}}}}));
        a.setTime(0.5f, &kNoBinds);
        EXPECT_EQ(a.getCurrentTime(), 0) << length;
        EXPECT_EQ(a.getFrame(0)[12], 3) << length;
    }
}

TEST(Animation, BadFilesFailCleanly) {
    const std::string good = animFile(
        1, {{-1, {{translation16(1, 0, 0), 0}}}, {0, {{identity16(), 0}, {identity16(), 1}}}});
    std::string noTagAtStart = good;
    noTagAtStart[0] = 'R';
    std::string noTagAfterNode = good;
    // The header takes 12 bytes (tag, node count, length), the node's key count and parent take 8,
    // and its single key takes 68: sixteen floats and a time. Index 88 is thus the first byte of
    // the tag that follows node 0.
    noTagAfterNode[12 + 8 + 68] = 'x';

    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // The huge counts have no data behind them and must end in the end-of-source error. 0x40000000
    // keys of 68 bytes make a multiple of 2^32, so a size worked out in 32 bits would come to 0
    // and seem to fit. In the last case node 0 is a valid root with child 1, while 2, 4 and 3 form
    // a ring, so finding one root is not enough.
    const Case cases[] = {
        {"tag at the start", noTagAtStart, "Invalid resource format"},
        {"tag after a node block", noTagAfterNode, "Invalid resource format"},
        {"node count far past the end", qvtest::Bytes().tag().u32(0xFFFFFFFF).f32(1).str(), "Unexpected end of source"},
        {"key count far past the end", qvtest::Bytes().tag().u32(1).f32(1).u32(0x40000000).i32(-1).str(),
         "Unexpected end of source"},
        {"parent past the nodes", animFile(1, {{-1, {}}, {2, {}}}), "Invalid resource format"},
        {"parent below -1", animFile(1, {{-2, {}}}), "Invalid resource format"},
        {"node is its own parent", animFile(1, {{0, {}}}), "Invalid resource format"},
        {"two-node cycle", animFile(1, {{1, {}}, {0, {}}}), "Invalid resource format"},
        {"cycle above a rooted chain", animFile(1, {{-1, {}}, {0, {}}, {4, {}}, {2, {}}, {3, {}}}),
         "Invalid resource format"},
    };
    for (const Case& k : cases) EXPECT_EQ(loadError(k.bytes), k.error) << k.name;
    // Nodes 0 and 1 hang below 3, and 3 below the root 2. A parent may stand later in the file
    // than its child, so order alone is no reason to refuse.
    EXPECT_EQ(loadError(animFile(1, {{3, {}}, {3, {}}, {-1, {}}, {2, {}}})), "(loaded)") << "a deep forest";

    // The loop stops before the full size, since the complete file loads. Each shorter piece must
    // report the missing bytes and not a format error.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(loadError(good.substr(0, n)), "Unexpected end of source") << n << " bytes";
}

TEST(Animation, ThroughTheResourceManager) {
    qvtest::TestFiles files({{"anims/walk.anim", slider()}, {"anims/loop.anim", animFile(1, {{1, {}}, {0, {}}})}});
    cResourceManager manager;
    cAnimation::registerCreator();
    // The request differs from the stored path in upper and lower case and still finds the file.
    iResourcePtr res = manager.getAnimation("Anims/Walk.anim");
    auto* anim = dynamic_cast<cAnimation*>(res);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getNodeCount(), 1u);
    try {
        manager.getResource("anims/loop.anim");
        FAIL() << "a parent cycle loaded";
    } catch (const String& trace) {
        // The functions add their signatures as the error passes outwards, so the constructor
        // comes first and getResource, which was called here, comes last.
        EXPECT_EQ(trace,
                  "Invalid resource format filename: anims/loop.anim\ncAnimation::cAnimation(const String& name )\n"
                  "iResourcePtr cResourceManager::getAnimation(const String& _path)\n"
                  "iResourcePtr cResourceManager::getResource(const String& _path)");
    }
    // Drops the collected trace so that it does not run on into later tests.
    clearErrorTrace();
}
