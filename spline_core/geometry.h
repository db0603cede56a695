// geometry.h: value records of the spline core and the small operations on them.
//
// Records: point (x, y, z, w; w = 1 for positions), vec3 (x, y, z), mat3 (nine
// doubles, row by row, M v = rows dotted with v), transform (R then t, maps p to
// R p + t; all zero means "not set", it is not the identity) and frame
// (spline_param, then unit tangent, normal, binormal = columns 0, 1, 2 of its
// mat3). A point is a vec3 with a trailing w, so a point may be passed wherever
// a vec3 is read or written; such operations touch only x, y and z. Write a
// point literal as point{{x, y, z}, w}, or use point_set.
//
// Conventions:
//  - outputs come first; an output may be the same record as an input;
//  - approximate equality is |a - b| < 1e-7 (strict);
//  - rotations are right-handed about a normalised axis, on column vectors;
//  - predicates return 1 or 0; functions that can fail return a status code
//    (spline_core/status.h): solve_cubic_newton 0 or 22, alloc_or_fail 0 or 1.
//  - zero lengths and determinants are not tested (vec3_normalize,
//    vec3_project, mat3_inverse, transform_inverse, inverse_lerp give
//    non-numbers); callers test lengths first where a zero can occur.
//
// Seven operations are exported under their own names (spline_core/exports.h):
// dr_julius_hibbert (vec3_add), jacqueline_bouvier (distance), mrs_alice
// (R p + t), kang_and_kodos (mat3_mul_vec), dr_j_loren_pryor (transform copy),
// princess_kashmir and sherri_and_terri (both return 0).
//
// The scalar and vector primitives the loops use most are inline (definitions
// at the end of this header); the exported names stay out of line.
//
// Nothing here allocates except alloc_or_fail (the caller frees the block with
// free). All functions are pure and safe from any thread; print_transform
// writes to standard output.
#pragma once

#include <math.h>
#include <stdint.h>

struct vec3 {
    double x, y, z;
};

struct point : vec3 {
    double w;
};

struct mat3 {
    double m[3][3];  // m[row][column]
};

struct transform {
    mat3 rotation_matrix;
    vec3 translation;
};

struct frame {
    double spline_param;
    vec3 tangent;
    vec3 normal;
    vec3 binormal;
};

static_assert(sizeof(vec3) == 24, "vec3 is three doubles");
static_assert(sizeof(point) == 32, "point is four doubles");
static_assert(sizeof(mat3) == 72, "mat3 is nine doubles");
static_assert(sizeof(transform) == 96, "transform is twelve doubles");
static_assert(sizeof(frame) == 80, "frame is ten doubles");

// ---- scalars ---------------------------------------------------------------

constexpr double kPi = 3.141592653589793;     // pi, the nearest double
constexpr double kTwoPi = 6.283185307179586;  // 2 pi, the nearest double

inline int approx_equal(double a, double b);                    // |a - b| < 1e-7
inline int approx_equal_tol(double a, double b, double tolerance);
inline double lerp(double a, double b, double t);               // a + (b - a) t
inline double inverse_lerp(double a, double b, double x);       // (x - a) / (b - a), no zero test
inline double inverse_lerp_clamped(double a, double b, double x);  // the same limited to [0, 1]
inline double clamp(double x, double lo, double hi);

// Polynomial arc cosine for x in [-1, 1] (not clamped), within 1e-4 of acos.
inline double fast_acos(double x);

// Root of a t^3 + b t^2 + c t + d by Newton's method from t = 0.5, iterates
// clamped to [0, 1], at most 20 steps. Returns 0 when two iterates differ by
// less than tolerance (the last, unclamped, in *out), and also when the
// derivative is exactly 0 (then *out = 0). Returns 22 after printing a message
// when it does not converge; *out is then the last iterate.
int solve_cubic_newton(double* out, double a, double b, double c, double d, double tolerance);

// Allocates size bytes into *out. Returns 1 with *out null when that fails
// (or size is negative), else 0. The caller frees the block.
int alloc_or_fail(void** out, int size);

int return_five();
int double_int(int n);  // 2 n (wraps instead of overflowing)

// ---- vectors ---------------------------------------------------------------

inline point* point_set(point* out, double x, double y, double z);  // w = 1
inline vec3* vec3_set(vec3* out, double x, double y, double z);
inline void vec3_zero(vec3* out);
inline void vec3_copy(vec3* out, const vec3* v);
inline void vec3_add(vec3* out, const vec3* a, const vec3* b);
inline void vec3_sub(vec3* out, const vec3* a, const vec3* b);
inline void vec3_scale(vec3* out, const vec3* v, double s);
inline void vec3_lerp(vec3* out, const vec3* a, const vec3* b, double t);
inline double vec3_dot(const vec3* a, const vec3* b);
inline void vec3_cross(vec3* out, const vec3* a, const vec3* b);
inline double cross2d(const vec3* a, const vec3* b);  // a.x b.y - a.y b.x
inline double vec3_length(const vec3* v);
inline double vec3_distance_sq(const vec3* a, const vec3* b);
inline void vec3_normalize(vec3* out, const vec3* v);        // v times 1 / |v|
void vec3_project(vec3* out, const vec3* a, const vec3* b);  // a (a . b) / |a|^2

// Unsigned angle in [0, pi) by fast_acos; 0 for parallel and for exactly
// opposite vectors (and for zero vectors).
double vec3_angle(const vec3* a, const vec3* b);

// Angle from a to b about axis, in [-pi, pi], positive counter-clockwise about
// the axis; 0 when a and b agree in direction or the axis is (nearly) zero.
double vec3_signed_angle(const vec3* a, const vec3* b, const vec3* axis);

// Index of the component of largest magnitude; ties go to the later axis.
int vec3_largest_axis(const vec3* v);

// 0..5 -> +x, +y, +z, -x, -y, -z; any larger index gives -z.
void vec3_from_axis(vec3* out, unsigned int axis);

inline int vec3_equal(const vec3* a, const vec3* b);
inline int vec3_equal_tol(const vec3* a, const vec3* b, double tolerance);

// 1 when the first n points agree in x, y, z (approx_equal); 1 for n < 1.
int points_equal(const point* a, const point* b, int n);

// p00 (1-u)(1-v) + p10 u (1-v) + p01 (1-u) v + p11 u v, summed in that order.
void bilinear_blend(vec3* out, const vec3* p00, const vec3* p01, const vec3* p10,
                    const vec3* p11, double u, double v);

// ---- matrices and transforms -----------------------------------------------

inline void mat3_mul_vec(vec3* out, const mat3* M, const vec3* v);
void mat3_mul(mat3* out, const mat3* A, const mat3* B);  // A B
void mat3_transpose(mat3* out, const mat3* M);
double mat3_determinant(const mat3* M);
double det2(double a, double b, double c, double d);    // a d - b c
void mat3_inverse(mat3* out, const mat3* M);             // adjugate / determinant
void mat3_from_axis_angle(mat3* out, const vec3* axis, double angle);
int mat3_equal(const mat3* A, const mat3* B);

// Applying (mrs_alice) and copying (dr_j_loren_pryor) a transform are
// exported: spline_core/exports.h.
void transform_zero(transform* out);
// The transform that applies A, then B: R = R_B R_A, t = R_B t_A + t_B.
void transform_compose(transform* out, const transform* A, const transform* B);
// R' = general inverse of R, t' = -R' t.
void transform_inverse(transform* out, const transform* T);
void print_transform(const char* label, const transform* T);  // debug print to stdout

// ---- frames ----------------------------------------------------------------

void frame_to_mat3(mat3* out, const frame* f);
void mat3_to_frame(frame* out, const mat3* M);  // out's spline_param untouched
// Each of f's vectors multiplied by M; out's spline_param untouched.
void frame_rotate_by_mat3(frame* out, const mat3* M, const frame* f);
// out = R(axis, angle) v; the axis is normalised internally, not written.
void vec3_rotate_axis_angle(vec3* out, const vec3* v, const vec3* axis, double angle);
// Normalises axis and f's three vectors in place, then sets out's vectors to
// the rotated normalised ones; out's spline_param untouched; out may be f.
void frame_rotate_axis_angle(frame* out, frame* f, vec3* axis, double angle);
// Nine vector components by approx_equal, and spline_param when compare_param.
int frame_equal(const frame* a, const frame* b, int compare_param);

// ---- inline definitions ------------------------------------------------------
// The small primitives are defined here so that the library's loops over
// them (caches, searches, deformation) compile them in place. The operations
// and their order are those of the out-of-line forms they replaced, so
// results are the same to the bit.

inline int approx_equal(double a, double b)
{
    return fabs(a - b) < 1e-7 ? 1 : 0;
}

inline int approx_equal_tol(double a, double b, double tolerance)
{
    return fabs(a - b) < tolerance ? 1 : 0;
}

inline double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

inline double inverse_lerp(double a, double b, double x)
{
    return (x - a) / (b - a);
}

inline double inverse_lerp_clamped(double a, double b, double x)
{
    double f = (x - a) / (b - a);
    if (f > 1.0)
        f = 1.0;
    if (f < 0.0)
        f = 0.0;
    return f;
}

inline double clamp(double x, double lo, double hi)
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

inline double geometry_acos_poly(double x)
{
    return ((-0.02089233 * x + 0.076897503) * x - 0.212875075) * x + 1.570758334;
}

inline double fast_acos(double x)
{
    if (x >= 0.0)
        return geometry_acos_poly(x) * sqrt(1.0 - x);
    return kPi - geometry_acos_poly(-x) * sqrt(1.0 + x);
}

inline point* point_set(point* out, double x, double y, double z)
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = 1.0;
    return out;
}

inline vec3* vec3_set(vec3* out, double x, double y, double z)
{
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

inline void vec3_zero(vec3* out)
{
    out->x = 0.0;
    out->y = 0.0;
    out->z = 0.0;
}

inline void vec3_copy(vec3* out, const vec3* v)
{
    vec3_set(out, v->x, v->y, v->z);
}

inline void vec3_add(vec3* out, const vec3* a, const vec3* b)
{
    vec3_set(out, a->x + b->x, a->y + b->y, a->z + b->z);
}

inline void vec3_sub(vec3* out, const vec3* a, const vec3* b)
{
    vec3_set(out, a->x - b->x, a->y - b->y, a->z - b->z);
}

inline void vec3_scale(vec3* out, const vec3* v, double s)
{
    vec3_set(out, v->x * s, v->y * s, v->z * s);
}

inline void vec3_lerp(vec3* out, const vec3* a, const vec3* b, double t)
{
    vec3_set(out, lerp(a->x, b->x, t), lerp(a->y, b->y, t), lerp(a->z, b->z, t));
}

inline double vec3_dot(const vec3* a, const vec3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

inline void vec3_cross(vec3* out, const vec3* a, const vec3* b)
{
    vec3_set(out, a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}

inline double cross2d(const vec3* a, const vec3* b)
{
    return a->x * b->y - a->y * b->x;
}

inline double vec3_length(const vec3* v)
{
    return sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

inline double vec3_distance_sq(const vec3* a, const vec3* b)
{
    double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return dx * dx + dy * dy + dz * dz;
}

inline void vec3_normalize(vec3* out, const vec3* v)
{
    vec3_scale(out, v, 1.0 / vec3_length(v));
}

inline void mat3_mul_vec(vec3* out, const mat3* M, const vec3* v)
{
    const double(*m)[3] = M->m;
    vec3_set(out, m[0][0] * v->x + m[0][1] * v->y + m[0][2] * v->z,
             m[1][0] * v->x + m[1][1] * v->y + m[1][2] * v->z,
             m[2][0] * v->x + m[2][1] * v->y + m[2][2] * v->z);
}

inline int vec3_equal(const vec3* a, const vec3* b)
{
    return approx_equal(a->x, b->x) && approx_equal(a->y, b->y) && approx_equal(a->z, b->z);
}

inline int vec3_equal_tol(const vec3* a, const vec3* b, double tolerance)
{
    return approx_equal_tol(a->x, b->x, tolerance) && approx_equal_tol(a->y, b->y, tolerance) &&
           approx_equal_tol(a->z, b->z, tolerance);
}

// d' = M_to (M_from^T d): d given in frame `from` carried into frame `to`.
inline void carry_between_frames(vec3* out, const vec3* d, const frame* from, const frame* to)
{
    const double a = vec3_dot(&from->tangent, d);
    const double b = vec3_dot(&from->normal, d);
    const double c = vec3_dot(&from->binormal, d);
    out->x = to->tangent.x * a + to->normal.x * b + to->binormal.x * c;
    out->y = to->tangent.y * a + to->normal.y * b + to->binormal.y * c;
    out->z = to->tangent.z * a + to->normal.z * b + to->binormal.z * c;
}
