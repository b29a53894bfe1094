#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "system/Decimal.h"

using namespace Engine;

// Each value keeps its own type: an unsigned 32-bit amount above the signed
// range stays positive and a negative 64-bit difference keeps its sign.
TEST(Decimal, EveryWidthAndSignKeepsItsValue) {
    EXPECT_EQ(decimal(std::numeric_limits<ULong>::max()), WString(u"4294967295"));
    EXPECT_EQ(decimal(static_cast<ULong>(0)), WString(u"0"));
    EXPECT_EQ(decimal(static_cast<UInt>(250)), WString(u"250"));
    EXPECT_EQ(decimal(static_cast<LongLong>(-1500)), WString(u"-1500"));
    EXPECT_EQ(decimal(std::numeric_limits<LongLong>::min()), WString(u"-9223372036854775808"));
    EXPECT_EQ(decimal(std::numeric_limits<std::uint64_t>::max()), WString(u"18446744073709551615"));
    EXPECT_EQ(decimal(static_cast<UInt16>(65535)), WString(u"65535"));
}
