// geometry.cpp: vector, matrix, transform and frame operations.
#include "spline_core/geometry.h"

#include "spline_core/alloc.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- scalars ---------------------------------------------------------------

int solve_cubic_newton(double* out, double a, double b, double c, double d, double tolerance)
{
    double t = 0.5;
    int steps = 0;
    for (;;) {
        double slope = 3.0 * a * t * t + 2.0 * b * t + c;
        // The comparison is exact: a tiny non-zero slope goes on to a huge step, which the clamp
        // below pulls back to an end of [0, 1].
        if (slope == 0.0) {
            *out = 0.0;
            return STATUS_OK;
        }
        double value = a * t * t * t + b * t * t + c * t + d;
        double t_new = t - value / slope;
        // The unclamped step is compared with the clamped t, so a root outside [0, 1] does not
        // settle. For t - 2 (c = 1, d = -2) each step gives t_new = 2 while t is held at 1, and
        // after 20 steps the result is STATUS_NOT_CONVERGED with *out = 2.
        if (fabs(t_new - t) < tolerance) {
            *out = t_new;
            return STATUS_OK;
        }
        t = t_new;
        if (t > 1.0)
            t = 1.0;
        else if (t < 0.0)
            t = 0.0;
        if (++steps >= 20) {
            printf("Newton's method failed to converge. a: %f, b: %f, c: %f, d: %f\n", a, b, c, d);
            *out = t_new;
            return STATUS_NOT_CONVERGED;
        }
    }
}

int alloc_or_fail(void** out, int size)
{
    *out = core_alloc<unsigned char>(size);  // null for a negative size
    return *out ? STATUS_OK : STATUS_ALLOCATION_FAILED;
}

int return_five()
{
    return 5;
}

int double_int(int n)
{
    // Signed overflow would be undefined, so the doubling is done unsigned: n = 1073741824 gives
    // -2147483648.
    return static_cast<int>(static_cast<unsigned int>(n) * 2u);
}

int princess_kashmir()
{
    return 0;
}

int sherri_and_terri()
{
    return 0;
}

// ---- vectors ---------------------------------------------------------------

void dr_julius_hibbert(vec3* out, const vec3* a, const vec3* b)
{
    vec3_add(out, a, b);
}

double jacqueline_bouvier(const vec3* a, const vec3* b)
{
    vec3 d;
    vec3_sub(&d, a, b);
    return sqrt(vec3_dot(&d, &d));
}

// The result lies along the first vector, a, not along b: a = (2, 0, 0) and b = (3, 4, 0) give the
// factor 6 / 4 = 1.5 and the result (3, 0, 0).
void vec3_project(vec3* out, const vec3* a, const vec3* b)
{
    vec3_scale(out, a, vec3_dot(a, b) / vec3_dot(a, a));
}

double vec3_angle(const vec3* a, const vec3* b)
{
    vec3 na, nb;
    vec3_normalize(&na, a);
    vec3_normalize(&nb, b);
    double c = vec3_dot(&na, &nb);
    // Rounding can push the dot product just past 1, where fast_acos would take the root of a
    // negative number. The non-number from a zero vector fails both comparisons and also ends at
    // 0.
    if (c > -1.0 && c < 1.0)
        return fast_acos(c);
    return 0.0;
}

double vec3_signed_angle(const vec3* a, const vec3* b, const vec3* axis)
{
    vec3 na, nb;
    vec3_normalize(&na, a);
    vec3_normalize(&nb, b);
    double d = vec3_dot(&na, &nb);
    // Since cos(x) is about 1 - x^2 / 2, this treats angles below roughly 4.5e-4 radians as 0.
    if (approx_equal(d, 1.0))
        return 0.0;
    if (approx_equal(vec3_length(axis), 0.0))
        return 0.0;
    vec3 n, c;
    vec3_normalize(&n, axis);
    vec3_cross(&c, &na, &nb);
    // The part of the cross product along the axis is the sine and d the cosine, so the axis
    // chooses the sign: +x to +y about +z gives pi / 2, and about -z gives -pi / 2. The axis
    // should be perpendicular to both vectors, otherwise the sine part comes out too small.
    return atan2(vec3_dot(&c, &n), d);
}

int vec3_largest_axis(const vec3* v)
{
    double x = fabs(v->x), y = fabs(v->y), z = fabs(v->z);
    if (x > y && x > z)
        return 0;
    // y need not be compared with x here: the first test failed, so x is at most y or at most z,
    // and y > z then makes y at least x.
    if (y > z)
        return 1;
    return 2;
}

void vec3_from_axis(vec3* out, unsigned int axis)
{
    switch (axis) {
    case 0: vec3_set(out, 1.0, 0.0, 0.0); break;
    case 1: vec3_set(out, 0.0, 1.0, 0.0); break;
    case 2: vec3_set(out, 0.0, 0.0, 1.0); break;
    case 3: vec3_set(out, -1.0, 0.0, 0.0); break;
    case 4: vec3_set(out, 0.0, -1.0, 0.0); break;
    default: vec3_set(out, 0.0, 0.0, -1.0); break;
    }
}

int points_equal(const point* a, const point* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (!vec3_equal(&a[i], &b[i]))
            return 0;
    return 1;
}

void bilinear_blend(vec3* out, const vec3* p00, const vec3* p01, const vec3* p10,
                    const vec3* p11, double u, double v)
{
    // The four weights sum to 1. With u = 0.25 and v = 0.5 they are w00 = 0.375, w10 = 0.125, w01
    // = 0.375 and w11 = 0.125.
    double w00 = (1.0 - u) * (1.0 - v);
    double w10 = u * (1.0 - v);
    double w01 = (1.0 - u) * v;
    double w11 = u * v;
    vec3_set(out, p00->x * w00 + p10->x * w10 + p01->x * w01 + p11->x * w11,
             p00->y * w00 + p10->y * w10 + p01->y * w01 + p11->y * w11,
             p00->z * w00 + p10->z * w10 + p01->z * w01 + p11->z * w11);
}

// ---- matrices and transforms -----------------------------------------------

void kang_and_kodos(vec3* out, const mat3* M, const vec3* v)
{
    mat3_mul_vec(out, M, v);
}

void mat3_mul(mat3* out, const mat3* A, const mat3* B)
{
    // The product is built in a local because out may be A or B, whose entries are still being
    // read.
    mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = A->m[i][0] * B->m[0][j] + A->m[i][1] * B->m[1][j] + A->m[i][2] * B->m[2][j];
    *out = r;
}

void mat3_transpose(mat3* out, const mat3* M)
{
    // Without the local, a transpose in place would read back entries it had already overwritten.
    mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = M->m[j][i];
    *out = r;
}

double det2(double a, double b, double c, double d)
{
    return a * d - b * c;
}

double mat3_determinant(const mat3* M)
{
    const double(*m)[3] = M->m;
    // Cofactor expansion along the first row; the middle term carries the minus sign.
    return m[0][0] * det2(m[1][1], m[1][2], m[2][1], m[2][2]) -
           m[0][1] * det2(m[1][0], m[1][2], m[2][0], m[2][2]) +
           m[0][2] * det2(m[1][0], m[1][1], m[2][0], m[2][1]);
}

void mat3_inverse(mat3* out, const mat3* M)
{
    const double(*m)[3] = M->m;
    double det = mat3_determinant(M);
    mat3 r;
    // Row and column are swapped to form the adjugate: entry [0][1] uses the minor without row 1
    // and column 0. Entries whose row and column add up to an odd number are negated.
    r.m[0][0] = det2(m[1][1], m[1][2], m[2][1], m[2][2]) / det;
    r.m[0][1] = -det2(m[0][1], m[0][2], m[2][1], m[2][2]) / det;
    r.m[0][2] = det2(m[0][1], m[0][2], m[1][1], m[1][2]) / det;
    r.m[1][0] = -det2(m[1][0], m[1][2], m[2][0], m[2][2]) / det;
    r.m[1][1] = det2(m[0][0], m[0][2], m[2][0], m[2][2]) / det;
    r.m[1][2] = -det2(m[0][0], m[0][2], m[1][0], m[1][2]) / det;
    r.m[2][0] = det2(m[1][0], m[1][1], m[2][0], m[2][1]) / det;
    r.m[2][1] = -det2(m[0][0], m[0][1], m[2][0], m[2][1]) / det;
    r.m[2][2] = det2(m[0][0], m[0][1], m[1][0], m[1][1]) / det;
    *out = r;
}

void mat3_from_axis_angle(mat3* out, const vec3* axis, double angle)
{
    vec3 u;
    vec3_normalize(&u, axis);
    // Rodrigues' formula with k = 1 - cos(angle). About +z by pi / 2, entry [1][0] is 1, so +x
    // turns to +y. A zero axis makes all nine entries non-numbers.
    double s = sin(angle), c = cos(angle), k = 1.0 - c;
    double x = u.x, y = u.y, z = u.z;
    out->m[0][0] = c + k * x * x;
    out->m[0][1] = k * x * y - s * z;
    out->m[0][2] = k * x * z + s * y;
    out->m[1][0] = k * x * y + s * z;
    out->m[1][1] = c + k * y * y;
    out->m[1][2] = k * y * z - s * x;
    out->m[2][0] = k * x * z - s * y;
    out->m[2][1] = k * y * z + s * x;
    out->m[2][2] = c + k * z * z;
}

int mat3_equal(const mat3* A, const mat3* B)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!approx_equal(A->m[i][j], B->m[i][j]))
                return 0;
    return 1;
}

void mrs_alice(point* out, const transform* T, const point* p)
{
    // The translation is added whatever p's w holds, and out's w is left as it was.
    vec3 r;
    mat3_mul_vec(&r, &T->rotation_matrix, p);
    vec3_add(out, &r, &T->translation);
}

void dr_j_loren_pryor(transform* out, const transform* T)
{
    // memmove rather than memcpy, since out may be T itself.
    memmove(out, T, sizeof(transform));
}

void transform_zero(transform* out)
{
    memset(out, 0, sizeof(transform));
}

void transform_compose(transform* out, const transform* A, const transform* B)
{
    transform r;
    // B stands on the left because it acts last: B(A(p)) = R_B (R_A p + t_A) + t_B. If A moves by
    // (1, 0, 0) and B turns by pi / 2 about +z, the combined translation is (0, 1, 0).
    mat3_mul(&r.rotation_matrix, &B->rotation_matrix, &A->rotation_matrix);
    vec3 t;
    mat3_mul_vec(&t, &B->rotation_matrix, &A->translation);
    vec3_add(&r.translation, &t, &B->translation);
    *out = r;
}

void transform_inverse(transform* out, const transform* T)
{
    transform r;
    mat3_inverse(&r.rotation_matrix, &T->rotation_matrix);
    vec3 t;
    // Solving q = R p + t for p gives R' q - R' t, so the translation must go through the inverse
    // rotation before it is negated.
    mat3_mul_vec(&t, &r.rotation_matrix, &T->translation);
    vec3_scale(&r.translation, &t, -1.0);
    *out = r;
}

void print_transform(const char* label, const transform* T)
{
    const double(*m)[3] = T->rotation_matrix.m;
    // " rotate: " takes 9 characters after the label, so the later rows are indented by pad + 9.
    // The last row uses pad + 1 because "trans:  " supplies the other 8.
    int pad = static_cast<int>(strlen(label));
    printf("%s rotate: %f %f %f\n", label, m[0][0], m[0][1], m[0][2]);
    printf("%*s%f %f %f\n", pad + 9, "", m[1][0], m[1][1], m[1][2]);
    printf("%*s%f %f %f\n", pad + 9, "", m[2][0], m[2][1], m[2][2]);
    printf("%*strans:  %f %f %f\n", pad + 1, "", T->translation.x, T->translation.y,
           T->translation.z);
    fflush(stdout);
}

// ---- frames ----------------------------------------------------------------

void frame_to_mat3(mat3* out, const frame* f)
{
    const vec3* cols[3] = {&f->tangent, &f->normal, &f->binormal};
    for (int c = 0; c < 3; ++c) {
        out->m[0][c] = cols[c]->x;
        out->m[1][c] = cols[c]->y;
        out->m[2][c] = cols[c]->z;
    }
}

void mat3_to_frame(frame* out, const mat3* M)
{
    vec3* cols[3] = {&out->tangent, &out->normal, &out->binormal};
    for (int c = 0; c < 3; ++c)
        vec3_set(cols[c], M->m[0][c], M->m[1][c], M->m[2][c]);
}

void frame_rotate_by_mat3(frame* out, const mat3* M, const frame* f)
{
    // Each vector is transformed from its own source alone, so out may be f.
    mat3_mul_vec(&out->tangent, M, &f->tangent);
    mat3_mul_vec(&out->normal, M, &f->normal);
    mat3_mul_vec(&out->binormal, M, &f->binormal);
}

void vec3_rotate_axis_angle(vec3* out, const vec3* v, const vec3* axis, double angle)
{
    mat3 R;
    mat3_from_axis_angle(&R, axis, angle);
    mat3_mul_vec(out, &R, v);
}

void frame_rotate_axis_angle(frame* out, frame* f, vec3* axis, double angle)
{
    vec3_normalize(axis, axis);
    vec3_normalize(&f->tangent, &f->tangent);
    vec3_normalize(&f->normal, &f->normal);
    vec3_normalize(&f->binormal, &f->binormal);
    mat3 R;
    // R is complete before anything is written to out, so axis may point at one of f's own vectors
    // even when out is f.
    mat3_from_axis_angle(&R, axis, angle);
    frame_rotate_by_mat3(out, &R, f);
}

int frame_equal(const frame* a, const frame* b, int compare_param)
{
    if (!vec3_equal(&a->tangent, &b->tangent) || !vec3_equal(&a->normal, &b->normal) ||
        !vec3_equal(&a->binormal, &b->binormal))
        return 0;
    if (compare_param && !approx_equal(a->spline_param, b->spline_param))
        return 0;
    return 1;
}
