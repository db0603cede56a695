// Drives real nodes from the fuzzer's bytes: two spline nodes, three deform
// fields pulling from them and two deformers whose cylinder elements read
// the fields' outputs, in any order: splines moved rigidly or reshaped,
// fields reconnected, re-pulled, changed and evaluated any number of times
// between deformer evaluations, a field read by both deformers, elements
// reconnected or removed, points and world matrices moved, envelope 0, skip,
// force flags. A deformer hands its elements the fields' outputs as they
// stand and marks an element dirty when its rest field's output changed, as
// the host does.
//
// Every successful deformation must give what fresh nodes (spline nodes,
// fields and a deformer) give on the same last inputs, point by point,
// except for points whose bindings the deformer keeps on purpose: a point
// that moved (or whose world matrix changed) in an evaluation without a
// force flag or dirty element keeps its old binding until a forced
// evaluation moves it again, a changed world matrix is forced, or the
// deformer binds afresh. A force request or dirty flag stays pending until
// a deformation acts on it (envelope 0 and skip do not).
#include "fuzz_input.h"
#include "fuzz_toolkit.h"

#include "host_layer/deform_field_data.h"
#include "host_side/deform_field.h"
#include "host_side/deformer.h"
#include "host_side/plugin.h"
#include "host_side/road.h"
#include "host_side/spline_node.h"

#include "spline_core/status.h"

#include "testing/host_objects.h"

#include <maya/MFnMesh.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>
#include <maya/MThreadPool.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, int status)
{
    std::fprintf(stderr, "fault: %s (status %d)\n", what, status);
    std::abort();
}

constexpr int kControls = 9;  // joints at 0, 4 and 8: two bones
constexpr int kSplines = 2, kFields = 3, kDeformers = 2, kElements = 2;

// What a spline node's inputs hold: the chain's bend and its placement.
struct SplineInputs {
    double bend = 0.0, angle = 0.0, x = 0.0, y = 0.0;
};

struct FieldInputs {
    double radius = 1.5;
    int radial = 6;
    int relax = 10;
    short twist = 0;
};

void setSpline(host_side::SplineNodeInstance& node, const SplineInputs& s)
{
    const MMatrix placement = host_side::rotationAboutZ(s.angle, s.x, s.y);
    node.setControls(host_side::roadChain(kControls, s.bend, placement));
    node.setWorldMatrix(placement);
}

void setField(host_side::DeformFieldInstance& field, const FieldInputs& f)
{
    std::vector<double> params;
    for (int k = 0; k <= 8; ++k) params.push_back(0.25 * k);
    field.setUniform(false);
    field.setCrossSectionParams(params);
    field.setInt(kFieldRadialSections, f.radial);
    field.setDouble(kFieldRadius, f.radius);
    field.setInt(kFieldRelaxIterations, f.relax);
    field.setInt(kFieldUnfoldIterations, 0);
    field.setInt(kFieldSubdivisions, 1);
    field.setTwistInterpolation(f.twist);
}

MObject outputOf(host_side::DeformFieldInstance& field)
{
    return hosttest::copyData(field.node().handle(field.plug(kFieldDeformField)).data());
}

// A field's output and the inputs it was made from.
struct Output {
    bool made = false;  // evaluated at least once
    FieldInputs field;
    bool hasSpline = false;
    SplineInputs spline;
    long version = 0;  // bumped by every evaluation
};

// A spline node evaluates only when its inputs changed since it last did,
// as the host evaluates a dirty node.
struct SplineSlot {
    host_side::SplineNodeInstance node;
    SplineInputs inputs;
    bool clean = false;
};

void setSpline(SplineSlot& s)
{
    setSpline(s.node, s.inputs);
    s.clean = false;
}

struct FieldSlot {
    host_side::DeformFieldInstance node;
    FieldInputs inputs;
    int source = 0;  // the spline node it pulls from
    bool hasSpline = false;
    SplineInputs pulled;
    Output output;
};

struct Element {
    int current = -1, rest = -1;  // field indices; -1 absent
    long restVersion = -1;        // the rest output last handed over
};

struct DeformerSlot {
    host_side::DeformerInstance node;
    std::array<Element, kElements> elements;
    MPointArray points;
    MMatrix world;
    float envelope = 1.0f;
    bool skip = false;
    bool forcePending = false;
    bool dirtyPending = false;  // an element marked dirty since the last deformation
    // Bindings as the node keeps them, for the points it may keep.
    bool bound = false;
    MPointArray lastPoints;  // the points of the last deformation
    MMatrix boundWorld;      // the world matrix the bindings were made with
    std::vector<bool> kept;  // a point whose binding is older than it
};

bool sameInputs(const Output& a, const Output& b)
{
    return a.field.radius == b.field.radius && a.field.radial == b.field.radial && a.field.relax == b.field.relax &&
           a.field.twist == b.field.twist && a.hasSpline == b.hasSpline && a.spline.bend == b.spline.bend &&
           a.spline.angle == b.spline.angle && a.spline.x == b.spline.x && a.spline.y == b.spline.y;
}

// One fresh spline node and field on the inputs an output was made from.
MObject freshOutput(const Output& o)
{
    host_side::SplineNodeInstance spline;
    host_side::DeformFieldInstance field;
    setField(field, o.field);
    if (o.hasSpline) {
        setSpline(spline, o.spline);
        field.pullSpline(spline);
    }
    field.evaluate();
    return outputOf(field);
}

double small(uint8_t b, double scale) { return static_cast<int8_t>(b) * scale / 128.0; }

bool samePoint(const MPoint& a, const MPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool sameMatrix(const MMatrix& a, const MMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a[i][j] != b[i][j]) return false;
    return true;
}

class Rig {
public:
    explicit Rig(fuzzinput::Reader& in) : in_(in), dump_(std::getenv("QUARLIN_FUZZ_DUMP") != nullptr)
    {
        for (SplineSlot& s : splines_) setSpline(s);
        // The rig as set up: every field evaluated on its spline, every
        // deformer with one element.
        for (int f = 0; f < kFields; ++f) {
            fields_[f].source = f % kSplines;
            setField(fields_[f].node, fields_[f].inputs);
            pull(f);
            evaluateField(f, 1);
        }
        for (DeformerSlot& d : deformers_) {
            // The element's fields and the point count from one byte, points
            // spread over the tube and beyond from another, so the input's
            // bytes go to the steps.
            const unsigned int k = byte(), count = 4 + k / 9 % 24, seed = byte();
            d.elements[0].current = static_cast<int>(k % kFields);
            d.elements[0].rest = static_cast<int>(k / kFields % kFields);
            for (unsigned int p = 0; p < count; ++p)
                d.points.append(-0.5 + 9.0 * ((seed + 97 * p) % 256) / 255.0,
                                2.5 * (static_cast<double>((3 * seed + 59 * p) % 256) - 128.0) / 128.0,
                                2.5 * (static_cast<double>((5 * seed + 181 * p) % 256) - 128.0) / 128.0);
        }
    }

    // One step: a byte whose low three bits pick the kind and whose upper
    // five the node and what it does, and at most two bytes more, so a short
    // input holds many steps and the sequences that matter (a field changed
    // and evaluated twice between two deformations, a force request at
    // envelope 0 then points moved) are a few steps long.
    void step()
    {
        const uint8_t op = byte();
        const unsigned int arg = op >> 3;  // 0 .. 31
        switch (op % 8) {
        case 0:  // a deformer evaluates with envelope 1, no force
            deform(arg & 1, 1.0f, false, 0);
            break;
        case 1: {  // a deformer evaluates with envelope 0, 0.5 or skip, maybe forced
            const unsigned int mode = (arg >> 1) & 3;
            deform(arg & 1, mode == 0 ? 0.0f : mode == 1 ? 0.5f : 1.0f, mode == 2, arg >> 3);
            break;
        }
        case 2:  // a field evaluates once or twice
            evaluateField(arg % kFields, 1 + arg / kFields % 2);
            break;
        case 3: {  // a field input changed, then the field evaluates 0 to 2 times
            const int which = arg % kFields;
            FieldSlot& f = fields_[which];
            const uint8_t k = byte();
            switch (k % 4) {
            case 0: f.inputs.radius = 1.0 + (k >> 2) / 64.0; break;
            case 1: f.inputs.relax = (k >> 2) % 3 * 5; break;
            case 2: f.inputs.twist = static_cast<short>((k >> 2) % 3); break;
            default: f.inputs.radial = (k >> 2) % 8 == 0 ? 3 + (k >> 5) % 4 : f.inputs.radial; break;
            }
            say("field %d: radius %g relax %d twist %d radial %d", which, f.inputs.radius, f.inputs.relax,
                f.inputs.twist, f.inputs.radial);
            setField(f.node, f.inputs);
            evaluateField(which, arg / kFields % 3);
            break;
        }
        case 4: {  // a field pulls its spline (maybe from the other spline node), then evaluates 0 to 2 times
            const int which = arg % kFields;
            const unsigned int q = arg / kFields;  // 0 .. 10
            if (q / 3 == 1) {
                fields_[which].source ^= 1;
                say("field %d reconnected to spline %d", which, fields_[which].source);
            }
            pull(which);
            evaluateField(which, q % 3);
            break;
        }
        case 5: {  // a spline node moved rigidly or reshaped
            const int which = arg & 1;
            SplineInputs& s = splines_[which].inputs;
            if (arg & 2) {
                s.bend = small(byte(), 0.2);
                say("spline %d bent by %g", which, s.bend);
            } else {
                s.angle = small(byte(), 0.6);
                const uint8_t b = byte();
                s.x = ((b & 15) - 8) * 0.25;
                s.y = ((b >> 4) - 8) * 0.25;
                say("spline %d moved to %g (%g, %g)", which, s.angle, s.x, s.y);
            }
            setSpline(splines_[which]);
            break;
        }
        case 6: {  // points or the world matrix moved
            DeformerSlot& d = deformers_[arg & 1];
            if (arg & 2) {
                const double x = small(byte(), 0.5);
                d.world = host_side::rotationAboutZ(0.0, x, small(byte(), 0.5));
                say("world matrix moved");
            } else {
                // Every k-th point, from the first-th on, moved by dy.
                const unsigned int k = 1 + (arg >> 2) % 4, first = byte();
                const double dy = small(byte(), 0.3);
                for (unsigned int p = first % k; p < d.points.length(); p += k) d.points[p].y += dy;
                say("points moved");
            }
            break;
        }
        default: {  // an element (re)connected or removed
            DeformerSlot& d = deformers_[arg & 1];
            const unsigned int index = (arg >> 1) & 1;
            Element& e = d.elements[index];
            if ((arg >> 2) % 4 == 0) {
                e = Element{};
                d.node.removeInfluence(index);
                say("element %u removed", index);
                break;
            }
            const uint8_t k = byte();
            if (k % 4 != 0) e.current = k % kFields;
            if (k % 3 == 0 || e.rest < 0) e.rest = (k >> 3) % kFields;
            if (e.current < 0) e.current = e.rest;
            say("element: current %d rest %d", e.current, e.rest);
            break;
        }
        }
    }

    // Bytes read so far (past the input's end they read as 0).
    size_t used() const { return used_; }

private:
    uint8_t byte()
    {
        ++used_;
        return in_.byte();
    }

    template <typename... Args>
    void say(const char* format, Args... args)
    {
        if (!dump_) return;
        if constexpr (sizeof...(Args) == 0)
            std::fputs(format, stderr);
        else
            std::fprintf(stderr, format, args...);
        std::fprintf(stderr, "\n");
    }

    void pull(int which)
    {
        FieldSlot& f = fields_[which];
        SplineSlot& s = splines_[f.source];
        if (!s.clean) {
            if (s.node.evaluate() != 0) return;
            s.clean = true;
        }
        f.node.setSplineData(s.node.splineData());
        f.hasSpline = true;
        f.pulled = s.inputs;
        say("field %d pulls spline %d", which, f.source);
    }

    void evaluateField(int which, unsigned int times)
    {
        FieldSlot& f = fields_[which];
        for (unsigned int t = 0; t < times; ++t) {
            const int status = f.node.evaluate();
            f.output.made = true;
            f.output.field = f.inputs;
            f.output.hasSpline = f.hasSpline;
            f.output.spline = f.pulled;
            ++f.output.version;
            say("field %d evaluated: %d, rebuilt %d", which, status,
                f.node.field() ? static_cast<int>(f.node.field()->rebuilt) : -1);
        }
    }

    // The element count as the deformer reads it: one past the largest index.
    static unsigned int elementCount(const DeformerSlot& d)
    {
        unsigned int n = 0;
        for (unsigned int i = 0; i < kElements; ++i)
            if (connected(d.elements[i])) n = i + 1;
        return n;
    }
    static bool connected(const Element& e) { return e.current >= 0 && e.rest >= 0; }

    // A deformation with this envelope and skip; force bit 0 asks for
    // forceRebindA, bit 1 for forceRebindB.
    void deform(unsigned int which, float envelope, bool skip, unsigned int force)
    {
        DeformerSlot& d = deformers_[which];
        d.envelope = envelope;
        d.skip = skip;
        if (force != 0) {
            d.node.node().setForceRebind(force & 1, force & 2);
            d.forcePending = true;
        }
        // The host hands every element the outputs as they stand.
        for (unsigned int i = 0; i < kElements; ++i) {
            Element& e = d.elements[i];
            if (!connected(e)) continue;
            FieldSlot& cur = fields_[e.current];
            FieldSlot& rest = fields_[e.rest];
            if (!cur.output.made || !rest.output.made) return;
            d.node.setCylinderInfluence(i, outputOf(cur.node), outputOf(rest.node));
            const long restVersion = e.rest * 1000000L + rest.output.version;
            if (restVersion != e.restVersion) {
                d.node.node().markInfluenceDirty(i);
                d.dirtyPending = true;
                e.restVersion = restVersion;
            }
        }
        d.node.setEnvelope(d.envelope);
        d.node.node().setSkip(d.skip);

        const DeformerBindCache& cache = d.node.node().cache();
        const unsigned int n = elementCount(d);
        const unsigned int m = d.points.length();
        const bool bindsAll = cache.valid != 1 || cache.pointCount != m || cache.influenceCount != n;
        MObject mesh = hosttest::meshData(d.points);
        const int status = d.node.deform(mesh, d.world);
        say("deformer %u: envelope %g skip %d force %d dirty %d elements %u -> %d", which, d.envelope, d.skip,
            d.forcePending, d.dirtyPending, n, status);
        if (status != STATUS_OK || d.envelope <= 0.0f || d.skip || n == 0) return;

        // The bindings as the node now holds them.
        if (d.kept.size() != m) d.kept.assign(m, false);
        const bool forced = d.forcePending || d.dirtyPending;
        const bool worldMoved = !d.bound || !sameMatrix(d.world, d.boundWorld);
        for (unsigned int p = 0; p < m; ++p) {
            const bool moved = bindsAll || !samePoint(d.points[p], d.lastPoints[p]);
            if (bindsAll || (forced && (moved || worldMoved)))
                d.kept[p] = false;
            else if (!forced && (moved || worldMoved))
                d.kept[p] = true;
        }
        if (bindsAll || forced) d.boundWorld = d.world;
        d.bound = true;
        d.lastPoints = d.points;
        d.forcePending = false;
        d.dirtyPending = false;

        // Fresh nodes on the same last inputs.
        host_side::DeformerInstance twin;
        for (unsigned int i = 0; i < kElements; ++i) {
            const Element& e = d.elements[i];
            if (!connected(e)) continue;
            for (int f : {e.current, e.rest}) {
                const Output& o = fields_[f].output;
                say("  element %u field %d: spline %d bend %g at %g (%g, %g), radius %g", i, f, o.hasSpline, o.spline.bend,
                    o.spline.angle, o.spline.x, o.spline.y, o.field.radius);
            }
            twin.setCylinderInfluence(i, fresh(fields_[e.current].output), fresh(fields_[e.rest].output));
        }
        twin.setEnvelope(d.envelope);
        MObject twinMesh = hosttest::meshData(d.points);
        const int twinStatus = twin.deform(twinMesh, d.world);
        if (twinStatus != STATUS_OK) fault("fresh nodes failed where the nodes with a history did not", twinStatus);
        const MPointArray got = points(mesh), want = points(twinMesh);
        for (unsigned int p = 0; p < m; ++p) {
            if (d.kept[p]) continue;
            const double diff = std::fabs(got[p].x - want[p].x) + std::fabs(got[p].y - want[p].y) +
                                std::fabs(got[p].z - want[p].z);
            // A reused cylinder is the built one carried by its move, equal
            // up to rounding; on a rig about 10 long that stays far below this.
            if (!(diff <= kTolerance)) {
                std::fprintf(stderr, "deformer %u point %u: %.17g %.17g %.17g, fresh %.17g %.17g %.17g\n", which, p,
                             got[p].x, got[p].y, got[p].z, want[p].x, want[p].y, want[p].z);
                fault("the nodes with a history differ from fresh ones", 0);
            }
        }
    }

    // A fresh field's output on these inputs; made once per input set (a
    // fresh node's output depends on its inputs alone).
    MObject fresh(const Output& o)
    {
        for (const auto& [inputs, data] : freshOutputs_)
            if (sameInputs(inputs, o)) return hosttest::copyData(data);
        freshOutputs_.emplace_back(o, freshOutput(o));
        return hosttest::copyData(freshOutputs_.back().second);
    }

    static MPointArray points(const MObject& mesh)
    {
        MFnMesh fn(mesh);
        MPointArray out;
        fn.getPoints(out);
        return out;
    }

    static constexpr double kTolerance = 1e-7;

    fuzzinput::Reader& in_;
    size_t used_ = 0;
    bool dump_;
    std::array<SplineSlot, kSplines> splines_;
    std::array<FieldSlot, kFields> fields_;
    std::array<DeformerSlot, kDeformers> deformers_;
    std::vector<std::pair<Output, MObject>> freshOutputs_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzinput::loadToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512) return 0;
    fuzzinput::Reader in(data, size);
    Rig rig(in);
    // Steps until the input is used up.
    for (int s = 0; s < 64 && rig.used() < size; ++s) rig.step();
    return 0;
}
