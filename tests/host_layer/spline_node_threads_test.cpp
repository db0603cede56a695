/*
 * Takes the total length from one spline node evaluated alone, then gives eight nodes the same
 * five controls, evaluates each on its own thread and expects that length from all of them. The
 * threads share only the node and status vectors, each using its own index. Results are compared
 * after the joins, and the inner block destroys the nodes before the plug-in is unloaded.
 */
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Nodes evaluated on several host threads at once touch only their own data
// blocks; every thread gets the result a lone evaluation gives.
TEST(SplineNodeThreads, ConcurrentEvaluationsAgree)
{
    ASSERT_TRUE(host_side::load());
    {
        const std::vector<host_side::ControlValues> controls = {
            host_side::control(0, 0, 0, true), host_side::control(2, 1, 0, false),
            host_side::control(4, 0, 0, true, 0.5), host_side::control(6, -1, 1, false),
            host_side::control(8, 0, 0, true)};
        host_side::SplineNodeInstance reference;
        reference.setControls(controls);
        ASSERT_EQ(reference.evaluate(31), 0);
        const double expected = reference.totalLength();

        const int kThreads = 8;
        std::vector<host_side::SplineNodeInstance> nodes(kThreads);
        for (host_side::SplineNodeInstance& n : nodes)
            n.setControls(controls);
        // Starts at -1, so an entry no thread stored to cannot pass as 0.
        std::vector<int> status(kThreads, -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                int s = 0;
                // The arguments run 31, 23, 31, 23, 31: the last matches the reference run, so the
                // lengths can be compared exactly.
                for (int k = 0; k < 5 && s == 0; ++k)
                    s = nodes[static_cast<size_t>(t)].evaluate(k % 2 ? 23 : 31);
                status[static_cast<size_t>(t)] = s;
            });
        for (std::thread& th : threads)
            th.join();
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(status[static_cast<size_t>(t)], 0);
            EXPECT_EQ(nodes[static_cast<size_t>(t)].totalLength(), expected);
            EXPECT_NE(nodes[static_cast<size_t>(t)].spline(), nullptr);
        }
    }
    host_side::unload();
}

}  // namespace
