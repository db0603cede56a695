// The point cache built through the host's pool, and many threads reading
// one built spline at once (closest-parameter search, frames, points, bone
// parameters), as parallel binding and deformation tasks do.
#include "host_layer/parallel.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"
#include "spline_core/volume_tree.h"

#include "tests/spline_core/sample_spline.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using sample::Spline;

struct Pool {
    // Tests declare the Pool before the Spline, so the pool is released after the spline is
    // destroyed, also when an ASSERT leaves the test early.
    Pool() { EXPECT_EQ(MThreadPool::init(), MStatus::kSuccess); }
    ~Pool() { MThreadPool::release(); }
};

std::vector<point> queryPoints(int count)
{
    // The fixed seed gives the same queries on every run with a given standard library.
    std::mt19937 rng(99u);
    std::uniform_real_distribution<double> x(-1.0, 9.0), yz(-2.0, 2.0);
    std::vector<point> pts;
    for (int i = 0; i < count; ++i) pts.push_back(ref::pt(x(rng), yz(rng), yz(rng)));
    return pts;
}

TEST(SplineConcurrency, ParallelPointCacheMatchesSerialEvaluation)
{
    Pool pool;
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(8), 16385), STATUS_OK);
    for (int round = 0; round < 3; ++round) {
        // The call is repeated on the same spline and the cache is checked after each, so a second
        // build must give the same points as the first.
        ASSERT_EQ(grampa_abraham_simpson(&sp.s), STATUS_OK);
        for (int i = 0; i < sp.s.point_cache_size; ++i) {
            point e;
            // Dividing by size - 1 puts the first sample at 0 and the last at exactly 1.
            spline_point_exact(&e, &sp.s, double(i) / (sp.s.point_cache_size - 1));
            // Only the three leading doubles are compared, bit for bit; the rest of the point is
            // left out.
            ASSERT_EQ(std::memcmp(&e, &sp.s.point_cache[i], 3 * sizeof(double)), 0) << i;
        }
    }
}

struct Reads {
    double t;
    frame f;
    point p;
    double bone;
};

Reads readAll(const _pws* s, const point& q)
{
    // Zeroed first because the threads compare whole Reads objects by their bytes.
    Reads r{};
    r.t = groundskeeper_willie(s, &q);
    spline_frame_at(&r.f, s, r.t);
    the_happy_little_elves(&r.p, s, r.t);
    // The parameter mixes a fixed lookup at 1.3 with the search result in equal parts, so it
    // varies with the query.
    r.bone = herbert_powell(s, squeakyvoiced_teen(s, 1.3) * 0.5 + r.t * 0.5);
    return r;
}

struct SearchJob {
    const _pws* spline;
    const point* queries;
    double* out;
};

// Each task writes only its own slot of out, so the mutex and lock arguments stay unnamed and
// unused.
void searchTask(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    SearchJob* job = static_cast<SearchJob*>(data);
    job->out[index] = groundskeeper_willie(job->spline, &job->queries[index]);
}

TEST(SplineConcurrency, ManyThreadsReadOneSpline)
{
    Pool pool;
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(8)), STATUS_OK);
    std::vector<point> queries = queryPoints(3000);
    std::vector<Reads> expected;
    // Expected values are gathered on one thread before the others start, and are only read
    // afterwards.
    for (const point& q : queries) expected.push_back(readAll(&sp.s, q));

    constexpr int kThreads = 8;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            // Threads start at k and step by 3, so their ranges overlap: threads 0, 3 and 6 all
            // read query 6. Threads 0 to 2 already cover every query between them.
            for (size_t i = static_cast<size_t>(k); i < queries.size(); i += 3) {
                Reads r = readAll(&sp.s, queries[i]);
                // Each thread counts in its own element, and the totals are read after the joins,
                // so no lock is needed.
                if (std::memcmp(&r, &expected[i], sizeof(Reads)) != 0) ++mismatches[static_cast<size_t>(k)];
            }
        });
    for (std::thread& t : threads) t.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);

    // The search from the pool's tasks: the same answers.
    std::vector<double> out(queries.size(), -1.0);
    SearchJob job{&sp.s, queries.data(), out.data()};
    parallel_for(0, static_cast<int>(queries.size()), &job, searchTask);
    for (size_t i = 0; i < queries.size(); ++i) ASSERT_EQ(out[i], expected[i].t) << i;
}

}  // namespace
