// Pose deltas and radial-basis interpolation: delta sets from meshes, their
// unions and sums, vertex normals and frames (hand-worked), the kernels, RBF
// models checked against an independent Gaussian elimination, LAPACK's
// failure report, size refusals, and results for any thread count.
#include "spline_core/pose_deltas.h"
#include "spline_core/status.h"

#include "testing/host_testing.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

// LAPACK's factorisation, counted on its way to the system's own.
namespace {
// The count is not reset between tests, so a test reads it before and after a step and compares
// the two readings. It is atomic because a solve may call LAPACK from a pool thread.
std::atomic<int> factorisations{0};
}

// This definition has C linkage, LAPACK's own name and signature, and sits outside the unnamed
// namespace, so that calls to dgetrf_ from other code can bind to it. Inside the namespace the
// symbol would be local to this file and nothing would be counted.
extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info)
{
    using Fn = void (*)(const int*, const int*, double*, const int*, int*, int*);
    // RTLD_NEXT starts the lookup after the object that holds this function, so the result is the
    // system's routine; a plain lookup could find this wrapper again and recurse without end. The
    // static local is initialised once, even if two threads arrive together.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dgetrf_"));
    if (!real) {
        std::fprintf(stderr, "dgetrf_ not found in the system's LAPACK\n");
        std::abort();
    }
    // Counted before the call is passed on, so a factorisation that ends with a nonzero info
    // counts as well. The singular-matrix test relies on that.
    ++factorisations;
    real(m, n, a, lda, ipiv, info);
}

namespace {

point pt(double x, double y, double z)
{
    point p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.w = 1.0;
    return p;
}

// A delta set owned by the test.
struct Set {
    // The constructor and destructor pair creation with release. Copying is deleted because two
    // Sets would free the same arrays; tests that need an array of delta_set copy the inner s
    // instead, which shares the arrays and leaves them owned by the Set.
    delta_set s;
    // A constructor cannot use the ASSERT macros, since they return from the function, so a failed
    // creation is recorded here and the test goes on.
    explicit Set(int32_t n) { EXPECT_EQ(create_delta_set(&s, n), 0); }
    ~Set() { free_delta_set(&s); }
    Set(const Set&) = delete;
    Set& operator=(const Set&) = delete;
    // Replaces the listing and leaves the deltas alone, since those are stored by vertex number
    // and not by list position. The ids are not checked, which lets tests list vertices such as -3
    // on purpose; their number must not exceed the size the set was created with.
    void list(std::initializer_list<int32_t> ks)
    {
        s.count = 0;
        for (int32_t k : ks) s.indices[s.count++] = k;
    }
    // Keeps the listing order, so comparing with an expected vector checks the order as well as
    // the members.
    std::vector<int32_t> listed() const { return std::vector<int32_t>(s.indices, s.indices + s.count); }
};

// A triangle mesh with per-vertex adjacency.
struct Mesh {
    std::vector<point> points;
    std::vector<std::vector<triangle>> perVertex;
    // The entries hold raw pointers into the inner arrays of perVertex, so perVertex must not
    // change once finish has run. Moving a Mesh keeps those arrays in place, but the adjacency of
    // a copy would still point into the source.
    std::vector<adjacency> adj;

    void finish(const std::vector<triangle>& tris)
    {
        // Triangles are appended in input order, and that order matters: the frame tests expect
        // the edge for the binormal to come from a vertex's first triangle.
        perVertex.assign(points.size(), {});
        for (const triangle& t : tris)
            for (int c = 0; c < 3; ++c) perVertex[static_cast<size_t>(t.v[c])].push_back(t);
        // A second pass, because push_back may reallocate; pointers taken while the lists were
        // still growing could dangle. A vertex without triangles gets a null pointer and a count
        // of 0.
        adj.resize(points.size());
        for (size_t v = 0; v < points.size(); ++v)
            adj[v] = adjacency{perVertex[v].empty() ? nullptr : perVertex[v].data(),
                               static_cast<int32_t>(perVertex[v].size())};
    }

    // An n x n grid on a wavy surface, two triangles per cell, and one more
    // vertex that belongs to no triangle.
    static Mesh grid(int n)
    {
        Mesh m;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                m.points.push_back(pt(i, j, 0.3 * std::sin(0.7 * i) * std::cos(0.4 * j)));
        std::vector<triangle> tris;
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                // Vertex (i, j) has index j * n + i. With n = 5, i = 1, j = 2 the cell is a = 11,
                // b = 12, c = 16, d = 17. Both triangles run counter-clockwise seen from +z, so
                // their normals have positive z and cannot cancel at a shared vertex.
                int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                tris.push_back(triangle{{a, b, d}});
                tris.push_back(triangle{{a, d, c}});
            }
        // The lone vertex takes the last index, n * n, so callers reach it as points.size() - 1
        // and can leave it out by stopping one short.
        m.points.push_back(pt(50, 50, 50));
        m.finish(tris);
        return m;
    }
};

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A tolerance of 0.0 demands equal values. The tests use it for data that must be left untouched
// or be exactly zero, and the default for computed results.
void expectVec(const vec3& got, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
    EXPECT_NEAR(got.z, z, tol);
}

// ---- delta sets ---------------------------------------------------------------

TEST(DeltaSets, IdenticalMeshesGiveAnEmptySet)
{
    Mesh m = Mesh::grid(5);
    Set d(static_cast<int32_t>(m.points.size()));
    d.s.count = 3;  // whatever was there goes
    ASSERT_EQ(make_delta_set(&d.s, m.points.data(), m.points.data(), d.s.capacity), 0);
    EXPECT_EQ(d.s.count, 0);
}

TEST(DeltaSets, RestMinusPosedListedBeyondTolerance)
{
    std::vector<point> posed = {pt(0, 0, 0), pt(1, 1, 1), pt(2, 2, 2), pt(3, 3, 3)};
    std::vector<point> rest = posed;
    // Vertices 1 and 3 bracket the tolerance: a shift of 5e-8 is dropped and one of 2e-7 is
    // listed. Vertex 2 carries a large shift, whose sign shows the direction of the subtraction:
    // rest 1.5 minus posed 2 gives -0.5.
    rest[1].y += 5e-8;  // below the 1e-7 tolerance
    rest[2].z -= 0.5;
    rest[3].x += 2e-7;
    Set d(4);
    ASSERT_EQ(make_delta_set(&d.s, posed.data(), rest.data(), 4), 0);
    EXPECT_EQ(d.listed(), (std::vector<int32_t>{2, 3}));
    expectVec(d.s.deltas[2], 0, 0, -0.5);
    EXPECT_EQ(d.s.capacity, 4);
}

TEST(DeltaSets, CountBeyondTheSetIsRefused)
{
    // Each of the six vertices differs by 1, so a loop that trusted the count would write past the
    // four slots. The zero still in deltas[0] shows that the refusal comes before the first write.
    std::vector<point> a(6, pt(0, 0, 0)), b(6, pt(1, 0, 0));
    Set d(4);
    EXPECT_EQ(make_delta_set(&d.s, a.data(), b.data(), 6), STATUS_SIZE_MISMATCH);
    EXPECT_EQ(d.s.count, 0);
    EXPECT_EQ(d.s.deltas[0].x, 0.0);
}

TEST(DeltaSets, CreateZeroesAndRefusesNegativeCounts)
{
    // Both creation functions are held to the same contract: zeroed deltas, an empty listing, and
    // null pointers after a failure, so a caller has nothing to release in that case.
    for (auto create : {create_delta_set, create_delta_set_cleared}) {
        delta_set s;
        ASSERT_EQ(create(&s, 3), 0);
        EXPECT_EQ(s.capacity, 3);
        EXPECT_EQ(s.count, 0);
        for (int k = 0; k < 3; ++k) expectVec(s.deltas[k], 0, 0, 0, 0.0);
        free_delta_set(&s);
        EXPECT_EQ(s.deltas, nullptr);
        EXPECT_EQ(create(&s, -1), STATUS_ALLOCATION_FAILED);
        EXPECT_EQ(s.indices, nullptr);
        EXPECT_EQ(s.deltas, nullptr);
        // A zero-byte allocation may legally return null, so the status is checked here and not
        // the pointers.
        ASSERT_EQ(create(&s, 0), 0);  // an empty set is not a failure
        free_delta_set(&s);
    }
}

TEST(DeltaSets, UnionAndSumInFirstSeenOrder)
{
    Set a(8), b(8), out(8);
    a.list({4, 1});
    a.s.deltas[4] = vec3{1, 0, 0};
    a.s.deltas[1] = vec3{0, 2, 0};
    b.list({1, 7, 2});
    b.s.deltas[1] = vec3{0, 0.5, 3};
    b.s.deltas[7] = vec3{-1, -1, -1};
    b.s.deltas[2] = vec3{0, 0, 4};
    // These are copies of the structs, taken after the lists are filled because count is copied by
    // value. The arrays they point to still belong to a and b.
    delta_set sets[2] = {a.s, b.s};

    // The -1 fill and the count of -1 cannot be mistaken for results. Vertex 1 occurs in both sets
    // and must appear once, at the place where set a first lists it: 4, 1 from a, then 7, 2 from
    // b.
    std::vector<int32_t> list(8, -1);
    int32_t count = -1;
    ASSERT_EQ(delta_index_union(list.data(), &count, sets, 2, 8), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 4), (std::vector<int32_t>{4, 1, 7, 2}));

    ASSERT_EQ(sum_delta_sets(&out.s, sets, 2, 8), 0);
    EXPECT_EQ(out.listed(), (std::vector<int32_t>{4, 1, 7, 2}));
    // Vertex 1 is the one both sets move: (0, 2, 0) + (0, 0.5, 3) = (0, 2.5, 3). The others carry
    // the delta of a single set, and vertex 0, listed by neither, stays zero.
    expectVec(out.s.deltas[1], 0, 2.5, 3);
    expectVec(out.s.deltas[4], 1, 0, 0);
    expectVec(out.s.deltas[2], 0, 0, 4);
    expectVec(out.s.deltas[0], 0, 0, 0, 0.0);
}

TEST(DeltaSets, ListedVertexOutsideTheCountIsRefused)
{
    Set a(8), small(4);
    // With a count of 4, vertex 2 is valid and vertex 6 is not, so the refusal comes partway
    // through the list. The count must then be 0 and not 1. The test says nothing about list[0],
    // which may already hold the 2.
    a.list({2, 6});
    a.s.deltas[6] = vec3{1, 1, 1};
    int32_t list[4] = {-1, -1, -1, -1};
    int32_t count = 9;
    EXPECT_EQ(delta_index_union(list, &count, &a.s, 1, 4), STATUS_SIZE_MISMATCH);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list[1], -1);
    EXPECT_EQ(sum_delta_sets(&small.s, &a.s, 1, 8), STATUS_SIZE_MISMATCH);  // out too small
    EXPECT_EQ(small.s.count, 0);
    Set bad(8);
    // A negative id has to be refused separately from a too large one, since -3 passes a plain
    // "less than count" test and would index before the array.
    bad.list({-3});
    EXPECT_EQ(delta_index_union(list, &count, &bad.s, 1, 8), STATUS_SIZE_MISMATCH);
}

TEST(DeltaSets, RotateAndApplyListedOnly)
{
    Set d(4);
    d.list({0, 2, 3});
    d.s.deltas[0] = vec3{1, 0, 0};
    d.s.deltas[1] = vec3{9, 9, 9};  // not listed: untouched
    d.s.deltas[2] = vec3{0, 2, 1};
    d.s.deltas[3] = vec3{5, 5, 5};
    // The matrix is applied to column vectors: the rows times (0, 2, 1) give (-2, 0, 1). Its
    // transpose would turn (1, 0, 0) into (0, -1, 0), so the expected values also fix which of the
    // two is used.
    mat3 quarterZ = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};  // +90 degrees about z
    rotate_deltas(&d.s, &quarterZ);
    expectVec(d.s.deltas[0], 0, 1, 0);
    expectVec(d.s.deltas[1], 9, 9, 9);
    expectVec(d.s.deltas[2], -2, 0, 1);

    std::vector<point> in = {pt(10, 0, 0), pt(20, 0, 0), pt(30, 0, 0)};
    std::vector<point> out(3, pt(-1, -1, -1));
    out[0].w = 7.0;
    // The map goes from vertex to point, and the same point index is used for input and output.
    // Listed vertex 0 writes out[2] = (30, 0, 0) + (0, 1, 0), and vertex 2 writes out[0] = (10, 0,
    // 0) + (-2, 0, 1). Vertex 1 also maps to point 0, so adding its unlisted (9, 9, 9) would show
    // there.
    const int32_t map[4] = {2, 0, 0, -1};  // vertex 3 has no point
    apply_deltas(out.data(), in.data(), &d.s, map);
    expectVec(out[2], 30, 1, 0);
    expectVec(out[0], 8, 0, 1);
    EXPECT_EQ(out[0].w, 7.0);  // only x, y, z are written
    // No vertex maps to point 1, so it keeps its old value and is not filled from the input.
    expectVec(out[1], -1, -1, -1, 0.0);
}

// ---- normals and frames -------------------------------------------------------

TEST(VertexFrames, NormalWeightedByDoubledArea)
{
    // The two triangles have doubled areas 1 and 4, so weighting by area gives the direction (4,
    // 0, 1), of length sqrt(17). Averaging unit normals would give equal x and z and fail.
    std::vector<point> p = {pt(0, 0, 0), pt(1, 0, 0), pt(0, 1, 0), pt(0, 2, 0), pt(0, 0, 2)};
    // (1,0,0) x (0,1,0) = (0,0,1); (0,2,0) x (0,0,2) = (4,0,0): sum (4,0,1).
    triangle tris[2] = {{{0, 1, 2}}, {{0, 3, 4}}};
    vec3 n;
    ASSERT_EQ(vertex_normal(&n, p.data(), tris, 2), 0);
    expectVec(n, 4 / std::sqrt(17.0), 0, 1 / std::sqrt(17.0));
    vec3 tn;
    triangle_normal(&tn, &tris[1], p.data());
    expectVec(tn, 1, 0, 0);
    EXPECT_NEAR(triangle_double_area(&tris[1], p.data()), 4.0, 1e-15);
}

TEST(VertexFrames, ZeroNormalIsStatus15)
{
    // Collinear points give a zero cross product, which has no direction to normalise. The second
    // call reaches the same status with no triangles and a null pointer, and n keeps its sevens
    // through both.
    std::vector<point> p = {pt(0, 0, 0), pt(1, 0, 0), pt(2, 0, 0)};
    triangle flat[1] = {{{0, 1, 2}}};
    vec3 n = {7, 7, 7};
    EXPECT_EQ(vertex_normal(&n, p.data(), flat, 1), STATUS_ZERO_VERTEX_NORMAL);
    EXPECT_EQ(vertex_normal(&n, p.data(), nullptr, 0), STATUS_ZERO_VERTEX_NORMAL);
    expectVec(n, 7, 7, 7, 0.0);
}

// Vertex 0 at the origin in the triangle (0, 1, 2) of the z = 0 plane:
// N = +z, w = vertex 1, binormal = N x (p0 - p1) = (0,-1,0), tangent = N x B = +x.
struct FlatFan : ::testing::Test {
    Mesh m;
    void SetUp() override
    {
        m.points = {pt(0, 0, 0), pt(1, 0, 0), pt(0, 1, 0), pt(5, 5, 5)};
        m.finish({triangle{{0, 1, 2}}});  // vertex 3 is in no triangle
    }
};

TEST_F(FlatFan, FrameByHand)
{
    frame f;
    // Set before the call to show that vertex_frame fills the three axes and leaves this field to
    // its caller.
    f.spline_param = 0.25;
    ASSERT_EQ(vertex_frame(&f, 0, m.points.data(), m.adj.data()), 0);
    expectVec(f.normal, 0, 0, 1);
    expectVec(f.binormal, 0, -1, 0);
    expectVec(f.tangent, 1, 0, 0);
    EXPECT_EQ(f.spline_param, 0.25);
    // Vertex 1: its triangle's first vertex is 0, not itself.
    ASSERT_EQ(vertex_frame(&f, 1, m.points.data(), m.adj.data()), 0);
    // Here the other vertex is 0, so the edge is p1 - p0 = (1, 0, 0), opposite to the edge used at
    // vertex 0, and the binormal changes sign with it.
    expectVec(f.binormal, 0, 1, 0);  // +z x (1,0,0)
}

TEST_F(FlatFan, VertexWithoutTrianglesIsAStatus)
{
    frame f;
    std::memset(&f, 0, sizeof(f));
    EXPECT_EQ(vertex_frame(&f, 3, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
    vec3 d = {1, 2, 3};
    // The same vector serves as input and output, so the call must find out that the frame is
    // missing before it writes the result.
    EXPECT_EQ(delta_from_frame(&d, 3, &d, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
    expectVec(d, 1, 2, 3, 0.0);

    Set in(4), out(4);
    // The failing vertex is listed first, so a conversion that stopped at the first failure would
    // leave vertex 0 unconverted.
    in.list({3, 0});
    in.s.deltas[3] = vec3{1, 1, 1};
    in.s.deltas[0] = vec3{1, 2, 3};
    out.s.deltas[3] = vec3{9, 9, 9};
    EXPECT_EQ(deltas_to_frames(&out.s, &in.s, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
    EXPECT_EQ(out.listed(), (std::vector<int32_t>{3, 0}));
    expectVec(out.s.deltas[3], 0, 0, 0, 0.0);
    // With T = +x, N = +z and B = -y, the delta (1, 2, 3) has the components 1, 3 and -2. The
    // order is tangent, normal, binormal.
    expectVec(out.s.deltas[0], 1, 3, -2);  // (d.T, d.N, d.B), converted despite vertex 3

    Set back(4);
    back.list({0, 3});
    // The way back is 1 * T + 3 * N - 2 * B = (1, 0, 0) + (0, 0, 3) + (0, 2, 0) = (1, 2, 3).
    back.s.deltas[0] = vec3{1, 3, -2};
    back.s.deltas[3] = vec3{4, 4, 4};
    EXPECT_EQ(deltas_from_frames(&back.s, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
    expectVec(back.s.deltas[0], 1, 2, 3);
    // The two directions treat a failing vertex differently: deltas_to_frames writes zero into its
    // separate output, while the in-place deltas_from_frames keeps the old delta.
    expectVec(back.s.deltas[3], 4, 4, 4, 0.0);
}

// A good normal but no binormal: the first triangle is degenerate and gives
// vertex 0 its edge, the second (0, 3, 4) gives N = +z.
TEST(VertexFrames, NoBinormalIsAStatusLikeNoTriangles)
{
    struct Case {
        const char* name;
        point p1, p2;  // the first triangle's other vertices: w = vertex 1
    } cases[] = {
        {"other vertex on the vertex", pt(0, 0, 0), pt(1, 0, 0)},         // p_v - p_w = 0
        {"edge along the normal", pt(0, 0, 1), pt(0, 0, 2)},              // p_v - p_w = (0, 0, -1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        m.points = {pt(0, 0, 0), c.p1, c.p2, pt(1, 0, 0), pt(0, 1, 0)};
        m.finish({triangle{{0, 1, 2}}, triangle{{0, 3, 4}}});
        vec3 n;
        // Checks the premise: the normal itself is good, so the failures below can only come from
        // the missing binormal.
        ASSERT_EQ(vertex_normal(&n, m.points.data(), m.adj[0].triangles, m.adj[0].count), 0);
        expectVec(n, 0, 0, 1);

        frame f;
        // Cleared first so that the checks after the failed call read defined values. The normal
        // must come out zero too, although it could be computed, so that no caller picks up half a
        // frame.
        std::memset(&f, 0, sizeof(f));
        EXPECT_EQ(vertex_frame(&f, 0, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
        expectVec(f.binormal, 0, 0, 0, 0.0);
        expectVec(f.tangent, 0, 0, 0, 0.0);
        expectVec(f.normal, 0, 0, 0, 0.0);
        vec3 d = {1, 2, 3};
        EXPECT_EQ(delta_from_frame(&d, 0, &d, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
        expectVec(d, 1, 2, 3, 0.0);

        // Vertex 3's frame is good: N = +z, w = vertex 0 (its triangle's
        // first), binormal = +z x (1,0,0) = +y, tangent = -x.
        Set in(5), out(5);
        in.list({0, 3});
        in.s.deltas[0] = vec3{1, 1, 1};
        in.s.deltas[3] = vec3{1, 2, 3};
        out.s.deltas[0] = vec3{9, 9, 9};
        EXPECT_EQ(deltas_to_frames(&out.s, &in.s, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
        EXPECT_EQ(out.listed(), (std::vector<int32_t>{0, 3}));
        expectVec(out.s.deltas[0], 0, 0, 0, 0.0);
        // With T = -x, N = +z and B = +y, the delta (1, 2, 3) becomes (-1, 3, 2). The status of
        // vertex 0 must not keep this listed vertex from being converted.
        expectVec(out.s.deltas[3], -1, 3, 2);

        Set back(5);
        back.list({3, 0});
        back.s.deltas[3] = vec3{-1, 3, 2};
        back.s.deltas[0] = vec3{4, 4, 4};
        EXPECT_EQ(deltas_from_frames(&back.s, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
        expectVec(back.s.deltas[3], 1, 2, 3);
        expectVec(back.s.deltas[0], 4, 4, 4, 0.0);
    }
}

TEST_F(FlatFan, SmallerOutputSetIsRefused)
{
    // Vertex 0 would fit into two slots, so this refusal comes from comparing the sizes of the
    // sets and not from the ids in the list.
    Set in(4), out(2);
    in.list({0});
    EXPECT_EQ(deltas_to_frames(&out.s, &in.s, m.points.data(), m.adj.data()), STATUS_SIZE_MISMATCH);
    EXPECT_EQ(out.s.count, 0);
}

TEST(VertexFrames, ToFramesAndBackRoundTrips)
{
    Mesh m = Mesh::grid(6);
    // For the 6 x 6 grid n is 36, which is also the index of the lone vertex. The sets still need
    // n + 1 slots, because their size has to cover the whole mesh and not just the listed
    // vertices.
    const int32_t n = static_cast<int32_t>(m.points.size()) - 1;  // the lone vertex not listed
    Set in(n + 1), local(n + 1);
    in.s.count = 0;
    for (int32_t k = 0; k < n; k += 2) {
        // Only even vertices are listed, which makes list positions differ from vertex numbers:
        // position 3 holds vertex 6. Mixing up the two indices would fail the checks below.
        in.s.indices[in.s.count++] = k;
        in.s.deltas[k] = vec3{0.1 * k, 1.0 - 0.05 * k, std::cos(k)};
    }
    ASSERT_EQ(deltas_to_frames(&local.s, &in.s, m.points.data(), m.adj.data()), 0);
    for (int32_t j = 0; j < in.s.count; ++j) {
        int32_t k = in.s.indices[j];
        frame f;
        ASSERT_EQ(vertex_frame(&f, k, m.points.data(), m.adj.data()), 0);
        // The frame is rebuilt here to check the basis itself. A round trip alone would not show
        // that the intermediate values are coordinates in an orthonormal frame.
        EXPECT_NEAR(dot(f.tangent, f.normal), 0.0, 1e-12);
        EXPECT_NEAR(dot(f.tangent, f.binormal), 0.0, 1e-12);
        EXPECT_NEAR(dot(f.binormal, f.binormal), 1.0, 1e-12);
        // Lengths are kept by an orthonormal frame.
        EXPECT_NEAR(dot(local.s.deltas[k], local.s.deltas[k]), dot(in.s.deltas[k], in.s.deltas[k]), 1e-12);
    }
    // Converts local in place, which relies on deltas_to_frames having copied the listing as well
    // as the deltas.
    ASSERT_EQ(deltas_from_frames(&local.s, m.points.data(), m.adj.data()), 0);
    for (int32_t j = 0; j < in.s.count; ++j) {
        int32_t k = in.s.indices[j];
        const vec3& want = in.s.deltas[k];
        expectVec(local.s.deltas[k], want.x, want.y, want.z, 1e-12);
    }
}

// ---- kernels --------------------------------------------------------------------

TEST(RbfKernels, AtEqualVectorsAndAtDistanceTwo)
{
    // The vectors differ in their second coordinate alone, so a kernel that ignored the dimension
    // count and read one value would see distance 0. With eps = 2 the Gaussian is exp(-4 / (2 *
    // 4)) = exp(-0.5) and the multiquadric sqrt(4 + 4).
    const double a[2] = {0.5, -1.0}, b[2] = {0.5, 1.0};  // r2 = 4
    struct K {
        int type;
        double eps;
        double equal;
        double apart;
    } cases[] = {
        {RBF_GAUSSIAN, 2.0, 1.0, std::exp(-0.5)},
        {RBF_MULTIQUADRIC, 2.0, 2.0, std::sqrt(8.0)},
        {RBF_INVERSE_MULTIQUADRIC, 2.0, 0.5, 1.0 / std::sqrt(8.0)},
        {RBF_THIN_PLATE, 1.0, 0.0, 4.0 * std::log(2.0)},
        // r2 log(sqrt(r2) / eps) = 4 log(2 / 0.5); eps = 1 cannot tell / eps from * eps.
        {RBF_THIN_PLATE, 0.5, 0.0, 8.0 * std::log(2.0)},
    };
    for (const K& k : cases) {
        SCOPED_TRACE(k.type);
        EXPECT_DOUBLE_EQ(rbf_phi(a, a, 2, k.type, k.eps), k.equal);
        EXPECT_DOUBLE_EQ(rbf_phi(a, b, 2, k.type, k.eps), k.apart);
        double row[2] = {-1, -1};
        // Poses are stored one after another, here a and then b, so the row must hold the kernel
        // at distance 0 followed by the kernel at distance 2.
        const double poses[4] = {0.5, -1.0, 0.5, 1.0};
        ASSERT_EQ(rbf_kernel_row(row, a, poses, 2, 2, k.type, k.eps), 0);
        EXPECT_DOUBLE_EQ(row[0], k.equal);
        EXPECT_DOUBLE_EQ(row[1], k.apart);
    }
    EXPECT_EQ(squared_distance(a, b, 0), 0.0);
    EXPECT_EQ(squared_distance(a, b, 2), 4.0);
}

TEST(RbfKernels, UnknownTypeIsAnErrorWithItsMessage)
{
    const double a[1] = {0.0}, poses[2] = {0.0, 1.0};
    testing::internal::CaptureStdout();
    // Types 4 and -1 lie just outside the range 0 to 3 on either side. rbf_phi can report the
    // error only through its message, because 0.0 is also a valid thin-plate value; the row form
    // returns a status as well.
    EXPECT_EQ(rbf_phi(a, a, 1, 4, 1.0), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: invalid RBF type in phi\n");

    double row[2] = {-1, -1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(rbf_kernel_row(row, a, poses, 2, 1, -1, 1.0), STATUS_UNKNOWN_KERNEL);
    // One message for a row of two poses: the row stops at the unknown type instead of reporting
    // it again for the second pose, and it leaves the output unwritten.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: invalid RBF type in phi\n");
    EXPECT_EQ(row[0], -1.0);
}

// ---- RBF models -----------------------------------------------------------------

// Independent reference: Gaussian elimination with partial pivoting on a
// row-major copy. Returns false when a pivot is tiny (near-singular).
bool referenceSolve(std::vector<double> a, std::vector<double> b, int n, std::vector<double>* x)
{
    for (int c = 0; c < n; ++c) {
        int best = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[best * n + c])) best = r;
        // The threshold is absolute, which suits kernel matrices with entries of ordinary size. A
        // false result tells the caller that the test's own matrix is too poor to compare against.
        if (std::fabs(a[best * n + c]) < 1e-9) return false;
        for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[best * n + k]);
        std::swap(b[c], b[best]);
        for (int r = c + 1; r < n; ++r) {
            double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    x->assign(n, 0.0);
    // Back substitution runs from the last row up, since row r needs the unknowns after it.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= a[r * n + k] * (*x)[k];
        (*x)[r] = s / a[r * n + r];
    }
    return true;
}

// The kernels written out again for the reference matrix.
double refKernel(int type, double r2, double eps)
{
    switch (type) {
    case 0: return std::exp(-r2 / (2 * eps * eps));
    case 1: return std::sqrt(r2 + eps * eps);
    case 2: return 1 / std::sqrt(r2 + eps * eps);
    // Half of r2 * log(r2 / eps^2) equals r2 * log(r / eps) without a square root: r2 = 4 and eps
    // = 0.5 give 2 * log(16) = 8 * log(2). The test on r2 avoids 0 * log(0), which would be NaN.
    default: return r2 > 0 ? 0.5 * r2 * std::log(r2 / (eps * eps)) : 0.0;
    }
}

// Five poses in two dimensions and five delta sets over six vertices, with
// different listings (vertex 5 is in no set).
struct Training {
    static constexpr int kPoses = 5, kDims = 2, kVertices = 6;
    std::vector<double> poses = {0.0, 0.0, 1.0, 0.2, -0.3, 0.9, 0.6, -0.8, 1.4, 1.1};
    std::vector<Set*> owned;
    std::vector<delta_set> sets;

    Training()
    {
        for (int i = 0; i < kPoses; ++i) {
            Set* s = new Set(kVertices);
            s->s.count = 0;
            for (int k = 0; k < kVertices - 1; ++k) {
                // Pose 0 skips vertices 0 and 3, pose 1 skips 2, pose 2 skips 1 and 4, and then
                // the pattern repeats. A skipped vertex keeps its zero delta from creation, which
                // stands for "this pose does not move it" in the right-hand sides.
                if ((k + i) % 3 == 0) continue;  // each pose leaves some vertices alone
                s->s.indices[s->s.count++] = k;
                s->s.deltas[k] = vec3{0.1 * (i + 1) * (k + 1), std::sin(i + 0.5 * k), -0.2 * k + 0.05 * i};
            }
            owned.push_back(s);
            // Pushed after the listing is complete, because the copied struct would otherwise
            // carry an outdated count.
            sets.push_back(s->s);
        }
    }
    ~Training()
    {
        for (Set* s : owned) delete s;
    }
    // The matrix is symmetric, so it reads the same by rows for referenceSolve and by columns for
    // LAPACK.
    std::vector<double> kernelMatrix(int type, double eps) const
    {
        std::vector<double> k(kPoses * kPoses);
        for (int i = 0; i < kPoses; ++i)
            for (int j = 0; j < kPoses; ++j) {
                double dx = poses[2 * i] - poses[2 * j], dy = poses[2 * i + 1] - poses[2 * j + 1];
                k[i * kPoses + j] = refKernel(type, dx * dx + dy * dy, eps);
            }
        return k;
    }
};

TEST(RbfModel, ReproducesItsTrainingPosesForEveryKernel)
{
    Training t;
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        const double eps = 0.8;
        // Built from the reference kernels, while evaluate_rbf uses the library's own. The
        // training poses are reproduced below only if both agree.
        std::vector<double> K = t.kernelMatrix(type, eps);
        rbf_model model;
        ASSERT_EQ(build_rbf_model(&model, t.sets.data(), t.kPoses, t.kVertices, K.data()), 0);
        // Union in first-seen order: pose 0 lists 1, 2, 4; pose 1 adds 0 and 3.
        ASSERT_EQ(model.capacity, t.kVertices);
        EXPECT_EQ(std::vector<int32_t>(model.vertices, model.vertices + 6), (std::vector<int32_t>{1, 2, 4, 0, 3, -1}));
        // Coefficients are found by 3 * vertex + axis and not by position in the model's list;
        // vertex 5, which no pose lists, has none.
        EXPECT_EQ(model.coefficients[3 * 5], nullptr);

        for (int k = 0; k < 5; ++k)
            for (int c = 0; c < 3; ++c) {
                // One right-hand side is one component of one vertex's delta across the poses, so
                // each vertex needs three solves against the same matrix.
                std::vector<double> rhs(t.kPoses), want;
                for (int i = 0; i < t.kPoses; ++i) {
                    const vec3& d = t.sets[static_cast<size_t>(i)].deltas[k];
                    rhs[static_cast<size_t>(i)] = c == 0 ? d.x : c == 1 ? d.y : d.z;
                }
                ASSERT_TRUE(referenceSolve(K, rhs, t.kPoses, &want)) << "matrix near singular";
                for (int i = 0; i < t.kPoses; ++i)
                    EXPECT_NEAR(model.coefficients[3 * k + c][i], want[static_cast<size_t>(i)], 1e-9);
            }

        // At training pose p the kernel row is row p of K, and multiplying it by the solved
        // coefficients gives back the delta of pose p. That includes a zero delta for vertices
        // that pose p does not list, and they still appear in the output listing.
        for (int p = 0; p < t.kPoses; ++p) {
            Set out(t.kVertices);
            ASSERT_EQ(evaluate_rbf(&out.s, &t.poses[2 * static_cast<size_t>(p)], t.sets.data(), t.poses.data(),
                                   t.kPoses, t.kDims, type, &model, eps),
                      0);
            EXPECT_EQ(out.listed(), (std::vector<int32_t>{1, 2, 4, 0, 3}));
            for (int k = 0; k < 5; ++k) {
                const vec3& want = t.sets[static_cast<size_t>(p)].deltas[k];
                expectVec(out.s.deltas[k], want.x, want.y, want.z, 1e-9);
            }
        }
        free_rbf_model(&model);
        EXPECT_EQ(model.vertices, nullptr);
    }
}

// eps = 0: the Gaussian is exp(0 / 0) at r2 = 0, the inverse multiquadric 1 / 0
// there, the thin plate r2 log(r / 0) for r2 > 0; the multiquadric is the
// plain distance and stays finite.
TEST(RbfModel, NonFiniteKernelsAreRefusedBeforeLapack)
{
    Training t;
    const int n = t.kPoses;
    struct Case {
        int type;
        bool refused;
    } cases[] = {{RBF_GAUSSIAN, true}, {RBF_MULTIQUADRIC, false}, {RBF_INVERSE_MULTIQUADRIC, true},
                 {RBF_THIN_PLATE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<double> K(static_cast<size_t>(n * n));
        bool finite = true;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double& v = K[static_cast<size_t>(i * n + j)];
                v = rbf_phi(&t.poses[2 * static_cast<size_t>(i)], &t.poses[2 * static_cast<size_t>(j)], 2, c.type,
                            0.0);
                finite = finite && std::isfinite(v);
            }
        // Makes sure that eps = 0 really produces the non-finite entries each case is about;
        // otherwise a refusal below could have another cause.
        ASSERT_EQ(finite, !c.refused);  // the premise

        const int before = factorisations;
        rbf_model model;
        testing::internal::CaptureStdout();
        const int status = build_rbf_model(&model, t.sets.data(), n, t.kVertices, K.data());
        // Checked for accepted and refused matrices alike: this refusal is reported by status,
        // without the message that a LAPACK failure prints.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Pose 0 as the query: r2 = 0 against itself, r2 > 0 against the others.
        std::vector<double> row(static_cast<size_t>(n), -1.0);
        const int rowStatus = rbf_kernel_row(row.data(), t.poses.data(), t.poses.data(), n, 2, c.type, 0.0);
        if (c.refused) {
            EXPECT_EQ(status, STATUS_DEGENERATE_INPUT);
            EXPECT_EQ(model.vertices, nullptr);
            EXPECT_EQ(model.coefficients, nullptr);
            EXPECT_EQ(model.capacity, 0);
            std::vector<double> x(static_cast<size_t>(n), -1.0), y = x, z = x;
            double* three[3] = {x.data(), y.data(), z.data()};
            EXPECT_EQ(solve_vertex(three, 1, K.data(), t.sets.data(), n), STATUS_DEGENERATE_INPUT);
            EXPECT_EQ(x[0], -1.0);
            EXPECT_EQ(factorisations, before);  // LAPACK never saw the matrix

            EXPECT_EQ(rowStatus, STATUS_DEGENERATE_INPUT);
            EXPECT_EQ(row, std::vector<double>(static_cast<size_t>(n), -1.0));
            // A model of finite kernels evaluated at eps = 0.
            std::vector<double> good = t.kernelMatrix(c.type, 0.8);
            ASSERT_EQ(build_rbf_model(&model, t.sets.data(), n, t.kVertices, good.data()), 0);
            Set out(t.kVertices);
            EXPECT_EQ(evaluate_rbf(&out.s, t.poses.data(), t.sets.data(), t.poses.data(), n, 2, c.type, &model, 0.0),
                      STATUS_DEGENERATE_INPUT);
            EXPECT_EQ(out.s.count, 0);
        } else {
            ASSERT_EQ(status, 0);
            ASSERT_EQ(rowStatus, 0);
            // Exact equality is right here, since the same kernel is applied to the same poses in
            // both places.
            EXPECT_EQ(row, std::vector<double>(K.begin(), K.begin() + n));
            for (int p = 0; p < n; ++p) {
                Set out(t.kVertices);
                ASSERT_EQ(evaluate_rbf(&out.s, &t.poses[2 * static_cast<size_t>(p)], t.sets.data(), t.poses.data(),
                                       n, 2, c.type, &model, 0.0),
                          0);
                for (int k = 0; k < 5; ++k) {
                    const vec3& want = t.sets[static_cast<size_t>(p)].deltas[k];
                    expectVec(out.s.deltas[k], want.x, want.y, want.z, 1e-9);
                }
            }
        }
        free_rbf_model(&model);
    }
}

// More vertices than one block of solves: 12 poses, 150 vertices, each pose
// listing its own subset in its own order (vertex 149 in none).
struct WideTraining {
    static constexpr int kPoses = 12, kDims = 2;
    static constexpr int32_t kVertices = 150;
    std::vector<double> poses;
    std::vector<Set*> owned;
    std::vector<delta_set> sets;

    WideTraining()
    {
        for (int i = 0; i < kPoses; ++i) {
            poses.push_back(std::cos(1.3 * i) * (1.0 + 0.1 * i));
            poses.push_back(std::sin(0.7 * i));
            Set* s = new Set(kVertices);
            s->s.count = 0;
            for (int32_t j = 0; j < kVertices - 1; ++j) {
                // Odd poses list their vertices backwards: j = 0 gives 148 and j = 148 gives 0.
                // The order of the union therefore differs from the order within a single pose.
                const int32_t k = i % 2 ? kVertices - 2 - j : j;
                // For a given vertex, one pose in four is skipped, so each of the vertices 0 to
                // 148 is listed by 9 of the 12 poses and the union holds 149 vertices.
                if ((k * 7 + i) % 4 == 0) continue;
                s->s.indices[s->s.count++] = k;
                s->s.deltas[k] = vec3{std::sin(0.3 * k + i), 0.01 * k - 0.2 * i, std::cos(0.05 * k * i)};
            }
            owned.push_back(s);
            sets.push_back(s->s);
        }
    }
    ~WideTraining()
    {
        for (Set* s : owned) delete s;
    }
    std::vector<double> kernelMatrix(double eps) const
    {
        std::vector<double> k(static_cast<size_t>(kPoses * kPoses));
        for (int i = 0; i < kPoses; ++i)
            EXPECT_EQ(rbf_kernel_row(&k[static_cast<size_t>(i * kPoses)], &poses[2 * static_cast<size_t>(i)],
                                     poses.data(), kPoses, kDims, RBF_GAUSSIAN, eps),
                      0);
        return k;
    }
};

TEST(RbfModel, OneFactorisationGivesThePerVertexSolves)
{
    WideTraining t;
    const int n = t.kPoses;
    std::vector<double> K = t.kernelMatrix(0.9);
    // Read after the matrix is built and right before the model, so the difference of 1 belongs to
    // the build alone.
    const int before = factorisations;
    rbf_model model;
    ASSERT_EQ(build_rbf_model(&model, t.sets.data(), n, t.kVertices, K.data()), 0);
    EXPECT_EQ(factorisations - before, 1);

    std::vector<int32_t> order(static_cast<size_t>(t.kVertices));
    int32_t total = 0;
    ASSERT_EQ(delta_index_union(order.data(), &total, t.sets.data(), n, t.kVertices), 0);
    // One short of the capacity, which leaves a single slot for the -1 end mark in the comparison
    // that follows.
    ASSERT_EQ(total, t.kVertices - 1);
    ASSERT_EQ(std::vector<int32_t>(model.vertices, model.vertices + t.kVertices),
              [&] {
                  std::vector<int32_t> v(order.begin(), order.begin() + total);
                  v.push_back(-1);
                  return v;
              }());
    EXPECT_EQ(model.coefficients[3 * (t.kVertices - 1)], nullptr);
    for (int32_t j = 0; j < total; ++j) {
        const int32_t k = order[static_cast<size_t>(j)];
        SCOPED_TRACE(k);
        std::vector<double> x(static_cast<size_t>(n)), y = x, z = x;
        double* three[3] = {x.data(), y.data(), z.data()};
        ASSERT_EQ(solve_vertex(three, k, K.data(), t.sets.data(), n), 0);
        for (int axis = 0; axis < 3; ++axis) {
            // The allowed error is relative to the largest coefficient on the axis. Comparing each
            // coefficient with itself would be too strict for those that are small through
            // cancellation.
            double scale = 0.0;
            for (int i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(three[axis][i]));
            for (int i = 0; i < n; ++i)
                EXPECT_LE(std::fabs(model.coefficients[3 * k + axis][i] - three[axis][i]), 1e-12 * scale);
        }
    }
    free_rbf_model(&model);

    // A singular matrix (pose 3 moved onto pose 0): one factorisation and one
    // message for the whole build.
    t.poses[6] = t.poses[0];
    t.poses[7] = t.poses[1];
    std::vector<double> singular = t.kernelMatrix(0.9);
    std::vector<double> copy = singular;
    std::vector<int> pivots(static_cast<size_t>(n));
    // Rounding decides at which column the pivot becomes exactly zero, so the expected info is
    // computed on a copy instead of being written down. This call is counted too, which is why the
    // next reading is taken after it.
    const int info = lu_factor(LU_COLUMN_MAJOR, n, n, copy.data(), n, pivots.data());
    ASSERT_GT(info, 0);
    const int singularBefore = factorisations;
    testing::internal::CaptureStdout();
    EXPECT_EQ(build_rbf_model(&model, t.sets.data(), n, t.kVertices, singular.data()), STATUS_LU_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LAPACK dgetrf error code: " + std::to_string(info) + "\n");
    EXPECT_EQ(factorisations - singularBefore, 1);
    EXPECT_EQ(model.vertices, nullptr);
    EXPECT_EQ(model.coefficients, nullptr);
}

TEST(RbfModel, SingularSystemIsStatus21WithLapacksMessage)
{
    // Equal poses give equal kernel rows: the second pivot is exactly zero.
    double K[4] = {1.0, 1.0, 1.0, 1.0};
    double rhs[2] = {1.0, 2.0}, x[2] = {0, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(solve_linear_system(x, rhs, 2, K), STATUS_LU_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LAPACK dgetrf error code: 2\n");
    EXPECT_EQ(K[3], 1.0);  // the caller's matrix is untouched

    Set a(3), b(3);
    a.list({0, 2});
    a.s.deltas[0] = vec3{1, 0, 0};
    b.list({2});
    delta_set sets[2] = {a.s, b.s};
    rbf_model model;
    testing::internal::CaptureStdout();
    EXPECT_EQ(build_rbf_model(&model, sets, 2, 3, K), STATUS_LU_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LAPACK dgetrf error code: 2\n");
    EXPECT_EQ(model.vertices, nullptr);  // released and zeroed (the leak check sees the rest)
    EXPECT_EQ(model.coefficients, nullptr);
    EXPECT_EQ(model.capacity, 0);
}

TEST(RbfModel, SolveAgreesWithReference)
{
    // A non-symmetric 3x3 column-major system: x = (1, -2, 3).
    const double A[9] = {2, 1, 0, -1, 3, 1, 4, 0, 5};  // columns
    const double x0[3] = {1, -2, 3};
    double b[3];
    for (int i = 0; i < 3; ++i) b[i] = A[i] * x0[0] + A[i + 3] * x0[1] + A[i + 6] * x0[2];
    double x[3];
    ASSERT_EQ(solve_linear_system(x, b, 3, A), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], x0[i], 1e-12);
    // The right-hand side is also the output here, so the solver must not lose an input value by
    // writing a result too early.
    ASSERT_EQ(solve_linear_system(b, b, 3, A), 0);  // in place
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], x0[i], 1e-12);
}

TEST(RbfModel, OtherVertexCountOrUnknownVertexIsRefused)
{
    Training t;
    std::vector<double> K = t.kernelMatrix(RBF_GAUSSIAN, 1.0);
    rbf_model model;
    ASSERT_EQ(build_rbf_model(&model, t.sets.data(), t.kPoses, t.kVertices, K.data()), 0);
    const double* q = t.poses.data();

    // The set is one slot larger than the model, and this alone is enough for a refusal, although
    // the model's vertices would fit.
    Set wrongOut(t.kVertices + 1);
    EXPECT_EQ(evaluate_rbf(&wrongOut.s, q, t.sets.data(), t.poses.data(), t.kPoses, 2, 0, &model, 1.0),
              STATUS_SIZE_MISMATCH);
    EXPECT_EQ(wrongOut.s.count, 0);

    Set big(t.kVertices + 4);
    big.list({8});
    std::vector<delta_set> other = t.sets;
    // Replaces one pose's entry in a copy of the list; the original sets stay as they were for the
    // later calls. Vertex 8 lies beyond the model's six vertices.
    other[2] = big.s;
    Set out(t.kVertices);
    EXPECT_EQ(evaluate_rbf(&out.s, q, other.data(), t.poses.data(), t.kPoses, 2, 0, &model, 1.0),
              STATUS_SIZE_MISMATCH);

    // Same count, but vertex 5 was never trained.
    Set extra(t.kVertices);
    extra.list({5});
    other[2] = extra.s;
    // Vertex 5 passes a range check against the count of 6. Refusing it takes a look at whether
    // the model has coefficients for it, since its entries there are null.
    EXPECT_EQ(evaluate_rbf(&out.s, q, other.data(), t.poses.data(), t.kPoses, 2, 0, &model, 1.0),
              STATUS_SIZE_MISMATCH);
    EXPECT_EQ(out.s.count, 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(evaluate_rbf(&out.s, q, t.sets.data(), t.poses.data(), t.kPoses, 2, 7, &model, 1.0),
              STATUS_UNKNOWN_KERNEL);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: invalid RBF type in phi\n");
    EXPECT_EQ(out.s.count, 0);

    // A set listing a vertex beyond the model's count is refused at build too.
    rbf_model small;
    // Poses list vertices up to 4, so a count of 3 cannot hold them. The failed build leaves the
    // model's pointer null, so small is not released.
    EXPECT_EQ(build_rbf_model(&small, t.sets.data(), t.kPoses, 3, K.data()), STATUS_SIZE_MISMATCH);
    EXPECT_EQ(small.vertices, nullptr);
    // So is a pose whose set is too short for a vertex another pose lists:
    // its delta there would be read from beyond its array.
    Set shortSet(3);
    shortSet.list({0});
    other = t.sets;
    other[1] = shortSet.s;
    EXPECT_EQ(build_rbf_model(&small, other.data(), t.kPoses, t.kVertices, K.data()), STATUS_SIZE_MISMATCH);
    EXPECT_EQ(small.vertices, nullptr);
    free_rbf_model(&model);
}

TEST(RbfModel, FullModelHasNoEndMark)
{
    Set a(2);
    a.list({1, 0});
    a.s.deltas[0] = vec3{1, 2, 3};
    a.s.deltas[1] = vec3{4, 5, 6};
    const double K[1] = {2.0};
    rbf_model model;
    ASSERT_EQ(build_rbf_model(&model, &a.s, 1, 2, K), 0);
    // Both slots hold vertices, so there is no room for a -1. Code that walks the list must stop
    // at the capacity as well as at the mark.
    EXPECT_EQ(model.vertices[0], 1);
    EXPECT_EQ(model.vertices[1], 0);
    // Vertex 1, axis z: the one-by-one system 2 * c = 6 gives c = 3, stored at index 3 * 1 + 2 =
    // 5.
    EXPECT_DOUBLE_EQ(model.coefficients[3 * 1 + 2][0], 3.0);
    free_rbf_model(&model);
}

// ---- threads ----------------------------------------------------------------------

struct ParallelResults {
    std::vector<vec3> rotated, toFrames, fromFrames;
    std::vector<int32_t> toFramesListed;
    // The statuses start at -1, which differs from success, so a result that was not filled in
    // cannot pass the checks.
    int toFramesStatus = -1;
    std::vector<point> applied;
    int status = -1;
};

ParallelResults runParallelForms(const Mesh& m)
{
    const int32_t n = static_cast<int32_t>(m.points.size());
    ParallelResults r;
    Set d(n);
    d.s.count = 0;
    for (int32_t k = n - 2; k >= 0; --k) {  // listed backwards, the lone vertex left out
        d.s.indices[d.s.count++] = k;
        d.s.deltas[k] = vec3{std::sin(0.37 * k), std::cos(0.11 * k), 0.01 * k};
    }
    const double c = std::cos(0.3), s = std::sin(0.3);
    mat3 rot = {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    rotate_deltas(&d.s, &rot);
    // A snapshot, because deltas_from_frames overwrites d at the end of the run; the other steps
    // read the rotated deltas from d before that.
    r.rotated.assign(d.s.deltas, d.s.deltas + n);
    std::vector<int32_t> map(static_cast<size_t>(n));
    // Vertices whose number is a multiple of 5 have no point. The others map to n - 1 - k, a
    // different point for each k, so no two threads write the same output and the result cannot
    // depend on their order.
    for (int32_t k = 0; k < n; ++k) map[static_cast<size_t>(k)] = k % 5 == 0 ? -1 : n - 1 - k;
    r.applied.assign(static_cast<size_t>(n), pt(0, 0, 0));
    apply_deltas(r.applied.data(), m.points.data(), &d.s, map.data());
    Set local(n);
    r.toFramesStatus = deltas_to_frames(&local.s, &d.s, m.points.data(), m.adj.data());
    r.toFrames.assign(local.s.deltas, local.s.deltas + n);
    r.toFramesListed = local.listed();
    r.status = deltas_from_frames(&d.s, m.points.data(), m.adj.data());
    r.fromFrames.assign(d.s.deltas, d.s.deltas + n);
    return r;
}

bool sameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

TEST(PoseDeltaThreads, ParallelFormsAreBitIdenticalForAnyThreadCount)
{
    Mesh m = Mesh::grid(60);
    // The reference run must take place on the calling thread, so the test stops if something has
    // already started the pool.
    ASSERT_FALSE(hosttest::poolInitialised());
    ParallelResults serial = runParallelForms(m);  // no pool: the calling thread
    EXPECT_EQ(serial.status, 0);
    EXPECT_EQ(serial.toFramesStatus, 0);
    for (int threads : {1, 3, 0}) {
        SCOPED_TRACE(threads);
        // The count is set before init, and the pool is released again in each round, so that
        // every round starts a new pool with its own count.
        hosttest::setPoolThreads(threads);
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        ParallelResults r = runParallelForms(m);
        MThreadPool::release();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.toFramesStatus, 0);
        EXPECT_EQ(r.toFramesListed, serial.toFramesListed);
        EXPECT_TRUE(sameBits(r.toFrames.data(), serial.toFrames.data(), r.toFrames.size() * sizeof(vec3)));
        EXPECT_TRUE(sameBits(r.rotated.data(), serial.rotated.data(), r.rotated.size() * sizeof(vec3)));
        EXPECT_TRUE(sameBits(r.applied.data(), serial.applied.data(), r.applied.size() * sizeof(point)));
        EXPECT_TRUE(sameBits(r.fromFrames.data(), serial.fromFrames.data(), r.fromFrames.size() * sizeof(vec3)));
    }
    hosttest::setPoolThreads(0);
}

// The model's blocks of solves on the pool give the calling thread's bits.
TEST(PoseDeltaThreads, ModelBuildIsBitIdenticalForAnyThreadCount)
{
    WideTraining t;
    const int n = t.kPoses;
    std::vector<double> K = t.kernelMatrix(0.9);
    auto build = [&] {
        rbf_model model;
        EXPECT_EQ(build_rbf_model(&model, t.sets.data(), n, t.kVertices, K.data()), 0);
        std::vector<double> all;
        // The walk ends at the -1 mark or at the capacity. Flattening in the model's own order,
        // three axes of n coefficients per vertex, lets one byte comparison cover the whole model.
        for (int32_t j = 0; j < t.kVertices && model.vertices[j] != -1; ++j)
            for (int axis = 0; axis < 3; ++axis) {
                const double* c = model.coefficients[3 * static_cast<size_t>(model.vertices[j]) + axis];
                all.insert(all.end(), c, c + n);
            }
        free_rbf_model(&model);
        return all;
    };
    ASSERT_FALSE(hosttest::poolInitialised());
    const std::vector<double> serial = build();
    // That is 3 axes * 12 poses * 149 vertices = 5364 values. A serial run that produced nothing
    // would otherwise compare equal to an empty pooled one.
    ASSERT_EQ(serial.size(), 3u * static_cast<size_t>(n) * (t.kVertices - 1));
    for (int threads : {1, 3, 0}) {
        SCOPED_TRACE(threads);
        hosttest::setPoolThreads(threads);
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        const std::vector<double> pooled = build();
        MThreadPool::release();
        ASSERT_EQ(pooled.size(), serial.size());
        EXPECT_TRUE(sameBits(pooled.data(), serial.data(), serial.size() * sizeof(double)));
    }
    hosttest::setPoolThreads(0);
}

TEST(PoseDeltaThreads, FailingVertexStatusIndependentOfScheduling)
{
    Mesh m = Mesh::grid(20);
    const int32_t lone = static_cast<int32_t>(m.points.size()) - 1;
    hosttest::setPoolThreads(0);
    ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
    Set d(lone + 1);
    d.s.count = 0;
    // Lists the lone vertex too, as the last of 401, so the failure sits in one place of a long
    // list and its status has to reach the caller from whichever thread handled it.
    for (int32_t k = 0; k <= lone; ++k) {
        d.s.indices[d.s.count++] = k;
        d.s.deltas[k] = vec3{1, 0, 0};
    }
    Set local(lone + 1);
    EXPECT_EQ(deltas_to_frames(&local.s, &d.s, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
    expectVec(local.s.deltas[lone], 0, 0, 0, 0.0);
    EXPECT_EQ(local.s.count, lone + 1);
    EXPECT_EQ(deltas_from_frames(&d.s, m.points.data(), m.adj.data()), STATUS_ZERO_VERTEX_NORMAL);
    MThreadPool::release();
    // The in-place conversion kept the delta of the lone vertex. The earlier call wrote its zero
    // into local and so left d as input unchanged.
    expectVec(d.s.deltas[lone], 1, 0, 0, 0.0);
}

}  // namespace
