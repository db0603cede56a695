// cylinder_samples.h: splines with every cache for the cylinder tests (straight
// lines of given segment lengths, a circular arc) and a cylinder record that
// frees itself.
#pragma once

#include "spline_core/cylinder.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/volume_tree.h"

#include "sample_spline.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace cyl {

const double kPi = 3.141592653589793;

// Segments along +x, each of the given length with handles at thirds (so t
// runs at constant speed inside a segment).
inline std::vector<bezier> straight(const std::vector<double>& lengths)
{
    std::vector<bezier> segs;
    double x = 0.0;
    for (double L : lengths) {
        segs.push_back(ref::seg(ref::pt(x, 0, 0), ref::pt(x + L / 3, 0, 0), ref::pt(x + 2 * L / 3, 0, 0),
                                ref::pt(x + L, 0, 0)));
        x += L;
    }
    return segs;
}

// A circular arc of radius R about the origin in the x-y plane from angle 0
// to `angle`, in n segments (standard cubic circle approximation).
inline std::vector<bezier> arc(double R, double angle, int n)
{
    std::vector<bezier> segs;
    double step = angle / n, k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < n; ++i) {
        double a0 = i * step, a1 = a0 + step;
        point p0 = ref::pt(R * std::cos(a0), R * std::sin(a0), 0);
        point p3 = ref::pt(R * std::cos(a1), R * std::sin(a1), 0);
        point p1 = ref::pt(p0.x - k * R * std::sin(a0), p0.y + k * R * std::cos(a0), 0);
        point p2 = ref::pt(p3.x + k * R * std::sin(a1), p3.y - k * R * std::cos(a1), 0);
        segs.push_back(ref::seg(p0, p1, p2, p3));
    }
    return segs;
}

// All caches, the bones, frame_data at params (first and last joints, every
// entry after the first with a frame adjustment), the frame cache with its
// adjustments and the volume tree. first: the first control's frame.
inline int build(_pws* s, const std::vector<bezier>& segs, const std::vector<double>& bones,
                 const std::vector<double>& params, const frame& first = sample::axis_frame())
{
    int status = sample::build_caches(s, segs);
    if (status) return status;
    sample::set_bones(s, bones);
    sample::set_frame_data(s, params, first);
    if ((status = build_frame_cache(s))) return status;
    return krusty_the_clown(s);
}

// A cylinder record released with dr_marvin_monroe.
struct Cylinder {
    Velmora_Cylinder c;
    Cylinder()
    {
        std::memset(&c, 0, sizeof c);
        init_cylinder(&c);
    }
    ~Cylinder() { dr_marvin_monroe(&c); }
    Cylinder(const Cylinder&) = delete;
    Cylinder& operator=(const Cylinder&) = delete;
    cylinder_binding& at(int line, int ring) { return c.bindings[line * c.cross_sections + ring]; }
};

inline point surface(const cylinder_binding& b)
{
    return ref::pt(b.base_position.x + b.offset.x, b.base_position.y + b.offset.y, b.base_position.z + b.offset.z);
}

inline double dist(const vec3& a, const vec3& b) { return ref::dist(a, b); }

}  // namespace cyl
