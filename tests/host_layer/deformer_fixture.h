// deformer_fixture.h: deform fields and meshes for the deformer tests: a
// cylinder around a straight spline (caches, two bones, frame_data of bulge
// 1) wrapped in a QuarlinDeformFieldData, points around it, and a deformer
// node instance.
#pragma once

#include "host_layer/deform_field_data.h"
#include "host_layer/deformer.h"
#include "host_layer/exports.h"
#include "host_layer/spline_data.h"
#include "host_side/deformer.h"
#include "host_side/plugin.h"
#include "spline_core/cylinder.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"
#include "spline_core/volume_tree.h"

#include "tests/spline_core/sample_spline.h"

#include "tests/spline_core/binding_fixture.h"

#include "testing/host_objects.h"
#include "testing/host_testing.h"

#include <maya/MFnMesh.h>
#include <maya/MFnPluginData.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace deffix {

const double kPi = 3.141592653589793;

// Transforms of the spline core's binding tests.
using bindfix::identity;
using bindfix::rigid;
using bindfix::straight;

// The host matrix of a transform (row vectors).
inline MMatrix hostMatrix(const transform& T)
{
    MMatrix M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M.matrix[r][c] = T.rotation_matrix.m[c][r];
    M.matrix[3][0] = T.translation.x;
    M.matrix[3][1] = T.translation.y;
    M.matrix[3][2] = T.translation.z;
    return M;
}

struct Field {
    std::shared_ptr<_pws> spline;
    std::shared_ptr<Velmora_Cylinder> cylinder;
};

// A spline along x from 0 to 10 placed by world, and its cylinder.
inline Field makeField(const transform& world, int rings = 11, int radial = 8, double twist = 0.0,
                       double radius = 1.0)
{
    _pws* s = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    kent_brockman(s);
    sample::build_caches(s, straight(4, 10.0));
    sample::set_bones(s, {0.0, 0.5});
    sample::set_frame_data(s, {0.0, 0.5, 1.0}, sample::axis_frame());
    for (int i = 0; i < s->num_frame_data; ++i) {
        s->frame_data[i].bulge = 1.0;
        s->frame_data[i].twist = twist;
    }
    build_frame_cache(s);
    krusty_the_clown(s);
    s->world_matrix = world;
    transform_inverse(&s->inverse_world_matrix, &world);
    Field f;
    f.spline = std::shared_ptr<_pws>(s, freePiecewiseSpline);
    Velmora_Cylinder* c = static_cast<Velmora_Cylinder*>(calloc(1, sizeof(Velmora_Cylinder)));
    init_cylinder(c);
    bill_and_marty(c, s, rings, radial, 1, nullptr, radius);
    f.cylinder = std::shared_ptr<Velmora_Cylinder>(c, freeCylinder);
    return f;
}

// A deform-field data object holding the field.
inline MObject fieldData(const Field& f, bool rebuilt = true, const transform& worldDelta = transform{},
                         bool empty = false)
{
    MFnPluginData fn;
    MObject object = fn.create(QuarlinDeformFieldData::id);
    QuarlinDeformFieldData* data = asDeformFieldData(fn.data());
    data->set(f.cylinder, rebuilt, worldDelta, f.spline);
    if (empty) data->setEmpty();
    return object;
}

// Points inside and outside the tube and beyond both ends (spline space,
// spline along x from 0 to 10, radius 1).
inline MPointArray tubePoints(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(-1.5, 11.5), r(0.05, 2.5), a(0.0, 2 * kPi);
    MPointArray out;
    for (int i = 0; i < n; ++i) {
        const double rr = r(rng), aa = a(rng);
        out.append(x(rng), rr * std::cos(aa), rr * std::sin(aa));
    }
    return out;
}

inline MPointArray meshPoints(const MObject& mesh)
{
    MFnMesh fn(mesh);
    MPointArray out;
    fn.getPoints(out);
    return out;
}

inline void transformPoints(MPointArray& points, const transform& T)
{
    for (unsigned int i = 0; i < points.length(); ++i) {
        point p{}, q;
        p.x = points[i].x;
        p.y = points[i].y;
        p.z = points[i].z;
        mrs_alice(&q, &T, &p);
        points[i] = MPoint(q.x, q.y, q.z);
    }
}

struct Loaded {
    Loaded() { ok = host_side::load() == MStatus::kSuccess; }
    ~Loaded() { host_side::unload(); }
    bool ok;
};

}  // namespace deffix
