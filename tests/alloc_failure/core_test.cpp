// Every allocation of the core's allocating functions failed in turn: the
// status, what the function leaves untouched, and the next call's result.
#include "failing_alloc.h"
#include "records.h"

#include "spline_core/bspline.h"
#include "spline_core/chain_fit.h"
#include "spline_core/cylinder_lines.h"
#include "spline_core/cylinder_relax.h"
#include "spline_core/cylinder_unfold.h"
#include "spline_core/geometry.h"
#include "spline_core/pose_deltas.h"
#include "spline_core/spline_ops.h"


#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using failing_alloc::Case;
using failing_alloc::Row;
using records::Values;

// A case over a state S: S's constructor makes the inputs, its destructor
// releases everything; the three functions are the call, the checks after a
// failure (which also release what the failed call left to its caller) and
// the outputs.
template <typename S>
class StateCase : public Case {
public:
    // The functions are taken by value and moved into the members; the state needs no argument
    // because S is default-constructed.
    StateCase(std::function<int(S&)> call, std::function<void(S&)> untouched, std::function<Values(S&)> result)
        : call_(std::move(call)), untouched_(std::move(untouched)), result_(std::move(result))
    {
    }
    // May run twice on one state, first with an allocation failing and then without, so a row's
    // call has to cope with whatever its own failed run and the untouched step left behind.
    int call() override { return call_(s_); }
    void expectUntouched() override { untouched_(s_); }
    Values result() override { return result_(s_); }

private:
    // Declared first, so the inputs are built before the functions are stored and destroyed after
    // them. The whole case is made before the run arms the counter, so allocations made by S's
    // constructor are not among those that fail.
    S s_;
    std::function<int(S&)> call_;
    std::function<void(S&)> untouched_;
    std::function<Values(S&)> result_;
};

// S appears only inside std::function parameters, from which a lambda gives no deduction, so each
// row names its state explicitly, as in row<OneOut>(...).
template <typename S>
Row row(const char* name, std::function<int(S&)> call, std::function<void(S&)> untouched,
        std::function<Values(S&)> result)
{
    // Captures the three functions by value, since the factory outlives this call and runs once
    // per failing allocation, each time with a fresh S. The final 1 is the status expected from a
    // failed call.
    return Row{name, [=] { return std::unique_ptr<Case>(new StateCase<S>(call, untouched, result)); }, 1};
}

// What a row keeps between its call and its checks.
struct Scratch {
    // Holds outputs that would otherwise die with the call's local variables: the call stores them
    // here and result() reads them later.
    Values values;
    std::vector<bezier> segments;
    bspline curve;
    // Zeroed because the destructor frees curve in every row derived from this, including those
    // that never build one.
    Scratch() { std::memset(&curve, 0, sizeof curve); }
    ~Scratch() { bspline_free(&curve); }
};

// A sample spline with every cache (the source of most rows).
struct Source : Scratch {
    _pws s;
    Source() { records::buildSample(&s); }
    ~Source() { free_spline(&s); }
};

// One output spline beside the source.
struct OneOut : Source {
    // Cleared at once, since the destructor frees it even when no call has filled it. Derived
    // destructors run first, so out is released before the source spline.
    _pws out = records::clearedSpline();
    ~OneOut() { free_spline(&out); }
};

// A segment copied from the source, with its own table.
struct SegmentOut : Source {
    bezier out;
    // The call and the destructor both release out's table, so the cache fields need defined
    // values before either runs.
    SegmentOut() { bezier_clear_cache(&out); }
    ~SegmentOut() { bezier_free_table(&out); }
};

// An output holding a copy of the source, whose segments are replaced.
struct Replacing : OneOut {
    // Gives out segments of its own before the counter is armed, so the call under test has
    // something to replace.
    Replacing() { copy_spline(&out, &s); }
};

// Two output splines beside the source.
struct TwoOut : OneOut {
    _pws second = records::clearedSpline();
    ~TwoOut() { free_spline(&second); }
};

// Two fitted splines (no tables) to join, and the join's output.
struct JoinInputs {
    _pws A = records::clearedSpline(), B = records::clearedSpline(), out = records::clearedSpline();
    JoinInputs()
    {
        const std::vector<bezier> a = sample::wave(3), b = sample::wave(2, 1.5);
        mayor_diamond_joe_quimby(&A, a.data(), 3);
        mayor_diamond_joe_quimby(&B, b.data(), 2);
        // All four control points of a segment move by the same amount, so the shape and length of
        // B stay as fitted. No cache has been built from the points yet, so none goes stale.
        for (int i = 0; i < B.num_beziers; ++i)  // B starts after A ends
            for (point* p : {&B.beziers[i].p1, &B.beziers[i].p2, &B.beziers[i].p3, &B.beziers[i].p4})
                p->x += 4.0;
    }
    ~JoinInputs()
    {
        free_spline(&A);
        free_spline(&B);
        free_spline(&out);
    }
};

// A spline with segments and the sizes of its caches, none built yet; built
// up to (not including) the cache a row builds.
struct Stages {
    _pws s = records::clearedSpline();
    // Each step needs the ones before it. upTo 0 builds nothing, 1 adds the point cache, 2 the
    // length cache, 3 the parameter tables, 4 the bones and frame data, 5 the frame cache. A row
    // that builds the frame cache therefore starts from 4, not 3.
    explicit Stages(int upTo)
    {
        const std::vector<bezier> segs = sample::wave(4);
        mayor_diamond_joe_quimby(&s, segs.data(), 4);
        s.cache_points = 1;
        // Only the size is set here, nothing is allocated. It has to be 32 m + 1 with m a power of
        // two, or krusty_the_clown would answer 40 in the VolumeTree row instead of 0.
        s.point_cache_size = sample::node_cache_size(4);
        if (upTo > 0)
            grampa_abraham_simpson(&s);
        if (upTo > 1)
            itchy_and_scratchy(&s);
        if (upTo > 2)
            build_param_tables(&s);
        if (upTo > 3) {
            sample::set_bones(&s, {0.0, 0.5});
            sample::set_frame_data(&s, {0.0, 0.5, 1.0}, sample::axis_frame());
        }
        if (upTo > 4)
            build_frame_cache(&s);
    }
    ~Stages() { free_spline(&s); }
};
template <int N>
struct StagesUpTo : Stages {
    // Turns the constructor argument into a template argument, because StateCase can only
    // default-construct its state.
    StagesUpTo() : Stages(N) {}
};

// A cylinder around the sample spline, and a second record to build into.
struct Cylinders : Source {
    Velmora_Cylinder in, out;
    Cylinders()
    {
        records::buildCylinder(&in, &s);
        // Puts out into a defined empty state before any call, as the destructor releases it
        // whether or not a row has built into it.
        std::memset(&out, 0, sizeof out);
        init_cylinder(&out);
    }
    ~Cylinders()
    {
        dr_marvin_monroe(&in);
        dr_marvin_monroe(&out);
    }
};

// lois_pennycandy's out shares the input's value splines: only its bindings
// are its own.
struct Relaxed : Cylinders {
    // Runs before ~Cylinders, which releases out in full. Freeing just the bindings and then
    // resetting the record removes the shared value splines from out, so that they are released
    // once, through in.
    ~Relaxed()
    {
        eddie_and_lou(&out);
        init_cylinder(&out);
    }
};

// Shared by the constructor of Unfolding and by its row, so the reference offsets and the call
// under test use identical arguments.
int unfold(Velmora_Cylinder* c)
{
    return scott_christian(c, 3, 2, 2, 1.0, 5.0);
}

// The cylinder's samples as built and as unfolded (the input is put back).
struct Unfolding : Cylinders {
    std::vector<cylinder_binding> built, unfolded;
    Unfolding()
    {
        // Takes both references before the counter is armed: copy the samples, unfold in place,
        // copy again, then write the first copy back so that the call starts from the cylinder as
        // built.
        built.assign(in.bindings, in.bindings + cylinder_sample_count(&in));
        unfold(&in);
        unfolded.assign(in.bindings, in.bindings + cylinder_sample_count(&in));
        std::memcpy(in.bindings, built.data(), built.size() * sizeof(cylinder_binding));
    }
};

// Compares offsets bit for bit and ignores the other fields of a binding. It is stricter than ==,
// as 0.0 and -0.0 count as different.
bool sameOffsets(const cylinder_binding* a, const cylinder_binding* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::memcmp(&a[i].offset, &b[i].offset, sizeof(vec3)) != 0)
            return false;
    return true;
}

// Delta sets of three poses over six vertices, and their kernel matrix.
struct Poses : Scratch {
    static const int kPoses = 3, kVertices = 6;
    delta_set sets[kPoses];
    // Two parameters per pose, stored one pose after another: (0, 0), (1, 0) and (0, 1).
    double poses[2 * kPoses] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
    double kernel[kPoses * kPoses];
    rbf_model model;
    delta_set out;
    Poses()
    {
        for (int i = 0; i < kPoses; ++i) {
            create_delta_set(&sets[i], kVertices);
            for (int k = 0; k < 4; ++k) {
                // Pose 0 moves vertices 0 to 3, pose 1 vertices 2 to 5, and pose 2 vertices 4, 5,
                // 0 and 1. Each vertex is thus in exactly two sets, which gives the union
                // duplicates to merge.
                const int v = (k + 2 * i) % kVertices;
                sets[i].indices[sets[i].count++] = v;
                // Deltas are stored by vertex number, not by position in the index list. For pose
                // 1 and k = 1, v is 3 and deltas[3] becomes (0.2, -0.2, 0.15).
                sets[i].deltas[v] = vec3{0.1 * (i + 1), -0.2 * k, 0.05 * v};
            }
        }
        // Row i of the matrix starts at 3 i and relates pose i to all three poses. The kernel type
        // and the 0.8 are the same ones later passed to evaluate_rbf.
        for (int i = 0; i < kPoses; ++i)
            rbf_kernel_row(&kernel[kPoses * i], &poses[2 * i], poses, kPoses, 2, RBF_GAUSSIAN, 0.8);
        clear_rbf_model(&model);
        std::memset(&out, 0, sizeof out);
    }
    ~Poses()
    {
        for (delta_set& s : sets)
            free_delta_set(&s);
        free_rbf_model(&model);
        free_delta_set(&out);
    }
};

// The model is built while nothing is armed, so the failures hit the evaluation alone. Its count
// of 0 is what the row checks after a failure.
struct BuiltModel : Poses {
    BuiltModel()
    {
        build_rbf_model(&model, sets, kPoses, kVertices, kernel);
        create_delta_set_cleared(&out, kVertices);
        out.count = 0;
    }
};

// Writes count and capacity first, then each index with its delta in list order, so two sets with
// equal entries in a different order compare as different. A set without an index array gives just
// the two numbers.
Values deltas(const delta_set& s)
{
    Values v{static_cast<double>(s.count), static_cast<double>(s.capacity)};
    for (int j = 0; s.indices && j < s.count; ++j) {
        v.push_back(s.indices[j]);
        records::put(v, s.deltas[s.indices[j]]);
    }
    return v;
}

// Every byte gets the same non-zero pattern, the table pointer included, so these segments serve
// for comparison and overwriting and must not be passed to bezier_free_table.
const bezier kSentinel = [] {
    bezier b;
    std::memset(&b, 0x5a, sizeof b);
    return b;
}();

// What bill_and_marty or ms_albright built before a failure is the caller's
// to release.
void releaseOut(Cylinders& c)
{
    // Makes no expectation of its own. It empties out so that the next call builds into a fresh
    // record and the destructor does not release the same arrays again.
    dr_marvin_monroe(&c.out);
    init_cylinder(&c.out);
}

// A cache built on a spline whose earlier caches are built; the result is
// the whole spline.
template <int N>
Row stageRow(const char* name, std::function<int(Stages&)> build, std::function<void(Stages&)> untouched)
{
    return row<StagesUpTo<N>>(name, build, untouched, [](Stages& c) { return records::spline(c.s); });
}

// The points and length byte for byte (not the padding).
bool sameBytes(const bezier& a, const bezier& b)
{
    // The table pointer is left out of the comparison along with the padding.
    const point* pa[4] = {&a.p1, &a.p2, &a.p3, &a.p4};
    const point* pb[4] = {&b.p1, &b.p2, &b.p3, &b.p4};
    for (int k = 0; k < 4; ++k)
        if (std::memcmp(pa[k], pb[k], sizeof(point)) != 0)
            return false;
    return std::memcmp(&a.length, &b.length, sizeof a.length) == 0;
}

std::vector<Row> coreRows()
{
    std::vector<Row> rows;
    rows.push_back(row<SegmentOut>(
        "SegmentCopyWithItsTable",
        [](SegmentOut& c) {
            // Releases what out still owns before the copy overwrites its table pointer.
            bezier_free_table(&c.out);
            return moe_szyslak(&c.out, &c.s.beziers[1]);
        },
        [](SegmentOut& c) { EXPECT_EQ(c.out.param_table, nullptr); },
        [](SegmentOut& c) { return records::segments(&c.out, 1); }));
    rows.push_back(row<OneOut>(
        "SplineCopy", [](OneOut& c) { return copy_spline(&c.out, &c.s); },
        [](OneOut& c) { EXPECT_TRUE(records::hasNoArrays(c.out)); },
        [](OneOut& c) {
            Values v;
            records::putSpline(v, c.out);
            // The destructor frees out once more after this, so free_spline has to leave a record
            // that it can take again.
            free_spline(&c.out);
            return v;
        }));
    rows.push_back(row<Replacing>(
        "SegmentsReplaced",
        [](Replacing& c) { return mayor_diamond_joe_quimby(&c.out, c.s.beziers, c.s.num_beziers); },
        [](Replacing& c) {
            // A failed replacement does not bring the former segments back: the spline ends up
            // empty, with a count that agrees with the null array.
            EXPECT_EQ(c.out.beziers, nullptr);
            EXPECT_EQ(c.out.num_beziers, 0);
        },
        [](Replacing& c) { return records::segments(c.out.beziers, c.out.num_beziers); }));
    rows.push_back(stageRow<0>("PointCache", [](Stages& c) { return grampa_abraham_simpson(&c.s); },
                               [](Stages& c) { EXPECT_EQ(c.s.point_cache, nullptr); }));
    rows.push_back(stageRow<1>("LengthCache", [](Stages& c) { return itchy_and_scratchy(&c.s); },
                               [](Stages& c) { EXPECT_EQ(c.s.length_cache, nullptr); }));
    // Nothing is checked right after a failure; the comparison of the whole spline after the next
    // call shows whether a build that stopped part-way can be completed.
    rows.push_back(stageRow<2>("ParameterTables", [](Stages& c) { return build_param_tables(&c.s); },
                               [](Stages&) {}));
    // Two arrays are involved, and the check asks that at least one is missing after a failure,
    // not both.
    rows.push_back(stageRow<4>(
        "FrameCacheAndJointAdjustments", [](Stages& c) { return build_frame_cache(&c.s); },
        [](Stages& c) { EXPECT_TRUE(c.s.frame_cache == nullptr || c.s.joint_frame_adjustments == nullptr); }));
    rows.push_back(stageRow<5>("VolumeTree", [](Stages& c) { return krusty_the_clown(&c.s); },
                               [](Stages& c) { EXPECT_EQ(c.s.volume_tree.tree, nullptr); }));
    rows.push_back(row<Source>(
        "FramesBetween",
        [](Source& c) {
            // The vector's memory comes from operator new, which the counter does not see, so the
            // failures fall on frames_between itself.
            std::vector<frame> out(static_cast<size_t>(frames_between_count(&c.s, 0.2, 0.6)), frame{});
            const int status = frames_between(out.data(), &c.s, 0.2, 0.6, &c.s.frame_cache[40], &c.s.frame_cache[120]);
            Values& v = c.values;
            // Cleared because the call runs twice on one case; without it the second run would
            // append to the frames of the first.
            v.clear();
            for (const frame& f : out)
                records::put(v, f);
            return status;
        },
        [](Source&) {}, [](Source& c) { return c.values; }));
    rows.push_back(row<Source>(
        "FitThroughPoints",
        [](Source& c) {
            point p[5];
            // Takes cache points 0, 40, 80, 120 and 160. Five points give four segments, hence the
            // four sentinels.
            for (int i = 0; i < 5; ++i)
                p[i] = c.s.point_cache[i * 40];
            std::vector<bezier>& out = c.segments;
            out.assign(4, kSentinel);
            return fit_beziers_through_points(out.data(), p, 5);
        },
        [](Source& c) {
            // Holds only if the fit finishes its allocations before it writes the first segment.
            for (const bezier& b : c.segments)
                EXPECT_TRUE(sameBytes(b, kSentinel)) << "written after the failure";
        },
        [](Source& c) { return records::segments(c.segments.data(), 4); }));
    rows.push_back(row<TwoOut>(
        "SplitSpline", [](TwoOut& c) { return split_spline(&c.out, &c.second, &c.s, 0.6); },
        [](TwoOut& c) {
            // Both halves must be empty, so a failure while the second is being built also has to
            // release the first.
            EXPECT_TRUE(records::hasNoArrays(c.out));
            EXPECT_TRUE(records::hasNoArrays(c.second));
        },
        [](TwoOut& c) {
            Values v;
            records::putSegments(v, c.out.beziers, c.out.num_beziers);
            records::putSegments(v, c.second.beziers, c.second.num_beziers);
            free_spline(&c.out);
            free_spline(&c.second);
            return v;
        }));
    rows.push_back(row<JoinInputs>(
        "JoinSplines", [](JoinInputs& c) { return join_splines(&c.out, &c.A, &c.B, 0.5, 0.6666); },
        [](JoinInputs& c) { EXPECT_TRUE(records::hasNoArrays(c.out)); },
        [](JoinInputs& c) {
            Values v;
            records::putSegments(v, c.out.beziers, c.out.num_beziers);
            // The inputs are part of the result so that a change made by the failed call shows up:
            // if a join shifted B on each call, B would have moved twice here and once in the
            // fresh case.
            records::putSegments(v, c.A.beziers, c.A.num_beziers);
            records::putSegments(v, c.B.beziers, c.B.num_beziers);
            free_spline(&c.out);
            return v;
        }));
    rows.push_back(row<OneOut>(
        "ValueSpline",
        [](OneOut& c) {
            const point keys[4] = {ref::pt(0, 1, 0), ref::pt(2, 1.5, 0), ref::pt(5, 2, 0), ref::pt(9, 1, 0)};
            // Empties out first, so that a repeated call does not build over arrays that out still
            // owns.
            free_spline(&c.out);
            return build_value_spline(&c.out, keys, 4);
        },
        [](OneOut& c) { EXPECT_TRUE(records::hasNoArrays(c.out)); },
        [](OneOut& c) { return records::spline(c.out); }));
    rows.push_back(row<Source>(
        "BSpline",
        [](Source& c) {
            bspline_free(&c.curve);
            // Filled with a non-zero pattern after the old arrays are gone, so the null checks
            // after a failure pass only if bspline_init sets both pointers itself.
            std::memset(&c.curve, 0x5a, sizeof c.curve);
            return bspline_init(&c.curve, c.s.point_cache, 9, 3);
        },
        [](Source& c) {
            EXPECT_EQ(c.curve.control_points, nullptr);
            EXPECT_EQ(c.curve.knots, nullptr);
        },
        [](Source& c) {
            Values v;
            for (int i = 0; i < c.curve.num_control_points; ++i)
                records::put(v, c.curve.control_points[i]);
            records::putArray(v, c.curve.knots, c.curve.num_knots);
            bspline_free(&c.curve);
            // Leaves no stale pointers for ~Scratch, which frees the curve again.
            std::memset(&c.curve, 0, sizeof c.curve);
            return v;
        }));
    rows.push_back(row<Cylinders>(
        "CylinderBuild",
        [](Cylinders& c) { return bill_and_marty(&c.out, &c.s, 11, 8, 1, nullptr, 0.5); },
        releaseOut,
        [](Cylinders& c) { return records::cylinder(c.out); }));
    rows.push_back(row<Cylinders>(
        "CylinderBuildAtRingParameters",
        [](Cylinders& c) {
            double rings[9];
            for (int i = 0; i < 9; ++i)
                rings[i] = 2.0 * i / 8.0;
            return bill_and_marty(&c.out, &c.s, 9, 6, 0, rings, 0.5);
        },
        releaseOut,
        [](Cylinders& c) { return records::cylinder(c.out); }));
    rows.push_back(row<Relaxed>(
        "Relaxation", [](Relaxed& c) { return lois_pennycandy(&c.out, &c.in, 5, 1, 0.261799388, 1.0); },
        [](Relaxed& c) {
            // Same order as in ~Relaxed: the value splines still belong to in, so a full release
            // of out here would leave in with freed ones.
            eddie_and_lou(&c.out);
            init_cylinder(&c.out);
        },
        [](Relaxed& c) { return records::cylinder(c.out); }));
    rows.push_back(row<Cylinders>(
        "Resampling", [](Cylinders& c) { return ms_albright(&c.out, &c.in, 3, 1, nullptr); },
        releaseOut,
        [](Cylinders& c) { return records::cylinder(c.out); }));
    // Unfolding works in place and line by line: a line whose work failed
    // keeps its offsets, every other one is unfolded.
    rows.push_back(row<Unfolding>(
        "Unfolding", [](Unfolding& c) { return unfold(&c.in); },
        [](Unfolding& c) {
            const int n = c.in.cross_sections;
            for (int line = 0; line < c.in.radial_sections; ++line) {
                const size_t first = static_cast<size_t>(line) * n;
                const bool kept = sameOffsets(&c.in.bindings[first], &c.built[first], n);
                // Each line may be in either state, but not between them: one with some offsets
                // unfolded and others not matches neither reference.
                EXPECT_TRUE(kept || sameOffsets(&c.in.bindings[first], &c.unfolded[first], n)) << "line " << line;
            }
            // Puts back the built samples, or the next call would unfold again the lines that had
            // already succeeded and miss the expected result.
            std::memcpy(c.in.bindings, c.built.data(), c.built.size() * sizeof(cylinder_binding));
        },
        [](Unfolding& c) { return records::cylinder(c.in); }));
    rows.push_back(row<Cylinders>(
        "LineSelfIntersections",
        [](Cylinders& c) {
            segment_crossing crossings[MAX_SEGMENT_CROSSINGS];
            // A value no real count can have, so a call that returns without setting it is
            // recorded as -1.
            int count = -1;
            const vec3 a{0, 1, 0}, b{0, 0, 1};
            const int status = line_self_intersections(crossings, &count, c.in.bindings, c.in.cross_sections, &a, &b);
            c.values = Values{static_cast<double>(count)};
            return status;
        },
        [](Cylinders&) {}, [](Cylinders& c) { return c.values; }));
    rows.push_back(row<Cylinders>(
        "FoldRanges",
        [](Cylinders& c) {
            fold_ranges r;
            const int status = find_fold_ranges(&r, c.in.bindings, c.in.cross_sections);
            c.values = Values{static_cast<double>(r.count)};
            // r starts uninitialised and is read and freed whatever the status, so
            // find_fold_ranges has to set count and pairs on its failure path too.
            free(r.pairs);
            return status;
        },
        [](Cylinders&) {}, [](Cylinders& c) { return c.values; }));
    rows.push_back(row<Source>(
        "AllocOrFail",
        [](Source& c) {
            // Starts as a non-null value so that a failure which leaves the pointer alone is
            // recorded as 1.0, where 0.0 is expected.
            void* block = reinterpret_cast<void*>(1);
            const int status = alloc_or_fail(&block, 16);
            c.values = Values{block ? 1.0 : 0.0};
            free(block);
            return status;
        },
        [](Source& c) { EXPECT_EQ(c.values, Values{0.0}); }, [](Source& c) { return c.values; }));
    rows.push_back(row<Poses>(
        "DeltaSetAndUnion",
        [](Poses& c) {
            free_delta_set(&c.out);
            int status = create_delta_set_cleared(&c.out, Poses::kVertices);
            int32_t list[Poses::kVertices];
            int32_t count = -1;
            // Each step runs only if the one before succeeded, so the status returned is that of
            // the first failure, and count stays -1 when the union was not reached.
            if (status == 0)
                status = delta_index_union(list, &count, c.sets, Poses::kPoses, Poses::kVertices);
            if (status == 0)
                status = sum_delta_sets(&c.out, c.sets, Poses::kPoses, Poses::kVertices);
            c.values = Values{static_cast<double>(count)};
            return status;
        },
        [](Poses&) {}, [](Poses& c) {
            Values v = deltas(c.out);
            v.push_back(c.values[0]);
            return v;
        }));
    rows.push_back(row<Poses>(
        "SolveVertex",
        [](Poses& c) {
            std::vector<double>& x = c.values;
            // Refilled on each call, so an entry the solver does not write reads -7.0 and not a
            // number left from the run before. The three row pointers start at entries 0, 3 and 6.
            x.assign(3 * Poses::kPoses, -7.0);
            double* rows3[3] = {&x[0], &x[Poses::kPoses], &x[2 * Poses::kPoses]};
            return solve_vertex(rows3, 2, c.kernel, c.sets, Poses::kPoses);
        },
        [](Poses&) {}, [](Poses& c) { return c.values; }));
    rows.push_back(row<Poses>(
        "RadialBasisModelBuild",
        [](Poses& c) { return build_rbf_model(&c.model, c.sets, Poses::kPoses, Poses::kVertices, c.kernel); },
        [](Poses& c) {
            EXPECT_EQ(c.model.vertices, nullptr);
            EXPECT_EQ(c.model.coefficients, nullptr);
        },
        [](Poses& c) {
            Values v;
            // The vertex list ends at the first -1, or at capacity when it is full. Testing the
            // capacity first keeps the read inside the array.
            for (int32_t j = 0; j < c.model.capacity && c.model.vertices[j] != -1; ++j) {
                const int32_t k = c.model.vertices[j];
                v.push_back(k);
                // Coefficient rows are found by vertex number, three per vertex: the second axis
                // of vertex 4 is row 13.
                for (int axis = 0; axis < 3; ++axis)
                    records::putArray(v, c.model.coefficients[3 * k + axis], Poses::kPoses);
            }
            free_rbf_model(&c.model);
            return v;
        }));
    rows.push_back(row<BuiltModel>(
        "RadialBasisEvaluation",
        [](BuiltModel& c) {
            // Two values, matching the two parameters per pose, and not equal to any of the three
            // stored poses.
            const double query[2] = {0.3, 0.4};
            return evaluate_rbf(&c.out, query, c.sets, c.poses, Poses::kPoses, 2, RBF_GAUSSIAN, &c.model, 0.8);
        },
        [](BuiltModel& c) { EXPECT_EQ(c.out.count, 0) << "out written after the failure"; },
        [](BuiltModel& c) { return deltas(c.out); }));
    return rows;
}

}  // namespace

namespace {

// Needs no set-up, as each row's factory builds its own state.
class CoreAllocationFailure : public ::testing::TestWithParam<Row> {};

TEST_P(CoreAllocationFailure, EachAllocationFailsInTurn)
{
    failing_alloc::runEveryFailure(GetParam());
}

// The row's name becomes the last part of the test's name, so it must be unique in this table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Core, CoreAllocationFailure, ::testing::ValuesIn(coreRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
