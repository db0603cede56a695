// pose_deltas.cpp: pose delta sets, their tangent-frame conversions and their RBF interpolation.
#include "spline_core/pose_deltas.h"

#include "spline_core/alloc.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/status.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// LAPACK's Fortran entry points (the system's LAPACK). The trailing length is
// the hidden length of the character argument.
extern "C" {
// Fortran takes these arguments by address and stores matrices column by column. dgetrf_
// overwrites a with its L and U factors and fills ipiv with 1-based row swaps; dgetrs_ needs both
// exactly as they were left.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t trans_length);
}

namespace {

double component(const vec3* v, int c)
{
    return c == 0 ? v->x : c == 1 ? v->y : v->z;
}

int is_zero_delta(const vec3* d)
{
    // The test is per component: (0, 0, 5e-8) counts as zero and (0, 0, 2e-7) does not. A
    // non-number fails the comparison, so such a delta is treated as non-zero and gets listed.
    return fabs(d->x) < 1e-7 && fabs(d->y) < 1e-7 && fabs(d->z) < 1e-7;
}

// Every listed vertex of n sets lies in [0, limit) and in its set's capacity.
int listed_within(const delta_set* sets, int n, int32_t limit)
{
    for (int j = 0; j < n; ++j) {
        const delta_set* s = &sets[j];
        for (int32_t i = 0; i < s->count; ++i) {
            int32_t k = s->indices[i];
            if (k < 0 || k >= limit || k >= s->capacity)
                return 0;
        }
    }
    return 1;
}

// The union of the listed vertices in first-seen order; seen holds a zeroed
// byte per vertex, and every index was checked by listed_within.
int32_t collect_union(int32_t* list, const delta_set* sets, int n, unsigned char* seen)
{
    // The lists {4, 1} and {1, 7} give 4, 1, 7 and a count of 3. A repeated vertex enters once, so
    // list needs no more entries than there are vertices.
    int32_t count = 0;
    for (int j = 0; j < n; ++j) {
        const delta_set* s = &sets[j];
        for (int32_t i = 0; i < s->count; ++i) {
            int32_t k = s->indices[i];
            if (!seen[k]) {
                seen[k] = 1;
                list[count++] = k;
            }
        }
    }
    return count;
}

struct rotate_job {
    delta_set* set;
    const mat3* matrix;
};

void rotate_task(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    rotate_job* job = static_cast<rotate_job*>(data);
    // The delta is rotated in place, which works because the three products are computed before
    // any component is stored. The set must list a vertex once: a second entry would rotate it
    // again, from another task.
    vec3* d = &job->set->deltas[job->set->indices[index]];
    mat3_mul_vec(d, job->matrix, d);
}

struct apply_job {
    point* out;
    const point* in;
    const delta_set* set;
    const int32_t* index_map;
};

void apply_task(int index, void* data, void*, void (*)(void*), void (*)(void*))
{
    const apply_job* job = static_cast<const apply_job*>(data);
    int32_t k = job->set->indices[index];
    // The map leads from the delta's vertex to its place in the point arrays; a negative entry
    // means the vertex has no point there and is skipped.
    int32_t m = job->index_map[k];
    if (m < 0)
        return;
    const vec3* d = &job->set->deltas[k];
    // Each sum starts from in[m], so listed vertices must map to different points: two that shared
    // m would not add up. out's w is not written.
    job->out[m].x = job->in[m].x + d->x;
    job->out[m].y = job->in[m].y + d->y;
    job->out[m].z = job->in[m].z + d->z;
}

struct to_frames_job {
    delta_set* out;
    const delta_set* in;
    const point* points;
    const adjacency* adj;
    parallel_failure failure;  // lowest listed position wins
};

void to_frames_task(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    to_frames_job* job = static_cast<to_frames_job*>(data);
    int32_t k = job->in->indices[index];
    // d is a copy, so out may be the same set as in.
    const vec3 d = job->in->deltas[k];
    vec3* out = &job->out->deltas[k];
    frame f;
    int status = vertex_frame(&f, k, job->points, job->adj);
    if (status != STATUS_OK) {
        // No frame to project on: an explicit zero instead of an unset frame.
        vec3_zero(out);
        record_parallel_failure(&job->failure, index, status, mutex, lock, unlock);
    } else {
        // The dot products are the delta's components along tangent, normal and binormal, stored
        // as x, y and z in that order; delta_from_frame expects the same order.
        vec3_set(out, vec3_dot(&d, &f.tangent), vec3_dot(&d, &f.normal), vec3_dot(&d, &f.binormal));
    }
    // Written on failure too, so out lists the same vertices in the same order as in.
    job->out->indices[index] = k;
}

struct from_frames_job {
    delta_set* set;
    const point* points;
    const adjacency* adj;
    parallel_failure failure;  // lowest listed position wins
};

void from_frames_task(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    from_frames_job* job = static_cast<from_frames_job*>(data);
    int32_t k = job->set->indices[index];
    vec3* d = &job->set->deltas[k];
    // Source and destination are the same delta. On failure it is left in frame coordinates,
    // whereas to_frames_task writes a zero, so after an error the set can hold both kinds.
    int status = delta_from_frame(d, k, d, job->points, job->adj);
    if (status != STATUS_OK)
        record_parallel_failure(&job->failure, index, status, mutex, lock, unlock);
}

// Frees the arrays of the first `listed` model vertices (those not yet
// allocated are null in the zeroed pointer table), then both model arrays;
// zeroes the model.
void release_model(rbf_model* model, int32_t listed)
{
    // The coefficient arrays are found through the vertex list, so they must be freed before
    // either model array. listed must be 0 when one of those two arrays is null.
    for (int32_t j = 0; j < listed; ++j) {
        double** c = &model->coefficients[3 * static_cast<size_t>(model->vertices[j])];
        free(c[0]);
        free(c[1]);
        free(c[2]);
    }
    free(model->coefficients);
    free(model->vertices);
    clear_rbf_model(model);
}

int kernel_type_known(int type)
{
    // The range test relies on the kernel constants having no gaps between these two.
    return type >= RBF_GAUSSIAN && type <= RBF_THIN_PLATE;
}

void report_unknown_kernel()
{
    printf("Error: invalid RBF type in phi\n");
    fflush(stdout);
}

int all_finite(const double* values, size_t count)
{
    // A single infinite or non-number entry would spread through the factorisation into every
    // solution, so callers test the kernel matrix first.
    for (size_t i = 0; i < count; ++i)
        if (!isfinite(values[i]))
            return 0;
    return 1;
}

// Vertices per call of dgetrs_ (three right-hand sides each) in a model build.
const int32_t kSolveBlockVertices = 32;

// Shared by the blocks of one build. factors and pivots are just read; a block writes the
// coefficient arrays of its own vertices, and the failure fields under the mutex.
struct solve_job {
    rbf_model* model;
    int32_t total;  // listed vertices
    const delta_set* sets;
    int n;
    const double* factors;  // LU factors of the kernel matrix, n x n
    const int* pivots;
    parallel_failure failure;  // lowest block wins
    int info;                  // dgetrs_'s code for the recorded block
};

// A block's failure, recorded as parallel_loop.h says; dgetrs_'s code goes
// with it while that block holds the record (a lower block that takes it
// later writes its own), and the message is printed once after the loop.
void record_solve_failure(solve_job* job, int index, int status, int info, void* mutex, void (*lock)(void*),
                          void (*unlock)(void*))
{
    record_parallel_failure(&job->failure, index, status, mutex, lock, unlock);
    // The mutex is not recursive, so it is taken again after record_parallel_failure has released
    // it. A lower block may take the record between the two locks, which is why the index is
    // compared before info is written.
    lock(mutex);
    if (job->failure.index == index)
        job->info = info;
    unlock(mutex);
}

// One block of listed vertices: their 3 x count right-hand sides side by side
// (column 3j + c: component c of the j-th vertex's deltas over the poses),
// solved in one call, then copied into the vertices' coefficient arrays.
void solve_block_task(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*))
{
    solve_job* job = static_cast<solve_job*>(data);
    const int32_t first = index * kSolveBlockVertices;
    // The last block may be short: with 70 vertices, block 2 starts at 64 and takes 6.
    const int32_t count = job->total - first < kSolveBlockVertices ? job->total - first : kSolveBlockVertices;
    const int n = job->n;
    const size_t column = static_cast<size_t>(n);
    // The 3LL makes the size a 64-bit product, so a large n does not overflow an int.
    double* rhs = core_alloc<double>(3LL * count * n);
    if (!rhs) {
        record_solve_failure(job, index, STATUS_ALLOCATION_FAILED, 0, mutex, lock, unlock);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const vec3* deltas = job->sets[i].deltas;
        for (int32_t j = 0; j < count; ++j) {
            const vec3* d = &deltas[job->model->vertices[first + j]];
            // With n = 4, vertex j = 2 and pose i = 1, x goes to rhs[25], y to rhs[29] and z to
            // rhs[33]: one column of n values per component, as the solver expects.
            double* b = &rhs[3 * static_cast<size_t>(j) * column + static_cast<size_t>(i)];
            b[0] = d->x;
            b[column] = d->y;
            b[2 * column] = d->z;
        }
    }
    // The solution overwrites rhs. The factors are not changed by the solve, so blocks can share
    // them at the same time.
    const int info = lu_solve(LU_COLUMN_MAJOR, 'N', n, 3 * count, job->factors, n, job->pivots, rhs, n);
    if (info != 0) {
        // This block's coefficient arrays stay unfilled; build_rbf_model releases the whole model
        // when the status is not 0.
        record_solve_failure(job, index, STATUS_LU_FAILED, info, mutex, lock, unlock);
    } else {
        for (int32_t j = 0; j < count; ++j) {
            double* const* c = &job->model->coefficients[3 * static_cast<size_t>(job->model->vertices[first + j])];
            for (int axis = 0; axis < 3; ++axis)
                memcpy(c[axis], &rhs[(3 * static_cast<size_t>(j) + static_cast<size_t>(axis)) * column],
                       column * sizeof(double));
        }
    }
    free(rhs);
}

// The coefficients of the model's first `total` listed vertices (n >= 0):
// the kernel matrix factored once, then every vertex's right-hand sides solved
// against the factors in blocks, in parallel.
int solve_model(rbf_model* model, int32_t total, const delta_set* sets, int n, const double* kernel_matrix)
{
    if (n < 1)
        return STATUS_OK;  // nothing to solve
    const size_t size = static_cast<size_t>(n);
    int* pivots = core_alloc<int>(n);
    double* factors = core_alloc<double>(static_cast<long long>(n) * n);
    int status = pivots && factors ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    if (status == STATUS_OK) {
        // Factoring destroys its input, so it works on a copy and the caller's kernel matrix stays
        // intact.
        memcpy(factors, kernel_matrix, size * size * sizeof(double));
        // rbf_phi depends on its two poses through their squared distance alone, so a matrix of
        // its values between poses is symmetric and reads the same by rows or by columns. A
        // positive info means an exactly zero pivot, which two identical poses can cause by giving
        // two equal rows.
        const int info = lu_factor(LU_COLUMN_MAJOR, n, n, factors, n, pivots);
        if (info != 0) {
            printf("LAPACK dgetrf error code: %d\n", info);
            fflush(stdout);
            status = STATUS_LU_FAILED;
        }
    }
    if (status == STATUS_OK) {
        solve_job job{model, total, sets, n, factors, pivots, no_parallel_failure(), 0};
        // Rounded up so that a partial block is counted: 70 vertices give (70 + 31) / 32 = 3
        // blocks.
        const int blocks = static_cast<int>((total + kSolveBlockVertices - 1) / kSolveBlockVertices);
        parallel_for(0, blocks, &job, solve_block_task);
        // parallel_for has returned, so all tasks are done and the record can be read without the
        // lock.
        status = job.failure.status;
        if (status == STATUS_LU_FAILED) {
            printf("LAPACK dgetrs error code: %d\n", job.info);
            fflush(stdout);
        }
    }
    // Both pointers are freed on every path; free accepts the null left by a failed allocation.
    free(pivots);
    free(factors);
    return status;
}

}  // namespace

// ---- delta sets ---------------------------------------------------------------

int create_delta_set(delta_set* set, int32_t n)
{
    // Zeroed first, so that free_delta_set finds valid or null pointers if one of the two
    // allocations fails.
    memset(set, 0, sizeof(*set));
    set->indices = core_alloc<int32_t>(n);
    // Deltas start at zero because unlisted entries are read too: a model build reads every pose's
    // delta for each vertex that any pose lists.
    set->deltas = core_alloc_zeroed<vec3>(n);
    if (!set->indices || !set->deltas) {
        free_delta_set(set);  // leaves the record zeroed
        return STATUS_ALLOCATION_FAILED;
    }
    set->capacity = n;
    set->count = 0;
    return STATUS_OK;
}

int create_delta_set_cleared(delta_set* set, int32_t n)
{
    int status = create_delta_set(set, n);
    if (status == STATUS_OK && n > 0)
        memset(set->deltas, 0, static_cast<size_t>(n) * sizeof(vec3));
    return status;
}

void free_delta_set(delta_set* set)
{
    free(set->indices);
    free(set->deltas);
    // With the pointers zeroed, a second free of the same set does nothing.
    memset(set, 0, sizeof(*set));
}

int make_delta_set(delta_set* set, const point* posed, const point* rest, int32_t n)
{
    if (n < 0 || n > set->capacity)
        return STATUS_SIZE_MISMATCH;
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        vec3* d = &set->deltas[k];
        // The delta leads from the posed point to the rest point: rest (1, 0, 0) and posed (1, 2,
        // 0) give (0, -2, 0).
        vec3_sub(d, &rest[k], &posed[k]);
        // A tiny delta is left out of the list, but its value stays in deltas[k].
        if (!is_zero_delta(d))
            set->indices[count++] = k;
    }
    set->count = count;
    // The capacity becomes this pose's vertex count, which evaluate_rbf requires to be equal
    // across the sets, the model and the output. A later call with a larger n is refused.
    set->capacity = n;
    return STATUS_OK;
}

// out_list needs room for every distinct listed vertex, at most seen_bytes of them. On failure
// *out_count is 0 and the list is not written.
int delta_index_union(int32_t* out_list, int32_t* out_count, const delta_set* sets, int n, int32_t seen_bytes)
{
    *out_count = 0;
    // This must come before the union is collected, since each listed vertex is used there as an
    // index into seen without a further test.
    if (!listed_within(sets, n, seen_bytes))
        return STATUS_SIZE_MISMATCH;
    unsigned char* seen = core_alloc_zeroed<unsigned char>(seen_bytes);
    if (!seen)
        return STATUS_ALLOCATION_FAILED;
    *out_count = collect_union(out_list, sets, n, seen);
    free(seen);
    return STATUS_OK;
}

int sum_delta_sets(delta_set* out, const delta_set* sets, int n, int32_t seen_bytes)
{
    // A listed vertex indexes both seen and out's arrays, so the smaller of the two sizes is the
    // limit.
    int32_t limit = seen_bytes < out->capacity ? seen_bytes : out->capacity;
    if (!listed_within(sets, n, limit))
        return STATUS_SIZE_MISMATCH;
    unsigned char* seen = core_alloc_zeroed<unsigned char>(seen_bytes);
    if (!seen)
        return STATUS_ALLOCATION_FAILED;
    int32_t count = 0;
    for (int j = 0; j < n; ++j) {
        const delta_set* s = &sets[j];
        for (int32_t i = 0; i < s->count; ++i) {
            int32_t k = s->indices[i];
            // The sum builds on what out->deltas already holds, so out must start cleared to get
            // the sets' plain sum. If two sets give vertex 3 the deltas (1, 0, 0) and (0, 2, 0),
            // it ends at (1, 2, 0) and is listed once.
            vec3_add(&out->deltas[k], &out->deltas[k], &s->deltas[k]);
            if (!seen[k]) {
                seen[k] = 1;
                out->indices[count++] = k;
            }
        }
    }
    out->count = count;
    free(seen);
    return STATUS_OK;
}

void rotate_deltas(delta_set* set, const mat3* matrix)
{
    rotate_job job{set, matrix};
    parallel_for(0, set->count, &job, rotate_task);
}

void apply_deltas(point* out, const point* in, const delta_set* set, const int32_t* index_map)
{
    apply_job job{out, in, set, index_map};
    parallel_for(0, set->count, &job, apply_task);
}

// ---- vertex normals and frames ----------------------------------------------

void triangle_normal(vec3* out, const triangle* t, const point* points)
{
    vec3 a, b, n;
    // Both edges run towards corner 0; the two reversals cancel, so the direction agrees with
    // vertex_normal. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give +z. A triangle without area
    // gives non-numbers.
    vec3_sub(&a, &points[t->v[0]], &points[t->v[1]]);
    vec3_sub(&b, &points[t->v[0]], &points[t->v[2]]);
    vec3_cross(&n, &a, &b);
    vec3_normalize(out, &n);
}

double triangle_double_area(const triangle* t, const point* points)
{
    vec3 a, b, n;
    vec3_sub(&a, &points[t->v[0]], &points[t->v[1]]);
    vec3_sub(&b, &points[t->v[0]], &points[t->v[2]]);
    vec3_cross(&n, &a, &b);
    // The cross product's length is the parallelogram's area: a right triangle with legs of 1
    // gives 1, twice its area of 0.5.
    return vec3_length(&n);
}

int vertex_normal(vec3* out, const point* points, const triangle* triangles, int32_t count)
{
    vec3 sum;
    vec3_zero(&sum);
    for (int32_t i = 0; i < count; ++i) {
        const triangle* t = &triangles[i];
        vec3 a, b, n;
        vec3_sub(&a, &points[t->v[1]], &points[t->v[0]]);
        vec3_sub(&b, &points[t->v[2]], &points[t->v[0]]);
        vec3_cross(&n, &a, &b);
        // The cross products are added without normalising, so each triangle counts in proportion
        // to its area and a degenerate one adds nothing.
        vec3_add(&sum, &sum, &n);
    }
    double length = vec3_length(&sum);
    if (!(length > 0.0))  // no triangles, all degenerate, or cancelling (or NaN)
        return STATUS_ZERO_VERTEX_NORMAL;
    vec3_normalize(out, &sum);
    return STATUS_OK;
}

int vertex_frame(frame* out, int32_t v, const point* points, const adjacency* adjacency)
{
    // The parameter hides the type of the same name, so the struct keyword is needed here.
    const struct adjacency* a = &adjacency[v];
    if (a->count < 1 || !a->triangles)  // no triangle to take a normal or an edge from
        return STATUS_ZERO_VERTEX_NORMAL;
    vec3 normal;
    int status = vertex_normal(&normal, points, a->triangles, a->count);
    if (status != STATUS_OK)
        return status;
    const triangle* first = &a->triangles[0];
    // w is another corner of the first triangle: for {5, 7, 9}, vertex 5 takes 7, while 7 and 9
    // take 5. The frame thus depends on which triangle comes first and on its corner order, so
    // deltas must be converted back with the same adjacency and points they were converted with.
    int32_t w = first->v[0] == v ? first->v[1] : first->v[0];
    vec3 edge, cross;
    vec3_sub(&edge, &points[v], &points[w]);
    vec3_cross(&cross, &normal, &edge);
    if (!(vec3_length(&cross) > 0.0))  // w on v, or the edge along the normal: no binormal
        return STATUS_ZERO_VERTEX_NORMAL;
    vec3_normalize(&out->binormal, &cross);
    out->normal = normal;
    // Normal and binormal are perpendicular unit vectors, so the tangent needs no normalising.
    // With normal +z and w in direction +x from v, the binormal is -y and the tangent +x: it
    // points towards w within the plane of the normal. spline_param is not written.
    vec3_cross(&out->tangent, &normal, &out->binormal);
    return STATUS_OK;
}

int delta_from_frame(vec3* out, int32_t vertex, const vec3* delta, const point* points,
                     const adjacency* adjacency)
{
    frame f;
    int status = vertex_frame(&f, vertex, points, adjacency);
    if (status != STATUS_OK)
        return status;
    // The copy is needed because from_frames_task passes the same record as delta and out, and
    // writing out->x would spoil the two lines after it. With tangent +x, normal +z and binormal
    // -y, (1, 2, 3) becomes (1, -3, 2); deltas_to_frames turns that back into (1, 2, 3).
    const vec3 d = *delta;
    out->x = f.tangent.x * d.x + f.normal.x * d.y + f.binormal.x * d.z;
    out->y = f.tangent.y * d.x + f.normal.y * d.y + f.binormal.y * d.z;
    out->z = f.tangent.z * d.x + f.normal.z * d.y + f.binormal.z * d.z;
    return STATUS_OK;
}

int deltas_to_frames(delta_set* out, const delta_set* in, const point* points, const adjacency* adjacency)
{
    if (out->capacity < in->capacity)
        return STATUS_SIZE_MISMATCH;
    to_frames_job job{out, in, points, adjacency, no_parallel_failure()};
    parallel_for(0, in->count, &job, to_frames_task);
    // Set even when some vertex had no frame: the list is then complete, with zero deltas for
    // those vertices. Deltas of unlisted vertices in out keep their old values.
    out->capacity = in->capacity;
    out->count = in->count;
    return job.failure.status;
}

int deltas_from_frames(delta_set* set, const point* points, const adjacency* adjacency)
{
    from_frames_job job{set, points, adjacency, no_parallel_failure()};
    parallel_for(0, set->count, &job, from_frames_task);
    return job.failure.status;
}

// ---- radial-basis interpolation ------------------------------------------------

double squared_distance(const double* a, const double* b, int dims)
{
    double sum = 0.0;
    for (int i = 0; i < dims; ++i) {
        double d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

double rbf_phi(const double* a, const double* b, int dims, int type, double eps)
{
    double r2 = squared_distance(a, b, dims);
    switch (type) {
    case RBF_GAUSSIAN:
        // This is exp(-r2 / (2 eps^2)): r2 = 2 and eps = 1 give exp(-1), about 0.368. With eps = 0
        // and coincident poses it is 0 / 0, which rbf_kernel_row refuses.
        return exp(r2 / (-2.0 * eps * eps));
    case RBF_MULTIQUADRIC:
        // r2 = 9 and eps = 4 give 5, and the inverse form below gives 0.2.
        return sqrt(r2 + eps * eps);
    case RBF_INVERSE_MULTIQUADRIC:
        return 1.0 / sqrt(r2 + eps * eps);
    case RBF_THIN_PLATE:
        // r^2 log(r) tends to 0 at r = 0, but computing it there would multiply 0 by minus
        // infinity and give a non-number.
        if (r2 <= 0.0)
            return 0.0;
        return r2 * log(sqrt(r2) / eps);
    default:
        report_unknown_kernel();
        return 0.0;
    }
}

int rbf_kernel_row(double* row, const double* query, const double* poses, int n, int dims, int type, double eps)
{
    // Tested up front because rbf_phi answers an unknown type with 0, a finite value that the
    // check below would let through.
    if (!kernel_type_known(type)) {
        report_unknown_kernel();
        return STATUS_UNKNOWN_KERNEL;
    }
    // Poses lie back to back with dims values each, so with dims = 3 pose 2 starts at offset 6.
    const size_t stride = static_cast<size_t>(dims > 0 ? dims : 0);
    // Checked before anything is written, so that a refused row stays as it was.
    for (int i = 0; i < n; ++i)
        if (!isfinite(rbf_phi(query, poses + static_cast<size_t>(i) * stride, dims, type, eps)))
            return STATUS_DEGENERATE_INPUT;
    // The second pass computes the same values again, so the check needs no scratch array.
    for (int i = 0; i < n; ++i)
        row[i] = rbf_phi(query, poses + static_cast<size_t>(i) * stride, dims, type, eps);
    return STATUS_OK;
}

void weighted_sum(vec3* out, int n, double* const* coefficients, const double* weights)
{
    // The totals are kept in locals and stored once at the end; n < 1 gives the zero vector.
    double x = 0.0, y = 0.0, z = 0.0;
    for (int i = 0; i < n; ++i) {
        x += coefficients[0][i] * weights[i];
        y += coefficients[1][i] * weights[i];
        z += coefficients[2][i] * weights[i];
    }
    vec3_set(out, x, y, z);
}

// The layout argument is ignored: a is taken column by column, whatever is passed. a is
// overwritten with its factors.
int lu_factor(int /*layout*/, int m, int n, double* a, int lda, int* ipiv)
{
    int info = 0;
    dgetrf_(&m, &n, a, &lda, ipiv, &info);
    return info;
}

// a and ipiv must come from lu_factor. b holds nrhs right-hand sides, ldb entries apart, and is
// overwritten with the solutions.
int lu_solve(int /*layout*/, char trans, int n, int nrhs, const double* a, int lda, const int* ipiv, double* b,
             int ldb)
{
    int info = 0;
    dgetrs_(&trans, &n, &nrhs, a, &lda, ipiv, b, &ldb, &info, 1);
    return info;
}

int solve_linear_system(double* x, const double* rhs, int n, const double* matrix)
{
    if (n < 1)
        return STATUS_OK;  // nothing to solve
    const size_t size = static_cast<size_t>(n);
    int* pivots = core_alloc<int>(n);
    double* copy = core_alloc<double>(static_cast<long long>(n) * n);
    int status = pivots && copy ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    if (status == STATUS_OK) {
        memcpy(copy, matrix, size * size * sizeof(double));
        // The solve works in place, so the right-hand side is first moved into x; memmove allows x
        // and rhs to be the same array. x is therefore overwritten even when the factorisation
        // fails.
        memmove(x, rhs, size * sizeof(double));
        int info = lu_factor(LU_COLUMN_MAJOR, n, n, copy, n, pivots);
        if (info != 0) {
            printf("LAPACK dgetrf error code: %d\n", info);
            fflush(stdout);
            status = STATUS_LU_FAILED;
        } else {
            info = lu_solve(LU_COLUMN_MAJOR, 'N', n, 1, copy, n, pivots, x, n);
            if (info != 0) {
                printf("LAPACK dgetrs error code: %d\n", info);
                fflush(stdout);
                status = STATUS_LU_FAILED;
            }
        }
    }
    free(pivots);
    free(copy);
    return status;
}

// Each of the three components factors the matrix anew through solve_linear_system, whereas
// solve_model shares one factorisation among all its vertices. k must lie within every set's
// capacity, which is not tested here.
int solve_vertex(double* const* coefficients, int32_t k, const double* kernel_matrix, const delta_set* sets,
                 int n)
{
    if (n > 0 && !all_finite(kernel_matrix, static_cast<size_t>(n) * static_cast<size_t>(n)))
        return STATUS_DEGENERATE_INPUT;
    double* rhs = core_alloc<double>(n);
    int status = rhs ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    for (int c = 0; c < 3 && status == STATUS_OK; ++c) {
        for (int i = 0; i < n; ++i)
            rhs[i] = component(&sets[i].deltas[k], c);
        status = solve_linear_system(coefficients[c], rhs, n, kernel_matrix);
    }
    free(rhs);
    return status;
}

int build_rbf_model(rbf_model* model, const delta_set* sets, int n, int32_t capacity,
                    const double* kernel_matrix)
{
    // The old pointers are dropped without being freed, so a model that still owns arrays must go
    // through free_rbf_model first.
    clear_rbf_model(model);
    if (n < 0 || capacity < 0)
        return STATUS_ALLOCATION_FAILED;
    // Every set's delta of every union vertex is read, listed there or not.
    int32_t limit = capacity;
    for (int i = 0; i < n; ++i)
        if (sets[i].capacity < limit)
            limit = sets[i].capacity;
    if (!listed_within(sets, n, limit))
        return STATUS_SIZE_MISMATCH;
    if (n > 0 && !all_finite(kernel_matrix, static_cast<size_t>(n) * static_cast<size_t>(n)))
        return STATUS_DEGENERATE_INPUT;
    model->capacity = capacity;
    // Vertex k owns the pointers 3k to 3k + 2. Zeroed entries let release_model run after a
    // partial allocation, and a null tells evaluate_rbf that the model was not built with that
    // vertex.
    model->coefficients = core_alloc_zeroed<double*>(3LL * capacity);
    model->vertices = core_alloc<int32_t>(capacity);
    unsigned char* seen = core_alloc_zeroed<unsigned char>(capacity);
    int status = model->coefficients && model->vertices && seen ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    // The union goes straight into the model's list; its arrays follow.
    const int32_t total = status == STATUS_OK ? collect_union(model->vertices, sets, n, seen) : 0;
    free(seen);
    for (int32_t j = 0; j < total && status == STATUS_OK; ++j) {
        double** c = &model->coefficients[3 * static_cast<size_t>(model->vertices[j])];
        for (int axis = 0; axis < 3; ++axis)
            c[axis] = core_alloc<double>(n);
        if (!c[0] || !c[1] || !c[2])
            status = STATUS_ALLOCATION_FAILED;
    }
    // Without a listed vertex there is nothing to solve, and the result is a valid empty model.
    if (status == STATUS_OK && total > 0)
        status = solve_model(model, total, sets, n, kernel_matrix);
    if (status != STATUS_OK) {
        // The count is passed explicitly because the -1 that free_rbf_model looks for has not been
        // written yet.
        release_model(model, total);
        return status;
    }
    // The -1 ends the vertex list. When every vertex is listed there is no room for it, and
    // readers stop at capacity instead.
    if (total < capacity)
        model->vertices[total] = -1;
    return STATUS_OK;
}

int evaluate_rbf(delta_set* out, const double* query, const delta_set* sets, const double* poses, int n,
                 int dims, int type, const rbf_model* model, double eps)
{
    const int32_t capacity = model->capacity;
    // A cleared model has no coefficients and is refused here, even when the capacities agree at
    // 0.
    if (out->capacity != capacity || !model->coefficients)
        return STATUS_SIZE_MISMATCH;
    for (int j = 0; j < n; ++j)
        if (sets[j].capacity != capacity)
            return STATUS_SIZE_MISMATCH;
    if (!listed_within(sets, n, capacity))
        return STATUS_SIZE_MISMATCH;

    double* weights = core_alloc<double>(n);
    int32_t* order = core_alloc<int32_t>(capacity);
    unsigned char* seen = core_alloc_zeroed<unsigned char>(capacity);
    int status = (weights && order && seen) ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    // All checks and allocations come before the first write to out, so a failed call leaves it as
    // it was.
    if (status == STATUS_OK)
        status = rbf_kernel_row(weights, query, poses, n, dims, type, eps);
    int32_t total = 0;
    if (status == STATUS_OK) {
        total = collect_union(order, sets, n, seen);
        // sets supply just the vertex lists here; the values come from the model. n must be the
        // pose count the model was built with, since each coefficient array holds that many
        // entries and its length cannot be tested.
        for (int32_t j = 0; j < total && status == STATUS_OK; ++j)
            if (!model->coefficients[3 * static_cast<size_t>(order[j])])
                status = STATUS_SIZE_MISMATCH;  // a vertex the model was not built with
    }
    if (status == STATUS_OK) {
        for (int32_t j = 0; j < total; ++j) {
            const int32_t k = order[j];
            // If the query equals pose i, and the kernel type and eps match the build, the weights
            // are row i of the kernel matrix and the sum returns that pose's own delta up to
            // rounding. Deltas of vertices outside the union keep their old values.
            weighted_sum(&out->deltas[k], n, &model->coefficients[3 * static_cast<size_t>(k)], weights);
            out->indices[j] = k;
        }
        out->count = total;
    }
    free(weights);
    free(order);
    free(seen);
    return status;
}

// Resets the record without freeing anything; owned arrays must have been freed before.
void clear_rbf_model(rbf_model* model)
{
    model->vertices = nullptr;
    model->coefficients = nullptr;
    model->capacity = 0;
}

void free_rbf_model(rbf_model* model)
{
    if (model->vertices && model->coefficients) {
        // The loop ends at the -1 or, for a full list, at capacity. A cleared model skips it, and
        // the two frees below then receive null.
        for (int32_t j = 0; j < model->capacity && model->vertices[j] != -1; ++j) {
            double** c = &model->coefficients[3 * static_cast<size_t>(model->vertices[j])];
            free(c[0]);
            free(c[1]);
            free(c[2]);
        }
    }
    free(model->coefficients);
    free(model->vertices);
    clear_rbf_model(model);
}
