// rig_road: a sample rig evaluated end to end: a spline node over a chain of
// five controls in two groups, its joined segments, lengths and the closest
// spline parameter of a few points.
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "host_layer/exports.h"
#include "spline_core/exports.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Rounding noise below the printed precision shows as 0, not -0.
double shown(double v)
{
    return std::fabs(v) < 5e-5 ? 0.0 : v;
}

}  // namespace

int main()
{
    if (host_side::load() != MStatus::kSuccess) {
        std::fprintf(stderr, "rig_road: the toolkit could not be loaded\n");
        return 1;
    }
    std::printf("rig_road: toolkit loaded\n");

    int status = 0;
    {
        // Joints at controls 0, 2 and 4: groups (0, 1, 2) and (2, 3, 4); the
        // interior joint cuts 0.75 from both sides for its bridge.
        host_side::SplineNodeInstance node;
        node.setControls({host_side::control(0, 0, 0, true), host_side::control(3, 2, 0, false),
                          host_side::control(6, 0, 0, true, 0.75), host_side::control(9, -2, 1, false),
                          host_side::control(12, 0, 0, true)});
        status = node.evaluate(31);
        if (status != 0) {
            std::fprintf(stderr, "rig_road: the spline node failed with status %d\n", status);
        } else {
            const std::vector<bezier> segments = node.flatSegments();
            std::printf("flat segments: %zu\n", segments.size());
            for (size_t i = 0; i < segments.size(); ++i) {
                const bezier& b = segments[i];
                std::printf("  %zu:", i);
                for (const point* p : {&b.p1, &b.p2, &b.p3, &b.p4})
                    std::printf(" (%.4f %.4f %.4f)", shown(p->x), shown(p->y), shown(p->z));
                std::printf("\n");
            }
            std::printf("total length: %.6f\n", node.totalLength());
            const std::vector<double> bones = node.boneLengths();
            for (size_t i = 0; i < bones.size(); ++i)
                std::printf("bone %zu length: %.6f\n", i, bones[i]);

            const _pws* spline = node.spline();
            const double queries[][3] = {{0, 0, 0}, {3, 3, 0}, {6, -1, 0}, {10, -1, 2}, {14, 0, 0}};
            for (const double* q : queries) {
                point p;
                point_set(&p, q[0], q[1], q[2]);
                std::printf("closest parameter to (%g %g %g): %.6f\n", q[0], q[1], q[2],
                            groundskeeper_willie(spline, &p));
            }
        }
    }
    host_side::unload();
    return status == 0 ? 0 : 1;
}
