// The deform field's build (rings, relaxation, unfolding, resampling) run
// through the host's pool, and many threads reading one built cylinder at
// once (twist, cell corners and offsets), as deformers on other threads do.
#include "host_layer/deform_field.h"
#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
#include "host_side/deform_field.h"
#include "host_side/plugin.h"
#include "host_side/spline_node.h"
#include "spline_core/cylinder_lines.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Ties the plugin's load and unload to a scope. Each test declares it before its Rig, so reverse
// destruction order tears the nodes down while the plugin is still loaded.
struct Loaded {
    Loaded() { EXPECT_TRUE(host_side::load()); }
    ~Loaded() { host_side::unload(); }
};

struct Rig {
    host_side::SplineNodeInstance spline;
    host_side::DeformFieldInstance field;
    Rig()
    {
        spline.setControls({host_side::control(0, 0, 0, true), host_side::control(2, 2, 0, false),
                            host_side::control(4, 0, 1, true, 0.5), host_side::control(6, -2, 0, false),
                            host_side::control(8, 0, 0, true)});
        field.setInt(kFieldRadialSections, 12);
        field.setDouble(kFieldRadius, 0.4);
        field.setInt(kFieldUnfoldIterations, 3);
        field.setDouble(kFieldUnfoldLowAngle, 0.5);
        field.setDouble(kFieldUnfoldHighAngle, 5.0);
        field.setInt(kFieldSubdivisions, 3);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // pull is recorded and the test runs on to evaluate().
        EXPECT_EQ(field.pullSpline(spline), STATUS_OK);
    }
};

TEST(DeformFieldConcurrency, BuildRunsItsStepsThroughThePool)
{
    Loaded loaded;
    Rig rig;
    ASSERT_EQ(rig.field.evaluate(), STATUS_OK);
    const Velmora_Cylinder* c = rig.field.field()->cylinder.get();
    EXPECT_GT(c->cross_sections, 8);
}

TEST(DeformFieldConcurrency, ManyReadersOfOneCylinder)
{
    Loaded loaded;
    Rig rig;
    ASSERT_EQ(rig.field.evaluate(), STATUS_OK);
    // Every thread's lambda copies this pointer, so the cylinder outlives the raw c the threads
    // read through.
    std::shared_ptr<Velmora_Cylinder> shared = rig.field.field()->cylinder;
    const Velmora_Cylinder* c = shared.get();
    // Sized before any thread starts: each thread writes only element k, so nothing reallocates
    // and no lock is needed.
    std::vector<double> sums(6, 0.0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([c, k, &sums, shared] {
            double sum = 0.0;
            // A cell spans sections i and i + 1, so the last section starts none: 10 sections give
            // i = 0 to 8.
            for (int i = 0; i + 1 < c->cross_sections; ++i)
                for (int r = 0; r < c->radial_sections; ++r) {
                    point corners[4];
                    cell_corners(corners, c, i, r);
                    vec3 o;
                    cell_offset_at(&o, c, r, i, 0.5, 0.25);
                    int code = 0;
                    classify_cell_point(&code, c, corners, &corners[0]);
                    double twist = 0.0;
                    // Bindings are stored one radial row after another: with 10 cross sections, r
                    // = 2 and i = 3 read entry 23.
                    const cylinder_binding& b = c->bindings[r * c->cross_sections + i];
                    waylon_smithers(&twist, c, b.ring_bone_param, b.base_param);
                    sum += o.x + twist + code;
                }
            sums[static_cast<size_t>(k)] = sum;
        });
    for (std::thread& t : threads) t.join();
    // Exact comparison holds because each thread adds the same terms in the same order. A NaN sum
    // fails too, even sums[0] against itself.
    for (double s : sums) EXPECT_EQ(s, sums[0]);
}

}  // namespace
