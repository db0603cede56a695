// records.h: the core's records flattened into lists of doubles for exact
// comparison, and the sample spline and cylinder the allocation-failure
// rows build on.
#pragma once

#include "spline_core/cylinder.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/volume_tree.h"

#include "tests/spline_core/sample_spline.h"

#include <cstring>
#include <vector>

namespace records {

using Values = std::vector<double>;

inline void put(Values& v, const point& p)
{
    v.insert(v.end(), {p.x, p.y, p.z, p.w});
}

inline void put(Values& v, const vec3& p)
{
    v.insert(v.end(), {p.x, p.y, p.z});
}

inline void put(Values& v, const frame& f)
{
    put(v, f.tangent);
    put(v, f.normal);
    put(v, f.binormal);
    v.push_back(f.spline_param);
}

inline void putSegments(Values& v, const bezier* b, int n)
{
    // The count is stored even when the pointer is null, and only the loop is skipped. A null
    // array with a count of 4 therefore gives {4}, which differs from the {0} of an empty one.
    v.push_back(n);
    for (int i = 0; b && i < n; ++i) {
        put(v, b[i].p1);
        put(v, b[i].p2);
        put(v, b[i].p3);
        put(v, b[i].p4);
        v.push_back(b[i].length);
        v.push_back(b[i].param_table_count);
        // A null table adds no samples after its count, so the list still records a count that has
        // lost its table.
        for (int k = 0; b[i].param_table && k < b[i].param_table_count; ++k)
            v.push_back(b[i].param_table[k]);
    }
}

inline void putArray(Values& v, const double* a, int n)
{
    // A null array is stored as -1 and an empty one as 0, so the two never compare equal. With n =
    // 3, null gives {-1} and {a, b, c} gives {3, a, b, c}.
    v.push_back(a ? n : -1);
    for (int i = 0; a && i < n; ++i)
        v.push_back(a[i]);
}

// Every count and array of a spline (not its matrices).
inline void putSpline(Values& v, const _pws& s)
{
    putSegments(v, s.beziers, s.num_beziers);
    v.push_back(s.cache_points);
    v.push_back(s.point_cache_size);
    // The size is already in the list, so a null cache with a nonzero size stays visible as a size
    // with no points after it.
    for (int i = 0; s.point_cache && i < s.point_cache_size; ++i)
        put(v, s.point_cache[i]);
    putArray(v, s.length_cache, s.length_cache_size);
    putArray(v, s.bone_start_params, s.num_bones);
    putArray(v, s.joint_frame_adjustments, s.num_joint_frame_adjustments);
    v.push_back(s.num_frame_data);
    for (int i = 0; s.frame_data && i < s.num_frame_data; ++i) {
        const frame_data& d = s.frame_data[i];
        put(v, d.frame);
        // The flags are cast because a braced list of doubles allows no implicit conversion from
        // an integer variable.
        v.insert(v.end(), {d.twist, d.bulge, d.param, static_cast<double>(d.is_joint),
                           static_cast<double>(d.has_frame_adjustment), static_cast<double>(d.inherit_twist)});
        put(v, d.axis);
    }
    v.push_back(s.frame_cache_size);
    for (int i = 0; s.frame_cache && i < s.frame_cache_size; ++i)
        put(v, s.frame_cache[i]);
    v.push_back(s.volume_tree.tree_size);
    for (int i = 0; s.volume_tree.tree && i < s.volume_tree.tree_size; ++i) {
        // Each tree node is recorded by its box alone: two corners and then its three indices, 11
        // doubles in all.
        const box& b = s.volume_tree.tree[i].box;
        put(v, b.min_point);
        put(v, b.max_point);
        v.insert(v.end(), {static_cast<double>(b.index), static_cast<double>(b.start_index),
                           static_cast<double>(b.end_index)});
    }
}

// A cylinder's counts, samples and value splines.
inline void putCylinder(Values& v, const Velmora_Cylinder& c)
{
    v.insert(v.end(), {static_cast<double>(c.cross_sections), static_cast<double>(c.radial_sections), c.radius});
    // The number of bindings comes from cylinder_sample_count and not from the two section counts
    // above, and null bindings add nothing.
    for (int32_t i = 0; c.bindings && i < cylinder_sample_count(&c); ++i) {
        const cylinder_binding& b = c.bindings[i];
        put(v, b.base_position);
        put(v, b.offset);
        put(v, b.original_offset);
        put(v, b.normalized_original_offset);
        put(v, b.frame);
        v.insert(v.end(), {b.closest_param, b.base_param, b.ring_bone_param});
    }
    // The three splines go in a fixed order with nothing between them. Lists are comparable only
    // while this order holds.
    putSpline(v, c.bulge_spline);
    putSpline(v, c.joint_twist_spline);
    putSpline(v, c.attr_twist_spline);
}

inline Values segments(const bezier* b, int n)
{
    Values v;
    putSegments(v, b, n);
    return v;
}

inline Values spline(const _pws& s)
{
    Values v;
    putSpline(v, s);
    return v;
}

inline Values cylinder(const Velmora_Cylinder& c)
{
    Values v;
    putCylinder(v, c);
    return v;
}

// A cleared spline record.
inline _pws clearedSpline()
{
    _pws s;
    // Zeroing comes before kent_brockman, so any field that call leaves alone reads as zero and
    // not as an indeterminate value.
    std::memset(&s, 0, sizeof s);
    kent_brockman(&s);
    return s;
}

inline bool hasNoArrays(const _pws& s)
{
    // Of the counts, only num_beziers is checked. For the other arrays a null pointer is enough,
    // whatever their sizes say.
    return !s.beziers && s.num_beziers == 0 && !s.point_cache && !s.length_cache && !s.bone_start_params &&
           !s.joint_frame_adjustments && !s.frame_data && !s.frame_cache && !s.volume_tree.tree;
}

// A wave of four segments with every cache, two bones, three frame_data
// samples with bulge and twist keys, its frame cache and tree.
inline void buildSample(_pws* s)
{
    *s = clearedSpline();
    sample::build_full(s, sample::wave(4));
    for (int i = 0; i < s->num_frame_data; ++i) {
        // Each sample gets its own keys: bulge 1.0, 1.25, 1.5 and twist 0, 0.1, 0.2 for indices 0
        // to 2. They are written after build_full, which has to create the samples first.
        s->frame_data[i].bulge = 1.0 + 0.25 * i;
        s->frame_data[i].twist = 0.1 * i;
    }
}

// A cylinder of 11 rings and 8 lines of radius 0.5 around the sample spline.
inline void buildCylinder(Velmora_Cylinder* c, _pws* spline)
{
    // The memory passed in may be uninitialised, so it is cleared before init_cylinder. A cylinder
    // that already owns arrays must not be passed, as its pointers would be lost.
    std::memset(c, 0, sizeof *c);
    init_cylinder(c);
    bill_and_marty(c, spline, 11, 8, 1, nullptr, 0.5);
}

}  // namespace records
