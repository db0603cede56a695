// Tests of the value records' operations: scalars, vectors, rotations,
// matrices, transforms, frames and the cubic Newton solver.
#include "spline_core/exports.h"
#include "spline_core/geometry.h"
#include "spline_core/status.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const double kPi = 3.141592653589793;

// A tol of 0.0 demands equal values. Points can be passed too, in which case w is not checked.
void expectVec(const vec3& v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Rodrigues' formula, written out independently of the matrix form.
vec3 rodrigues(vec3 v, vec3 axis, double angle)
{
    // The axis may have any non-zero length; it is normalised into a local copy.
    double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    vec3 k{axis.x / len, axis.y / len, axis.z / len};
    vec3 kxv{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    double kv = k.x * v.x + k.y * v.y + k.z * v.z;
    double c = std::cos(angle), s = std::sin(angle);
    // v cos + (k x v) sin + k (k . v)(1 - cos): the part along the axis is kept and the part
    // across it turns.
    return vec3{v.x * c + kxv.x * s + k.x * kv * (1 - c), v.y * c + kxv.y * s + k.y * kv * (1 - c),
                v.z * c + kxv.z * s + k.z * kv * (1 - c)};
}

transform makeTransform(double a, double b, double c, double tx, double ty, double tz)
{
    // A rotation about a skew axis, times a non-uniform scale, plus an offset.
    transform T;
    mat3 R, S{{{a, 0, 0}, {0, b, 0}, {0, 0, c}}};
    vec3 axis{1, 2, -0.5};
    mat3_from_axis_angle(&R, &axis, 0.7);
    // R * S scales along the axes first and rotates afterwards. The scales must be non-zero for
    // the result to have an inverse; the unequal ones also make its transpose differ from its
    // inverse.
    mat3_mul(&T.rotation_matrix, &R, &S);
    T.translation = vec3{tx, ty, tz};
    return T;
}

TEST(Scalars, ApproxEqualIsStrict)
{
    EXPECT_EQ(approx_equal(0.0, 1e-7), 0);
    EXPECT_EQ(approx_equal(0.0, 0.99e-7), 1);
    EXPECT_EQ(approx_equal(5.0, 5.0 - 0.99e-7), 1);
    // 1.5 - 1.0 is exactly 0.5 in binary, so this tests the boundary itself: a difference equal to
    // the tolerance does not count as equal.
    EXPECT_EQ(approx_equal_tol(1.0, 1.5, 0.5), 0);
    EXPECT_EQ(approx_equal_tol(1.0, 1.49, 0.5), 1);
}

TEST(Scalars, InterpolationAndClamping)
{
    EXPECT_DOUBLE_EQ(lerp(2.0, 6.0, 0.25), 3.0);
    EXPECT_DOUBLE_EQ(inverse_lerp(2.0, 6.0, 3.0), 0.25);
    // (10 - 2) / (6 - 2) = 2: the plain form extrapolates, and only the clamped one stays within
    // [0, 1].
    EXPECT_DOUBLE_EQ(inverse_lerp(2.0, 6.0, 10.0), 2.0);
    EXPECT_DOUBLE_EQ(inverse_lerp_clamped(2.0, 6.0, 10.0), 1.0);
    EXPECT_DOUBLE_EQ(inverse_lerp_clamped(2.0, 6.0, 0.0), 0.0);
    // A descending range works as well: (5 - 6) / (2 - 6) = 0.25.
    EXPECT_DOUBLE_EQ(inverse_lerp_clamped(6.0, 2.0, 5.0), 0.25);
    EXPECT_DOUBLE_EQ(clamp(-1.0, 0.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(clamp(2.0, 0.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(clamp(0.3, 0.0, 1.0), 0.3);
}


TEST(Scalars, FastAcosEndpointsAndAccuracy)
{
    EXPECT_DOUBLE_EQ(fast_acos(1.0), 0.0);
    EXPECT_DOUBLE_EQ(fast_acos(-1.0), kPi);
    // The approximation's own value at 0, about 3.8e-5 below pi/2. Code that turns frames or
    // measures angles inherits this error, so a change to the polynomial shows up here first.
    EXPECT_DOUBLE_EQ(fast_acos(0.0), 1.570758334);
    // The polynomial is good to about 7e-5 over the whole range.
    for (int i = -100; i <= 100; ++i) {
        double x = i / 100.0;
        EXPECT_NEAR(fast_acos(x), std::acos(x), 1e-4) << x;
    }
}

TEST(Scalars, SmallHelpers)
{
    void* block = nullptr;
    EXPECT_EQ(alloc_or_fail(&block, 64), STATUS_OK);
    ASSERT_NE(block, nullptr);
    free(block);
    // Any non-null value will do: it proves that the failing call writes null instead of leaving
    // the old pointer behind.
    block = &block;
    EXPECT_EQ(alloc_or_fail(&block, -8), STATUS_ALLOCATION_FAILED);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(return_five(), 5);
    EXPECT_EQ(double_int(21), 42);
    EXPECT_EQ(double_int(INT_MAX), -2);  // wraps, no overflow
    EXPECT_EQ(princess_kashmir(), 0);
    EXPECT_EQ(sherri_and_terri(), 0);
}

// Coefficients of a t^3 + b t^2 + c t + d with the expected status and stored value. For a case
// that does not converge, root is the last value the solver stored. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct NewtonCase {
    const char* name;
    double a, b, c, d;
    int status;
    double root;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const NewtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class CubicNewton : public ::testing::TestWithParam<NewtonCase> {};

TEST_P(CubicNewton, RootAndStatus)
{
    const NewtonCase& k = GetParam();
    double t = -99.0;
    // The solver reports failure on stdout, so the output is captured around the call. A capture
    // must be ended by GetCapturedStdout before another one can start.
    testing::internal::CaptureStdout();
    int status = solve_cubic_newton(&t, k.a, k.b, k.c, k.d, 1e-10);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, k.status);
    EXPECT_NEAR(t, k.root, 1e-9);
    // The expected text holds the coefficients of the single non-converging case in the table; a
    // second such case would need its own text.
    if (k.status == STATUS_NOT_CONVERGED)
        EXPECT_EQ(printed, "Newton's method failed to converge. a: 0.000000, b: 0.000000, c: "
                           "1.000000, d: -2.000000\n");
    else
        EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CubicNewton,
    ::testing::Values(
        NewtonCase{"Linear", 0, 0, 1, -0.25, STATUS_OK, 0.25},
        // f' = 0 at the start: stores 0 at once, whatever d is.
        NewtonCase{"FlatAtStart", 0, 0, 0, 7.0, STATUS_OK, 0.0},
        // t^3 = 0.001: root 0.1.
        NewtonCase{"Cubic", 1, 0, 0, -0.001, STATUS_OK, 0.1},
        // (t - 0.3)(t^2 + 1) = t^3 - 0.3 t^2 + t - 0.3.
        NewtonCase{"CubicWithOneRealRoot", 1, -0.3, 1, -0.3, STATUS_OK, 0.3},
        // Every step lands on 2 and is clamped back to 1.
        NewtonCase{"RootOutsideUnitInterval", 0, 0, 1, -2.0, STATUS_NOT_CONVERGED, 2.0}),
    [](const ::testing::TestParamInfo<NewtonCase>& info) { return std::string(info.param.name); });

TEST(CubicNewtonDegenerate, NonNumericCoefficientEndsWithStatus22)
{
    double t = 0.0;
    testing::internal::CaptureStdout();
    // A NaN makes every comparison false, so the convergence test cannot succeed and the solver
    // ends with its failure status.
    EXPECT_EQ(solve_cubic_newton(&t, 0, 0, NAN, 0, 1e-10), STATUS_NOT_CONVERGED);
    // The printed text is not checked, but this call is still needed to end the capture and
    // restore stdout.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::isnan(t));
}

TEST(Vectors, ArithmeticWithAliasedOutputs)
{
    vec3 a{1, 2, 3}, b{-4, 0.5, 2};
    vec3 r;
    // The plain sum, with the same result as vec3_add below.
    dr_julius_hibbert(&r, &a, &b);
    expectVec(r, -3, 2.5, 5);
    vec3 s = a;
    // The output is also the first operand, so the function must cope with writing over its own
    // input.
    vec3_add(&s, &s, &b);
    expectVec(s, -3, 2.5, 5);
    vec3_sub(&r, &a, &b);
    expectVec(r, 5, 1.5, 1);
    vec3_scale(&s, &a, -2);
    expectVec(s, -2, -4, -6);
    vec3_lerp(&r, &a, &b, 0.5);
    expectVec(r, -1.5, 1.25, 2.5);
    vec3_cross(&r, &a, &b);  // (2*2 - 3*0.5, 3*-4 - 1*2, 1*0.5 - 2*-4)
    expectVec(r, 2.5, -14, 8.5);
    EXPECT_DOUBLE_EQ(vec3_dot(&a, &b), -4 + 1 + 6);
    EXPECT_DOUBLE_EQ(cross2d(&a, &b), 1 * 0.5 - 2 * -4);
    EXPECT_DOUBLE_EQ(vec3_length(&a), std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(vec3_distance_sq(&a, &b), 25 + 2.25 + 1);
    // The distance itself, the root of the squared distance above: the differences are 5, 1.5 and
    // 1.
    EXPECT_DOUBLE_EQ(jacqueline_bouvier(&a, &b), std::sqrt(28.25));
    vec3_normalize(&s, &a);
    expectVec(s, 1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0));
    vec3 x{2, 0, 0};
    // The direction comes first and the vector to project second: (a . x) / (x . x) * x = 2/4 *
    // (2, 0, 0). The direction need not be of unit length; swapping the two would give a multiple
    // of a.
    vec3_project(&r, &x, &a);  // the part of a along x
    expectVec(r, 1, 0, 0);
}

TEST(Vectors, PointIsReadAndWrittenAsVec3)
{
    point p = ref::pt(1, 2, 3, 7);
    vec3 d{1, 1, 1};
    // The vec3 functions touch only x, y and z, so the point's w keeps its 7.
    vec3_add(&p, &p, &d);
    expectVec(p, 2, 3, 4);
    EXPECT_EQ(p.w, 7.0);
    point q;
    q.w = 5;
    // Returns the point it was given and resets w to 1, replacing the 5 stored before.
    EXPECT_EQ(point_set(&q, 1, 2, 3), &q);
    EXPECT_EQ(q.w, 1.0);
}

TEST(Vectors, UnsignedAngle)
{
    vec3 x{1, 0, 0}, y{0, 1, 0}, mx{-1, 0, 0}, zero{0, 0, 0};
    vec3 diag{3, 3 * std::sqrt(3.0), 0};  // 60 degrees from x
    EXPECT_EQ(vec3_angle(&x, &x), 0.0);
    EXPECT_EQ(vec3_angle(&x, &mx), 0.0);  // opposite vectors give 0, not pi
    // Exactly fast_acos(0), not pi/2: this function carries the approximation's error, unlike
    // vec3_signed_angle.
    EXPECT_DOUBLE_EQ(vec3_angle(&x, &y), 1.570758334);
    EXPECT_NEAR(vec3_angle(&x, &diag), kPi / 3, 1e-4);
    // A zero vector has no direction; the result is 0 rather than NaN.
    EXPECT_EQ(vec3_angle(&x, &zero), 0.0);
}

TEST(Vectors, SignedAngle)
{
    vec3 x{1, 0, 0}, y{0, 2, 0}, mx{-1, 0, 0}, z{0, 0, 3}, mz{0, 0, -1}, zero{0, 0, 0};
    // The third vector decides the sign: positive when the turn from the first to the second is
    // right-handed about it. Lengths do not matter, and the 1e-15 tolerance is far tighter than
    // fast_acos could meet.
    EXPECT_NEAR(vec3_signed_angle(&x, &y, &z), kPi / 2, 1e-15);
    EXPECT_NEAR(vec3_signed_angle(&x, &y, &mz), -kPi / 2, 1e-15);
    EXPECT_NEAR(vec3_signed_angle(&y, &x, &z), -kPi / 2, 1e-15);
    EXPECT_EQ(vec3_signed_angle(&x, &x, &z), 0.0);
    EXPECT_EQ(vec3_signed_angle(&x, &y, &zero), 0.0);
    // Opposite vectors have a zero cross product, so the sign is not determined and only the size
    // is checked.
    EXPECT_NEAR(std::fabs(vec3_signed_angle(&x, &mx, &z)), kPi, 1e-15);
}

// Components are compared by magnitude: (-3, 1, 2) gives axis 0, and (1, 0, -1) is a tie between x
// and z that goes to z.
TEST(Vectors, LargestAxisTiesGoToTheLaterAxis)
{
    struct {
        vec3 v;
        int axis;
    } cases[] = {{{1, 1, 0}, 1}, {{2, 1, 2}, 2}, {{-3, 1, 2}, 0}, {{0, -2, 1}, 1},
                 {{1, 1, 1}, 2}, {{0, 0, 0}, 2}, {{1, 0, -1}, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(vec3_largest_axis(&c.v), c.axis) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(Vectors, FromAxisIndex)
{
    // Indices 0 to 2 are +x, +y, +z and 3 to 5 their negatives; anything larger falls back to -z.
    const double expected[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0},
                                  {0, -1, 0}, {0, 0, -1}, {0, 0, -1}};
    for (unsigned int i = 0; i < 7; ++i) {
        vec3 v;
        vec3_from_axis(&v, i);
        expectVec(v, expected[i][0], expected[i][1], expected[i][2], 0.0);
    }
    vec3 v;
    // This index would be negative as a 32-bit signed int, so it also shows that the value is
    // handled as unsigned.
    vec3_from_axis(&v, 4000000000u);
    expectVec(v, 0, 0, -1, 0.0);
}

TEST(Vectors, EqualityTolerances)
{
    vec3 a{1, 2, 3}, b{1 + 0.9e-7, 2 - 0.9e-7, 3}, c{1, 2, 3 + 1.1e-7};
    // The tolerance applies to each component separately: two differences of 0.9e-7 pass, although
    // the distance between the points is about 1.27e-7.
    EXPECT_EQ(vec3_equal(&a, &b), 1);
    EXPECT_EQ(vec3_equal(&a, &c), 0);
    EXPECT_EQ(vec3_equal_tol(&a, &c, 1e-6), 1);
    EXPECT_EQ(vec3_equal_tol(&a, &c, 1e-8), 0);

    point p[2] = {ref::pt(0, 0, 0, 1), ref::pt(1, 1, 1, 1)};
    point q[2] = {ref::pt(0, 0, 0, 9), ref::pt(1, 1, 1.5, 1)};
    EXPECT_EQ(points_equal(p, q, 1), 1);  // w is ignored
    EXPECT_EQ(points_equal(p, q, 2), 0);
    // With a count of zero or less there is nothing to compare, and the arrays count as equal.
    EXPECT_EQ(points_equal(p, q, 0), 1);
    EXPECT_EQ(points_equal(p, q, -3), 1);
}

TEST(Vectors, BilinearBlend)
{
    vec3 p00{0, 0, 0}, p01{0, 1, 0}, p10{1, 0, 0}, p11{1, 1, 4};
    vec3 r;
    // The first weight moves along the first index and the second along the second, so weights (0,
    // 1) select p01 and (1, 0) select p10.
    bilinear_blend(&r, &p00, &p01, &p10, &p11, 0, 1);
    expectVec(r, 0, 1, 0);
    bilinear_blend(&r, &p00, &p01, &p10, &p11, 1, 0);
    expectVec(r, 1, 0, 0);
    bilinear_blend(&r, &p00, &p01, &p10, &p11, 0.25, 0.5);  // z = 4 u v
    expectVec(r, 0.25, 0.5, 0.5);
}

TEST(Rotations, MatrixMatchesRodrigues)
{
    // Several axes are not of unit length, because the rotation has to normalise them itself.
    const vec3 axes[] = {{0, 0, 1}, {0, 0, 5}, {1, -2, 0.5}, {-3, 0.1, 2}};
    const double angles[] = {kPi / 2, 0.3, -1.2, kPi};
    vec3 v{0.7, -1.1, 2.3};
    for (const vec3& axis : axes)
        for (double angle : angles) {
            vec3 expected = rodrigues(v, axis, angle);
            vec3 axis_copy = axis, r;
            vec3_rotate_axis_angle(&r, &v, &axis_copy, angle);
            expectVec(r, expected.x, expected.y, expected.z, 1e-12);
            expectVec(axis_copy, axis.x, axis.y, axis.z, 0.0);  // not normalised in place
            // Input and output are the same vector here; a result written component by component
            // would spoil the later ones.
            vec3 in_place = v;
            vec3_rotate_axis_angle(&in_place, &in_place, &axis_copy, angle);
            expectVec(in_place, expected.x, expected.y, expected.z, 1e-12);
        }
    mat3 R;
    vec3 z{0, 0, 2}, x{1, 0, 0}, r;
    mat3_from_axis_angle(&R, &z, kPi / 2);  // right-handed: x goes to y
    // Multiplies the matrix by a column vector. The tolerance allows for cos(pi / 2) coming out as
    // a tiny non-zero number.
    kang_and_kodos(&r, &R, &x);
    expectVec(r, 0, 1, 0, 1e-15);
}

TEST(Matrices, ProductTransposeDeterminantInverse)
{
    mat3 A{{{2, 0, 1}, {1, 3, 0}, {0, -1, 4}}};
    mat3 B{{{1, 2, 0}, {0, 1, 0}, {3, 0, 1}}};
    mat3 P;
    mat3_mul(&P, &A, &B);
    // Rows of A times columns of B: the first entry is 2*1 + 0*0 + 1*3 = 5.
    mat3 expected{{{5, 4, 1}, {1, 5, 0}, {12, -1, 4}}};
    EXPECT_EQ(mat3_equal(&P, &expected), 1);
    mat3_mul(&P, &P, &B);  // in place
    mat3 expected2{{{8, 14, 1}, {1, 7, 0}, {24, 23, 4}}};
    EXPECT_EQ(mat3_equal(&P, &expected2), 1);

    mat3 T;
    mat3_transpose(&T, &A);
    EXPECT_EQ(T.m[0][1], 1.0);
    EXPECT_EQ(T.m[2][1], 0.0);
    EXPECT_EQ(T.m[1][2], -1.0);

    // 2 (12 - 0) - 0 + 1 (-1 - 0) = 23
    EXPECT_DOUBLE_EQ(mat3_determinant(&A), 23.0);
    EXPECT_DOUBLE_EQ(det2(1, 2, 3, 4), -2.0);

    mat3 inv, I;
    mat3_inverse(&inv, &A);
    mat3_mul(&I, &A, &inv);
    mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    EXPECT_EQ(mat3_equal(&I, &identity), 1);
    // The cofactor of the first entry over the determinant: (3*4 - 0*(-1)) / 23.
    EXPECT_NEAR(inv.m[0][0], 12.0 / 23.0, 1e-15);

    mat3 near = identity;
    // A single entry off by half the 1e-7 tolerance passes; at twice the tolerance the matrices
    // differ.
    near.m[2][0] = 0.5e-7;
    EXPECT_EQ(mat3_equal(&near, &identity), 1);
    near.m[2][0] = 2e-7;
    EXPECT_EQ(mat3_equal(&near, &identity), 0);
}

TEST(Transforms, ApplyComposeInverse)
{
    transform A = makeTransform(1.5, 0.5, 2.0, 1, -2, 3);
    transform B = makeTransform(0.8, 1.2, 1.0, -0.5, 4, 0.25);
    point p = ref::pt(0.3, -1.7, 2.2, 1);

    // R p + t, worked out from the matrix entries.
    point r;
    mrs_alice(&r, &A, &p);
    const double(*m)[3] = A.rotation_matrix.m;
    expectVec(r, m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + 1,
              m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z - 2,
              m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + 3);
    // The point is transformed onto itself and must match the separate output exactly.
    point same = p;
    mrs_alice(&same, &A, &same);
    expectVec(same, r.x, r.y, r.z, 0.0);

    transform AB;
    // The first argument is applied first: AB takes p through A and then through B. In matrix
    // terms that is B's matrix times A's, so swapping the arguments changes the result.
    transform_compose(&AB, &A, &B);
    point viaAB, viaA, viaAthenB;
    mrs_alice(&viaAB, &AB, &p);
    mrs_alice(&viaA, &A, &p);
    mrs_alice(&viaAthenB, &B, &viaA);
    expectVec(viaAB, viaAthenB.x, viaAthenB.y, viaAthenB.z, 1e-12);

    transform Ainv;
    // Because of the non-uniform scale the matrix has to be truly inverted; transposing it would
    // undo only a pure rotation.
    transform_inverse(&Ainv, &A);
    point back;
    mrs_alice(&back, &Ainv, &viaA);
    expectVec(back, p.x, p.y, p.z, 1e-12);

    transform C;
    // A plain copy of both the matrix and the translation.
    dr_j_loren_pryor(&C, &A);
    EXPECT_EQ(mat3_equal(&C.rotation_matrix, &A.rotation_matrix), 1);
    expectVec(C.translation, 1, -2, 3, 0.0);
    transform_zero(&C);
    mrs_alice(&back, &C, &p);
    expectVec(back, 0, 0, 0, 0.0);  // the zero transform is not the identity
}

TEST(Transforms, DebugPrintLinesUpTheRows)
{
    // The label "pose" and " rotate: " take 13 characters together, and the following lines are
    // indented so that their numbers start in the same column.
    transform T{{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, {10, 11, 12}};
    testing::internal::CaptureStdout();
    print_transform("pose", &T);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "pose rotate: 1.000000 2.000000 3.000000\n"
              "             4.000000 5.000000 6.000000\n"
              "             7.000000 8.000000 9.000000\n"
              "     trans:  10.000000 11.000000 12.000000\n");
}

// The axes are perpendicular but have lengths 2, 3 and 0.5, so a test can tell whether a function
// keeps the lengths or normalises them.
frame makeFrame(double param)
{
    frame f;
    f.spline_param = param;
    f.tangent = vec3{0, 2, 0};
    f.normal = vec3{0, 0, -3};
    f.binormal = vec3{0.5, 0, 0};
    return f;
}

TEST(Frames, MatrixColumnsRoundTrip)
{
    frame f = makeFrame(0.25);
    mat3 M;
    frame_to_mat3(&M, &f);
    EXPECT_EQ(M.m[1][0], 2.0);   // tangent is column 0
    EXPECT_EQ(M.m[2][1], -3.0);  // normal is column 1
    EXPECT_EQ(M.m[0][2], 0.5);   // binormal is column 2
    frame g;
    // The matrix has no room for the parameter, so mat3_to_frame must leave this value as it is.
    g.spline_param = 0.9;
    mat3_to_frame(&g, &M);
    // The last argument says whether spline_param counts as well: the vectors match, but 0.25 and
    // 0.9 do not.
    EXPECT_EQ(frame_equal(&f, &g, 0), 1);
    EXPECT_EQ(frame_equal(&f, &g, 1), 0);
    EXPECT_EQ(g.spline_param, 0.9);

    mat3 R{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};  // quarter turn about z
    frame_rotate_by_mat3(&g, &R, &f);
    // The quarter turn maps (x, y) to (-y, x), so (0, 2, 0) becomes (-2, 0, 0); lengths are kept.
    expectVec(g.tangent, -2, 0, 0);
    expectVec(g.binormal, 0, 0.5, 0);
    EXPECT_EQ(g.spline_param, 0.9);
}

TEST(Frames, RotateAboutAxisNormalisesItsArguments)
{
    frame f = makeFrame(0.5);
    vec3 axis{0, 0, 4};
    frame out;
    out.spline_param = -1;
    // Both the axis and the input frame are normalised in place, so a caller that still needs the
    // original lengths must pass copies. vec3_rotate_axis_angle, by contrast, leaves its axis
    // alone.
    frame_rotate_axis_angle(&out, &f, &axis, kPi / 2);
    expectVec(axis, 0, 0, 1);
    expectVec(f.tangent, 0, 1, 0);
    expectVec(f.normal, 0, 0, -1);
    expectVec(f.binormal, 1, 0, 0);
    expectVec(out.tangent, -1, 0, 0);
    // The normal lies along the rotation axis, so it does not move.
    expectVec(out.normal, 0, 0, -1);
    expectVec(out.binormal, 0, 1, 0);
    EXPECT_EQ(out.spline_param, -1.0);

    frame g = makeFrame(0.5);
    frame_rotate_axis_angle(&g, &g, &axis, kPi / 2);  // in place
    // The parameters are left out of the comparison because out holds -1 while g keeps its own
    // 0.5.
    EXPECT_EQ(frame_equal(&g, &out, 0), 1);
    EXPECT_EQ(g.spline_param, 0.5);
}

}  // namespace
