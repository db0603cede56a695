// surface_geometry.h: rays, planes, quads, bilinear patches and segments.
//
// Small routines the cylinder code uses to meet its surface with rays from
// the spline, classify points against surface cells, restore offsets, and
// find closest points on polylines. Double precision on the core's `point`
// and `vec3` records (spline_core/geometry.h); only x, y and z take part.
//
// Quads are arrays of four points:
//  - ring order (c0, c1, c2, c3): walked around the edge;
//  - patch order (P00, P01, P10, P11): the bilinear patch
//      P(u, v) = (1-u)(1-v) P00 + (1-u) v P01 + u (1-v) P10 + u v P11.
// Segments run from `start` (parameter 0) to `end` (parameter 1). Ray
// directions need not be unit length; a ray parameter t measures along the
// direction as given (origin + t dir).
//
// Tolerances: a ray is parallel to a plane when n . normalize(dir) is within
// 1e-7 of 0; the patch intersection accepts u and v in (-0.001, 1.001);
// segments count as parallel when their cross term a e - b^2 is below 1e-120.
//
// Status codes (spline_core/status.h): 0 success, 6 a ray is parallel to a
// plane, 10 two segments are parallel. Degenerate input (equal quad corners,
// zero directions) is not tested: normalising a zero vector gives non-finite
// values.
//
// Nothing allocates; every routine is pure and safe from any thread. Outputs
// come first and may alias inputs.
#pragma once

#include "spline_core/geometry.h"

struct plane {
    vec3 normal;  // unit length
    vec3 point;   // a point of the plane
};

struct patch_hit {
    int32_t hit;  // 1 when the ray meets the patch, else 0
    double u;
    double v;
    double t;     // ray parameter of the hit
};

struct segment {
    point start;
    point end;
};

struct segment_hit {
    int32_t kind;  // 0 no crossing, 1 crossing, 2 collinear
    vec3 point;    // the crossing (kind 1)
    double s;      // parameter along the first segment
    double u;      // parameter along the second segment
};

// ---- bilinear patches (patch order) ------------------------------------------

void patch_point(vec3* out, const point patch[4], double u, double v);
void patch_du(vec3* out, const point patch[4], double v);  // dP/du at v
void patch_dv(vec3* out, const point patch[4], double u);  // dP/dv at u
void patch_normal(vec3* out, const point patch[4], double u, double v);  // dP/du x dP/dv, not normalised

// (p - origin) / dir on the axis where |dir| is largest (ties: x, then y).
double ray_param_of_point(const vec3* origin, const vec3* dir, const vec3* p);

// Real roots of a x^2 + b x + c strictly inside (lo, hi) into roots[0..count).
// Two roots come as (c / q, q / a) with q = -(b + sign(b) sqrt(disc)) / 2; a
// double root counts once. Stores and returns the count (0, 1 or 2).
int quadratic_roots_in(int* count, double roots[2], double a, double b, double c, double lo, double hi);

// Ray / bilinear-patch intersection (Ramsey, Potter and Hansen). A hit needs
// u and v in (-0.001, 1.001) and t > 0; of two hits the one with the smaller
// t wins (ties: the second root). On a miss out->hit = 0 and u, v, t may hold
// a rejected candidate. Returns 0.
int ray_patch_intersect(patch_hit* out, const point patch[4], const vec3* origin, const vec3* dir);

// ---- quads and planes (ring order) -----------------------------------------

void quad_centroid(vec3* out, const point quad[4]);  // mean of the corners
// Corners moved to centroid + (corner - centroid) s; w of out untouched.
void quad_scale(point out[4], const point quad[4], double s);
// normal = normalize((c3 - c1) x (c2 - c0)), point = c0 + (c3 - c1) / 2.
void quad_plane(plane* out, const point quad[4]);
double plane_distance(const plane* pl, const vec3* p);        // signed
void plane_project(vec3* out, const plane* pl, const vec3* p);  // foot of p
void vector_in_plane(vec3* out, const vec3* n, const vec3* v);  // v - n (v . n)
void quad_project(point out[4], const point quad[4], const plane* pl);  // w untouched

// Where the ray meets the quad's plane, then the quad's bilinear coordinates
// (c0 at (0, 0), c1 at (1, 0), c2 at (1, 1), c3 at (0, 1)) of that point in
// the quad enlarged by 1.01 about its centroid. hit = 1 when both lie in
// [0, 1]; u and v are those of the enlarged quad; t is the ray parameter of the
// plane point. Returns 0, or 6 when the ray is parallel to the plane (out
// untouched).
int ray_quad_intersect(patch_hit* out, const point quad[4], const vec3* origin, const vec3* dir);

// The point of the plane on the line through origin along dir (it may lie
// behind the origin). Returns 0, or 6 when the ray is parallel to the plane
// (out untouched).
int ray_plane_intersect(vec3* out, const plane* pl, const vec3* origin, const vec3* dir);

// Puts n points into 2-D coordinates of the quad's plane, in place:
// (p . e, p . f, 0) with e = normalize(c1 - c0), f = e x normalize((c3 - c1) x
// (c2 - c0)); w kept. A quad whose corners run counter-clockwise keeps that
// orientation, so a point inside is left of (or on) all four directed edges.
// points may include the quad itself.
void quad_plane_coords(point* points, int n, const point quad[4]);

// 1 when p is left of (or, within tolerance, on) the directed line a -> b in
// the x-y plane: (b - a) x (p - a) + tolerance >= 0.
int point_left_of(const vec3* a, const vec3* b, const vec3* p, double tolerance);

// ---- segments ----------------------------------------------------------------

void make_segment(segment* out, const point* a, const point* b);

// Intersection of two segments in the x-y plane. Not parallel: s and u are
// the line parameters, kind 1 with the crossing when both lie in [0, 1], else
// kind 0. Parallel: kind 2 when the lines coincide (overlapping or not), else
// 0, with s = u = 0. point is zero unless kind is 1.
void segment_intersect_2d(segment_hit* out, const segment* first, const segment* second);

// Parameters s (first) and u (second) of the closest points of two 3-D
// segments, both in [0, 1]. Returns 0, or 10 when they are parallel (s and u
// are still written: one closest pair among many).
int segment_closest_params(double* s, double* u, const segment* first, const segment* second);

// Distance between the closest points; the status as above.
int segment_distance(double* out, const segment* first, const segment* second);

// (p - a) . (b - a) / |b - a|^2, unclamped (non-finite when a = b).
double segment_param_raw(const vec3* a, const vec3* b, const vec3* p);
// The same limited to [0, 1]; 0 when a = b.
double segment_param(const vec3* a, const vec3* b, const vec3* p);
// a + (b - a) segment_param(a, b, p); w of out untouched.
void segment_closest_point(vec3* out, const vec3* a, const vec3* b, const vec3* p);
