/*
 * Checks the records a control builds for the renderer: a sprite with corners, texture rectangle
 * and colour, or a unit when the control has a mesh. The tests set properties, ask for the record
 * with getSprite, getSecondSprite, getSprites or getUnit, and compare it with values worked out by
 * hand. Asking is what rebuilds a stale record, so wrapping of the animation time and the root's
 * alpha show up only then. The fixture supplies fake textures and a timer with a fixed step, and
 * owns the parentless controls. The last two tests need no control: they count the references
 * sprite records hold on a shader and check the scales a texture derives from its sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Ui/Control.h"
#include "Ui/Scavenger.h"
#include "graphics/Animation.h"
#include "graphics/Mesh.h"
#include "graphics/Sprite.h"
#include "graphics/Texture.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// A mesh that has nothing but a bone count, which is what the blend test compares with the number
// of animation nodes.
class FakeMesh : public iMesh {
public:
    explicit FakeMesh(size_t bones) : iMesh("mesh"), m_bones(bones) {}
    [[nodiscard]] const std::vector<Matrix>* getBones() const override { return &m_bones; }
    std::vector<Matrix> m_bones;
};

// Counts the end-of-animation callback, so a test can tell a finished animation from one that
// looped or stopped exactly at its end.
class CountingControl : public cControl {
public:
    using cControl::cControl;
    void animationFinished() override { ++finished; }
    int finished = 0;
};

// The tables fill this by position, so the order top-left, top-right, bottom-left, bottom-right
// must stay.
struct Corners {
    Vector2 tl, tr, bl, br;
};
// Texture coordinates, not pixels. Left may exceed right, and top may exceed bottom, when the
// image is mirrored.
struct Rect4 {
    Float left, top, right, bottom;
};

// Positions get a wider tolerance than texture coordinates because a turned control's corners
// carry rounding from sine and cosine. One colour is expected on all four corners.
void expectSprite(const iGraphics::sSprite& s, const Corners& c, const Rect4& r, UInt color) {
    const Float eps = 1e-3f;
    EXPECT_NEAR(s.m_topLeft.x, c.tl.x, eps);
    EXPECT_NEAR(s.m_topLeft.y, c.tl.y, eps);
    EXPECT_NEAR(s.m_topRight.x, c.tr.x, eps);
    EXPECT_NEAR(s.m_topRight.y, c.tr.y, eps);
    EXPECT_NEAR(s.m_bottomLeft.x, c.bl.x, eps);
    EXPECT_NEAR(s.m_bottomLeft.y, c.bl.y, eps);
    EXPECT_NEAR(s.m_bottomRight.x, c.br.x, eps);
    EXPECT_NEAR(s.m_bottomRight.y, c.br.y, eps);
    EXPECT_NEAR(s.m_left, r.left, 1e-6f);
    EXPECT_NEAR(s.m_top, r.top, 1e-6f);
    EXPECT_NEAR(s.m_right, r.right, 1e-6f);
    EXPECT_NEAR(s.m_bottom, r.bottom, 1e-6f);
    EXPECT_EQ(s.m_topLeft.color, color);
    EXPECT_EQ(s.m_topRight.color, color);
    EXPECT_EQ(s.m_bottomLeft.color, color);
    EXPECT_EQ(s.m_bottomRight.color, color);
    // Controls leave these to their defaults.
    EXPECT_EQ(s.m_subdivisions, 1u);
    EXPECT_EQ(s.m_shader.get(), nullptr);
    EXPECT_EQ(s.m_constants, nullptr);
}

class SpriteTest : public ::testing::Test {
public:
    void SetUp() override {
        resources.defineTexture("atlas.png", 256, 256, 256, 256);
        // The icon covers texels 64 to 128 across and 0 to 64 down in a page of 256, so its
        // coordinates are 0.25 to 0.5 and 0 to 0.25.
        resources.defineAtlasImage("ui/icon.png", "atlas.png", 0, Vector2(64, 0), Vector2(64, 64));
    }
    void TearDown() override {
        // The controls go first and the scavenger is emptied after them, while the fixture's
        // resources and timer still exist: members are destroyed only after TearDown.
        roots.clear();
        cScavenger::freeAll();
    }
    template <class T = cControl>
    T* make(cView* parent = nullptr) {
        T* c = new T(parent);
        // Only a parentless control is owned here; a child is left to its parent. Pointers from
        // make therefore dangle once roots is cleared.
        if (!parent) roots.emplace_back(c);
        return c;
    }
    // The 100 x 50 control at (400, 300) most cases start from.
    cControl* standard() {
        cControl* c = make();
        c->setPosition(Vector2(400, 300));
        c->setSize(Vector2(100, 50));
        return c;
    }

    qvtest::FakeResources resources;
    // Each frame lasts 0.1 seconds, which the blend test relies on when it calls process once.
    qvtest::ManualTimer timer{0.1f};
    std::vector<std::unique_ptr<cView>> roots;
};

// The position is the control's centre: 400 plus or minus half of 100, and 300 plus or minus half
// of 50. Y grows downwards.
const Corners kUpright{{350, 275}, {450, 275}, {350, 325}, {450, 325}};

}  // namespace

TEST_F(SpriteTest, RecordsFromProperties) {
    struct Case {
        const char* name;
        std::function<void(cControl*)> setup;
        Corners corners;
        Rect4 rect;
        UInt color;
    };
    // Turning by 90 takes an offset (x, y) from the centre to (y, -x): the top-left corner at
    // (-50, -25) goes to (-25, 50), which is (375, 350). The texture rectangle stays as it was,
    // because only the corners move.
    const Case cases[] = {
        {"upright", [](cControl*) {}, kUpright, {0, 0, 1, 1}, 0xFFFFFFFF},
        {"turned by 90",
         [](cControl* c) { c->setAngle(90); },
         {{375, 350}, {375, 250}, {425, 350}, {425, 250}},
         {0, 0, 1, 1},
         0xFFFFFFFF},
        {"turned by 180",
         [](cControl* c) { c->setAngle(180); },
         {{450, 325}, {350, 325}, {450, 275}, {350, 275}},
         {0, 0, 1, 1},
         0xFFFFFFFF},
        {"scale plays no part", [](cControl* c) { c->setScale(Vector3(3, 3, 3)); }, kUpright, {0, 0, 1, 1}, 0xFFFFFFFF},
        {"colour with alpha and root alpha",
         [](cControl* c) {
             // The two alphas multiply: 0.5 * 0.5 * 255 is 63.75, rounded to 64 or 0x40. Green is
             // 0.5 * 255 = 127.5, rounded to 0x80. The colour is packed as alpha, red, green,
             // blue.
             c->setColor(DXColor(1, 0.5f, 0, 0.5f));
             c->setTransparency(0.5f);
         },
         kUpright,
         {0, 0, 1, 1},
         0x40FF8000},
        {"channels clamp",
         [](cControl* c) { c->setColor(DXColor(2, -1, 0.25f, 1)); },
         kUpright,
         {0, 0, 1, 1},
         0xFFFF0040},
        {"frame 5 of 4 x 2",
         [](cControl* c) {
             // Frames count from 0 along the rows: 5 is column 1 of row 1, so u runs from 1/4 to
             // 2/4 and v from 1/2 to 1.
             c->setAnimColumns(4);
             c->setAnimRows(2);
             c->setFramesCount(8);
             c->setAnimFrame(5);
         },
         kUpright,
         {0.25f, 0.5f, 0.5f, 1},
         0xFFFFFFFF},
        {"frame 5 mirrored in x",
         [](cControl* c) {
             c->setAnimColumns(4);
             c->setAnimRows(2);
             c->setFramesCount(8);
             c->setAnimFrame(5);
             // Mirroring swaps left and right inside the frame's own cell; it does not pick
             // another column.
             c->setInverseX(true);
         },
         kUpright,
         {0.5f, 0.5f, 0.25f, 1},
         0xFFFFFFFF},
        {"mirrored in y", [](cControl* c) { c->setInverseY(true); }, kUpright, {0, 1, 1, 0}, 0xFFFFFFFF},
        {"tiled 32 x 32 over 128 x 64",
         [](cControl* c) {
             c->setSize(Vector2(128, 64));
             // The tile repeats 128 / 32 = 4 times across and 64 / 32 = 2 times down, so the
             // coordinates run past 1.
             c->setTile(Vector2(32, 32));
         },
         {{336, 268}, {464, 268}, {336, 332}, {464, 332}},
         {0, 0, 4, 2},
         0xFFFFFFFF},
        {"tiling needs both parts",
         [](cControl* c) { c->setTile(Vector2(0, 32)); },
         kUpright,
         {0, 0, 1, 1},
         0xFFFFFFFF},
        {"atlas sub-image",
         [](cControl* c) { c->setPicture("ui/icon.png"); },
         kUpright,
         {0.25f, 0, 0.5f, 0.25f},
         0xFFFFFFFF},
        {"atlas ignores tiling",
         [](cControl* c) {
             c->setPicture("ui/icon.png");
             // Repeating needs coordinates past the image's edge, which in a shared page would
             // show its neighbours, so the rectangle must stay that of the icon.
             c->setTile(Vector2(10, 10));
         },
         kUpright,
         {0.25f, 0, 0.5f, 0.25f},
         0xFFFFFFFF},
        {"atlas frames",
         [](cControl* c) {
             c->setPicture("ui/icon.png");
             c->setAnimColumns(2);
             c->setAnimRows(2);
             c->setFramesCount(4);
             // Frame 3 is the lower right quarter of the icon, not of the page: the icon is 0.25
             // wide, so u starts at 0.25 + 0.125 and v at 0.125.
             c->setAnimFrame(3);
         },
         kUpright,
         {0.375f, 0.125f, 0.5f, 0.25f},
         0xFFFFFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cControl* c = standard();
        k.setup(c);
        expectSprite(c->getSprite(), k.corners, k.rect, k.color);
        // Reading the record must also clear the dirty mark, or it would be rebuilt on every call.
        EXPECT_FALSE(c->isDirty());
        roots.clear();
    }
}

TEST_F(SpriteTest, RootAlphaIsReadAtRebuild) {
    cControl* root = standard();
    cControl* child = make(root);
    child->setSize(Vector2(2, 2));
    child->setAlpha(0.5f);
    EXPECT_EQ(child->getSprite().m_topLeft.color >> 24, 128u);
    root->setTransparency(0.5f);
    root->parentTransparenty();  // what a fade step does
    // The child's record was built above with alpha 128. Unless the root's change marks the child
    // dirty, the next read would return that old value.
    EXPECT_TRUE(child->isDirty());
    // 0.5 of the child times 0.5 of the root, times 255, is 63.75, rounded to 64.
    EXPECT_EQ(child->getSprite().m_topLeft.color >> 24, 64u);
}

TEST_F(SpriteTest, DoubleAnimationCrossFades) {
    struct Case {
        Float position;
        UInt firstAlpha, secondAlpha;
        Float firstLeft, secondLeft;
    };
    // Position times 4 frames gives the frame and the part t of it that has passed: 0.3125 * 4 =
    // 1.25. The expected alphas agree with min(1, 2 * (1 - t)) for the first sprite and min(1, 2 *
    // t) for the second, so one of them is opaque at any t.
    const Case cases[] = {
        {0.3125f, 255, 128, 0.25f, 0.5f},  // frame 1 at t 0.25
        {0.4375f, 128, 255, 0.25f, 0.5f},  // t 0.75
        {0.8125f, 255, 128, 0.75f, 0.0f},  // the last frame fades into the first when looping
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        cControl* c = standard();
        c->setAnimColumns(4);
        c->setFramesCount(4);
        c->setDoubleAnimRender(true);
        c->setMultiSprites(true);  // not consulted with double animation
        c->setAnimPosition(k.position);
        const iGraphics::sSprite& first = c->getSprite();
        EXPECT_EQ(first.m_topLeft.color >> 24, k.firstAlpha);
        EXPECT_EQ(c->getSecondSprite().m_topLeft.color >> 24, k.secondAlpha);
        EXPECT_NEAR(first.m_left, k.firstLeft, 1e-6f);
        EXPECT_NEAR(c->getSecondSprite().m_left, k.secondLeft, 1e-6f);
        roots.clear();
    }
}

TEST_F(SpriteTest, RebuildWrapsTheAnimationTime) {
    struct Case {
        Float position;
        bool loop;
        Float wrapped;
        int finished;
    };
    // Without looping the time is clamped to 0..1, and with looping it keeps its fractional part,
    // so -0.3 becomes 0.7. The callback is due only when a non-looping time lies past 1: exactly
    // 1.0 does not report, nor does a time below 0.
    const Case cases[] = {
        {1.7f, false, 1.0f, 1}, {1.7f, true, 0.7f, 0},  {-0.3f, false, 0.0f, 0},
        {-0.3f, true, 0.7f, 0}, {1.0f, false, 1.0f, 0}, {2.0f, true, 0.0f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.position << (k.loop ? " looping" : ""));
        CountingControl* c = make<CountingControl>();
        c->setFramesCount(4);
        c->setAnimColumns(4);
        c->setAnimLoop(k.loop);
        c->setAnimPosition(k.position);
        // The record itself is ignored; asking for it triggers the rebuild that wraps the time and
        // reports the end.
        c->getSprite();
        EXPECT_NEAR(c->getAnimPosition(), k.wrapped, 1e-5f);
        EXPECT_EQ(c->finished, k.finished);
        roots.clear();
    }
    // A non-looping animation past its end shows the last frame.
    cControl* c = make();
    c->setFramesCount(4);
    c->setAnimColumns(4);
    c->setAnimLoop(false);
    c->setAnimPosition(1.7f);
    // The time is clamped to 1, and 1 * 4 would be frame 4, one past the last. It must be held at
    // frame 3, whose left edge is 3/4.
    EXPECT_NEAR(c->getSprite().m_left, 0.75f, 1e-6f);
}

TEST_F(SpriteTest, MultiSpritesHoldOneRecord) {
    cControl* c = standard();
    c->setMultiSprites(true);
    const cControl::SPRITES& list = c->getSprites();
    ASSERT_EQ(list.size(), 1u);
    expectSprite(list[0], kUpright, {0, 0, 1, 1}, 0xFFFFFFFF);
    // Addresses are compared: both calls must return the same stored record, not equal copies.
    EXPECT_EQ(&c->getSprite(), &c->getSprites()[0]);
}

TEST_F(SpriteTest, MeshControlBuildsItsUnitOnly) {
    auto* mesh = new FakeMesh(0);
    resources.add("box.mesh", mesh);
    resources.add("spin.anim", new cAnimation("spin.anim", {}, 4.0f));
    cControl* root = standard();
    // The control under test is a child, so that the root's transparency set below has to reach
    // its material.
    cControl* c = make(root);
    c->setMesh(mesh);
    c->setAnimation(resources.find("spin.anim"));
    c->setPicture("skin.png");
    c->setPosition(Vector2(10, 20));
    c->setDeep(5);
    c->setColor(DXColor(1, 0.5f, 0.25f, 0.5f));
    c->setAmbientColor(DXColor(0.1f, 0.2f, 0.3f, 1));
    c->setSpecularColor(DXColor(1, 1, 1, 0.8f));
    c->setEmissiveColor(DXColor(0, 0, 0, 0.6f));
    c->setPower(7);
    c->setLightingEnable(true);
    c->setLightTable(3);
    c->setAnimLength(2);
    c->setAnimPosition(0.5f);
    root->setTransparency(0.5f);

    const iGraphics::sUnit& unit = c->getUnit();
    EXPECT_EQ(unit.m_mesh, mesh);
    EXPECT_EQ(unit.m_animation, resources.find("spin.anim"));
    EXPECT_EQ(unit.m_texture, resources.find("skin.png"));
    EXPECT_EQ(unit.m_time, 1.0f);  // 0.5 of 2 seconds, over an animation of 4
    // The translation is in elements 12 to 14: the control's own position and its depth, without
    // the parent's (400, 300). The -1 entries flip y and z.
    const Float expectedWorld[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 10, 20, 5, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(unit.m_world[i], expectedWorld[i], 1e-6f) << i;
    // The root's 0.5 scales the alpha of all four material colours and leaves the other channels
    // alone. Halving a float is exact, so the alphas can be compared with EXPECT_EQ.
    EXPECT_EQ(unit.m_material.m_diffuse, DXColor(1, 0.5f, 0.25f, 0.25f));
    EXPECT_EQ(unit.m_material.m_ambient, DXColor(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(unit.m_material.m_specular.a, 0.4f);
    EXPECT_EQ(unit.m_material.m_emissive.a, 0.3f);
    EXPECT_EQ(unit.m_material.m_power, 7);
    EXPECT_TRUE(unit.m_lit);
    EXPECT_EQ(unit.m_lightTable, 3);
    // The sprite record stays at its defaults.
    const iGraphics::sSprite& sprite = c->getSprite();
    EXPECT_EQ(sprite.m_topLeft.x, 0);
    EXPECT_EQ(sprite.m_bottomRight.y, 0);
}

TEST_F(SpriteTest, MeshWorldTurnsAndScales) {
    resources.add("box.mesh", new FakeMesh(0));
    cControl* c = make();
    c->setMesh(resources.find("box.mesh"));
    c->setScale(Vector3(2, 3, 4));
    c->setYaw(kPi / 2);
    const Matrix& w = c->getUnit().m_world;
    // The x axis, scaled by 2, turned by -90 degrees about y.
    const Vector3 x = Vector3(1, 0, 0).transform(w);
    EXPECT_NEAR(x.x, 0, 1e-5f);
    EXPECT_NEAR(x.y, 0, 1e-5f);
    EXPECT_NEAR(x.z, 2, 1e-5f);
    // Yaw turns about y and so leaves this axis in place; it is only scaled by 3 and flipped,
    // hence -3.
    const Vector3 y = Vector3(0, 1, 0).transform(w);
    EXPECT_NEAR(y.y, -3, 1e-5f);
}

TEST_F(SpriteTest, AnimationBlendStartsOnlyOnAVisibleMatchingMesh) {
    struct Case {
        const char* name;
        bool visible;
        size_t bones;
        Float left, weight;
        size_t pose;
    };
    // The old pose is captured for a visible control even when the mesh has 3 bones and the
    // animation 2 nodes, but the blend time and weight then stay 0. A hidden control captures no
    // pose at all.
    const Case cases[] = {
        {"visible, bones match", true, 2, 0.15f, 1, 2},
        {"visible, bones differ", true, 3, 0, 0, 2},
        {"hidden", false, 2, 0, 0, 0},
    };
    int index = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fake resources last for the whole test, so each case needs names of its own, such as
        // 0.mesh and 1.mesh.
        const String prefix = intToString(index++);
        FakeMesh* mesh = new FakeMesh(k.bones);
        resources.add(prefix + ".mesh", mesh);
        std::vector<cAnimation::sNode> nodes(2);
        // Only node 0 gets a key, a translation by (1, 2, 3). Its x ends up in element 12 of the
        // matrix, which is how the captured pose is recognised below.
        nodes[0].m_keys.push_back({Matrix::translation(Vector3(1, 2, 3)), 0});
        iResourcePtr oldAnim = new cAnimation("old", nodes, 1.0f);
        iResourcePtr newAnim = new cAnimation("new", nodes, 1.0f);
        resources.add(prefix + "old.anim", oldAnim);
        resources.add(prefix + "new.anim", newAnim);
        cControl* c = make();
        if (k.visible) c->show();
        c->setIsAniblend(true);
        c->setMesh(mesh);
        c->setAnimation(oldAnim);
        c->getUnit();  // the unit holds the mesh from its first rebuild
        c->setAnimation(newAnim);
        EXPECT_EQ(c->getAnimation(), newAnim);
        EXPECT_NEAR(c->getAnimBlendLeft(), k.left, 1e-6f);
        EXPECT_EQ(c->getUnit().m_blendWeight, k.weight);
        EXPECT_EQ(c->getUnit().m_blendPose.size(), k.pose);
        if (k.pose) {
            EXPECT_EQ(c->getUnit().m_blendPose[0][12], 1);
        }

        // The blend runs down with the frame time.
        c->process();
        // One frame of 0.1 takes 0.15 down to 0.05; the cases without a blend must stop at 0
        // rather than go negative.
        EXPECT_NEAR(c->getAnimBlendLeft(), std::max(0.0f, k.left - 0.1f), 1e-6f);
        if (k.left > 0) {
            // The weight is the time left over the full 0.15 seconds, so it has fallen from 1 to a
            // third.
            EXPECT_NEAR(c->getUnit().m_blendWeight, 0.05f / 0.15f, 1e-5f);
        }
        // A new mesh ends it.
        c->setMesh(nullptr);
        // This tells most in the first case, where 0.05 seconds were still left to run.
        EXPECT_EQ(c->getAnimBlendLeft(), 0);
        roots.clear();
    }
}

namespace {
// A plain resource that reports the shader type, enough to watch its reference count without a
// device.
class CountedShader : public iResource {
public:
    CountedShader() : iResource("shader.vsh") {}
    [[nodiscard]] Int getType() const override { return RESOURCE_SHADER; }
};
}  // namespace

TEST(SpriteRecord, DefaultsAndHeldShader) {
    // Declared outside the block so that it outlives every record holding it. Its count starts at
    // 1, and each record with the shader adds one.
    CountedShader shader;
    {
        iGraphics::sSprite s;
        EXPECT_EQ(s.m_topLeft.color, 0xFFFFFFFFu);
        EXPECT_EQ(s.m_bottomRight.x, 0);
        EXPECT_EQ(s.m_subdivisions, 1u);
        EXPECT_EQ(s.m_right, 1);
        EXPECT_EQ(s.m_bottom, 1);
        EXPECT_EQ(s.m_constants, nullptr);
        s.setShader(&shader);
        EXPECT_EQ(shader.getCount(), 2);
        iGraphics::sSprite copy(s);
        EXPECT_EQ(shader.getCount(), 3);
        iGraphics::sSprite assigned;
        assigned = copy;
        EXPECT_EQ(shader.getCount(), 4);
        iGraphics::sSprite moved(std::move(assigned));
        // A move hands the reference over instead of adding one: the holders are now s, copy and
        // moved, plus the starting count.
        EXPECT_EQ(shader.getCount(), 4);
        // The vector makes three copies of s, taking the count from 4 to 7, and clearing it must
        // give all three back.
        std::vector<iGraphics::sSprite> list(3, s);
        EXPECT_EQ(shader.getCount(), 7);
        list.clear();
        EXPECT_EQ(shader.getCount(), 4);
    }
    // Leaving the block destroys the records, and only the starting count remains.
    EXPECT_EQ(shader.getCount(), 1);
}

TEST(SpriteRecord, TextureScalesFromSizes) {
    // The device texture is 128 x 64 and the image in it 100 x 50. The scales are 100 / 128 and 50
    // / 64, the half texels 0.5 / 128 and 0.5 / 64. Dividing by powers of two is exact, so no
    // tolerance is needed.
    cTexture t("t.png", 128, 64, 100, 50);
    EXPECT_EQ(t.getUScale(), 0.78125f);
    EXPECT_EQ(t.getVScale(), 0.78125f);
    EXPECT_EQ(t.getUHalfTexel(), 0.00390625f);
    EXPECT_EQ(t.getVHalfTexel(), 0.0078125f);
    cTexture same("s.png", 64, 64, 64, 64);
    EXPECT_EQ(same.getUScale(), 1);
    // A texture without sizes must fall back to a scale of 1 and a half texel of 0, not to the
    // result of dividing by zero.
    cTexture empty;
    EXPECT_EQ(empty.getType(), RESOURCE_TEXTURE);
    EXPECT_EQ(empty.getUScale(), 1);
    EXPECT_EQ(empty.getUHalfTexel(), 0);
    EXPECT_FALSE(empty.getAtlasFlag());
}
