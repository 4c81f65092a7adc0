/*
 * Checks how changes travel through a small graph of reactive values. Reading a Value or Derived
 * inside an effect subscribes the effect to it, and a set() outside a batch runs the affected
 * effects before it returns, so the tests can count runs right after the call. An effect also runs
 * once as it is made, hence counts start at 1. The counters are locals captured by reference.
 */
#include "model/Reactive.h"

#include <QString>

#include <gtest/gtest.h>

namespace vsp::reactive {
namespace {

// Comparable, yet setting an equal Record still notifies: the effect over rec reaches 2 runs,
// while those over the int and the QString stay at 1.
struct Record {
    int n = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

TEST(Reactive, DiamondRunsEffectOncePerChange)
{
    Value<int> a(1);
    Derived<int> b([&] { return a() + 1; });
    Derived<int> c([&] { return a() * 2; });
    int dRuns = 0;
    // With a at 1 this gives 2 + 2 = 4, and with a at 2 it gives 3 + 4 = 7. A run between the
    // updates of b and c would push a mixed sum such as 3 + 2 = 5.
    Derived<int> d([&] {
        ++dRuns;
        return b() + c();
    });
    std::vector<int> seen;
    Effect e = effect([&] { seen.push_back(d()); });
    ASSERT_EQ(seen, std::vector<int>{4});
    a.set(2);
    EXPECT_EQ(seen, (std::vector<int>{4, 7}));
    EXPECT_EQ(dRuns, 2);
}

TEST(Reactive, DerivedIsLazyCachedAndNotifiesOnlyOnChange)
{
    Value<int> a(3);
    int runs = 0;
    Derived<bool> positive([&] {
        ++runs;
        return a() > 0;
    });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(positive());
    EXPECT_TRUE(positive());
    EXPECT_EQ(runs, 1);

    int effectRuns = 0;
    Effect e = effect([&] {
        (void)positive();
        ++effectRuns;
    });
    a.set(4); // positive stays true: the effect does not run again
    EXPECT_EQ(effectRuns, 1);
    a.set(-1);
    EXPECT_EQ(effectRuns, 2);
}

TEST(Reactive, EffectWritingWhatItReadsSettles)
{
    Value<int> v(25);
    int runs = 0;
    // The first run reads 25 and writes 10, which triggers a second; that one finds 10 > 10 false
    // and writes nothing, so it settles at two runs.
    Effect clamp = effect([&] {
        ++runs;
        if (v() > 10) {
            v.set(10);
        }
    });
    EXPECT_EQ(v.peek(), 10);
    EXPECT_EQ(runs, 2);
    v.set(50);
    EXPECT_EQ(v.peek(), 10);
}

TEST(Reactive, DependencyNoLongerReadStopsTriggering)
{
    Value<bool> useA(true);
    Value<int> a(0);
    Value<int> b(0);
    int runs = 0;
    Effect e = effect([&] {
        ++runs;
        (void)(useA() ? a() : b());
    });
    useA.set(false);
    EXPECT_EQ(runs, 2);
    a.set(1); // no longer read
    EXPECT_EQ(runs, 2);
    b.set(1);
    EXPECT_EQ(runs, 3);
}

TEST(Reactive, DisposedEffectNeverRuns)
{
    Value<int> a(0);
    int runs = 0;
    Effect e = effect([&] {
        (void)a();
        ++runs;
    });
    e.dispose();
    a.set(1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(e.isActive());
}

TEST(Reactive, EffectMayDisposeItselfWhileRunning)
{
    Value<int> a(0);
    int runs = 0;
    // Declared before the effect is made so that the lambda can refer to it. The first run comes
    // before the assignment, while a is still 0, and so does not reach dispose().
    Effect e;
    e = effect([&] {
        ++runs;
        if (a() == 1) {
            e.dispose();
        }
    });
    a.set(1);
    a.set(2);
    EXPECT_EQ(runs, 2);
}

TEST(Reactive, NestedBatchNotifiesOnceAtOutermostEnd)
{
    Value<int> a(0);
    Value<int> b(0);
    int runs = 0;
    Effect e = effect([&] {
        (void)(a() + b());
        ++runs;
    });
    batch([&] {
        a.set(1);
        batch([&] { b.set(1); });
        EXPECT_EQ(runs, 1);
        a.set(2);
    });
    EXPECT_EQ(runs, 2);
}

TEST(Reactive, ScalarsNotifyOnlyWhenDifferentRecordsAlways)
{
    Value<int> n(1);
    Value<QString> text(QStringLiteral("a"));
    Value<Record> rec;
    List<Record> list;
    int nRuns = 0, textRuns = 0, recRuns = 0, listRuns = 0;
    Effect e1 = effect([&] { (void)n(), ++nRuns; });
    Effect e2 = effect([&] { (void)text(), ++textRuns; });
    Effect e3 = effect([&] { (void)rec(), ++recRuns; });
    Effect e4 = effect([&] { (void)list(), ++listRuns; });
    n.set(1);
    text.set(QStringLiteral("a"));
    rec.set(Record{});
    list.set({});
    EXPECT_EQ(nRuns, 1);
    EXPECT_EQ(textRuns, 1);
    EXPECT_EQ(recRuns, 2);
    EXPECT_EQ(listRuns, 2);
    list.append(Record{.n = 3});
    EXPECT_EQ(listRuns, 3);
    EXPECT_EQ(list.peek().size(), 1u);
}

TEST(Reactive, UntrackedReadDoesNotSubscribe)
{
    Value<int> a(0);
    Value<int> b(0);
    int runs = 0;
    Effect e = effect([&] {
        (void)a();
        (void)untracked([&] { return b(); });
        (void)b.peek();
        ++runs;
    });
    b.set(5);
    EXPECT_EQ(runs, 1);
    a.set(5);
    EXPECT_EQ(runs, 2);
}

TEST(Reactive, ExceptionInEffectPropagatesAndLaterChangesStillRun)
{
    Value<int> a(0);
    int runs = 0;
    Effect e = effect([&] {
        ++runs;
        if (a() == 1) {
            throw std::runtime_error("boom");
        }
    });
    // The throw reaches the caller of set() but leaves the effect subscribed: creation, the
    // throwing run and the run for 2 make three.
    EXPECT_THROW(a.set(1), std::runtime_error);
    a.set(2);
    EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace vsp::reactive
