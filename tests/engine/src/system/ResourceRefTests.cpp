/*
 * Runs an owning resource holder through a table of small scenarios and checks the reference
 * counts left behind. The compile-time checks fix which copies and moves the holder allows; the
 * table then covers its run-time behaviour. One loop gives each scenario two fresh resources, lets
 * its lambda create and destroy the holders, and compares both counts with the row's expected
 * values once the lambda has returned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "system/Resource.h"
#include "system/ResourceRef.h"

using namespace Engine;

namespace {

// A resource outside any manager: its count is the creator's reference (1)
// plus every addRef, less every release.
class cCounted : public iResource {
public:
    cCounted() : iResource("counted") {}
    [[nodiscard]] Int getType() const override { return RESOURCE_UNKNOWN; }
};

using Ref = cResourceRef<cCounted>;

// A copied holder would own the same single reference as its source, and both would release it, so
// copying must not compile.
static_assert(!std::is_copy_constructible_v<Ref>);
static_assert(!std::is_copy_assignable_v<Ref>);
static_assert(std::is_nothrow_move_constructible_v<Ref>);
static_assert(std::is_nothrow_move_assignable_v<Ref>);

}  // namespace

// Each case starts with two resources a and b, each holding one reference
// (the creator's, count 1) that the case hands to holders or keeps; after the
// case every holder is gone and the counts must be exactly as listed.
TEST(ResourceRef, KeepsCountsExact) {
    struct Case {
        const char* name;
        std::function<void(cCounted& a, cCounted& b)> run;
        Int countA;
        Int countB;
    };
    const Case cases[] = {
        {"holder releases on scope end", [](cCounted& a, cCounted&) { Ref r(&a); }, 0, 1},
        {"empty holder releases nothing",
         [](cCounted&, cCounted&) {
             Ref r;
             Ref n(nullptr);
             EXPECT_FALSE(r);
             EXPECT_FALSE(n);
         },
         1, 1},
        {"move construction leaves one owner",
         [](cCounted& a, cCounted&) {
             Ref r(&a);
             Ref m(std::move(r));
             // The moved-from holder is empty: that is what is checked.
             EXPECT_EQ(r.get(), nullptr);  // NOLINT(bugprone-use-after-move)
             EXPECT_EQ(m.get(), &a);
             EXPECT_EQ(a.getCount(), 1);
         },
         0, 1},
        {"move assignment releases the target's old resource",
         [](cCounted& a, cCounted& b) {
             Ref r(&a);
             Ref t(&b);
             // Here b drops from 1 to 0 at once, not at scope end, while a stays at 1 and is
             // released when t goes.
             t = std::move(r);
             EXPECT_EQ(b.getCount(), 0);
             EXPECT_EQ(t.get(), &a);
         },
         0, 0},
        {"self move assignment keeps the reference",
         [](cCounted& a, cCounted&) {
             Ref r(&a);
             // The alias names the same object without the direct self-move that compilers can
             // warn about.
             Ref& same = r;
             r = std::move(same);
             EXPECT_EQ(r.get(), &a);
             EXPECT_EQ(a.getCount(), 1);
         },
         0, 1},
        {"reset to another releases the first once",
         [](cCounted& a, cCounted& b) {
             Ref r(&a);
             // The holder takes over b's existing reference without adding one, so b stays at 1
             // until r ends.
             r.reset(&b);
             EXPECT_EQ(a.getCount(), 0);
             EXPECT_EQ(b.getCount(), 1);
         },
         0, 0},
        {"reset to null releases",
         [](cCounted& a, cCounted&) {
             Ref r(&a);
             r.reset();
             EXPECT_EQ(a.getCount(), 0);
             // A second reset finds the holder empty; releasing again would take a below the 0
             // expected after the case.
             r.reset();
         },
         0, 1},
        {"detach hands the reference over",
         [](cCounted& a, cCounted&) {
             Ref r(&a);
             // Nothing releases a after this, so its count is still 1 at the end.
             cCounted* taken = r.detach();
             EXPECT_EQ(taken, &a);
             EXPECT_FALSE(r);
         },
         1, 1},
        {"released when the scope throws",
         [](cCounted& a, cCounted& b) {
             try {
                 Ref r(&a);
                 Ref s(&b);
                 throw std::runtime_error("load failed");
             } catch (const std::runtime_error&) {
             }
         },
         0, 0},
        {"a second owner takes its own reference",
         [](cCounted& a, cCounted&) {
             Ref r(&a);
             // addRef raises the count to 2, giving each holder its own reference to release: 2,
             // 1, 0.
             Ref second(static_cast<cCounted*>(a.addRef()));
             EXPECT_EQ(a.getCount(), 2);
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are locals that outlive the lambda, so their counts can still be read after
        // reaching 0.
        cCounted a;
        cCounted b;
        c.run(a, b);
        EXPECT_EQ(a.getCount(), c.countA);
        EXPECT_EQ(b.getCount(), c.countB);
    }
}
