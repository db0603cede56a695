// reference.h: independent reference computations for the spline core tests:
// de Casteljau evaluation and brute-force arc lengths, written without the
// library's functions.
#pragma once

#include "spline_core/bezier.h"

#include <cmath>

namespace ref {

inline point pt(double x, double y, double z, double w = 1.0)
{
    point p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.w = w;
    return p;
}

inline bezier seg(point a, point b, point c, point d)
{
    bezier s{};
    s.p1 = a;
    s.p2 = b;
    s.p3 = c;
    s.p4 = d;
    return s;
}

// de Casteljau by repeated linear interpolation.
inline vec3 eval(const bezier& s, double t)
{
    const point* p[4] = {&s.p1, &s.p2, &s.p3, &s.p4};
    double q[4][3];
    for (int i = 0; i < 4; ++i) {
        q[i][0] = p[i]->x;
        q[i][1] = p[i]->y;
        q[i][2] = p[i]->z;
    }
    for (int level = 3; level > 0; --level)
        for (int i = 0; i < level; ++i)
            for (int k = 0; k < 3; ++k)
                q[i][k] = q[i][k] * (1.0 - t) + q[i + 1][k] * t;
    return vec3{q[0][0], q[0][1], q[0][2]};
}

inline double dist(const vec3& a, const vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Length of the curve from t0 to t1 as a polyline of `steps` chords.
inline double arc_length(const bezier& s, double t0, double t1, int steps = 20000)
{
    double total = 0.0;
    vec3 prev = eval(s, t0);
    for (int i = 1; i <= steps; ++i) {
        vec3 cur = eval(s, t0 + (t1 - t0) * i / steps);
        total += dist(prev, cur);
        prev = cur;
    }
    return total;
}

}  // namespace ref
