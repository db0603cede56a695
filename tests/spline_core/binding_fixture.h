// binding_fixture.h: cylinders for the binding and deformation tests: a
// straight or wavy spline with bones, frame_data (bulge 1 unless given), frame cache and
// volume tree, placed in the world by a transform, and a cylinder built
// around it without relaxation.
#pragma once

#include "spline_core/binding.h"
#include "spline_core/cylinder.h"
#include "spline_core/deformation.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"
#include "spline_core/volume_tree.h"

#include "tests/spline_core/sample_spline.h"

#include <maya/MThreadPool.h>

#include "testing/host_testing.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace bindfix {

inline transform identity()
{
    transform T{};
    for (int i = 0; i < 3; ++i) T.rotation_matrix.m[i][i] = 1.0;
    return T;
}

// Rotation by angle about z, then a translation.
inline transform rigid(double angle, double tx, double ty, double tz)
{
    transform T{};
    const double c = std::cos(angle), s = std::sin(angle);
    T.rotation_matrix.m[0][0] = c;
    T.rotation_matrix.m[0][1] = -s;
    T.rotation_matrix.m[1][0] = s;
    T.rotation_matrix.m[1][1] = c;
    T.rotation_matrix.m[2][2] = 1.0;
    T.translation = vec3{tx, ty, tz};
    return T;
}

// Straight segments along x from 0 to length.
inline std::vector<bezier> straight(int n, double length)
{
    std::vector<bezier> segs;
    const double step = length / n;
    for (int i = 0; i < n; ++i) {
        const double a = i * step;
        segs.push_back(ref::seg(ref::pt(a, 0, 0), ref::pt(a + step / 3, 0, 0), ref::pt(a + 2 * step / 3, 0, 0),
                                ref::pt(a + step, 0, 0)));
    }
    return segs;
}

// A spline with two bones, three frame_data samples (the given bulge and
// twist at every sample), placed by world.
struct Rig {
    sample::Spline spline;
    Velmora_Cylinder cylinder;

    Rig(const std::vector<bezier>& segs, const transform& world, double twist = 0.0, int rings = 11,
        int radial = 8, double radius = 1.0, double bulge = 1.0)
    {
        std::memset(&cylinder, 0, sizeof(cylinder));
        _pws* s = &spline.s;
        ok = sample::build_caches(s, segs) == 0;
        sample::set_bones(s, {0.0, 0.5});
        sample::set_frame_data(s, {0.0, 0.5, 1.0}, sample::axis_frame());
        for (int i = 0; i < s->num_frame_data; ++i) {
            s->frame_data[i].bulge = bulge;
            s->frame_data[i].twist = twist;
        }
        ok = ok && build_frame_cache(s) == 0 && krusty_the_clown(s) == 0;
        s->world_matrix = world;
        transform_inverse(&s->inverse_world_matrix, &world);
        init_cylinder(&cylinder);
        ok = ok && bill_and_marty(&cylinder, s, rings, radial, 1, nullptr, radius) == 0;
    }
    ~Rig() { dr_marvin_monroe(&cylinder); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok = false;
};

// World point of a spline-space point.
inline point toWorld(const Rig& rig, double x, double y, double z)
{
    point p = ref::pt(x, y, z), q;
    mrs_alice(&q, &rig.spline.s.world_matrix, &p);
    q.w = 1.0;
    return q;
}

// The host's pool with a fixed number of workers while alive.
struct PoolOf {
    explicit PoolOf(int threads)
    {
        hosttest::setPoolThreads(threads);
        started = MThreadPool::init() == MStatus::kSuccess;
    }
    ~PoolOf()
    {
        MThreadPool::release();
        hosttest::setPoolThreads(0);
    }
    bool started;
};

inline influence cylinderInfluence(Velmora_Cylinder* c)
{
    influence inf{};
    inf.kind = 0;
    inf.cylinder = c;
    inf.rebuilt = 1;
    return inf;
}

inline std::vector<point> invalidCache(size_t n)
{
    std::vector<point> cache(n);
    for (point& p : cache) p = ref::pt(INFINITY, INFINITY, INFINITY, 7.0);
    return cache;
}

}  // namespace bindfix
