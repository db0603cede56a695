// pose_deltas.h: pose-space corrections of a triangle mesh: sparse per-vertex
// delta sets (one per sculpted pose), their conversion to and from per-vertex
// tangent frames, and radial-basis-function (RBF) interpolation of the deltas
// between poses, with coefficients solved by LAPACK's LU factorisation.
//
// Records:
//  - delta_set: `deltas` dense over `capacity` vertices (zero after creation),
//    `indices` lists the `count` vertices that carry a delta, each once (the
//    parallel forms rely on it). Only listed vertices are meaningful.
//  - triangle: three vertex indices into a point array; adjacency: per
//    vertex, its triangles and their count.
//  - vertex frame: a frame whose normal is the vertex normal; spline_param is
//    not written.
//  - rbf_model: `coefficients` holds 3 x capacity pointers, the x, y and z
//    arrays (one coefficient per pose) of vertex k at 3k, 3k + 1, 3k + 2, null
//    for a vertex without coefficients; `vertices` lists the vertices that have
//    them and ends with -1 when shorter than `capacity`.
//  - poses: n vectors of `dims` doubles each, one after the other; a query is
//    one more such vector. Kernel types: 0 Gaussian exp(r2 / (-2 eps^2)),
//    1 multiquadric sqrt(r2 + eps^2), 2 inverse multiquadric
//    1 / sqrt(r2 + eps^2), 3 thin plate r2 log(sqrt(r2) / eps) (0 at r2 <= 0),
//    with r2 the squared distance and eps the shape parameter.
//  - matrices for LAPACK are column-major, element (i, j) at i + j n; a
//    kernel matrix (element (i, j) = kernel between poses i and j) is
//    symmetric, so row-major reads the same.
//
// Tolerance: a delta is zero when every component is within 1e-7 of 0.
//
// Status codes (spline_core/status.h): 1 an allocation failed (or a negative
// count), 15 a vertex normal of zero length (also a vertex without triangles),
// 21 LAPACK's factorisation or solve failed (after its message on standard
// output), 32 a kernel matrix or kernel row holding a value that is not
// finite (eps = 0 for the Gaussian, inverse multiquadric and thin-plate
// kernels; refused before LAPACK sees it), 42 an unknown kernel type (after
// "Error: invalid RBF type in phi"), 43 a listed vertex outside the vertex count of a set, scratch or model, or
// a model evaluated with delta sets of another vertex count than it was built
// for. Every failure frees what the call allocated; outputs are left as they
// were unless a function says otherwise.
//
// Threads: rotate_deltas, apply_deltas, deltas_to_frames and
// deltas_from_frames run one parallel_for task per listed vertex
// (spline_core/parallel_loop.h), each writing only its own vertex, so results
// are the same for any thread count; a failing frame's status is recorded
// under the region's mutex. build_rbf_model solves its blocks of vertices the
// same way (each block writes only its own vertices' arrays; the same bits for
// any thread count). Everything else runs on the calling thread.
// Points, adjacency, poses and models are only read, so any number of calls
// may share them. Messages go to standard output, flushed after each.
// Ownership: delta_set arrays are freed by free_delta_set, a model's arrays
// by free_rbf_model; every other array stays the caller's. Nothing here is
// exported.
#pragma once

#include "spline_core/geometry.h"

#include <stdint.h>

struct delta_set {
    int32_t* indices;  // listed vertices, in listing order
    vec3* deltas;      // indexed by vertex, capacity entries
    int32_t capacity;  // number of vertices
    int32_t count;     // entries used in indices
};

struct triangle {
    int32_t v[3];
};

struct adjacency {
    const triangle* triangles;  // the vertex's triangles
    int32_t count;
};

struct rbf_model {
    int32_t* vertices;      // vertices with coefficients, -1 after the last when fewer than capacity
    double** coefficients;  // 3 * capacity arrays of one coefficient per pose
    int32_t capacity;       // number of vertices
};

enum {
    RBF_GAUSSIAN = 0,
    RBF_MULTIQUADRIC = 1,
    RBF_INVERSE_MULTIQUADRIC = 2,
    RBF_THIN_PLATE = 3
};

// The layout argument of lu_factor and lu_solve (column-major, ignored).
enum { LU_COLUMN_MAJOR = 102 };

// ---- delta sets ---------------------------------------------------------------

// indices (n int32) and deltas (n vec3, zeroed), capacity n, count 0. 0, or 1
// when an allocation fails or n < 0 (the record is then zeroed).
int create_delta_set(delta_set* set, int32_t n);
// The same, zeroing the deltas a second time after allocating them.
int create_delta_set_cleared(delta_set* set, int32_t n);
// Frees both arrays and zeroes the record.
void free_delta_set(delta_set* set);

// deltas[k] = rest[k] - posed[k] for k < n, listing the non-zero ones in
// order; capacity = n. 0, or 43 (nothing written) when the set was made for
// fewer than n vertices.
int make_delta_set(delta_set* set, const point* posed, const point* rest, int32_t n);

// The listed vertices of n sets without repeats, in first-seen order (sets in
// order, then their lists), into out_list (room for seen_bytes entries) and
// *out_count. seen_bytes: the vertex count, one scratch byte per vertex.
// 0, 1 when the scratch cannot be allocated, 43 when a listed vertex is
// outside [0, seen_bytes) or its set's capacity (*out_count then 0).
int delta_index_union(int32_t* out_list, int32_t* out_count, const delta_set* sets, int n, int32_t seen_bytes);

// out.deltas[k] += sets[j].deltas[k] for every listed k of every set; out
// lists each such vertex once (first-seen order) and takes that count. The
// caller zeroes out's deltas first. 0, 1 (scratch), or 43 when a listed
// vertex is outside [0, seen_bytes), its set's or out's capacity (out is
// then untouched).
int sum_delta_sets(delta_set* out, const delta_set* sets, int n, int32_t seen_bytes);

// Every listed delta becomes matrix x delta, in parallel.
void rotate_deltas(delta_set* set, const mat3* matrix);

// out[m] = in[m] + deltas[k] (x, y, z) for every listed k with
// index_map[k] = m >= 0, in parallel; negative entries are skipped. out and
// in hold every mapped m; index_map holds the set's capacity entries.
void apply_deltas(point* out, const point* in, const delta_set* set, const int32_t* index_map);

// ---- vertex normals and frames ----------------------------------------------

// normalize((p0 - p1) x (p0 - p2)).
void triangle_normal(vec3* out, const triangle* t, const point* points);
// |(p0 - p1) x (p0 - p2)|.
double triangle_double_area(const triangle* t, const point* points);

// The sum over count triangles of (p1 - p0) x (p2 - p0) (unit normal times
// doubled area), normalised. 0, or 15 when the sum's length is not positive
// (no triangles, or all degenerate); out is then untouched.
int vertex_normal(vec3* out, const point* points, const triangle* triangles, int32_t count);

// Frame of vertex v: normal N = vertex_normal of v's triangles; w = the first
// vertex of v's first triangle, or its second when the first is v; binormal
// = normalize(N x (p_v - p_w)), tangent = N x binormal. adjacency is indexed
// by vertex. 0, or 15 (out untouched) for a zero normal, no triangles, or no
// binormal (w on v, or p_v - p_w along N).
int vertex_frame(frame* out, int32_t v, const point* points, const adjacency* adjacency);

// out = F.tangent d.x + F.normal d.y + F.binormal d.z with F the frame of
// vertex; out may be delta. The frame's status (out untouched on failure).
int delta_from_frame(vec3* out, int32_t vertex, const vec3* delta, const point* points,
                     const adjacency* adjacency);

// For every listed k, in parallel: out.deltas[k] = (d . F.tangent,
// d . F.normal, d . F.binormal) with F the frame of k, listed at the same
// place; out takes in's capacity and count; out may be in. A vertex whose
// frame fails gets the zero delta. 0, the status of the first failing listed
// vertex (15) after converting the others, or 43 (nothing written) when out
// has room for fewer vertices than in.
int deltas_to_frames(delta_set* out, const delta_set* in, const point* points, const adjacency* adjacency);

// Every listed delta converted back with delta_from_frame, in place and in
// parallel. 0, or the status of the first failing listed vertex (whose delta
// stays as it was).
int deltas_from_frames(delta_set* set, const point* points, const adjacency* adjacency);

// ---- radial-basis interpolation ------------------------------------------------

// Sum of (a_i - b_i)^2 over dims coordinates; 0 when dims < 1.
double squared_distance(const double* a, const double* b, int dims);

// The kernel of the given type between a and b. An unknown type prints
// "Error: invalid RBF type in phi" (with a line end), flushes, and gives 0.0.
double rbf_phi(const double* a, const double* b, int dims, int type, double eps);

// row[i] = the kernel between query and pose i, i < n. 0, 42 after the
// message of rbf_phi for an unknown type, or 32 when a value is not finite
// (row untouched on either).
int rbf_kernel_row(double* row, const double* query, const double* poses, int n, int dims, int type, double eps);

// out = (sum x_i w_i, sum y_i w_i, sum z_i w_i) over n entries of one
// vertex's coefficient arrays coefficients[0..2].
void weighted_sum(vec3* out, int n, double* const* coefficients, const double* weights);

// LAPACK dgetrf_ / dgetrs_ with every scalar passed by address; LAPACK's info.
// layout is ignored (LAPACK is column-major; callers pass 102).
int lu_factor(int layout, int m, int n, double* a, int lda, int* ipiv);
int lu_solve(int layout, char trans, int n, int nrhs, const double* a, int lda, const int* ipiv, double* b,
             int ldb);

// Solves matrix x = rhs (n x n, column-major; matrix and rhs unchanged).
// 0; 1 when the pivots or the matrix copy cannot be allocated; 21 after
// "LAPACK dgetrf error code: %d\n" or "LAPACK dgetrs error code: %d\n".
// n < 1 solves nothing and gives 0.
int solve_linear_system(double* x, const double* rhs, int n, const double* matrix);

// The three systems of vertex k: for c = x, y, z, kernel_matrix
// coefficients[c] = (component c of sets[i].deltas[k], i < n). 0, 1, 32 (a
// kernel value not finite; nothing solved), or the first failing solve's
// status.
int solve_vertex(double* const* coefficients, int32_t k, const double* kernel_matrix, const delta_set* sets,
                 int n);

// A model over capacity vertices from n delta sets (one per pose) and their
// n x n kernel matrix: coefficients for every vertex of the sets' union, in
// first-seen order. The matrix is factored once (dgetrf_) and the vertices'
// three right-hand sides are solved against it in blocks (dgetrs_), in
// parallel; the coefficients are those solve_vertex gives. 0, 1 (allocation),
// 43 (a listed vertex outside capacity or any set's capacity), 32 (a kernel
// value not finite), or 21 after LAPACK's message (printed once); of failing
// blocks the first in the union's order gives the status. On failure
// the model is zeroed and holds nothing. What the model held before is not
// freed.
int build_rbf_model(rbf_model* model, const delta_set* sets, int n, int32_t capacity,
                    const double* kernel_matrix);

// out.deltas[k] = weighted_sum of k's coefficients with the kernel row of
// query against the n poses, for every vertex k of the sets' union
// (first-seen order), listed in out; out.count = that number. The sets and n
// are those the model was built from. 0, 1 (allocation), 42 (unknown type),
// 32 (a kernel row value not finite), or 43 when out or a set has another capacity than the model, or a union
// vertex has no coefficients; out is then untouched.
int evaluate_rbf(delta_set* out, const double* query, const delta_set* sets, const double* poses, int n,
                 int dims, int type, const rbf_model* model, double eps);

// Zeroes the three fields without freeing.
void clear_rbf_model(rbf_model* model);
// Frees each listed vertex's three arrays (up to the -1), then both arrays.
void free_rbf_model(rbf_model* model);
