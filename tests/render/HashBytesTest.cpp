/*
 * Pins hashBytes to fixed results whose part before the underscore is the input's length in bytes,
 * and checks that changing one byte at offset 4000 of 4096 changes the result.
 */
#include "render/ContentHash.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(HashBytes, MatchesWorkedValues)
{
    EXPECT_EQ(hashBytes(QByteArray()), QStringLiteral("0_ab3e7c0b92ca2f0e4a0a2420d3174de0"));
    EXPECT_EQ(hashBytes(QByteArray("abc")), QStringLiteral("3_a0d714fec687f2e94e3e50c1a79a1cfb"));
    EXPECT_EQ(hashBytes(QByteArray("abcdefg")), QStringLiteral("7_0237eca93b6194a44ce67661dc010f91"));
}

TEST(HashBytes, DependsOnEveryByte)
{
    QByteArray a(4096, 'x');
    QByteArray b = a;
    b[4000] = 'y';
    EXPECT_NE(hashBytes(a), hashBytes(b));
}

} // namespace
} // namespace vsp
