// failing_alloc.cpp: the wrapped allocators and the run over every failure.
#include "failing_alloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define FAILING_ALLOC_LEAK_CHECK 1
#endif
#endif

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

namespace {

// Constant-initialised: the wrappers run before any constructor.
std::atomic<bool> g_armed{false};
std::atomic<long> g_target{0};
std::atomic<long> g_counted{0};

bool failsNow()
{
    if (!g_armed.load(std::memory_order_acquire))
        return false;
    return g_counted.fetch_add(1, std::memory_order_relaxed) + 1 == g_target.load(std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* __wrap_malloc(size_t size)
{
    return failsNow() ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size)
{
    return failsNow() ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size)
{
    return failsNow() ? nullptr : __real_realloc(block, size);
}

}  // extern "C"

namespace failing_alloc {

void arm(long k)
{
    g_target.store(k, std::memory_order_relaxed);
    g_counted.store(0, std::memory_order_relaxed);
    g_armed.store(true, std::memory_order_release);
}

long disarm()
{
    g_armed.store(false, std::memory_order_release);
    return g_counted.load(std::memory_order_relaxed);
}

namespace {

// Every failure in turn, then the call without one.
void runCalls(const Row& row)
{
    std::vector<double> want;
    {
        std::unique_ptr<Case> fresh = row.make();
        ASSERT_EQ(fresh->call(), 0) << row.name << ": without a failure";
        want = fresh->result();
    }
    for (long k = 1;; ++k) {
        SCOPED_TRACE(row.name + ", allocation " + std::to_string(k) + " failing");
        std::unique_ptr<Case> c = row.make();
        arm(k);
        const int status = c->call();
        const long counted = disarm();
        if (counted < k) {  // the call took fewer allocations: none failed
            ASSERT_EQ(status, 0);
            EXPECT_EQ(c->result(), want);
            EXPECT_GT(k, 1) << "the call allocates nothing";
            return;
        }
        EXPECT_EQ(status, row.failureStatus);
        c->expectUntouched();
        ASSERT_EQ(c->call(), 0) << "the call after the failure";
        EXPECT_EQ(c->result(), want) << "the call after the failure";
        if (::testing::Test::HasFailure())
            return;  // one failing allocation is enough to read
    }
}

// Fails the running test when blocks that nothing reaches any more are left
// (under LeakSanitizer; otherwise the program's end reports them).
void expectNoLeak()
{
#ifdef FAILING_ALLOC_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks leaked (the report is above)";
#endif
}

}  // namespace

void runEveryFailure(const Row& row)
{
    runCalls(row);
    expectNoLeak();
}

}  // namespace failing_alloc
