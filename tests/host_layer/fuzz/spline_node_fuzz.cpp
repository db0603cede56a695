// Builds a spline node's controls from the fuzzer's bytes, evaluates the
// requested output and, when a spline comes out, queries it. The node must
// not crash, a success must leave only numbers in what it wrote, and the
// results must keep the relations the unit tests rely on: the bone lengths
// sum to the total, cached lengths agree with exact ones on the cache's
// samples, a parameter taken to a bone parameter and back lands at the same
// arc length, and the closest parameter is no farther than sampled ones.
#include "fuzz_input.h"
#include "fuzz_toolkit.h"

#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/status.h"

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

bool finitePoint(const point& p) { return isNumber(p.x) && isNumber(p.y) && isNumber(p.z); }
bool finiteVec(const vec3& v) { return isNumber(v.x) && isNumber(v.y) && isNumber(v.z); }

bool finiteSegment(const bezier& b)
{
    return finitePoint(b.p1) && finitePoint(b.p2) && finitePoint(b.p3) && finitePoint(b.p4);
}

bool finiteMatrix(const MMatrix& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!isNumber(m[i][j])) return false;
    return true;
}

MMatrix readMatrix(fuzzinput::Reader& in)
{
    MMatrix m;
    switch (in.byte() % 4) {
    case 0:  // translation only
        for (int j = 0; j < 3; ++j) m[3][j] = in.mild();
        break;
    case 1:  // every entry
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = in.value();
        break;
    case 2:  // 3x3 and translation, last column kept
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = in.mild();
        break;
    default:  // one entry changed
        m[in.byte() % 4][in.byte() % 4] = in.value();
        for (int j = 0; j < 3; ++j) m[3][j] = in.mild();
        break;
    }
    return m;
}

double readParam(fuzzinput::Reader& in)
{
    switch (in.byte() % 4) {
    case 0: return in.byte() / 255.0;
    case 1: return -1e-3 * (in.byte() % 16);
    case 2: return 1.0 + 1e-3 * (in.byte() % 16);
    default: return in.value();
    }
}

// The cached lengths are measured between points rounded at their own
// magnitude: far from the origin a point can be off by more than a short
// spline is long.
double lengthRounding(const _pws* s)
{
    double largest = 0.0;
    for (int32_t i = 0; i < s->point_cache_size; ++i) {
        const point& p = s->point_cache[i];
        largest = std::fmax(largest, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
    }
    return 16.0 * 2.220446049250313e-16 * s->point_cache_size * largest;
}

// Relations between the lookups at one parameter t in [0, 1].
void checkLengthsAt(const _pws* s, double t, double total, double longestSegment, double rounding)
{
    // On the length cache's own samples the cached length is the exact one.
    const int size = s->length_cache_size;
    const int k = static_cast<int>(t * (size - 1));
    const double sample = static_cast<double>(k) / (size - 1);
    const double cached = spline_cached_length_at(s, sample), exact = spline_length_at(s, sample);
    if (!(std::fabs(cached - exact) <= 1e-9 * (total + 1.0) + rounding)) {
        std::fprintf(stderr, "t %.17g: cached %.17g exact %.17g\n", sample, cached, exact);
        fault("cached length differs from the exact one on a cache sample", 0);
    }
    // t to a bone parameter and back: the same arc length, within a step of
    // the segments' parameter tables (15 entries each).
    if (s->num_bones < 1 || t < s->bone_start_params[0]) return;
    const double b = herbert_powell(s, t);
    const double back = squeakyvoiced_teen(s, b);
    if (!(back >= 0.0 && back <= 1.0)) fault("bone parameter maps outside [0, 1]", 0);
    const double gap = std::fabs(spline_cached_length_at(s, back) - spline_cached_length_at(s, t));
    if (!(gap <= longestSegment / 7.0 + 1e-7 * (total + 1.0) + 2.0 * rounding)) {
        std::fprintf(stderr, "t %.17g -> bone %.17g -> t %.17g: arc lengths %.17g apart (total %.17g)\n", t, b,
                     back, gap, total);
        fault("bone parameter round trip moves along the spline", 0);
    }
}

// A point taken back from a parameter is off by the parameter's rounding
// times the polyline segment it lies on (which matters for long segments).
double reconstructionError(const _pws* s)
{
    double longest = 0.0;
    for (int32_t i = 0; i + 1 < s->point_cache_size; ++i)
        longest = std::fmax(longest, std::sqrt(vec3_distance_sq(&s->point_cache[i], &s->point_cache[i + 1])));
    return 8.0 * 2.220446049250313e-16 * s->point_cache_size * longest;
}

// The closest parameter's point is no farther from p than the points at the
// sampled parameters (all on the cached polyline the search works on).
void checkClosestAgainstSamples(const _pws* s, const point& p, double t, const std::vector<double>& samples)
{
    const double rounding = reconstructionError(s);
    point at;
    the_happy_little_elves(&at, s, t);
    const double found = std::sqrt(vec3_distance_sq(&at, &p));
    for (double u : samples) {
        point q;
        the_happy_little_elves(&q, s, u);
        const double d = std::sqrt(vec3_distance_sq(&q, &p));
        const double slack = 1e-9 * (d + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + std::fabs(q.x) +
                                     std::fabs(q.y) + std::fabs(q.z) + 1.0) + 2.0 * rounding;
        if (!(found <= d + slack)) {
            std::fprintf(stderr, "closest to %g %g %g: t %.17g at %.17g, t %.17g at %.17g\n", p.x, p.y, p.z, t,
                         found, u, d);
            fault("closest parameter farther than a sampled one", 0);
        }
    }
}

void querySpline(const _pws* s, fuzzinput::Reader& in)
{
    if (s->num_beziers <= 0) fault("spline without segments", 0);
    double longestSegment = 0.0;
    for (int32_t i = 0; i < s->num_beziers; ++i) {
        if (!finiteSegment(s->beziers[i])) fault("spline segment not finite", 0);
        longestSegment = std::fmax(longestSegment, s->beziers[i].length);
    }
    const double total = drederick_tatum(s);
    if (!isNumber(total) || total < 0.0) fault("total length not finite", 0);
    const double rounding = lengthRounding(s);
    if (!(std::fabs(total - spline_length_at(s, 1.0)) <= 1e-9 * (total + 1.0) + rounding))
        fault("total length differs from the exact length", 0);
    std::vector<double> samples;
    for (int k = 0; k <= 16; ++k) samples.push_back(k / 16.0);
    for (int k = 0; k < 6; ++k) {
        const double t = readParam(in);
        if (t >= 0.0 && t <= 1.0) {
            samples.push_back(t);
            checkLengthsAt(s, t, total, longestSegment, rounding);
        }
        const bool inside = isNumber(t) && t >= -0.02 && t <= 1.02;
        point p;
        the_happy_little_elves(&p, s, t);
        const double length = spline_cached_length_at(s, t);
        const double exact = spline_length_at(s, t);
        frame f;
        f.spline_param = 0.0;
        spline_frame_at(&f, s, t);
        const double b = herbert_powell(s, t);
        const double back = squeakyvoiced_teen(s, b);
        if (inside && (!finitePoint(p) || !isNumber(length) || !isNumber(exact) || !finiteVec(f.tangent) ||
                       !finiteVec(f.normal) || !isNumber(b) || !isNumber(back)))
        {
            std::fprintf(stderr, "t %g point %g %g %g length %g exact %g tangent %g %g %g normal %g %g %g bone %g back %g\n",
                         t, p.x, p.y, p.z, length, exact, f.tangent.x, f.tangent.y, f.tangent.z, f.normal.x,
                         f.normal.y, f.normal.z, b, back);
            fault("query at a parameter in range gave a non-number", 0);
        }
    }
    for (int k = 0; k < 3; ++k) {
        point p;
        p.x = in.mild();
        p.y = in.mild();
        p.z = in.mild();
        p.w = 1.0;
        const double t = groundskeeper_willie(s, &p);
        if (finitePoint(p) && !(t >= 0.0 && t <= 1.0)) {
            std::fprintf(stderr, "closest to %g %g %g: t %.17g (cache %d points, first %g %g %g)\n", p.x, p.y,
                         p.z, t, s->point_cache_size, s->point_cache[0].x, s->point_cache[0].y, s->point_cache[0].z);
            fault("closest parameter outside [0, 1]", 0);
        }
        // Beyond about 1e154 squared distances overflow and no distance can
        // be compared.
        if (finitePoint(p) && std::isfinite(4.0 * (p.x * p.x + p.y * p.y + p.z * p.z)))
            checkClosestAgainstSamples(s, p, t, samples);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzinput::loadToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const unsigned int count = in.byte() % 41;
    const uint8_t layout = in.byte();
    std::vector<host_side::ControlValues> controls(count);
    std::vector<unsigned int> indices(count);
    unsigned int next = 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (layout & 1) next += in.byte() % 4 == 0 ? 1 + in.byte() % 3 : 0;  // sparse indices
        indices[i] = next++;
        host_side::ControlValues& c = controls[i];
        c.matrix = readMatrix(in);
        const uint8_t flags = in.byte();
        c.isJoint = (flags & 1) || ((layout & 2) && (i == 0 || i + 1 == count));
        c.inheritTwist = flags & 2;
        c.frameAdjustment = flags & 4;
        if (flags & 8) {
            c.distance = in.value();
            c.twist = in.value();
            c.bulge = in.value();
            c.axis = static_cast<short>(in.u16());
        } else {
            c.distance = in.byte() / 32.0;
            c.twist = in.mild();
            c.bulge = in.mild();
            c.axis = static_cast<short>(in.byte() % 6);
        }
    }
    static const bool dump = std::getenv("QUARLIN_FUZZ_DUMP") != nullptr;  // prints the decoded input
    if (dump)
        for (unsigned int i = 0; i < count; ++i) {
            const host_side::ControlValues& c = controls[i];
            std::fprintf(stderr, "control[%u] joint %d dist %.17g twist %.17g bulge %.17g axis %d inherit %d adjust %d\n",
                         indices[i], c.isJoint, c.distance, c.twist, c.bulge, c.axis, c.inheritTwist,
                         c.frameAdjustment);
            for (int r = 0; r < 4; ++r)
                std::fprintf(stderr, "  %.17g %.17g %.17g %.17g\n", c.matrix[r][0], c.matrix[r][1], c.matrix[r][2],
                             c.matrix[r][3]);
        }
    host_side::SplineNodeInstance node;
    node.setControls(controls, indices);
    if (layout & 4) {
        const MMatrix world = readMatrix(in);
        node.setWorldMatrix(world);
        if (dump)
            for (int r = 0; r < 4; ++r)
                std::fprintf(stderr, "world %.17g %.17g %.17g %.17g\n", world[r][0], world[r][1], world[r][2],
                             world[r][3]);
    }

    static const int kPlugs[] = {31, 2, 20, 21, 22, 0, 1, 23, 27};
    const int requested = kPlugs[in.byte() % (sizeof kPlugs / sizeof kPlugs[0])];
    const bool light = requested == 0 || requested == 1 || requested == 23 || requested == 27;
    node.resetFlags();
    const int status = node.evaluate(requested);
    if (dump) std::fprintf(stderr, "plug %d status %d\n", requested, status);
    if (status != STATUS_OK) return 0;

    for (const std::vector<bezier>& group : node.groupSegments())
        for (const bezier& b : group)
            if (!finiteSegment(b)) fault("group segment not finite", status);
    if (node.wasWritten(23) || node.wasWritten(27))
        if (!finiteSegment(node.startExtension()) || !finiteSegment(node.endExtension()))
            fault("end extension not finite", status);
    if (light) return 0;

    for (const bezier& b : node.flatSegments())
        if (!finiteSegment(b)) fault("flat segment not finite", status);
    if (node.wasWritten(20) && !finiteMatrix(node.outWorldMatrix())) fault("world matrix not finite", status);
    if (node.wasWritten(21) && !isNumber(node.totalLength())) fault("total length not finite", status);
    if (node.wasWritten(22)) {
        double sum = 0.0, size = 0.0;
        for (double l : node.boneLengths()) {
            if (!isNumber(l)) fault("bone length not finite", status);
            sum += l;
            size += std::fabs(l);
        }
        const double total = node.totalLength();
        if (!(std::fabs(sum - total) <= 1e-9 * (size + std::fabs(total) + 1.0))) {
            std::fprintf(stderr, "bone lengths sum to %.17g, total %.17g\n", sum, total);
            fault("bone lengths do not sum to the total length", status);
        }
    }
    if (const _pws* s = node.spline()) querySpline(s, in);
    return 0;
}
