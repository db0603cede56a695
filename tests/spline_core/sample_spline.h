// sample_spline.h: sample piecewise splines for the tests, built in the order
// the spline node uses (segments, point cache, length cache, parameter tables,
// then optionally bones, frame data, frame cache and volume tree).
#pragma once

#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/volume_tree.h"

#include "reference.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sample {

// A smooth, non-planar curve of n segments joined with matching tangents.
inline std::vector<bezier> wave(int n, double scale = 1.0)
{
    std::vector<bezier> segs;
    auto at = [scale](double s) {
        return ref::pt(scale * s, scale * 0.6 * std::sin(1.3 * s), scale * 0.4 * std::cos(0.7 * s));
    };
    auto tangent = [scale](double s) {
        return ref::pt(scale, scale * 0.6 * 1.3 * std::cos(1.3 * s), -scale * 0.4 * 0.7 * std::sin(0.7 * s), 0.0);
    };
    for (int i = 0; i < n; ++i) {
        point a = at(i), d = at(i + 1), ta = tangent(i), td = tangent(i + 1);
        point b = ref::pt(a.x + ta.x / 3, a.y + ta.y / 3, a.z + ta.z / 3);
        point c = ref::pt(d.x - td.x / 3, d.y - td.y / 3, d.z - td.z / 3);
        segs.push_back(ref::seg(a, b, c, d));
    }
    return segs;
}

// 64 * 2^ceil(log2 n) + 1, the spline node's point-cache size.
inline int node_cache_size(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return 64 * p + 1;
}

// Owns a _pws and frees it.
struct Spline {
    _pws s;
    Spline()
    {
        std::memset(&s, 0, sizeof(s));
        kent_brockman(&s);
    }
    ~Spline() { free_spline(&s); }
    Spline(const Spline&) = delete;
    Spline& operator=(const Spline&) = delete;
};

// Segments and the point, length and parameter caches; cache_size 0 picks
// the spline node's size.
inline int build_caches(_pws* s, const std::vector<bezier>& segs, int cache_size = 0)
{
    int status = mayor_diamond_joe_quimby(s, segs.data(), static_cast<int32_t>(segs.size()));
    if (status) return status;
    s->cache_points = 1;
    s->point_cache_size = cache_size ? cache_size : node_cache_size(static_cast<int>(segs.size()));
    if ((status = grampa_abraham_simpson(s))) return status;
    itchy_and_scratchy(s);
    return build_param_tables(s);
}

inline void set_bones(_pws* s, const std::vector<double>& starts)
{
    free(s->bone_start_params);
    s->num_bones = static_cast<int32_t>(starts.size());
    s->bone_start_params = static_cast<double*>(malloc(sizeof(double) * starts.size()));
    for (size_t i = 0; i < starts.size(); ++i) s->bone_start_params[i] = starts[i];
}

// frame_data samples at the given parameters, each with the frame (turned
// onto the curve) of the first; the first and last are joints.
inline void set_frame_data(_pws* s, const std::vector<double>& params, const frame& first)
{
    free(s->frame_data);
    size_t n = params.size();
    s->num_frame_data = static_cast<int32_t>(n);
    s->frame_data = static_cast<frame_data*>(calloc(n, sizeof(frame_data)));
    for (size_t i = 0; i < n; ++i) {
        frame_data& d = s->frame_data[i];
        d.frame = first;
        d.frame.spline_param = params[i];
        d.param = params[i];
        d.is_joint = i == 0 || i + 1 == n;
        d.has_frame_adjustment = i > 0;
        for (int k = 0; k < 3; ++k) d.joint_scale.m[k][k] = 1.0;
    }
}

inline frame axis_frame()
{
    frame f{};
    f.tangent = vec3{1, 0, 0};
    f.normal = vec3{0, 1, 0};
    f.binormal = vec3{0, 0, 1};
    return f;
}

// Caches, two bones, three frame_data samples, frame cache and tree.
inline int build_full(_pws* s, const std::vector<bezier>& segs, int cache_size = 0)
{
    int status = build_caches(s, segs, cache_size);
    if (status) return status;
    set_bones(s, {0.0, 0.5});
    set_frame_data(s, {0.0, 0.5, 1.0}, axis_frame());
    if ((status = build_frame_cache(s))) return status;
    return krusty_the_clown(s);
}

}  // namespace sample
