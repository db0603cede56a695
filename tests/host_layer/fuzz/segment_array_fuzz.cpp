// Raw segment arrays as the host-side layer hands them to the library: read
// from a node's array attribute (radioactive_man) or passed as records the
// caller made (mayor_diamond_joe_quimby), with non-finite values, wrong cached
// lengths, odd parameter tables and 0 to a few hundred segments; then every
// cache builder and query on the spline built from them. Statuses must lie in
// their documented sets, every returned spline parameter in [0, 1], and the
// closest-parameter search must find a point no farther than a scan of the
// whole polyline.
#include "fuzz_input.h"

#include "host_layer/exports.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/pws.h"
#include "spline_core/spline_ops.h"
#include "spline_core/status.h"
#include "spline_core/surface_geometry.h"
#include "spline_core/volume_tree.h"

#include "testing/host_objects.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MVector.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using fuzzinput::isNumber;

namespace {

// Prints the value with 17 significant digits, enough to restore the exact double, then aborts so
// that the fuzzer keeps the input. Integer statuses and counts also pass through the double
// argument.
[[noreturn]] void fault(const char* what, double value = 0.0)
{
    std::fprintf(stderr, "fault: %s (%.17g)\n", what, value);
    std::abort();
}

bool finitePoint(const vec3& p) { return isNumber(p.x) && isNumber(p.y) && isNumber(p.z); }

// Squared distances between such points cannot overflow.
bool squarable(const vec3& p) { return std::isfinite(4.0 * (p.x * p.x + p.y * p.y + p.z * p.z)); }

// A NaN fails both comparisons and so counts as outside the range; callers need no separate check
// for it.
bool inUnit(double t) { return t >= 0.0 && t <= 1.0; }

void expectParam(const char* what, double t)
{
    if (!inUnit(t)) fault(what, t);
}

// The segment array attribute of the host-side layer's nodes: compounds of
// four vector children.
struct SegmentAttributes {
    MObject p[4];
    MObject array;
    SegmentAttributes()
    {
        MFnNumericAttribute numeric;
        const char* names[4] = {"p1", "p2", "p3", "p4"};
        for (int i = 0; i < 4; ++i) p[i] = numeric.create(names[i], names[i], MFnNumericData::k3Double, 0.0);
        MFnCompoundAttribute compound;
        array = compound.create("segments", "sgs");
        for (const MObject& child : p) compound.addChild(child);
        compound.setArray(true);
    }
};

// The attributes are built on the first call and shared by every later input, so the child order
// p1 to p4 in p[] stays the one used for writing, reading and checking.
const SegmentAttributes& attributes()
{
    static const SegmentAttributes a;
    return a;
}

// One caller-made segment with what it owns.
struct RawSegment {
    // While segments are being read, b.param_table stays null; readSegments points it at the table
    // below once that has stopped growing. The segment borrows that memory, so a RawSegment must
    // outlive every bezier copied from it.
    bezier b;
    std::vector<double> table;
};

// A chained point is a mild step away from near, which keeps neighbouring control points close
// together; otherwise near is ignored and each coordinate may be anything, NaN and infinities
// included.
point readPoint(fuzzinput::Reader& in, const point& near, bool chained)
{
    point p;
    if (chained) {
        p.x = near.x + in.mild();
        p.y = near.y + in.mild();
        p.z = near.z + in.mild();
    } else {
        p.x = in.value();
        p.y = in.value();
        p.z = in.value();
    }
    // An odd byte gives the plain weight 1, an even one any value. Only the direct route passes
    // this weight on: the attribute route stores three coordinates and expects 1 back.
    p.w = in.flag() ? 1.0 : in.value();
    return p;
}

// One byte picks everything: the low two bits choose the length, bit 2 adds a table, bit 3 fixes
// its size at 15 and bit 4 fills it with arbitrary values. For example, kind 12 gives length 0 and
// 15 entries near 0, 1/14, ... 1.
void readCache(fuzzinput::Reader& in, RawSegment& s)
{
    const uint8_t kind = in.byte();
    switch (kind % 4) {
    case 0: s.b.length = 0.0; break;  // not measured yet
    case 1: s.b.length = in.value(); break;  // negative, non-finite, huge or plain wrong
    case 2: s.b.length = in.byte() / 16.0; break;
    default: s.b.length = -1.0; break;
    }
    s.b.param_table = nullptr;
    s.b.param_table_count = 0;
    if (kind & 4) {
        // The free count may come out as 0, which leaves the table empty and the segment's pointer
        // null. With 15 entries i / 14.0 runs exactly from 0 to 1; the mild term can shift entries
        // enough to put them out of order.
        const int count = (kind & 8) ? 15 : in.byte() % 40;
        for (int i = 0; i < count; ++i) s.table.push_back((kind & 16) ? in.value() : i / 14.0 + in.mild() / 64.0);
    }
}

// Segments in a row, each starting at the last one's end, or scattered.
std::vector<RawSegment> readSegments(fuzzinput::Reader& in, unsigned int count)
{
    std::vector<RawSegment> out(count);
    const bool chained = in.flag();
    // Few bytes for many segments: a helix (read point by point, a long array
    // of segments measured again at every length lookup would be too slow).
    const bool pattern = in.flag() || count > 16;
    // The turn lies between 1/64 and 4 radians, so it is neither zero nor a full circle and
    // neighbouring helix points stay apart even with no rise. The rise may still be a special
    // value, which makes the segments degenerate.
    const double step = 0.5 + in.byte() / 64.0, turn = (in.byte() + 1) / 64.0, rise = in.mild() / 32.0;
    point end;
    end.x = end.y = end.z = 0.0;
    end.w = 1.0;
    for (unsigned int i = 0; i < count; ++i) {
        bezier& b = out[i].b;
        if (pattern) {
            point q[4];
            for (int k = 0; k < 4; ++k) {
                // Points are numbered 3i + k along the helix, so a segment's last point is the
                // next one's first: i = 0, k = 3 and i = 1, k = 0 both give 3, hence identical
                // coordinates.
                const double a = turn * (3.0 * i + k);
                q[k].x = step * std::cos(a) * 4.0;
                q[k].y = step * std::sin(a) * 4.0;
                q[k].z = rise * (3.0 * i + k);
                q[k].w = 1.0;
            }
            b.p1 = q[0];
            b.p2 = q[1];
            b.p3 = q[2];
            b.p4 = q[3];
            // Only segments 15, 31, 47 and so on read this flag, so a long array costs few bytes.
            // Changing p3 leaves the shared end points joined.
            if (i % 16 == 15 && in.flag()) b.p3.x = in.value();  // now and then a bad point
        } else {
            b.p1 = chained && i > 0 ? end : readPoint(in, end, chained);
            b.p2 = readPoint(in, b.p1, chained);
            b.p3 = readPoint(in, b.p2, chained);
            b.p4 = readPoint(in, b.p3, chained);
        }
        end = b.p4;
        readCache(in, out[i]);
    }
    // Table pointers are taken in a second pass, after each table has its final size, because
    // push_back may move the storage. Returning the outer vector keeps the inner buffers where
    // they are, so the pointers stay valid for the caller.
    for (RawSegment& s : out) {
        s.b.param_table = s.table.empty() ? nullptr : s.table.data();
        s.b.param_table_count = static_cast<int32_t>(s.table.size());
    }
    return out;
}

// Besides non-finite coordinates this catches an end point that coincides with its neighbouring
// control point, where the cubic's end derivative vanishes. The weight w is not looked at. It
// predicts the reader's status in throughAttribute and limits the copy comparison in querySpline.
bool degenerate(const bezier& b)
{
    return !finitePoint(b.p1) || !finitePoint(b.p2) || !finitePoint(b.p3) || !finitePoint(b.p4) ||
           vec3_equal(&b.p1, &b.p2) || vec3_equal(&b.p3, &b.p4);
}

// Through a node's array attribute. Returns the status; on 0 *out holds the
// array (the caller frees it).
int throughAttribute(bezier** out, uint32_t* count, const std::vector<RawSegment>& segments,
                     fuzzinput::Reader& in)
{
    const SegmentAttributes& a = attributes();
    hosttest::NodeInstance node{std::vector<MObject>{a.array}};
    // One byte value in eight asks for a gap. The modulus is size + 1, so an empty array does not
    // divide by zero, and a gap equal to the size skips nothing; ~0u matches no index.
    const unsigned int gap = in.byte() % 8 == 0 ? in.byte() % (segments.size() + 1) : ~0u;  // a missing element
    unsigned int logical = 0;
    for (unsigned int i = 0; i < segments.size(); ++i) {
        // Skipping one logical index leaves a hole: three segments with gap 1 land at 0, 2 and 3,
        // so a reader asking for index 1 finds nothing there.
        if (i == gap) ++logical;
        const MPlug element = node.plug(a.array).elementByLogicalIndex(logical++);
        const bezier& b = segments[i].b;
        const point* p[4] = {&b.p1, &b.p2, &b.p3, &b.p4};
        for (int k = 0; k < 4; ++k) node.handle(element.child(a.p[k])).set(MVector(p[k]->x, p[k]->y, p[k]->z));
    }
    // What the reader must say: elements are read at logical indices 0 .. n - 1
    // in order, the first missing or degenerate one decides.
    int expected = segments.empty() ? STATUS_MISSING_INPUT : STATUS_OK;
    // The gap is tested before the segment at the same i, because that segment was stored one
    // index later and the reader meets the hole first. A degenerate segment ahead of the gap still
    // decides the result.
    for (unsigned int i = 0; i < segments.size() && expected == STATUS_OK; ++i) {
        if (i == gap) expected = STATUS_MISSING_INPUT;
        else if (degenerate(segments[i].b)) expected = STATUS_DEGENERATE_INPUT;
    }

    // Both outputs start with recognisable junk, so a reader that returns without setting them is
    // noticed below.
    bezier sentinel;
    *out = &sentinel;
    *count = 12345;
    MArrayDataHandle handle = node.block().inputArrayValue(a.array);
    const int status = radioactive_man(out, count, handle, a.p[0], a.p[1], a.p[2], a.p[3]);
    if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED && status != STATUS_DEGENERATE_INPUT &&
        status != STATUS_MISSING_INPUT)
        fault("radioactive_man status outside 0, 1, 32, 39", status);
    // An allocation failure is accepted whatever was expected, since it depends on memory and not
    // on the input. Any other status must match the prediction exactly.
    if (status != expected && status != STATUS_ALLOCATION_FAILED) fault("radioactive_man status wrong", status);
    if (status != STATUS_OK) {
        if (*count != 0) fault("radioactive_man failed with a count", *count);
        // A failure must leave a null array, except that for an empty input the pointer may be
        // untouched. It is then cleared here, as the sentinel is a local whose address must not
        // escape.
        if (*out != nullptr && !(segments.empty() && *out == &sentinel))
            fault("radioactive_man failed with an array left");
        *out = nullptr;
        return status;
    }
    if (*count != segments.size()) fault("radioactive_man count", *count);
    for (uint32_t i = 0; i < *count; ++i) {
        const bezier& got = (*out)[i];
        const bezier& want = segments[i].b;
        // The cached lengths and tables made by readCache were never written to the node, so each
        // segment read from it must come back unmeasured and without a table.
        if (got.length != 0.0 || got.param_table || got.param_table_count != 0)
            fault("radioactive_man left a cache set");
        const point* g[4] = {&got.p1, &got.p2, &got.p3, &got.p4};
        const point* w[4] = {&want.p1, &want.p2, &want.p3, &want.p4};
        // Coordinates are compared without tolerance. NaN cannot upset this: success was only
        // accepted above when no segment was degenerate, so all the wanted coordinates are finite.
        for (int k = 0; k < 4; ++k)
            if (g[k]->x != w[k]->x || g[k]->y != w[k]->y || g[k]->z != w[k]->z || g[k]->w != 1.0)
                fault("radioactive_man changed a point");
    }
    return status;
}

// Rounds n up to a power of two m and gives 64 intervals for each, plus the closing point: n = 5
// gives m = 8 and 513 points, n = 0 gives 65, and n = 256 gives 16385.
int nodeCacheSize(int n)
{
    int m = 1;
    while (m < n) m *= 2;
    return 64 * m + 1;
}

// The spline's point cache as a polyline: the point at t.
vec3 polylineAt(const _pws* s, double t)
{
    // Needs at least two cache points and t in [0, 1], both checked by checkClosest beforehand.
    // With 65 points t = 0.3 gives x = 19.2, a fifth of the way from point 19 to 20. At t = 1 the
    // index 64 is pulled back to 63, so the fraction becomes 1 and the last point results.
    const int size = s->point_cache_size;
    double x = t * (size - 1);
    int j = static_cast<int>(x);
    if (j > size - 2) j = size - 2;
    vec3 q;
    vec3_lerp(&q, &s->point_cache[j], &s->point_cache[j + 1], x - j);
    return q;
}

void checkClosest(const _pws* s, const point& p, bool cacheFinite, bool cacheSquarable)
{
    // Starting at -1 exposes a search that returns without writing t, because the range check
    // below also applies to failures.
    double t = -1.0;
    const int status = closest_param_search(&t, s, &p);
    const double willie = groundskeeper_willie(s, &p);
    if (status != STATUS_OK && status != STATUS_POINT_CACHE_SIZE && status != STATUS_DEGENERATE_INPUT)
        fault("closest_param_search status outside 0, 32, 40", status);
    // The two entry points must agree to the last bit, also when the search fails; a NaN from
    // either one differs here as well.
    if (t != willie) fault("groundskeeper_willie differs from the search", willie);
    if (!inUnit(t)) {
        std::fprintf(stderr, "closest to %.17g %.17g %.17g: t %.17g (cache %d points)\n", p.x, p.y, p.z, t,
                     s->point_cache_size);
        fault("closest parameter outside [0, 1]", t);
    }
    // Each refusal has to be justified: this status only by a missing cache or one of fewer than
    // two points, the next only by a non-finite query point or cache.
    if (status == STATUS_POINT_CACHE_SIZE) {
        if (s->point_cache && s->point_cache_size >= 2) fault("closest search refused a usable cache");
        return;
    }
    if (status == STATUS_DEGENERATE_INPUT) {
        if (finitePoint(p) && cacheFinite) fault("closest search refused finite input");
        return;
    }
    if (!finitePoint(p)) fault("closest search accepted a point that is not finite");
    // A cache point that is not a number is refused when the search meets it;
    // distances to compare overflow beyond about 1e154 (the search itself
    // rescales there).
    if (!cacheFinite || !cacheSquarable || !squarable(p)) return;
    // A scan of the whole polyline.
    double best = INFINITY, extent = 0.0, longest = 0.0;
    // Measures the distance to every segment in turn as the reference answer. The largest
    // coordinate sum and the longest segment are gathered in the same pass to scale the tolerance.
    for (int j = 0; j + 1 < s->point_cache_size; ++j) {
        vec3 q;
        segment_closest_point(&q, &s->point_cache[j], &s->point_cache[j + 1], &p);
        best = std::fmin(best, std::sqrt(vec3_distance_sq(&q, &p)));
        extent = std::fmax(extent, std::fabs(s->point_cache[j].x) + std::fabs(s->point_cache[j].y) +
                                       std::fabs(s->point_cache[j].z));
        longest = std::fmax(longest, std::sqrt(vec3_distance_sq(&s->point_cache[j], &s->point_cache[j + 1])));
    }
    const vec3 q = polylineAt(s, t);
    const double found = std::sqrt(vec3_distance_sq(&q, &p));
    // The point taken back from t is off by t's rounding times its segment.
    const double slack = 1e-9 * (extent + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + 1.0) +
                         8.0 * 2.220446049250313e-16 * s->point_cache_size * longest;
    // Written as a negated comparison so that a NaN distance faults too. As an example of the
    // slack, extent 10, coordinates of p summing to 5 and 65 cache points with segments up to 2
    // long allow about 1.6e-8, nearly all from the first term.
    if (!(found <= best + slack)) {
        std::fprintf(stderr, "closest to %.17g %.17g %.17g: t %.17g at %.17g, scan finds %.17g\n", p.x, p.y, p.z, t,
                     found, best);
        fault("closest parameter farther than a scan of the polyline", found - best);
    }
}

// Gives parameters inside [0, 1], up to 0.015 below 0, up to 0.015 above 1, or any special value,
// so queries are tried just past both ends as well as far outside.
double readParam(fuzzinput::Reader& in)
{
    switch (in.byte() % 4) {
    case 0: return in.byte() / 255.0;
    case 1: return -1e-3 * (in.byte() % 16);
    case 2: return 1.0 + 1e-3 * (in.byte() % 16);
    default: return in.value();
    }
}

// Bones: start parameters from 0, increasing, below 1.
void addBones(_pws* s, fuzzinput::Reader& in)
{
    const int count = in.byte() % 5;
    if (count == 0) return;
    s->bone_start_params = static_cast<double*>(malloc(sizeof(double) * count));
    if (!s->bone_start_params) return;
    s->num_bones = count;
    double t = 0.0;
    for (int i = 0; i < count; ++i) {
        s->bone_start_params[i] = t;
        // Moves by a fraction of the remaining distance to 1, and as that fraction is at most
        // 255/256 the start stays below 1. Bytes of 128 give 0, 0.5, 0.75, 0.875; a byte of 0
        // repeats the previous start.
        t += (1.0 - t) * (in.byte() / 256.0);
    }
}

// One control frame, so that the frame cache can be built.
void addFrameData(_pws* s, fuzzinput::Reader& in)
{
    const int count = 1 + in.byte() % 3;
    s->frame_data = static_cast<frame_data*>(calloc(count, sizeof(frame_data)));
    if (!s->frame_data) return;
    s->num_frame_data = count;
    for (int i = 0; i < count; ++i) {
        frame_data& d = s->frame_data[i];
        d.frame.tangent = vec3{1, 0, 0};
        d.frame.normal = vec3{0, 1, 0};
        d.frame.binormal = vec3{0, 0, 1};
        // The replaced normal need not have unit length or be perpendicular to the tangent, and it
        // may be zero or non-finite, so the frame cache builder also sees bad frames.
        if (in.flag()) d.frame.normal = vec3{in.mild(), in.mild(), in.mild()};
        // Spreads the frames evenly: 0 alone, 0 and 1, or 0, 0.5 and 1. The test on count avoids
        // dividing by zero for a single frame, which is both first and last and so a joint.
        d.param = count > 1 ? i / double(count - 1) : 0.0;
        d.is_joint = i == 0 || i == count - 1;
        d.has_frame_adjustment = d.is_joint;
        d.inherit_twist = in.flag();
    }
}

void querySpline(_pws* s, fuzzinput::Reader& in)
{
    bool segmentsFinite = true;
    for (int32_t i = 0; i < s->num_beziers; ++i)
        segmentsFinite = segmentsFinite && !degenerate(s->beziers[i]);
    // Without a cache both flags start false and the loop is skipped, so checkClosest does not
    // demand an answer from a missing cache.
    bool cacheFinite = s->point_cache != nullptr, cacheSquarable = cacheFinite;
    for (int32_t i = 0; s->point_cache && i < s->point_cache_size; ++i) {
        cacheFinite = cacheFinite && finitePoint(s->point_cache[i]);
        cacheSquarable = cacheSquarable && squarable(s->point_cache[i]);
    }

    const double total = drederick_tatum(s);
    const bool lengths = s->length_cache != nullptr;
    for (int k = 0; k < 4; ++k) {
        const double t = readParam(in);
        point p;
        // The points, derivatives and lengths read here are discarded: for a parameter outside the
        // range or a non-finite segment no value can be demanded, only that the calls return.
        the_happy_little_elves(&p, s, t);
        spline_point_exact(&p, s, t);
        vec3 d;
        spline_derivative_at(&d, s, t);
        (void)spline_length_at(s, t);
        (void)spline_cached_length_at(s, t);
        (void)spline_length_fraction_at(s, t);
        if (s->frame_cache) {
            frame f;
            f.spline_param = 0.0;
            spline_frame_at(&f, s, t);
        }
        // Half of the lengths are matched to the spline by scaling t with the total, the others
        // are arbitrary. Either may be negative, too long or non-finite, yet the parameter found
        // must stay in [0, 1].
        const double L = in.flag() ? t * total : in.value();
        expectParam("spline_param_at_length", spline_param_at_length(s, L));
        expectParam("spline_param_at_length_fraction", spline_param_at_length_fraction(s, t));
        if (lengths) {
            // The absolute part keeps the tolerance above zero for a spline of no length; for a
            // length of 100 the relative part dominates and gives about 1e-6.
            const double tol = std::fabs(total) * 1e-8 + 1e-12;
            expectParam("spline_param_at_cached_length", spline_param_at_cached_length(s, L, tol));
            expectParam("spline_param_at_length_bisect", spline_param_at_length_bisect(s, L, tol));
            const double b = herbert_powell(s, t);
            expectParam("squeakyvoiced_teen of a bone parameter", squeakyvoiced_teen(s, b));
            // Bytes over 32 reach 7.97, well past the at most four bones that addBones makes, so
            // bone parameters beyond the last bone are tried too.
            const double b2 = in.flag() ? in.value() : in.byte() / 32.0;
            expectParam("squeakyvoiced_teen", squeakyvoiced_teen(s, b2));
            expectParam("bone_param_to_spline_param", bone_param_to_spline_param(s, b2));
            if (s->num_frame_data > 0 && s->num_bones > 0) {
                double twist;
                const int status = frame_twist_at(&twist, s, b, t);
                if (status != STATUS_OK && status != STATUS_NO_BRACKETING_SAMPLES) fault("frame_twist_at status", status);
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        point p;
        const bool near = in.flag();
        p.x = near ? in.mild() : in.value();
        p.y = near ? in.mild() : in.value();
        p.z = near ? in.mild() : in.value();
        p.w = 1.0;
        checkClosest(s, p, cacheFinite, cacheSquarable);
    }

    _pws copy;
    std::memset(&copy, 0, sizeof copy);
    const int status = copy_spline(&copy, s);
    if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED) fault("copy_spline status", status);
    // A non-number never equals itself; the frame cache's build normalises
    // the first frame in place, so a zero normal becomes one.
    bool frameDataFinite = true;
    for (int32_t i = 0; i < s->num_frame_data; ++i) {
        // Reads the leading members as a plain run of doubles up to is_joint. That holds only
        // while everything ahead of is_joint is a double; a member of another type placed there
        // would be misread.
        const double* values = reinterpret_cast<const double*>(&s->frame_data[i]);
        for (size_t k = 0; k < offsetof(frame_data, is_joint) / sizeof(double); ++k)
            frameDataFinite = frameDataFinite && isNumber(values[k]);
    }
    if (status == STATUS_OK) {
        // Equality is demanded only when neither the segments nor the frame data can hold a NaN.
        // The copy is compared before it is freed, while the source stays with the caller.
        if (segmentsFinite && frameDataFinite && !mona_simpson(&copy, s)) fault("a copy differs from its source");
        free_spline(&copy);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.byte();
    // Bit 0 of the mode picks the route into the library. Bits 5 and 6 both set allow up to 319
    // segments; otherwise there are at most 11, which keeps most inputs quick.
    const unsigned int count = (mode & 96) == 96 ? in.u16() % 320 : in.byte() % 12;
    const std::vector<RawSegment> segments = readSegments(in, count);

    _pws s;
    std::memset(&s, 0, sizeof s);
    kent_brockman(&s);
    if (mode & 1) {
        bezier* array = nullptr;
        uint32_t n = 0;
        if (throughAttribute(&array, &n, segments, in) != STATUS_OK) return 0;
        const int status = mayor_diamond_joe_quimby(&s, array, static_cast<int32_t>(n));
        // The array goes away before the spline is queried, so the spline must hold its own
        // segments: a pointer kept into the array would dangle in all the calls below.
        chief_clancy_wiggum(array);
        if (status != STATUS_OK) {
            if (status != STATUS_ALLOCATION_FAILED) fault("mayor_diamond_joe_quimby status", status);
            return 0;
        }
    } else {
        std::vector<bezier> raw;
        for (const RawSegment& r : segments) raw.push_back(r.b);
        // A byte copy taken before the call, for the memcmp below. Comparing bytes rather than
        // values lets unchanged NaN coordinates count as equal.
        const std::vector<bezier> before = raw;
        const int status = mayor_diamond_joe_quimby(&s, raw.data(), static_cast<int32_t>(raw.size()));
        if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED) fault("mayor_diamond_joe_quimby status", status);
        if (!raw.empty() && std::memcmp(before.data(), raw.data(), raw.size() * sizeof(bezier)) != 0)
            fault("mayor_diamond_joe_quimby changed the caller's segments");
        if (status != STATUS_OK) {
            free_spline(&s);
            return 0;
        }
        if (s.num_beziers != static_cast<int32_t>(raw.size())) fault("mayor_diamond_joe_quimby count", s.num_beziers);
        for (size_t i = 0; i < raw.size(); ++i) {
            const bezier& b = s.beziers[i];
            // A copied table needs its own storage, the same count and the same bytes. The
            // caller's tables still belong to segments, so sharing the pointer would give one
            // buffer two owners.
            if (raw[i].param_table_count > 0 &&
                (b.param_table == raw[i].param_table || b.param_table_count != raw[i].param_table_count ||
                 std::memcmp(b.param_table, raw[i].param_table, sizeof(double) * b.param_table_count) != 0))
                fault("mayor_diamond_joe_quimby did not copy a table");
        }
    }

    const int n = s.num_beziers;
    switch (in.byte() % 4) {
    // Covers sizes rounded up from the segment count, powers of two times 32 plus one (33 to
    // 16385), small sizes from 0 to 99 and arbitrary ones below 20000. The last two mostly miss
    // the sizes krusty_the_clown accepts.
    case 0: s.point_cache_size = n <= 256 ? nodeCacheSize(n) : 0; break;
    case 1: s.point_cache_size = 32 * (1 << (in.byte() % 10)) + 1; break;
    case 2: s.point_cache_size = in.byte() % 100; break;
    default: s.point_cache_size = in.u16() % 20000; break;
    }
    s.cache_points = in.flag();
    int status = grampa_abraham_simpson(&s);
    if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED) fault("grampa_abraham_simpson status", status);
    status = itchy_and_scratchy(&s);
    if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED && status != STATUS_COUNT_TOO_LARGE)
        fault("itchy_and_scratchy status", status);
    if (status == STATUS_COUNT_TOO_LARGE) fault("itchy_and_scratchy refused a few hundred segments", n);
    if (n > 0 && s.length_cache && s.length_cache_size != 30 * n) fault("length cache size", s.length_cache_size);
    status = build_param_tables(&s);
    if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED) fault("build_param_tables status", status);
    addBones(&s, in);
    if (in.flag()) addFrameData(&s, in);
    // The frame cache is attempted only with a point cache and at least one control frame; without
    // them frame_cache is not built here and querySpline skips the frame query.
    if (s.point_cache && s.num_frame_data > 0) {
        status = build_frame_cache(&s);
        if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED && status != STATUS_MISSING_INPUT)
            fault("build_frame_cache status", status);
    }
    status = krusty_the_clown(&s);
    if (status != STATUS_OK && status != STATUS_ALLOCATION_FAILED && status != STATUS_POINT_CACHE_SIZE)
        fault("krusty_the_clown status", status);
    const int cacheSize = s.point_cache_size;
    // The number of intervals must be a power of two from 32 to 16384. For 65 points 64 & 63 is 0
    // and the size fits; for 100 points 99 & 98 is 98 and it does not.
    const bool fits = s.point_cache && cacheSize >= 33 && cacheSize <= 16385 &&
                      ((cacheSize - 1) & (cacheSize - 2)) == 0 && (cacheSize - 1) % 32 == 0;
    // Equality of the two flags is the error: refused although it fits, or not refused although it
    // does not. An allocation failure counts as not refused, so it passes only for a size that
    // fits.
    if ((status == STATUS_POINT_CACHE_SIZE) == fits)
        fault("krusty_the_clown refused a cache it covers, or built one it cannot", cacheSize);

    querySpline(&s, in);
    free_spline(&s);
    return 0;
}
