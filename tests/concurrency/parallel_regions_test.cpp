// Several host threads running parallel loops at once, each with its own
// data record and failure status, as concurrent node evaluations do.
#include "host_layer/parallel.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Record {
    // Tasks write different indices of out, so those writes need no lock, while failures is one
    // counter shared by the whole region.
    std::vector<double> out;
    int failures = 0;
};

void squareOrFail(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    Record* r = static_cast<Record*>(data);
    r->out[static_cast<size_t>(index)] = static_cast<double>(index) * index;
    if (index % 97 == 0) {
        // Without the region's lock two tasks of one caller could increment failures at once and
        // lose a count.
        lock(mutex);
        ++r->failures;
        unlock(mutex);
    }
}

TEST(ParallelRegions, ConcurrentCallersEachGetAllTheirIndices)
{
    ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
    constexpr int kCallers = 6;
    constexpr int kCount = 5000;
    std::vector<Record> records(kCallers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kCallers; ++c) {
        // No square is negative, so an index that was skipped still holds -1 and fails the
        // comparison below.
        records[static_cast<size_t>(c)].out.assign(kCount, -1.0);
        threads.emplace_back([&records, c] {
            for (int round = 0; round < 5; ++round)
                parallel_for(0, kCount, &records[static_cast<size_t>(c)], squareOrFail);
        });
    }
    for (std::thread& t : threads) t.join();
    MThreadPool::release();
    for (const Record& r : records) {
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(r.out[static_cast<size_t>(i)], double(i) * i);
        // Multiples of 97 below 5000 run from 0 to 51 * 97 = 4947, which is 52, and 5096 / 97 also
        // truncates to 52; five rounds give 260.
        EXPECT_EQ(r.failures, 5 * ((kCount + 96) / 97));
    }
}

}  // namespace
