// Drives the deformer node from the fuzzer's bytes: a sequence of
// evaluations on one node (so its bind cache lives across them), each with
// influence elements of any kind (cylinder fields from a small set of built
// ones, missing or empty fields, matrices), weights, a mesh of any point
// count, envelope, world matrix and force and dirty flags. The node must not
// crash, every status must be one the deformer returns, a failure must leave
// the points as they came in, and with mild inputs a success must leave only
// numbers.
//
// Two more modes drive the node with honest inputs (mild numbers; a field
// reports itself reused only when the deformer last cached it; a changed
// rest field marks its element dirty, as the host does) and compare
// results. With the points and world matrix fixed, every cache of the
// deformer only saves work, so each successful evaluation must give what a
// fresh node gives on the same last inputs. With the points moving too, a
// failure must change nothing the next evaluation reads: a twin node that
// skips the failing evaluations must give the same results, and a failure
// must not reset the cache unless the evaluation's first step does.
#include "fuzz_input.h"
#include "fuzz_toolkit.h"

#include "host_layer/deform_field_data.h"
#include "host_layer/spline_data.h"
#include "host_side/deformer.h"
#include "host_side/plugin.h"
#include "spline_core/cylinder.h"
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"
#include "spline_core/volume_tree.h"

#include "tests/spline_core/sample_spline.h"

#include "testing/host_objects.h"

#include <maya/MFnMesh.h>
#include <maya/MFnPluginData.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>
#include <maya/MThreadPool.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using fuzzinput::isNumber;

namespace {

[[noreturn]] void fault(const char* what, int status)
{
    std::fprintf(stderr, "fault: %s (status %d)\n", what, status);
    std::abort();
}

struct Field {
    std::shared_ptr<_pws> spline;
    std::shared_ptr<Velmora_Cylinder> cylinder;
};

// A straight or wavy spline of two bones placed by a turn about z and a
// shift, and its cylinder.
Field makeField(bool wavy, int rings, int radial, double angle, double shift)
{
    _pws* s = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    kent_brockman(s);
    std::vector<bezier> segs = sample::wave(4, 2.0);
    if (!wavy)
        for (bezier& b : segs)
            for (point* p : {&b.p1, &b.p2, &b.p3, &b.p4}) p->y = p->z = 0.0;
    sample::build_caches(s, segs);
    sample::set_bones(s, {0.0, 0.5});
    sample::set_frame_data(s, {0.0, 0.5, 1.0}, sample::axis_frame());
    for (int i = 0; i < s->num_frame_data; ++i) {
        s->frame_data[i].bulge = 1.0 + 0.2 * i;
        s->frame_data[i].twist = 0.3 * i;
    }
    build_frame_cache(s);
    krusty_the_clown(s);
    transform w{};
    w.rotation_matrix.m[0][0] = std::cos(angle);
    w.rotation_matrix.m[0][1] = -std::sin(angle);
    w.rotation_matrix.m[1][0] = std::sin(angle);
    w.rotation_matrix.m[1][1] = std::cos(angle);
    w.rotation_matrix.m[2][2] = 1.0;
    w.translation = vec3{shift, 0.0, 0.0};
    s->world_matrix = w;
    transform_inverse(&s->inverse_world_matrix, &w);
    Field f;
    f.spline = std::shared_ptr<_pws>(s, freePiecewiseSpline);
    Velmora_Cylinder* c = static_cast<Velmora_Cylinder*>(calloc(1, sizeof(Velmora_Cylinder)));
    init_cylinder(c);
    bill_and_marty(c, s, rings, radial, 1, nullptr, 1.0);
    c->twist_interpolation_type = wavy ? 1 : 0;
    f.cylinder = std::shared_ptr<Velmora_Cylinder>(c, freeCylinder);
    return f;
}

std::vector<Field>& fields()
{
    static std::vector<Field> f;
    return f;
}

MObject fieldData(fuzzinput::Reader& in, bool& mild)
{
    MFnPluginData fn;
    MObject object = fn.create(QuarlinDeformFieldData::id);
    const uint8_t k = in.byte();
    if (k % 8 == 7)
        return object;  // never set: empty
    const Field& f = fields()[k % fields().size()];
    transform delta{};
    for (int i = 0; i < 3; ++i) delta.rotation_matrix.m[i][i] = 1.0;
    delta.translation = vec3{in.mild(), in.mild(), in.mild()};
    if (!isNumber(delta.translation.x) || !isNumber(delta.translation.y) || !isNumber(delta.translation.z) ||
        std::fabs(delta.translation.x) + std::fabs(delta.translation.y) + std::fabs(delta.translation.z) > 1e6)
        mild = false;
    asDeformFieldData(fn.data())->set(f.cylinder, in.flag(), delta, f.spline);
    if (in.byte() % 16 == 0)
        asDeformFieldData(fn.data())->setEmpty();
    return object;
}

MMatrix readMatrix(fuzzinput::Reader& in, bool& mild)
{
    MMatrix m;
    switch (in.byte() % 4) {
    case 0:
        break;
    case 1:
        for (int j = 0; j < 3; ++j) m[3][j] = in.mild();
        break;
    case 2: {
        const double a = in.mild();
        m[0][0] = std::cos(a);
        m[0][1] = std::sin(a);
        m[1][0] = -std::sin(a);
        m[1][1] = std::cos(a);
        for (int j = 0; j < 3; ++j) m[3][j] = in.mild();
        break;
    }
    default:
        mild = false;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = in.value();
        break;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!isNumber(m[i][j]) || std::fabs(m[i][j]) > 1e6) mild = false;
    return m;
}

bool allowed(int status)
{
    switch (status) {
    case STATUS_OK:
    case STATUS_ALLOCATION_FAILED:
    case STATUS_NOT_CONVERGED:
    case STATUS_EMPTY_DEFORM_FIELD:
    case STATUS_CROSS_SECTIONS_DIFFER:
    case STATUS_RADIAL_SECTIONS_DIFFER:
    case STATUS_DEGENERATE_INPUT:
    case STATUS_MISSING_INPUT:
    case STATUS_COUNT_TOO_LARGE:
    case STATUS_SIZE_MISMATCH:
        return true;
    default:
        return false;
    }
}

// ---- differential modes --------------------------------------------------------

using Op = std::function<void(host_side::DeformerInstance&)>;

// A finite value of at most 127 in size.
double small(fuzzinput::Reader& in)
{
    const uint8_t k = in.byte();
    return static_cast<double>(static_cast<int8_t>(in.byte())) / ((k % 8) + 1);
}

// The field object of id, with a random world delta; rebuilt unless the
// input says otherwise and id is `reusable`.
MObject fieldById(fuzzinput::Reader& in, int id, int reusable)
{
    MFnPluginData fn;
    MObject object = fn.create(QuarlinDeformFieldData::id);
    if (id < 0)
        return object;
    const Field& f = fields()[static_cast<size_t>(id / 2)];
    const bool empty = id % 2 != 0;
    transform delta{};
    const double a = small(in) * 0.05;
    delta.rotation_matrix.m[0][0] = std::cos(a);
    delta.rotation_matrix.m[0][1] = -std::sin(a);
    delta.rotation_matrix.m[1][0] = std::sin(a);
    delta.rotation_matrix.m[1][1] = std::cos(a);
    delta.rotation_matrix.m[2][2] = 1.0;
    delta.translation = vec3{small(in), small(in), small(in)};
    const bool rebuilt = id != reusable || in.byte() % 4 == 0;
    asDeformFieldData(fn.data())->set(f.cylinder, rebuilt, delta, f.spline);
    if (empty) asDeformFieldData(fn.data())->setEmpty();
    return object;
}

// A field chosen by the input: id names it (field index and empty flag, -1
// never set). Reported reused (rebuilt 0) only when `reusable` is its id.
// Mostly one of the first five; the last (failing lookups) now and then;
// with `like` (a field index) mostly one of the same sample layout.
MObject honestField(fuzzinput::Reader& in, int& id, int reusable, int like = -1)
{
    MFnPluginData fn;
    MObject object = fn.create(QuarlinDeformFieldData::id);
    const uint8_t k = in.byte();
    if (k % 32 == 31) {
        id = -1;
        return object;
    }
    const int last = static_cast<int>(fields().size()) - 1;
    int index = k % 32 == 30 ? last : k % last;
    if (like >= 0 && k % 4 != 0) {
        const Velmora_Cylinder* a = fields()[static_cast<size_t>(like)].cylinder.get();
        std::vector<int> same;
        for (int f = 0; f < last; ++f) {
            const Velmora_Cylinder* b = fields()[static_cast<size_t>(f)].cylinder.get();
            if (a->cross_sections == b->cross_sections && a->radial_sections == b->radial_sections)
                same.push_back(f);
        }
        if (!same.empty()) index = same[(k >> 2) % same.size()];
    }
    const bool empty = in.byte() % 32 == 0;
    id = 2 * index + (empty ? 1 : 0);
    return fieldById(in, id, reusable);
}

MMatrix mildMatrix(fuzzinput::Reader& in)
{
    MMatrix m;
    const uint8_t k = in.byte();
    if (k % 3 != 0) {
        const double a = k % 3 == 2 ? small(in) : 0.0;
        m[0][0] = std::cos(a);
        m[0][1] = std::sin(a);
        m[1][0] = -std::sin(a);
        m[1][1] = std::cos(a);
        for (int j = 0; j < 3; ++j) m[3][j] = small(in);
    }
    return m;
}

MPointArray outputOf(const MObject& mesh)
{
    MFnMesh fn(mesh);
    MPointArray out;
    fn.getPoints(out);
    return out;
}

// The results of two nodes agree within 1e-9 of the tube's size (about
// 10), scaled by the point's total weight.
void expectSame(const MPointArray& got, const MPointArray& want, const std::vector<double>& weights,
                unsigned int elements, const char* what)
{
    if (got.length() != want.length()) fault(what, -1);
    for (unsigned int i = 0; i < got.length(); ++i) {
        double total = 1.0;
        for (unsigned int j = 0; j < elements && static_cast<size_t>(i) * elements + j < weights.size(); ++j)
            total += std::fabs(weights[static_cast<size_t>(i) * elements + j]);
        const double tol = 1e-9 * 10.0 * total;
        const double d = std::fabs(got[i].x - want[i].x) + std::fabs(got[i].y - want[i].y) +
                         std::fabs(got[i].z - want[i].z);
        if (!(d <= tol)) {
            std::fprintf(stderr, "point %u: %.17g %.17g %.17g, expected %.17g %.17g %.17g\n", i, got[i].x, got[i].y,
                         got[i].z, want[i].x, want[i].y, want[i].z);
            fault(what, 0);
        }
    }
}

// Whether an evaluation of the node with these element kinds and points
// resets its cache in its first step (the element count, the elements that
// are cylinders or the point count differ from the cache's).
bool resetsAtStart(const DeformerBindCache& c, const std::map<unsigned int, short>& kinds, unsigned int points)
{
    if (c.valid != 1) return false;
    const unsigned int n = kinds.empty() ? 0u : kinds.rbegin()->first + 1;
    if (c.influenceCount != n || c.pointCount != points) return true;
    for (unsigned int i = 0; i < n; ++i) {
        const auto it = kinds.find(i);
        const bool cylinder = it != kinds.end() && it->second == 0;
        if ((c.influences[i].kind == 0) != cylinder) return true;
    }
    return false;
}

void differential(fuzzinput::Reader& in, bool pointsMove)
{
    const bool dump = std::getenv("QUARLIN_FUZZ_DUMP") != nullptr;
    host_side::DeformerInstance history, twin;
    std::vector<Op> ops;  // everything set on the nodes, replayed on a fresh one
    auto apply = [&](const Op& op) {
        op(history);
        op(twin);
        ops.push_back(op);
    };
    std::map<unsigned int, short> kinds;   // the elements present and their kinds
    std::map<unsigned int, int> rest;      // rest field id per element
    std::map<unsigned int, int> current;   // current field id per element
    std::map<unsigned int, int> cached;    // current field id when the cache was last stored
    const unsigned int count = 1 + in.byte() % 48;
    MPointArray points;
    for (unsigned int i = 0; i < count; ++i) points.append(small(in) * 0.1, small(in) * 0.02, small(in) * 0.02);
    const MMatrix world = mildMatrix(in);
    const int evaluations = 1 + in.byte() % 8;
    for (int e = 0; e < evaluations; ++e) {
        const unsigned int changes = in.byte() % 4;
        for (unsigned int c = 0; c < changes; ++c) {
            const unsigned int index = in.byte() % 4;
            const auto was = cached.find(index);
            const int reusable = was == cached.end() ? -2 : was->second;
            switch (in.byte() % 6) {
            case 0:
            case 1: {
                int cur, rst;
                const MObject cf = honestField(in, cur, reusable);
                const MObject rf = honestField(in, rst, -2, cur >= 0 ? cur / 2 : -1);
                const auto r = rest.find(index);
                const bool changed = r == rest.end() || r->second != rst;
                if (dump) std::fprintf(stderr, "element %u: cylinder, current %d, rest %d%s\n", index, cur, rst,
                                       changed ? " (dirty)" : "");
                apply([=](host_side::DeformerInstance& d) {
                    d.setCylinderInfluence(index, cf, rf);
                    if (changed) d.node().markInfluenceDirty(index);
                });
                kinds[index] = 0;
                rest[index] = rst;
                current[index] = cur;
                break;
            }
            case 2: {
                const MMatrix a = mildMatrix(in), b = mildMatrix(in);
                if (dump) std::fprintf(stderr, "element %u: matrix\n", index);
                apply([=](host_side::DeformerInstance& d) { d.setMatrixInfluence(index, a, b); });
                kinds[index] = 1;
                break;
            }
            case 3: {
                const short kind = static_cast<short>(in.byte() % 4);
                if (dump) std::fprintf(stderr, "element %u: kind %d\n", index, kind);
                apply([=](host_side::DeformerInstance& d) { d.setKind(index, kind); });
                kinds[index] = kind;
                break;
            }
            case 4: {
                int cur;
                const MObject cf = honestField(in, cur, reusable);
                if (dump) std::fprintf(stderr, "element %u: kind 0, current %d\n", index, cur);
                apply([=](host_side::DeformerInstance& d) {
                    d.setKind(index, 0);
                    d.setCurrentField(index, cf);
                });
                kinds[index] = 0;
                current[index] = cur;
                break;
            }
            default:
                if (dump) std::fprintf(stderr, "element %u: removed\n", index);
                apply([=](host_side::DeformerInstance& d) { d.removeInfluence(index); });
                kinds.erase(index);
                rest.erase(index);
                current.erase(index);
                break;
            }
        }
        // Fields evaluated again without a change report their cylinder reused.
        for (const auto& [index, kind] : kinds) {
            const auto cur = current.find(index);
            const auto was = cached.find(index);
            if (kind != 0 || cur == current.end() || was == cached.end() || cur->second != was->second ||
                cur->second < 0 || !in.flag())
                continue;
            const MObject cf = fieldById(in, cur->second, cur->second);
            if (dump) std::fprintf(stderr, "element %u: current %d again\n", index, cur->second);
            const unsigned int i = index;
            apply([=](host_side::DeformerInstance& d) { d.setCurrentField(i, cf); });
        }
        if (pointsMove && in.flag())
            for (unsigned int i = 0; i < count; ++i)
                if (in.byte() % 4 == 0) points[i].y += small(in) * 0.01;
        if (in.byte() % 4 != 0) {
            // Per column: random weights with zeros among them, all 0 or all 1.
            const unsigned int rows = in.flag() ? count : in.byte() % 48, columns = in.byte() % 5;
            std::vector<uint8_t> style;
            for (unsigned int j = 0; j < columns; ++j) style.push_back(in.byte() % 4);
            std::vector<double> table;
            for (size_t k = 0; k < static_cast<size_t>(rows) * columns; ++k) {
                const uint8_t st = style[k % columns];
                table.push_back(st == 0 ? 0.0 : st == 1 ? 1.0 : in.byte() % 4 == 0 ? 0.0 : in.byte() / 128.0);
            }
            apply([=](host_side::DeformerInstance& d) { d.node().setWeights(table, rows, columns); });
        }
        const uint8_t envelopeByte = in.byte();
        const float envelope = envelopeByte % 8 == 0 ? 0.0f : envelopeByte / 128.0f;
        apply([=](host_side::DeformerInstance& d) { d.setEnvelope(envelope); });
        const bool forceA = in.flag(), forceB = in.flag();
        const int dirty = in.flag() ? in.byte() % 4 : -1;
        const bool skip = in.byte() % 16 == 0;
        for (host_side::DeformerInstance* d : {&history, &twin}) {
            d->node().setForceRebind(forceA, forceB);
            if (dirty >= 0) d->node().markInfluenceDirty(static_cast<unsigned int>(dirty));
            d->node().setSkip(skip);
        }

        const DeformerBindCache& hc = history.node().cache();
        const bool validBefore = hc.valid == 1;
        const influence* recordsBefore = hc.influences;
        const bool expectReset = resetsAtStart(hc, kinds, count);
        MObject mesh = hosttest::meshData(points);
        const int status = history.deform(mesh, world);
        if (dump)
            std::fprintf(stderr, "evaluation %d: envelope %g force %d %d dirty %d skip %d -> %d (valid %u)\n", e,
                         envelope, forceA, forceB, dirty, skip, status, hc.valid);
        if (!allowed(status)) fault("status outside the deformer's set", status);
        const MPointArray out = outputOf(mesh);
        const std::vector<double> weights = history.node().weightBuffer();
        const unsigned int elements = hc.influenceCount;
        if (status != STATUS_OK) {
            if (validBefore && hc.valid != 1) {
                if (!expectReset) fault("a failure reset the cache", status);
                twin.node().resetCache();  // the reset of the first step
            }
            continue;
        }
        if (hc.valid == 1 && hc.influences != recordsBefore) cached = current;  // the cache was stored
        MObject twinMesh = hosttest::meshData(points);
        const int twinStatus = twin.deform(twinMesh, world);
        if (twinStatus != STATUS_OK) fault("the twin without the failures failed", twinStatus);
        expectSame(outputOf(twinMesh), out, weights, elements, "a failure changed a later result");
        if (pointsMove) continue;
        host_side::DeformerInstance fresh;
        for (const Op& op : ops) op(fresh);
        fresh.node().setSkip(skip);
        MObject freshMesh = hosttest::meshData(points);
        const int freshStatus = fresh.deform(freshMesh, world);
        if (freshStatus != STATUS_OK) fault("a fresh node failed where the node with a history did not", freshStatus);
        expectSame(out, outputOf(freshMesh), weights, elements, "the node with a history differs from a fresh one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzinput::loadToolkit();
    fields().push_back(makeField(false, 9, 8, 0.0, 0.0));
    fields().push_back(makeField(false, 9, 8, 0.4, 1.0));   // same layout, moved
    fields().push_back(makeField(true, 9, 8, 0.0, 0.0));    // same layout, other shape
    fields().push_back(makeField(false, 10, 8, 0.0, 0.0));  // other ring count
    fields().push_back(makeField(true, 9, 6, -0.3, 0.5));   // other line count
    fields().push_back(makeField(false, 9, 8, 0.0, 0.0));   // no bulge keys: every lookup fails (22)
    free_spline(&fields().back().cylinder->bulge_spline);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.byte() % 4;
    if (mode >= 2) {
        differential(in, mode == 3);
        return 0;
    }
    host_side::DeformerInstance d;
    const int evaluations = 1 + in.byte() % 4;
    // Elements and weights stay on the node and bindings made from one
    // step's points and world matrix may be reused by the next, so once an
    // input is not mild the rest of the sequence is not either.
    bool keptMild = true;
    for (int e = 0; e < evaluations; ++e) {
        bool mild = keptMild;
        // Influence elements, at dense or sparse indices.
        const unsigned int elements = in.byte() % 4;
        for (unsigned int i = 0; i < elements; ++i) {
            const unsigned int index = in.byte() % 8 == 0 ? i + 1 + in.byte() % 3 : i;
            const uint8_t what = in.byte();
            switch (what % 6) {
            case 0:
            case 1:
                d.setCylinderInfluence(index, fieldData(in, mild), fieldData(in, mild));
                break;
            case 2:
                d.setMatrixInfluence(index, readMatrix(in, mild), readMatrix(in, mild));
                break;
            case 3:
                d.setKind(index, static_cast<short>(in.u16()));
                break;
            case 4:
                d.setKind(index, 0);
                if (what & 8) d.setCurrentField(index, fieldData(in, mild));
                break;
            default:
                d.removeInfluence(index);
                break;
            }
        }
        // The mesh.
        const unsigned int count = in.byte() % 2 ? in.byte() % 64 : in.u16() % 600;
        MPointArray points;
        for (unsigned int i = 0; i < count; ++i) {
            if (in.byte() % 32 == 0) {
                mild = false;
                points.append(in.value(), in.value(), in.value());
            } else {
                points.append(in.mild() * 0.1, in.mild() * 0.02, in.mild() * 0.02);
            }
            const MPoint& p = points[points.length() - 1];
            if (!isNumber(p.x) || !isNumber(p.y) || !isNumber(p.z) || std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) > 1e6)
                mild = false;
        }
        MObject mesh = hosttest::meshData(points);
        // Weights, envelope, flags, world matrix.
        if (in.flag()) {
            const unsigned int rows = in.flag() ? count : in.byte() % 64, columns = in.byte() % 5;
            std::vector<double> table;
            for (size_t k = 0; k < static_cast<size_t>(rows) * columns; ++k) {
                const double w = in.byte() % 16 == 0 ? in.value() : in.byte() / 128.0;
                if (!(std::isfinite(w) && std::fabs(w) < 1e3)) mild = false;
                table.push_back(w);
            }
            d.node().setWeights(table, rows, columns);
        }
        const uint8_t envelope = in.byte();
        d.setEnvelope(envelope % 8 == 0 ? static_cast<float>(in.value()) : envelope / 128.0f);
        d.node().setForceRebind(in.flag(), in.flag());
        if (in.flag()) d.node().markInfluenceDirty(in.byte() % 4);
        d.node().setSkip(in.byte() % 16 == 0);
        const MMatrix world = readMatrix(in, mild);
        keptMild = mild;  // bindings made from these points and matrix may be reused later

        const int status = d.deform(mesh, world);
        if (!allowed(status)) fault("status outside the deformer's set", status);
        MFnMesh fn(mesh);
        MPointArray out;
        fn.getPoints(out);
        if (out.length() != points.length()) fault("point count changed", status);
        if (status != STATUS_OK) {
            for (unsigned int i = 0; i < out.length(); ++i)
                if (std::memcmp(&out[i], &points[i], sizeof(MPoint)) != 0) fault("failure wrote points", status);
            continue;
        }
        if (mild)
            for (unsigned int i = 0; i < out.length(); ++i)
                if (!isNumber(out[i].x) || !isNumber(out[i].y) || !isNumber(out[i].z)) {
                    std::fprintf(stderr, "point %u: %g %g %g from %g %g %g\n", i, out[i].x, out[i].y, out[i].z,
                                 points[i].x, points[i].y, points[i].z);
                    const DeformerBindCache& c = d.node().cache();
                    int k = 0;
                    for (uint32_t j = 0; j < c.influenceCount; ++j) {
                        const influence& f = c.influences[j];
                        std::fprintf(stderr, "influence %u kind %u weight %g rebuilt %u unchanged %u\n", j, f.kind,
                                     d.node().weightBuffer()[i * c.influenceCount + j], f.rebuilt, f.spline_unchanged);
                        if (f.kind != 0) continue;
                        const point_binding& b = c.bindings[i * 2 + 0 > 0 ? 0 : 0];
                        (void)b;
                        int K = 0;
                        for (uint32_t q = 0; q < c.influenceCount; ++q) K += c.influences[q].kind == 0;
                        const point_binding& pb = c.bindings[i * K + k];
                        std::fprintf(stderr, "  binding bone %g twist %g cell %d %d u %g v %g interior %d off %g %g %g surf %g %g %g\n",
                                     pb.bone_param, pb.bind_twist, pb.radial_cell, pb.cross_cell, pb.cell_u, pb.cell_v,
                                     mary_bailey(&pb), pb.spline_offset.x, pb.spline_offset.y, pb.spline_offset.z,
                                     pb.surface_offset.x, pb.surface_offset.y, pb.surface_offset.z);
                        const point& e = c.positionCache[k * c.pointCount + i];
                        std::fprintf(stderr, "  cache %g %g %g\n", e.x, e.y, e.z);
                        ++k;
                    }
                    fault("mild input gave a non-number", status);
                }
    }
    return 0;
}
