// surface_geometry.cpp: rays, planes, quads, bilinear patches and segments.
#include "spline_core/surface_geometry.h"

#include "spline_core/status.h"

#include <math.h>

// ---- bilinear patches --------------------------------------------------------

void patch_point(vec3* out, const point patch[4], double u, double v)
{
    // The corners are stored as P00, P01, P10, P11, not in ring order around the patch as the quad
    // functions below expect. The weights add up to 1: u = 0.25, v = 0.5 gives 0.375, 0.375,
    // 0.125, 0.125, and u = 1, v = 0 gives exactly patch[2]. The sum is built in r, so out may be
    // one of the corners.
    double w00 = (1.0 - u) * (1.0 - v), w01 = (1.0 - u) * v, w10 = u * (1.0 - v), w11 = u * v;
    vec3 r;
    r.x = w00 * patch[0].x + w01 * patch[1].x + w10 * patch[2].x + w11 * patch[3].x;
    r.y = w00 * patch[0].y + w01 * patch[1].y + w10 * patch[2].y + w11 * patch[3].y;
    r.z = w00 * patch[0].z + w01 * patch[1].z + w10 * patch[2].z + w11 * patch[3].z;
    *out = r;
}

// The derivative of a bilinear patch in u does not depend on u. It blends the two edges that run
// in u, from P10 - P00 at v = 0 to P11 - P01 at v = 1.
void patch_du(vec3* out, const point patch[4], double v)
{
    vec3 top, bottom;
    vec3_sub(&top, &patch[3], &patch[1]);     // P11 - P01
    vec3_sub(&bottom, &patch[2], &patch[0]);  // P10 - P00
    out->x = v * top.x + (1.0 - v) * bottom.x;
    out->y = v * top.y + (1.0 - v) * bottom.y;
    out->z = v * top.z + (1.0 - v) * bottom.z;
}

// The counterpart of patch_du: it depends on u alone and blends the two edges that run in v.
void patch_dv(vec3* out, const point patch[4], double u)
{
    vec3 right, left;
    vec3_sub(&right, &patch[3], &patch[2]);  // P11 - P10
    vec3_sub(&left, &patch[1], &patch[0]);   // P01 - P00
    out->x = u * right.x + (1.0 - u) * left.x;
    out->y = u * right.y + (1.0 - u) * left.y;
    out->z = u * right.z + (1.0 - u) * left.z;
}

// The result is not normalised. Its length varies over the patch and is zero where the two
// derivatives are parallel or one of them vanishes.
void patch_normal(vec3* out, const point patch[4], double u, double v)
{
    vec3 du, dv;
    patch_du(&du, patch, v);
    patch_dv(&dv, patch, u);
    vec3_cross(out, &du, &dv);
}

// p is taken to lie on the ray. Dividing by the largest component of dir keeps rounding errors
// small and avoids zero components, but dir must not be the zero vector. The result counts in
// lengths of dir: from the origin along (0,2,1), the point (0,4,2) has parameter 2.
double ray_param_of_point(const vec3* origin, const vec3* dir, const vec3* p)
{
    double ax = fabs(dir->x), ay = fabs(dir->y), az = fabs(dir->z);
    if (ax >= ay && ax >= az)
        return (p->x - origin->x) / dir->x;
    if (ay >= az)
        return (p->y - origin->y) / dir->y;
    return (p->z - origin->z) / dir->z;
}

// Keeps only real roots strictly between lo and hi, and gives their number both in *count and as
// the return value. A double root is stored once. The two roots are not sorted: a = 1, b = 3, c =
// 2 gives -1 before -2.
int quadratic_roots_in(int* count, double roots[2], double a, double b, double c, double lo, double hi)
{
    int n = 0;
    // With a = 0 the equation is linear. If b is 0 as well there is no single solution, and no
    // root is reported.
    if (a == 0.0) {
        if (b != 0.0) {
            double x = -c / b;
            if (lo < x && x < hi)
                roots[n++] = x;
        }
    } else {
        double disc = b * b - 4.0 * a * c;
        if (disc == 0.0) {
            double x = -b / (2.0 * a);
            if (lo < x && x < hi)
                roots[n++] = x;
        } else if (disc > 0.0) {
            // The sign of b keeps the sum free of cancellation; b = 0 takes +.
            double sign = b < 0.0 ? -1.0 : 1.0;
            // q cannot be 0 here, because b and the signed square root have the same sign and the
            // root is positive, so c / q is well defined. For a = 1, b = -3, c = 2: disc = 1, q =
            // 2, and the roots are 2 / 2 = 1 and 2 / 1 = 2.
            double q = -0.5 * (b + sign * sqrt(disc));
            double r1 = c / q, r2 = q / a;
            if (lo < r1 && r1 < hi)
                roots[n++] = r1;
            if (lo < r2 && r2 < hi)
                roots[n++] = r2;
        }
    }
    *count = n;
    return n;
}

namespace {

double component(const vec3* v, int axis)
{
    return axis == 0 ? v->x : (axis == 1 ? v->y : v->z);
}

// The ray against P(u, v) = a u v + b u + c v + d as two bilinear equations in
// (u, v), A u v + B u + C v + D = 0 each: the ray's coordinate along its most
// reliable axis e eliminated against the two others.
struct patch_equations {
    double A1, B1, C1, D1;
    double A2, B2, C2, D2;
};

void ray_patch_equations(patch_equations* out, const point patch[4], const vec3* origin, const vec3* dir)
{
    // These are the coefficients of patch_point multiplied out: a = P11 - P10 - P01 + P00 is the
    // twist, zero for a parallelogram, while b and c are the edges from P00 in u and in v.
    vec3 a, b, c, d, t0;
    vec3_sub(&t0, &patch[3], &patch[2]);
    vec3_sub(&a, &t0, &patch[1]);
    vec3_add(&a, &a, &patch[0]);
    vec3_sub(&b, &patch[2], &patch[0]);
    vec3_sub(&c, &patch[1], &patch[0]);
    vec3_sub(&d, &patch[0], origin);  // d - origin

    // Eliminate the axis along which the ray moves most reliably.
    int e, i, j;
    // z is used unless its component is below 0.001 in size, even where x or y is larger.
    // Otherwise the larger of x and y is taken, and a tie goes to y.
    if (!(fabs(dir->z) < 0.001)) {
        e = 2, i = 0, j = 1;
    } else if (fabs(dir->x) <= fabs(dir->y)) {
        e = 1, i = 0, j = 2;
    } else {
        e = 0, i = 1, j = 2;
    }
    double qe = component(dir, e), qi = component(dir, i), qj = component(dir, j);
    // On the ray, P_i = t q_i and P_e = t q_e with P measured from the origin, so P_i q_e - P_e
    // q_i = 0 holds without t. Multiplying crosswise also avoids any division.
    out->A1 = component(&a, i) * qe - component(&a, e) * qi;
    out->B1 = component(&b, i) * qe - component(&b, e) * qi;
    out->C1 = component(&c, i) * qe - component(&c, e) * qi;
    out->D1 = component(&d, i) * qe - component(&d, e) * qi;
    out->A2 = component(&a, j) * qe - component(&a, e) * qj;
    out->B2 = component(&b, j) * qe - component(&b, e) * qj;
    out->C2 = component(&c, j) * qe - component(&c, e) * qj;
    out->D2 = component(&d, j) * qe - component(&d, e) * qj;
}

}  // namespace

int ray_patch_intersect(patch_hit* out, const point patch[4], const vec3* origin, const vec3* dir)
{
    patch_equations q;
    ray_patch_equations(&q, patch, origin, dir);
    const double A1 = q.A1, B1 = q.B1, C1 = q.C1, D1 = q.D1;
    const double A2 = q.A2, B2 = q.B2, C2 = q.C2, D2 = q.D2;

    // v from the quadratic the two equations give once u is eliminated.
    double A = A2 * C1 - A1 * C2;
    // Each equation gives u = -(C v + D) / (A v + B). Setting the two equal and multiplying
    // crosswise gives (C1 v + D1)(A2 v + B2) = (C2 v + D2)(A1 v + B1), whose powers of v are
    // collected in A, B and C.
    double B = A2 * D1 - A1 * D2 + B2 * C1 - B1 * C2;
    double C = B2 * D1 - B1 * D2;
    double roots[2];
    int count;
    // The range is 0.001 wider than the patch at each end, as is the test on u below, so that
    // rounding does not lose a ray that passes through the border.
    quadratic_roots_in(&count, roots, A, B, C, -0.001, 1.001);

    // Written before the loop, so a ray without a usable root still gives a fully defined miss.
    out->hit = 0;
    out->u = 0.0;
    out->v = 0.0;
    out->t = 0.0;
    for (int k = 0; k < count; ++k) {
        double v = roots[k];
        // alpha is the factor of u in the second equation, beta the factor of u in the second
        // minus the first. Both give the same u, and the one with the larger factor is used
        // because dividing by it is more accurate.
        double alpha = v * A2 + B2;
        double beta = v * (A2 - A1) + B2 - B1;
        double u;
        if (fabs(beta) > fabs(alpha))
            u = (v * (C1 - C2) + D1 - D2) / beta;
        else if (alpha != 0.0)
            u = -(v * C2 + D2) / alpha;
        else
            continue;  // both equations are degenerate at this v: no u
        vec3 p;
        patch_point(&p, patch, u, v);
        double t = ray_param_of_point(origin, dir, &p);
        // The hit must lie in front of the origin; t = 0 does not count.
        int is_hit = -0.001 < u && u < 1.001 && t > 0.0;
        if (out->hit) {
            // A second hit replaces the first only when it is not farther.
            if (is_hit && t <= out->t) {
                out->u = u;
                out->v = v;
                out->t = t;
            }
        } else {
            // Reached until a hit has been found, so a later root replaces an earlier miss
            // completely. If no root hits, u, v and t describe the last root evaluated and are of
            // no use unless hit is set.
            out->hit = is_hit;
            out->u = u;
            out->v = v;
            out->t = t;
        }
    }
    return STATUS_OK;
}

// ---- quads and planes --------------------------------------------------------

void quad_centroid(vec3* out, const point quad[4])
{
    // This is the mean of the corners, which in general differs from the centroid of the area. It
    // is summed in r, so out may be one of the corners.
    vec3 r;
    r.x = (quad[0].x + quad[1].x + quad[2].x + quad[3].x) / 4.0;
    r.y = (quad[0].y + quad[1].y + quad[2].y + quad[3].y) / 4.0;
    r.z = (quad[0].z + quad[1].z + quad[2].z + quad[3].z) / 4.0;
    *out = r;
}

void quad_scale(point out[4], const point quad[4], double s)
{
    // The centre is fixed before any corner is written, so out may be the quad itself. Only x, y
    // and z are written and w keeps its value in out. With s = 1.01 a corner 10 away from the
    // centre moves to 10.1.
    vec3 centre;
    quad_centroid(&centre, quad);
    for (int k = 0; k < 4; ++k) {
        out[k].x = centre.x + (quad[k].x - centre.x) * s;
        out[k].y = centre.y + (quad[k].y - centre.y) * s;
        out[k].z = centre.z + (quad[k].z - centre.z) * s;
    }
}

namespace {

void quad_normal(vec3* out, const point quad[4])
{
    // The cross product of the diagonals also works when the four corners are not in one plane.
    // Corners must be in ring order. For (0,0,0), (1,0,0), (1,1,0), (0,1,0) the diagonals are
    // (-1,1,0) and (1,1,0), and the normal is (0,0,-1).
    vec3 d31, d20, n;
    vec3_sub(&d31, &quad[3], &quad[1]);
    vec3_sub(&d20, &quad[2], &quad[0]);
    vec3_cross(&n, &d31, &d20);
    vec3_normalize(out, &n);
}

}  // namespace

void quad_plane(plane* out, const point quad[4])
{
    vec3 n, d31, p;
    quad_normal(&n, quad);
    vec3_sub(&d31, &quad[3], &quad[1]);
    // The step along the diagonal is perpendicular to the normal, so the plane passes through
    // quad[0], and through quad[2] as well. In a quad that is not flat, quad[1] and quad[3] lie
    // off the plane by the same distance.
    p.x = quad[0].x + 0.5 * d31.x;
    p.y = quad[0].y + 0.5 * d31.y;
    p.z = quad[0].z + 0.5 * d31.z;
    out->normal = n;
    out->point = p;
}

// Signed: positive on the side the normal points to. It is a true distance only if the normal has
// unit length, which plane_project also depends on.
double plane_distance(const plane* pl, const vec3* p)
{
    vec3 d;
    vec3_sub(&d, p, &pl->point);
    return vec3_dot(&pl->normal, &d);
}

void plane_project(vec3* out, const plane* pl, const vec3* p)
{
    double dist = plane_distance(pl, p);
    out->x = p->x - pl->normal.x * dist;
    out->y = p->y - pl->normal.y * dist;
    out->z = p->z - pl->normal.z * dist;
}

void vector_in_plane(vec3* out, const vec3* n, const vec3* v)
{
    // n must have unit length, otherwise the wrong amount is removed. With n = (0,0,1), the vector
    // (3,4,5) becomes (3,4,0). The result is not normalised.
    double along = vec3_dot(v, n);
    out->x = v->x - n->x * along;
    out->y = v->y - n->y * along;
    out->z = v->z - n->z * along;
}

void quad_project(point out[4], const point quad[4], const plane* pl)
{
    plane copy = *pl;  // out may overlap the plane's storage
    for (int k = 0; k < 4; ++k)
        plane_project(&out[k], &copy, &quad[k]);
}

int ray_plane_intersect(vec3* out, const plane* pl, const vec3* origin, const vec3* dir)
{
    vec3 d;
    // Normalising makes nd the cosine between ray and normal for a unit normal, so the parallel
    // test does not depend on the length of dir. out is not written when the test fails.
    vec3_normalize(&d, dir);
    double nd = vec3_dot(&pl->normal, &d);
    if (approx_equal(nd, 0.0))
        return STATUS_RAY_PARALLEL_TO_PLANE;
    vec3 rel;
    vec3_sub(&rel, origin, &pl->point);
    // k is the negative of the distance along d, hence the subtraction below. For the plane z = 0
    // with normal (0,0,1), origin (0,0,5) and direction (0,0,-2): nd = -1, k = -5, and the hit has
    // z = 5 - (-1)(-5) = 0. Points behind the origin are returned too.
    double k = vec3_dot(&rel, &pl->normal) / nd;
    out->x = origin->x - d.x * k;
    out->y = origin->y - d.y * k;
    out->z = origin->z - d.z * k;
    return STATUS_OK;
}

namespace {

// Bilinear coordinates of p in the 2-D quad q (ring order, x and y only):
// the root of the quadratic in v that gives u and v inside [0, 1], if any.
int inverse_bilinear(double* u_out, double* v_out, const point q[4], const vec3* p)
{
    const double tol = 1e-4;
    vec3 e, f, g, h;
    vec3_sub(&e, &q[1], &q[0]);
    vec3_sub(&f, &q[3], &q[0]);
    g.x = q[0].x - q[1].x + q[2].x - q[3].x;
    g.y = q[0].y - q[1].y + q[2].y - q[3].y;
    g.z = 0.0;
    vec3_sub(&h, p, &q[0]);
    // With p = q0 + u e + v f + u v g, the vector h - v f is parallel to e + v g. Their 2-D cross
    // product is therefore zero, which removes u and leaves k2 v^2 + k1 v + k0 = 0.
    double k2 = cross2d(&g, &f);
    double k1 = cross2d(&e, &f) + cross2d(&h, &g);
    double k0 = cross2d(&h, &e);

    double vs[2];
    int nv = 0;
    // Opposite sides are nearly parallel, so the equation is treated as linear. In the unit square
    // with h = (0.25, 0.5): k2 = 0, k1 = 1, k0 = -0.5, hence v = 0.5 and u = 0.25.
    if (fabs(k2) < tol) {
        if (fabs(k1) < tol)
            return 0;
        vs[nv++] = -k0 / k1;
    } else {
        double disc = k1 * k1 - 4.0 * k0 * k2;
        if (disc < 0.0)
            return 0;
        double w = sqrt(disc);
        vs[nv++] = (-k1 - w) / (2.0 * k2);
        vs[nv++] = (-k1 + w) / (2.0 * k2);
    }
    int found = 0;
    for (int k = 0; k < nv; ++k) {
        double v = vs[k];
        double dx = e.x + g.x * v, dy = e.y + g.y * v;
        double u;
        // u is solved from the coordinate in which e + v g is larger. If both are below tol, this
        // v gives no usable u and is skipped.
        if (fabs(dx) >= fabs(dy)) {
            if (fabs(dx) < tol)
                continue;
            u = (h.x - f.x * v) / dx;
        } else {
            u = (h.y - f.y * v) / dy;
        }
        int inside = u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;
        // The first solvable root is stored even when it lies outside, so a miss can still report
        // coordinates. A root inside replaces it and ends the search. If no root is solvable the
        // outputs stay unwritten, so the caller must initialise them.
        if (!found || inside) {
            *u_out = u;
            *v_out = v;
            found = 1;
        }
        if (inside)
            return 1;
    }
    return 0;
}

}  // namespace

int ray_quad_intersect(patch_hit* out, const point quad[4], const vec3* origin, const vec3* dir)
{
    // The fifth slot later holds the hit point, so that corners and hit go through
    // quad_plane_coords together. Enlarging the quad by 1 percent keeps hits on its border, and u
    // and v refer to this enlarged quad.
    point big[5] = {quad[0], quad[1], quad[2], quad[3], quad[0]};
    quad_scale(big, quad, 1.01);
    plane pl;
    quad_plane(&pl, big);
    vec3 hit;
    // On a parallel ray the function returns here and leaves out unwritten.
    int status = ray_plane_intersect(&hit, &pl, origin, dir);
    if (status != STATUS_OK)
        return status;
    // Worked out again from the unscaled dir, because ray_plane_intersect normalises its own copy.
    // t counts in lengths of dir, and its sign has no influence on hit.
    double t = ray_param_of_point(origin, dir, &hit);
    // Corners and the hit point in the plane's own 2-D coordinates.
    big[4].x = hit.x;
    big[4].y = hit.y;
    big[4].z = hit.z;
    point corners[4] = {big[0], big[1], big[2], big[3]};
    quad_plane_coords(big, 5, corners);
    double u = 0.0, v = 0.0;
    int inside = inverse_bilinear(&u, &v, big, &big[4]);
    out->hit = inside;
    out->u = u;
    out->v = v;
    out->t = t;
    return STATUS_OK;
}

void quad_plane_coords(point* points, int n, const point quad[4])
{
    // The axes are the direction of the first edge and the in-plane direction at right angles to
    // it. For a unit square in ring order, with normal (0,0,-1) and e = (1,0,0), f is (0,1,0). No
    // origin is subtracted, so only differences between points converted with the same quad have a
    // meaning.
    vec3 normal, e, f, d10;
    quad_normal(&normal, quad);
    vec3_sub(&d10, &quad[1], &quad[0]);
    vec3_normalize(&e, &d10);
    vec3_cross(&f, &e, &normal);
    for (int k = 0; k < n; ++k) {
        // Both products need the original point, so they are computed before any coordinate is
        // overwritten.
        double x = vec3_dot(&points[k], &e);
        double y = vec3_dot(&points[k], &f);
        points[k].x = x;
        points[k].y = y;
        points[k].z = 0.0;
    }
}

int point_left_of(const vec3* a, const vec3* b, const vec3* p, double tolerance)
{
    // This is twice the signed area of the triangle a, b, p, seen in x and y. The tolerance is
    // therefore an area: along an edge of length 10, a tolerance of 0.001 accepts points up to
    // 0.0001 to the right. Points on the line count as left when the tolerance is 0 or more.
    double side = (b->x - a->x) * (p->y - a->y) - (b->y - a->y) * (p->x - a->x);
    return side + tolerance >= 0.0 ? 1 : 0;
}

// ---- segments ----------------------------------------------------------------

void make_segment(segment* out, const point* a, const point* b)
{
    out->start = *a;
    out->end = *b;
}

void segment_intersect_2d(segment_hit* out, const segment* first, const segment* second)
{
    double fx = first->end.x - first->start.x, fy = first->end.y - first->start.y;
    double dx = second->end.x - second->start.x, dy = second->end.y - second->start.y;
    double ex = second->start.x - first->start.x, ey = second->start.y - first->start.y;
    // For (0,0)-(2,2) and (0,2)-(2,0): den = -8, s = -4 / -8 = 0.5 and u = 0.5, so they cross at
    // (1,1).
    double den = fx * dy - fy * dx;
    vec3_zero(&out->point);
    if (den != 0.0) {
        double s = (ex * dy - ey * dx) / den;
        double u = (ex * fy - ey * fx) / den;
        out->s = s;
        out->u = u;
        if (s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0) {
            out->kind = 1;
            out->point.x = first->start.x + fx * s;
            out->point.y = first->start.y + fy * s;
            // The crossing is found in x and y only, and z is taken from the first segment.
            out->point.z = first->start.z + (first->end.z - first->start.z) * s;
        } else {
            out->kind = 0;
        }
        return;
    }
    out->s = 0.0;
    out->u = 0.0;
    // Parallel segments: 2 means that both lie on one line, whether or not they overlap, and 0
    // that they do not. The point stays zero in either case.
    out->kind = fx * ey - fy * ex == 0.0 ? 2 : 0;
}

int segment_closest_params(double* s_out, double* u_out, const segment* first, const segment* second)
{
    const double tiny = 1e-120;
    vec3 d1, d2, r;
    vec3_sub(&d1, &first->end, &first->start);
    vec3_sub(&d2, &second->end, &second->start);
    vec3_sub(&r, &first->start, &second->start);
    double a = vec3_dot(&d1, &d1), b = vec3_dot(&d1, &d2), e = vec3_dot(&d2, &d2);
    double c = vec3_dot(&d1, &r), f = vec3_dot(&d2, &r);
    double den = a * e - b * b;
    // s and u are kept as fractions sn / sd and un / ud, so limiting them to [0, 1] needs only
    // comparisons, and the division waits until the end.
    double sn, sd = den, un, ud = den;
    int status = STATUS_OK;
    if (den < tiny) {
        // Parallel: any s will do; take the start of the first segment.
        status = STATUS_SEGMENTS_PARALLEL;
        sn = 0.0;
        sd = 1.0;
        un = f;
        ud = e;
    } else {
        sn = b * f - c * e;
        un = a * f - b * c;
        // s is limited first. At s = 0 the best u is f / e, at s = 1 it is (f + b) / e.
        if (sn < 0.0) {
            sn = 0.0;
            un = f;
            ud = e;
        } else if (sn > sd) {
            sn = sd;
            un = f + b;
            ud = e;
        }
    }
    // u left [0, 1]: clamp it and take the best s for that end.
    if (un < 0.0) {
        un = 0.0;
        // At u = 0 the best s is -c / a, limited to [0, 1]; the branch below does the same for u =
        // 1 with (b - c) / a. For (0,0)-(1,0) and (3,1)-(3,5), s is first limited to 1, u comes
        // out as -4 / 16 and is set to 0, and s stays 1.
        if (-c < 0.0)
            sn = 0.0;
        else if (-c > a)
            sn = sd;
        else {
            sn = -c;
            sd = a;
        }
    } else if (un > ud) {
        un = ud;
        if (-c + b < 0.0)
            sn = 0.0;
        else if (-c + b > a)
            sn = sd;
        else {
            sn = -c + b;
            sd = a;
        }
    }
    *s_out = fabs(sn) < tiny ? 0.0 : sn / sd;
    *u_out = fabs(un) < tiny ? 0.0 : un / ud;
    // The parameters are valid even with STATUS_SEGMENTS_PARALLEL, which is also returned when a
    // segment has zero length. In that case the checks for tiny numerators give 0 instead of
    // dividing 0 by 0.
    return status;
}

int segment_distance(double* out, const segment* first, const segment* second)
{
    double s, u;
    // The status is passed on but does not stop the calculation: for parallel segments *out still
    // receives their distance.
    int status = segment_closest_params(&s, &u, first, second);
    vec3 p, q;
    vec3_lerp(&p, &first->start, &first->end, s);
    vec3_lerp(&q, &second->start, &second->end, u);
    *out = sqrt(vec3_distance_sq(&p, &q));
    return status;
}

// Not limited to the segment: for a = 0, b = 2, p = 3 on one axis it gives 6 / 4 = 1.5, where
// segment_param gives 1. a and b must differ, as the divisor is their squared distance.
double segment_param_raw(const vec3* a, const vec3* b, const vec3* p)
{
    vec3 ab, ap;
    vec3_sub(&ab, b, a);
    vec3_sub(&ap, p, a);
    return vec3_dot(&ap, &ab) / vec3_dot(&ab, &ab);
}

namespace {

// segment_param with b - a already at hand.
double clamped_param(const vec3* a, const vec3* ab, const vec3* p)
{
    double len_sq = vec3_dot(ab, ab);
    if (len_sq == 0.0)
        return 0.0;  // a point segment: its one point is the closest
    vec3 ap;
    vec3_sub(&ap, p, a);
    return clamp(vec3_dot(&ap, ab) / len_sq, 0.0, 1.0);
}

}  // namespace

double segment_param(const vec3* a, const vec3* b, const vec3* p)
{
    vec3 ab;
    vec3_sub(&ab, b, a);
    return clamped_param(a, &ab, p);
}

void segment_closest_point(vec3* out, const vec3* a, const vec3* b, const vec3* p)
{
    vec3 ab;
    vec3_sub(&ab, b, a);
    // Limited to [0, 1], so points beyond an end give that end, and a segment of zero length gives
    // a.
    double s = clamped_param(a, &ab, p);
    out->x = a->x + ab.x * s;
    out->y = a->y + ab.y * s;
    out->z = a->z + ab.z * s;
}
