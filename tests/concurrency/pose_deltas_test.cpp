// The parallel forms of the pose-delta kit on the host's pool: rotation,
// application and the frame conversions both ways, with several failing vertices
// recording their status under the region's mutex; results equal those of
// the calling thread alone.
#include "spline_core/pose_deltas.h"
#include "spline_core/status.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A height-field grid with the triangle list of each vertex. The entries of adj point into the
// inner vectors of perVertex, so those must not change once the constructor is done, and a copied
// Mesh would still point into the original.
struct Mesh {
    std::vector<point> points;
    std::vector<std::vector<triangle>> perVertex;
    std::vector<adjacency> adj;

    // An n x n grid with `lone` extra vertices in no triangle.
    Mesh(int n, int lone)
    {
        // Vertices run row by row, so vertex (i, j) has index j * n + i. The sine height keeps the
        // surface from being flat, so normals differ between vertices.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                points.push_back(point{{double(i), double(j), 0.2 * std::sin(0.5 * i + 0.3 * j)}, 1.0});
        // These vertices get an empty triangle list and so have no normal, which gives the frame
        // conversions something to fail on.
        for (int k = 0; k < lone; ++k) points.push_back(point{{-1.0, -1.0, double(k)}, 1.0});
        perVertex.resize(points.size());
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                // Each cell is split along its a-d diagonal. For n = 40 the first cell has a = 0,
                // b = 1, c = 40, d = 41 and gives the triangles (0, 1, 41) and (0, 41, 40).
                int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                for (triangle t : {triangle{{a, b, d}}, triangle{{a, d, c}}})
                    for (int v : t.v) perVertex[static_cast<size_t>(v)].push_back(t);
            }
        // This needs its own pass after all triangles are in, because push_back may reallocate a
        // list and leave an earlier data() pointer dangling.
        for (auto& tris : perVertex)
            adj.push_back(adjacency{tris.empty() ? nullptr : tris.data(), static_cast<int32_t>(tris.size())});
    }
};

struct Result {
    std::vector<vec3> deltas, local;
    int toStatus = -1;
    std::vector<point> applied;
    int status = -1;
};

// Puts one delta set through rotation, application and both frame conversions. The conversion to
// frames writes to a separate set and must come first, because the conversion from frames
// overwrites d in place.
Result run(const Mesh& m)
{
    const int32_t n = static_cast<int32_t>(m.points.size());
    delta_set d;
    EXPECT_EQ(create_delta_set(&d, n), 0);
    for (int32_t k = 0; k < n; ++k) {
        // For n = 1605 the order is 0, 7, 14 and so on up to 1603, then 5. A multiple of 7 would
        // repeat indices, so several deltas would land on one vertex while others got none.
        d.indices[d.count++] = (k * 7) % n;  // a permutation: 7 is prime to n
        d.deltas[k] = vec3{std::cos(0.2 * k), 0.5, std::sin(0.1 * k)};
    }
    // A quarter turn about the y axis: it only swaps and negates components, so the lengths of the
    // deltas are kept.
    mat3 m3 = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    rotate_deltas(&d, &m3);
    std::vector<int32_t> map(static_cast<size_t>(n));
    // The identity map: each vertex maps to itself.
    for (int32_t k = 0; k < n; ++k) map[static_cast<size_t>(k)] = k;
    Result r;
    r.applied.assign(static_cast<size_t>(n), point{});
    apply_deltas(r.applied.data(), m.points.data(), &d, map.data());
    delta_set local;
    EXPECT_EQ(create_delta_set(&local, n), 0);
    r.toStatus = deltas_to_frames(&local, &d, m.points.data(), m.adj.data());
    // All n deltas are copied, those of the failing vertices included, and this must happen before
    // the set is freed.
    r.local.assign(local.deltas, local.deltas + n);
    free_delta_set(&local);
    r.status = deltas_from_frames(&d, m.points.data(), m.adj.data());
    r.deltas.assign(d.deltas, d.deltas + n);
    free_delta_set(&d);
    return r;
}

TEST(PoseDeltaConcurrency, PoolMatchesTheCallingThread)
{
    Mesh m(40, 5);  // 1605 vertices, not a multiple of 7
    // The reference run has to come before MThreadPool::init, while there is no pool to share the
    // work.
    Result alone = run(m);
    EXPECT_EQ(alone.status, STATUS_ZERO_VERTEX_NORMAL);
    ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
    // Thread scheduling varies from run to run, so the pooled run is repeated to meet more than
    // one interleaving.
    for (int repeat = 0; repeat < 3; ++repeat) {
        Result pooled = run(m);
        EXPECT_EQ(pooled.status, STATUS_ZERO_VERTEX_NORMAL);
        EXPECT_EQ(pooled.toStatus, STATUS_ZERO_VERTEX_NORMAL);
        // Bytes are compared, not values, so even 0.0 against -0.0 would count as a difference.
        EXPECT_EQ(std::memcmp(pooled.local.data(), alone.local.data(), alone.local.size() * sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(pooled.deltas.data(), alone.deltas.data(), alone.deltas.size() * sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(pooled.applied.data(), alone.applied.data(), alone.applied.size() * sizeof(point)),
                  0);
    }
    MThreadPool::release();
}

// A model build's blocks of solves on the pool: 20 poses over 700 vertices
// (many blocks), the same coefficients as on the calling thread alone.
std::vector<double> buildModel()
{
    const int n = 20, dims = 3;
    const int32_t vertices = 700;
    std::vector<double> poses;
    for (int i = 0; i < n * dims; ++i) poses.push_back(std::sin(1.7 * i) * 1.5);
    std::vector<delta_set> sets(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(create_delta_set(&sets[static_cast<size_t>(i)], vertices), 0);
        delta_set& s = sets[static_cast<size_t>(i)];
        for (int32_t k = 0; k < vertices; ++k) {
            // Leaves out every fifth vertex, shifted by pose: pose 0 lacks 0, 5, 10 and pose 1
            // lacks 4, 9, 14. Each vertex is still moved by 16 of the 20 poses, so all 700 belong
            // in the model.
            if ((k + i) % 5 == 0) continue;
            s.indices[s.count++] = k;
            // Deltas are stored by vertex number while indices is packed, so the two run out of
            // step after the first skipped vertex.
            s.deltas[k] = vec3{std::cos(0.01 * k * (i + 1)), 0.1 * i, std::sin(0.3 * k)};
        }
    }
    // An n x n matrix stored by rows: row i holds the kernel between pose i and every pose.
    std::vector<double> kernel(static_cast<size_t>(n * n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(rbf_kernel_row(&kernel[static_cast<size_t>(i * n)], &poses[static_cast<size_t>(i * dims)],
                                 poses.data(), n, dims, RBF_MULTIQUADRIC, 0.7),
                  0);
    rbf_model model;
    EXPECT_EQ(build_rbf_model(&model, sets.data(), n, vertices, kernel.data()), 0);
    std::vector<double> all;
    // The vertex list ends at -1 or after 700 entries, whichever comes first. A null list gives an
    // empty result, which the size check in the test then reports.
    for (int32_t j = 0; j < vertices && model.vertices && model.vertices[j] != -1; ++j)
        for (int axis = 0; axis < 3; ++axis) {
            // Coefficients are found by vertex number, not by position in the list: vertex 5 on
            // axis 1 is entry 16, a run of n doubles.
            const double* c = model.coefficients[3 * static_cast<size_t>(model.vertices[j]) + axis];
            all.insert(all.end(), c, c + n);
        }
    free_rbf_model(&model);
    for (delta_set& s : sets) free_delta_set(&s);
    return all;
}

TEST(PoseDeltaConcurrency, ModelBuildOnThePoolMatchesTheCallingThread)
{
    const std::vector<double> alone = buildModel();
    // Three axes, 20 poses and 700 vertices make 42000 values. Without this check two empty
    // results would count as equal.
    ASSERT_EQ(alone.size(), 3u * 20u * 700u);
    ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
    for (int repeat = 0; repeat < 3; ++repeat) {
        const std::vector<double> pooled = buildModel();
        ASSERT_EQ(pooled.size(), alone.size());
        EXPECT_EQ(std::memcmp(pooled.data(), alone.data(), alone.size() * sizeof(double)), 0);
    }
    MThreadPool::release();
}

}  // namespace
