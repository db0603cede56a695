/*
 * Checks parallel_for against the host thread pool by handing it callbacks that record each index
 * they get. The callbacks take the region's mutex and its lock and unlock functions as arguments,
 * while the pool counters tell how many regions and tasks were opened. Tests that need the pool
 * use a fixture that starts it and releases it around each test. The last two tests use no
 * fixture, because they need the pool to be down when they begin.
 */
#include "host_layer/parallel.h"
#include "spline_core/status.h"

#include "testing/host_testing.h"
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// The counters are atomic because callbacks for different indices may run at once. The vector gets
// its full size in the constructor and is never resized, since atomics can be neither copied nor
// moved.
struct Visits {
    std::vector<std::atomic<int>> count;
    std::set<void*> mutexes;  // written under the region mutex
    explicit Visits(int n) : count(static_cast<size_t>(n)) {}
};

void countVisit(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    Visits* v = static_cast<Visits*>(data);
    v->count[static_cast<size_t>(index)].fetch_add(1);
    // The counter above needs no lock, but the set does: inserting from two threads at once would
    // corrupt it.
    lock(mutex);
    v->mutexes.insert(mutex);
    unlock(mutex);
}

class ParallelFor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        // Counters are cleared after the pool is up, so the numbers a test reads belong to its own
        // calls.
        hosttest::resetPoolCounters();
    }
    void TearDown() override { MThreadPool::release(); }
};

TEST_F(ParallelFor, EmptyRangeOpensNoRegion)
{
    Visits v(1);
    parallel_for(0, 0, &v, countVisit);
    // A range whose end lies before its begin counts as empty too, not as a negative number of
    // indices.
    parallel_for(5, 3, &v, countVisit);
    EXPECT_EQ(v.count[0].load(), 0);
    EXPECT_EQ(hosttest::poolCounters().regions, 0);
    EXPECT_EQ(hosttest::poolCounters().tasks, 0);
}

// Expected task count for a range of n indices: n itself up to 64, and 64 from there on.
struct RangeCase {
    int n;
    long tasks;
};

class ParallelForRanges : public ParallelFor, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ParallelForRanges, EveryIndexOnceWithOneTaskPerNonEmptyChunk)
{
    // With n = 2 the chunk ends trunc((k + 1) * 2 / 64) move only at k = 31 and k = 63, so 62 of
    // the 64 chunks are empty and two tasks remain. With n = 65 all 64 chunks hold something and
    // one of them holds two indices.
    const RangeCase c = GetParam();
    Visits v(c.n);
    parallel_for(0, c.n, &v, countVisit);
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(v.count[static_cast<size_t>(i)].load(), 1) << "index " << i;
    EXPECT_EQ(hosttest::poolCounters().regions, 1);
    EXPECT_EQ(hosttest::poolCounters().tasks, c.tasks);
    EXPECT_EQ(v.mutexes.size(), 1u);  // one mutex for the whole region
}

INSTANTIATE_TEST_SUITE_P(Sizes, ParallelForRanges,
                         ::testing::Values(RangeCase{1, 1}, RangeCase{2, 2}, RangeCase{63, 63},
                                           RangeCase{64, 64}, RangeCase{65, 64}, RangeCase{130, 64},
                                           RangeCase{100000, 64}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                             return "n" + std::to_string(info.param.n);
                         });

// Records which chunk each index fell in by watching the thread-local order.
struct Order {
    std::vector<int> seen;
};

void recordOrder(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    Order* o = static_cast<Order*>(data);
    lock(mutex);
    o->seen.push_back(index);
    unlock(mutex);
}

TEST_F(ParallelFor, OffsetRangeCoversExactlyItsIndices)
{
    Order o;
    parallel_for(-5, 7, &o, recordOrder);
    // A multiset keeps duplicates, so an index visited twice fails as surely as a missing one. The
    // order of visits is left open.
    std::multiset<int> got(o.seen.begin(), o.seen.end());
    std::multiset<int> want;
    for (int i = -5; i < 7; ++i) want.insert(i);
    EXPECT_EQ(got, want);
}

// Chunk boundaries: with n = 130 every chunk holds 2 or 3 indices, so with a
// single worker the ascending runs inside the chunks are visible.
TEST_F(ParallelFor, ChunksOfTwoOrThreeFor130)
{
    // The fixture has already started the pool, so it is taken down and started again around the
    // change of thread count.
    MThreadPool::release();
    hosttest::setPoolThreads(1);
    ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
    Order o;
    parallel_for(0, 130, &o, recordOrder);
    // Put back before the size assertion, which can leave the test early and would otherwise carry
    // the single worker into later tests.
    hosttest::setPoolThreads(0);
    ASSERT_EQ(o.seen.size(), 130u);
    // Expected chunk starts: begin + trunc(k * n / 64).
    std::set<int> starts;
    // 0.015625 is exactly 1/64. For k = 31 the product is 62.97, giving 62, and for k = 32 it is
    // 65, so that chunk holds the three indices 62 to 64.
    for (int k = 0; k < 64; ++k) starts.insert(static_cast<int>(k * 130.0 * 0.015625));
    int run = 1;
    for (size_t i = 1; i < o.seen.size(); ++i) {
        // Chunks may run one after the other, so a step of one does not prove that two indices
        // share a chunk. A known chunk start ends the run as well.
        if (o.seen[i] == o.seen[i - 1] + 1 && !starts.count(o.seen[i])) {
            ++run;
        } else {
            EXPECT_TRUE(starts.count(o.seen[i])) << o.seen[i] << " starts no chunk";
            EXPECT_TRUE(run == 2 || run == 3) << "run of " << run;
            run = 1;
        }
    }
}

TEST(ParallelForWithoutPool, RunsEveryIndexOnTheCallingThread)
{
    // A pool left running by an earlier test would make this one check the wrong path.
    ASSERT_FALSE(hosttest::poolInitialised());
    Visits v(200);
    parallel_for(0, 200, &v, countVisit);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(v.count[static_cast<size_t>(i)].load(), 1);
}

TEST(ThreadPoolInit, FailureShowsTheHostErrorAndReturns37)
{
    hosttest::clearMessages();
    hosttest::setPoolInitFails(true);
    EXPECT_EQ(initThreadPool(), STATUS_THREAD_POOL_INIT);
    // Switched off before the assertions, so that a failed one cannot leave later pool starts
    // failing.
    hosttest::setPoolInitFails(false);
    auto errors = hosttest::messageTexts(hosttest::MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Finding the prefix at position 0 means the message starts with it. The size check below then
    // asks for some host text after it.
    EXPECT_EQ(errors[0].rfind("MThreadPool failed to initialize. Error string: ", 0), 0u);
    EXPECT_GT(errors[0].size(), std::string("MThreadPool failed to initialize. Error string: ").size());

    EXPECT_EQ(initThreadPool(), STATUS_OK);
    EXPECT_TRUE(hosttest::poolInitialised());
    releaseThreadPool();
    EXPECT_FALSE(hosttest::poolInitialised());
}

}  // namespace
