// The thread pool over oneTBB: one arena shared by every region, reference
// counted by init/release as the host counts its users.
#include <maya/MThreadPool.h>

#include "testing/host_testing.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// oneTBB is not built with ThreadSanitizer. Under it, this file is compiled
// uninstrumented (HOST_API_TSAN is set by the build) and the ordering the
// scheduler gives (spawn before run, run before join) is told to the
// sanitizer here.
#ifdef HOST_API_TSAN
#include <sanitizer/tsan_interface.h>
#define HB_RELEASE(addr) __tsan_release(addr)
#define HB_ACQUIRE(addr) __tsan_acquire(addr)
#else
#define HB_RELEASE(addr) ((void)(addr))
#define HB_ACQUIRE(addr) ((void)(addr))
#endif

// Pending function and argument pairs of one region. createTask appends to it and executeAndJoin
// runs and empties it.
class MThreadRootTask {
public:
    std::vector<std::pair<MThreadFunc, void*>> tasks;
};

namespace {

std::mutex g_pool_mutex;
int g_users = 0;
std::unique_ptr<tbb::task_arena> g_arena;
bool g_init_fails = false;
int g_threads = 0;
std::atomic<long> g_regions{0};
std::atomic<long> g_tasks{0};

// The lock covers only the read of the pointer. A caller may use the result only while some init
// is still unmatched by a release, since the last release destroys the arena.
tbb::task_arena* arena()
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    return g_arena.get();
}

}  // namespace

MStatus MThreadPool::init()
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    // Fails before the count is touched, so a failed init must not be paired with a release.
    if (g_init_fails) return MStatus(MStatus::kFailure, "Thread pool could not be started");
    // Only the first user builds the arena, so a thread count set while users exist waits for the
    // next first init.
    if (g_users++ == 0) {
        const int threads = g_threads > 0 ? g_threads : tbb::task_arena::automatic;
        g_arena = std::make_unique<tbb::task_arena>(threads);
        g_arena->initialize();
    }
    return MStatus::kSuccess;
}

void MThreadPool::release()
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    // An extra release is ignored, which keeps the count from going below zero.
    if (g_users == 0) return;
    if (--g_users == 0) g_arena.reset();
}

MStatus MThreadPool::newParallelRegion(MThreadRootFunc func, void* data)
{
    if (!func || !arena()) return MStatus::kFailure;
    g_regions.fetch_add(1, std::memory_order_relaxed);
    // The root lives on this stack frame: func must not keep its address, and tasks it creates
    // without calling executeAndJoin are dropped unrun.
    MThreadRootTask root;
    func(data, &root);
    return MStatus::kSuccess;
}

MStatus MThreadPool::createTask(MThreadFunc func, void* data, MThreadRootTask* root)
{
    if (!func || !root) return MStatus::kInvalidParameter;
    root->tasks.emplace_back(func, data);
    g_tasks.fetch_add(1, std::memory_order_relaxed);
    return MStatus::kSuccess;
}

MStatus MThreadPool::executeAndJoin(MThreadRootTask* root)
{
    if (!root) return MStatus::kInvalidParameter;
    tbb::task_arena* a = arena();
    if (!a) return MStatus::kFailure;
    HB_RELEASE(root);
    // The group is created and waited on inside the arena so that its tasks are scheduled there.
    a->execute([root] {
        tbb::task_group group;
        for (const auto& task : root->tasks) {
            // Copied out of the vector so that the task holds its own values.
            MThreadFunc f = task.first;
            void* d = task.second;
            group.run([f, d, root] {
                HB_ACQUIRE(root);
                f(d);
                HB_RELEASE(&root->tasks);
            });
        }
        group.wait();
    });
    HB_ACQUIRE(&root->tasks);
    // Emptied so that the same root can take new tasks and be executed again without rerunning the
    // old ones.
    root->tasks.clear();
    return MStatus::kSuccess;
}

namespace hosttest {

PoolCounters poolCounters()
{
    PoolCounters c;
    c.regions = g_regions.load();
    c.tasks = g_tasks.load();
    return c;
}

void resetPoolCounters()
{
    g_regions = 0;
    g_tasks = 0;
}

void setPoolInitFails(bool fails)
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    g_init_fails = fails;
}

void setPoolThreads(int threads)
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    g_threads = threads;
}

bool poolInitialised() { return arena() != nullptr; }

}  // namespace hosttest
