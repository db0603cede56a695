// Builds a spline node's controls and a deform field's inputs, parameter
// table and placement from the fuzzer's bytes, passes the spline along as a
// connection would and evaluates the field twice (the second time after an
// optional rigid move or input change, so reuse runs too). The field must not
// crash, and a success must leave finite samples and outputs that agree with
// the cylinder.
#include "fuzz_input.h"
#include "fuzz_toolkit.h"

#include "host_side/deform_field.h"
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "testing/host_testing.h"

#include <maya/MMatrix.h>
#include <maya/MThreadPool.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using fuzzinput::isNumber;

namespace {

[[noreturn]] void fault(const char* what, int status)
{
    std::fprintf(stderr, "fault: %s (status %d)\n", what, status);
    std::abort();
}

MMatrix placement(fuzzinput::Reader& in)
{
    MMatrix m;
    const double a = in.mild();
    m[0][0] = std::cos(a);
    m[0][1] = std::sin(a);
    m[1][0] = -std::sin(a);
    m[1][1] = std::cos(a);
    for (int j = 0; j < 3; ++j) m[3][j] = in.mild();
    return m;
}

// Bone parameters: mostly inside the bones, now and then anything.
double boneParam(fuzzinput::Reader& in, double bones)
{
    switch (in.byte() % 4) {
    case 0: return bones * in.byte() / 255.0;
    case 1: return -0.01 * (in.byte() % 8);
    case 2: return bones + 0.01 * (in.byte() % 128);
    default: return in.value();
    }
}

void readField(host_side::DeformFieldInstance& field, fuzzinput::Reader& in)
{
    field.setInt(kFieldUnfoldIterations, in.byte() % 5);
    field.setInt(kFieldUnfoldWeightSmoothing, in.byte() % 5 - 1);
    field.setInt(kFieldUnfoldAngleSmoothing, in.byte() % 5 - 1);
    // Special values pass; ordinary ones stay where the ring count remains
    // small (at most 5 L 0.2 / 0.2 rings), so one input runs in well under
    // the time limit.
    const uint8_t radius = in.byte();
    double r = radius < 200 ? (radius + 1) / 5.0 : in.value();
    if (std::isfinite(r) && r != 0.0 && std::fabs(r) < 0.2 && std::fabs(r) > 1e-200) r = r < 0 ? -0.2 : 0.2;
    field.setDouble(kFieldRadius, r);
    const uint8_t density = in.byte();
    double d = density < 200 ? density / 1000.0 : in.value();
    if (std::isfinite(d) && std::fabs(d) > 0.2 && std::fabs(d) < 1e200) d = std::fmod(d, 0.2);
    field.setDouble(kFieldCrossSectionDensity, d);
    field.setInt(kFieldRadialSections, in.byte() % 10);
    field.setDouble(kFieldUnfoldLowAngle, in.mild());
    field.setDouble(kFieldUnfoldHighAngle, in.mild());
    field.setUniform(in.flag());
    field.setInt(kFieldRelaxIterations, in.byte() % 12 - 1);
    field.setTwistInterpolation(static_cast<short>(in.byte() % 3));
    field.setInt(kFieldSubdivisions, in.byte() % 4 - 1);
}

void checkField(host_side::DeformFieldInstance& field, int status)
{
    const QuarlinDeformFieldData* data = field.field();
    if (!data || data->isEmpty || !data->cylinder || !data->spline) fault("success without a field", status);
    const Velmora_Cylinder* c = data->cylinder.get();
    if (c->spline != data->spline.get()) fault("cylinder outside its spline", status);
    if (c->cross_sections < 8 || c->radial_sections < 3) fault("too small a cylinder", status);
    for (int k = 0; k < c->cross_sections * c->radial_sections; ++k) {
        const cylinder_binding& b = c->bindings[k];
        if (!isNumber(b.base_position.x + b.base_position.y + b.base_position.z) ||
            !isNumber(b.offset.x + b.offset.y + b.offset.z))
            fault("sample not finite", status);
    }
    if (field.ringParams().size() != static_cast<size_t>(c->cross_sections)) fault("ring parameters", status);
    int joints = 0;
    for (int i = 0; i < c->spline->num_frame_data; ++i) joints += c->spline->frame_data[i].is_joint ? 1 : 0;
    if (field.jointTwists().size() != static_cast<size_t>(joints)) fault("joint twists", status);
    if (field.jointMatrices().size() != static_cast<size_t>(joints)) fault("joint matrices", status);
    const DeformFieldCache& cache = field.cache();
    if (!cache.valid || cache.cylinder != data->cylinder) fault("cache not updated", status);
}

void report(host_side::DeformFieldInstance& field, int status)
{
    hosttest::NodeInstance& n = field.node();
    auto value = [&](int index) { return n.handle(field.plug(index)).asDouble(); };
    std::fprintf(stderr,
                 "status %d: unfold %g smoothing %g %g radius %.17g density %.17g radial %g angles %.17g %.17g "
                 "uniform %g relax %g twist %g subdivisions %g\n",
                 status, value(0), value(1), value(2), value(3), value(4), value(5), value(6), value(7), value(8),
                 value(9), value(11), value(12));
    if (status == STATUS_OK)
        std::fprintf(stderr, "  rings %d\n", field.field()->cylinder->cross_sections);
}

// Samples a uniform field would build on a spline of the given length: a
// spline made long by special control values, or a special density, reaches
// the 5120-ring clamp, and subdivisions double that; with many lines such an
// input takes longer than the time limit under the sanitizers on one thread.
bool tooManySamples(host_side::DeformFieldInstance& field, double length)
{
    hosttest::NodeInstance& n = field.node();
    auto value = [&](int index) { return n.handle(field.plug(index)).asDouble(); };
    if (value(8) == 0.0) return false;  // the table decides: at most 47 rings
    const double q = length * 5.0 * value(4) / value(3);
    double rings = isNumber(q) && q < 2147483647.0 && q > -2147483648.0 ? std::trunc(q) : 8.0;
    rings = rings < 8.0 ? 8.0 : rings > 5120.0 ? 5120.0 : rings;
    const double subdivisions = value(12) >= 2.0 ? value(12) : 1.0;
    return ((rings - 1.0) * subdivisions + 1.0) * value(5) > 20000.0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer runs several workers side by side: each one's pool gets a
    // single thread rather than every core.
    hosttest::setPoolThreads(1);
    fuzzinput::loadToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const unsigned int count = 2 + in.byte() % 7;
    std::vector<host_side::ControlValues> controls(count);
    for (unsigned int i = 0; i < count; ++i) {
        host_side::ControlValues& c = controls[i];
        c.matrix[3][0] = 2.0 * i + in.mild() / 8;
        c.matrix[3][1] = in.mild() / 8;
        c.matrix[3][2] = in.mild() / 8;
        const uint8_t flags = in.byte();
        c.isJoint = i == 0 || i + 1 == count || (flags & 1);
        c.inheritTwist = flags & 2;
        c.frameAdjustment = flags & 4;
        c.distance = c.isJoint ? (in.byte() % 16) / 16.0 : 0.0;
        c.twist = in.mild();
        c.bulge = in.mild();
        c.axis = static_cast<short>(in.byte() % 6);
    }
    host_side::SplineNodeInstance spline;
    const MMatrix first = placement(in);
    std::vector<host_side::ControlValues> placed = controls;
    for (host_side::ControlValues& c : placed) c.matrix = c.matrix * first;
    spline.setControls(placed);
    spline.setWorldMatrix(first);

    host_side::DeformFieldInstance field;
    readField(field, in);
    const unsigned int tableSize = in.byte() % 48;
    if (spline.evaluate() != STATUS_OK) return 0;
    const double bones = spline.spline()->num_bones;
    std::vector<double> table(tableSize);
    const bool sorted = in.flag();
    for (unsigned int i = 0; i < tableSize; ++i)
        table[i] = sorted && tableSize > 1 ? bones * i / (tableSize - 1) : boneParam(in, bones);
    field.setCrossSectionParams(table);
    if (in.byte() % 8 != 0) field.pullSpline(spline);  // else: no spline data

    const double length = drederick_tatum(spline.spline());
    if (tooManySamples(field, length)) return 0;
    static const bool dump = std::getenv("QUARLIN_FUZZ_DUMP") != nullptr;  // prints what was evaluated
    if (dump) report(field, -1);
    int status = field.evaluate();
    if (dump) report(field, status);
    if (status == STATUS_OK) checkField(field, status);

    // Again: unchanged, after a rigid move, or with one input changed.
    switch (in.byte() % 3) {
    case 0: break;
    case 1: {
        const MMatrix second = placement(in);
        placed = controls;
        for (host_side::ControlValues& c : placed) c.matrix = c.matrix * second;
        spline.setControls(placed);
        spline.setWorldMatrix(second);
        if (spline.evaluate() != STATUS_OK) return 0;
        field.pullSpline(spline);
        break;
    }
    default: readField(field, in); break;
    }
    if (tooManySamples(field, length)) return 0;
    const bool wasValid = field.cache().valid != 0;
    if (dump) report(field, -1);
    status = field.evaluate();
    if (dump) report(field, status);
    if (status == STATUS_OK) {
        checkField(field, status);
        if (!wasValid && field.field()->rebuilt == 0) fault("reused without a cache", status);
    }
    return 0;
}
