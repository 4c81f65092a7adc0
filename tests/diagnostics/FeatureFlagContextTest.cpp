/*
 * Pins down the request context that the desktop sends when it asks for feature flags, and the
 * hashing behind it. Accounts go through buildDesktopFeatureFlagContext, or straight into the
 * constructor, which reduce them to provider names and hashed addresses; toEvaluateText then
 * writes the result as JSON. The last test reads process-wide flag functions instead, and expects
 * both of them to be off.
 */
#include "diagnostics/FeatureFlagContext.h"

#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/RuntimePlatform.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(VspSha256, KnownDigests)
{
    // A null string hashes like empty input, giving the standard SHA-256 digest of zero bytes
    // instead of an error.
    EXPECT_EQ(VspSha256::hashHex(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(VspSha256::hashHex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The raw digest has 32 bytes, while hashHex spells the same length as 64 hex digits.
    EXPECT_EQ(VspSha256::digestBytes("abc").size(), 32);
}

TEST(FeatureFlagContext, NoAccountsGivesEmptyListAndObject)
{
    const FeatureFlagContext ctx = buildDesktopFeatureFlagContext({}, QStringLiteral("dev"));
    // The platform is the operating system the studio runs on, "windows" only on Windows.
    EXPECT_EQ(ctx.toEvaluateText(),
              QByteArray(R"({"app":"vsp-desktop","app_version":"2026.12.13+65","platform":")" +
                         runtimePlatformName().toUtf8() +
                         R"(","device_type":"desktop","device_id":"dev","providers":[],"email_hashes":{}})"));
#if defined(Q_OS_LINUX)
    EXPECT_EQ(runtimePlatformName(), QStringLiteral("linux"));
#elif defined(Q_OS_WIN)
    EXPECT_EQ(runtimePlatformName(), QStringLiteral("windows"));
#endif
}

TEST(FeatureFlagContext, FirstAddressPerProviderIsHashedNormalised)
{
    // The blank first address of tlm must not use up that provider's place, so its later pub
    // address is taken. For cnm the first address wins and the second is dropped.
    const QList<FlagContextAccount> accounts{
        {.providerName = QStringLiteral("tlm"), .email = QStringLiteral("   ")},
        {.providerName = QStringLiteral("cnm"), .email = QStringLiteral("  Ann@Example.ORG ")},
        {.providerName = QStringLiteral("cnm"), .email = QStringLiteral("second@example.org")},
        {.providerName = QStringLiteral("tlm"), .email = QStringLiteral("pub@example.org")},
    };
    const FeatureFlagContext ctx = buildDesktopFeatureFlagContext(accounts, QStringLiteral("dev"));
    EXPECT_EQ(ctx.providers(), (QStringList{QStringLiteral("cnm"), QStringLiteral("tlm")}));
    ASSERT_EQ(ctx.emailHashes().size(), 2u);
    EXPECT_EQ(ctx.emailHashes()[0].first, QStringLiteral("cnm"));
    EXPECT_EQ(ctx.emailHashes()[0].second, VspSha256::hashHex(QStringLiteral("ann@example.org")));
    EXPECT_EQ(ctx.emailHashes()[1].first, QStringLiteral("tlm"));
    EXPECT_EQ(ctx.emailHashes()[1].second, VspSha256::hashHex(QStringLiteral("pub@example.org")));
    EXPECT_FALSE(ctx.toEvaluateText().contains("example.org")) << "addresses never leave in the request";
}

TEST(FeatureFlagContext, ConstructorNormalisesProviders)
{
    // The constructor cleans its input too. " TLM ", "cnm", an empty name and "tlm" become the
    // sorted, distinct list cnm, tlm, and the hash entry without a provider name is dropped.
    const FeatureFlagContext ctx(
        QStringLiteral("d"),
        {{QStringLiteral("CNM"), QStringLiteral("A@B.io")}, {QString(), QStringLiteral("x@y.io")}},
        {QStringLiteral(" TLM "), QStringLiteral("cnm"), QString(), QStringLiteral("tlm")});
    EXPECT_EQ(ctx.providers(), (QStringList{QStringLiteral("cnm"), QStringLiteral("tlm")}));
    ASSERT_EQ(ctx.emailHashes().size(), 1u);
    EXPECT_EQ(ctx.emailHashes()[0],
              std::make_pair(QStringLiteral("cnm"), VspSha256::hashHex(QStringLiteral("a@b.io"))));
}

TEST(FeatureFlagContext, PdfExperimentsAreOffWithoutASnapshotEntry)
{
    EXPECT_FALSE(isPdfSlideViewerEnabled());
    EXPECT_FALSE(isPdfSlideExportEnabled());
}

} // namespace
} // namespace vsp
