// rig_road: a sample rig evaluated end to end: a spline node over a chain of
// five controls in two groups, its joined segments, lengths and the closest
// spline parameter of a few points; then a deform field over its spline, its
// rings and joint twists, and whether a rigid move of the whole chain lets it
// reuse its cylinder; then the whole road on a tube mesh: a 33-control
// chain, its rest and current deform fields and the deformer, bent over a few
// frames and moved as a whole, with the time and a checksum of the deformed
// points per stage, and the rest and last deformed meshes written as OBJ.
//
//   rig_road [--points N]     (N mesh points, default 100000)
#include "host_side/deform_field.h"
#include "host_side/plugin.h"
#include "host_side/road.h"
#include "host_side/spline_node.h"

#include "host_layer/exports.h"
#include "spline_core/exports.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef QUARLIN_ROAD_OUTPUT_DIR
#define QUARLIN_ROAD_OUTPUT_DIR "."
#endif

namespace {

// Rounding noise below the printed precision shows as 0, not -0.
double shown(double v)
{
    return std::fabs(v) < 5e-5 ? 0.0 : v;
}

std::vector<host_side::ControlValues> chain(const MMatrix& placement)
{
    std::vector<host_side::ControlValues> controls = {
        host_side::control(0, 0, 0, true), host_side::control(3, 2, 0, false),
        host_side::control(6, 0, 0, true, 0.75), host_side::control(9, -2, 1, false),
        host_side::control(12, 0, 0, true)};
    for (host_side::ControlValues& c : controls)
        c.matrix = c.matrix * placement;
    return controls;
}

// The deform field over the spline node's output: rings at 17 bone
// parameters (every second one a coarse ring, resampled by 2), then the same
// chain turned and moved as a whole.
int deformFieldStage(host_side::SplineNodeInstance& node)
{
    host_side::DeformFieldInstance field;
    field.setUniform(false);
    std::vector<double> params;
    for (int i = 0; i <= 16; ++i)
        params.push_back(2.0 * i / 16);
    field.setCrossSectionParams(params);
    field.setInt(kFieldSubdivisions, 2);
    field.setInt(kFieldRadialSections, 12);
    field.setDouble(kFieldRadius, 0.8);
    field.setInt(kFieldRelaxIterations, 10);
    field.setInt(kFieldUnfoldIterations, 4);
    int status = field.pullSpline(node);
    if (status == 0)
        status = field.evaluate();
    if (status != 0) {
        std::fprintf(stderr, "rig_road: the deform field failed with status %d\n", status);
        return status;
    }
    const Velmora_Cylinder* cylinder = field.field()->cylinder.get();
    std::printf("deform field rings: %d\n", cylinder->cross_sections);
    std::printf("deform field radial sections: %d\n", cylinder->radial_sections);
    const std::vector<double> twists = field.jointTwists();
    for (size_t j = 0; j < twists.size(); ++j)
        std::printf("joint %zu twist: %.6f\n", j, shown(twists[j]));

    const MMatrix moved = host_side::rotationAboutZ(0.5, 4.0, -1.0, 2.0);
    node.setControls(chain(moved));
    node.setWorldMatrix(moved);
    status = field.pullSpline(node);
    if (status == 0)
        status = field.evaluate();
    if (status != 0) {
        std::fprintf(stderr, "rig_road: the moved deform field failed with status %d\n", status);
        return status;
    }
    const QuarlinDeformFieldData* data = field.field();
    std::printf("cylinder reused after a rigid move: %s\n", data->rebuilt ? "no" : "yes");
    std::printf("world delta translation: %.6f %.6f %.6f\n", shown(data->worldDelta.translation.x),
                shown(data->worldDelta.translation.y), shown(data->worldDelta.translation.z));
    return 0;
}

double milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Sum of x + 2y + 3z over the points: a readable companion to the hash.
double pointsSum(const MPointArray& points)
{
    double s = 0.0;
    for (unsigned int i = 0; i < points.length(); ++i)
        s += points[i].x + 2.0 * points[i].y + 3.0 * points[i].z;
    return s;
}

void printDeformed(const char* stage, double ms, host_side::Road& road)
{
    const MPointArray points = road.deformedPoints();
    std::printf("  %-28s %9.2f ms  checksum %016llx  sum %.6f\n", stage, ms,
                static_cast<unsigned long long>(host_side::pointsChecksum(points)), pointsSum(points));
}

// The whole road: spline node, rest and current deform field, deformer.
int wholeRoadStage(int points)
{
    using Clock = std::chrono::steady_clock;
    std::printf("whole road: %d mesh points, 33 controls\n", points);
    host_side::Road road(points);
    Clock::time_point t0 = Clock::now();
    int status = road.setUp();
    if (status != 0) {
        std::fprintf(stderr, "rig_road: the road's set-up failed with status %d\n", status);
        return status;
    }
    std::printf("  %-28s %9.2f ms\n", "set-up (spline, two fields)", milliseconds(t0));
    t0 = Clock::now();
    if ((status = road.deform()) != 0) {
        std::fprintf(stderr, "rig_road: the first deformation failed with status %d\n", status);
        return status;
    }
    printDeformed("deformer: bind (rest pose)", milliseconds(t0), road);

    const double bends[] = {0.05, 0.1, 0.15, 0.2};
    for (size_t f = 0; f < sizeof bends / sizeof bends[0]; ++f) {
        std::printf(" frame %zu: bend %.2f\n", f + 1, bends[f]);
        t0 = Clock::now();
        status = road.evaluateSpline(bends[f]);
        std::printf("  %-28s %9.2f ms\n", "spline node", milliseconds(t0));
        t0 = Clock::now();
        if (status == 0)
            status = road.evaluateCurrentField();
        std::printf("  %-28s %9.2f ms\n", "current deform field", milliseconds(t0));
        road.resetMesh();
        t0 = Clock::now();
        if (status == 0)
            status = road.deformer().deform(road.mesh());
        if (status != 0) {
            std::fprintf(stderr, "rig_road: frame %zu failed with status %d\n", f + 1, status);
            return status;
        }
        printDeformed("deformer", milliseconds(t0), road);
    }

    const MMatrix moved = host_side::rotationAboutZ(0.3, 2.0, 1.0);
    std::printf(" frame 5: bend 0.20, chain moved as a whole\n");
    t0 = Clock::now();
    status = road.pose(0.2, moved);
    std::printf("  %-28s %9.2f ms (cylinder %s)\n", "spline node + field", milliseconds(t0),
                status == 0 && road.currentField().field()->rebuilt == 0 ? "reused" : "rebuilt");
    road.resetMesh();
    t0 = Clock::now();
    if (status == 0)
        status = road.deformer().deform(road.mesh());
    if (status != 0) {
        std::fprintf(stderr, "rig_road: the moved frame failed with status %d\n", status);
        return status;
    }
    printDeformed("deformer (position cache)", milliseconds(t0), road);

    const std::string dir = QUARLIN_ROAD_OUTPUT_DIR;
    const std::string restPath = dir + "/rig_road_rest.obj", lastPath = dir + "/rig_road_deformed.obj";
    if (!host_side::writeObj(restPath, road.restPoints(), road.tube()) ||
        !host_side::writeObj(lastPath, road.deformedPoints(), road.tube())) {
        std::fprintf(stderr, "rig_road: could not write the meshes into %s\n", dir.c_str());
        return 1;
    }
    std::printf("meshes written: %s, %s\n", restPath.c_str(), lastPath.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int meshPoints = 100000;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--points") == 0 && i + 1 < argc) {
            const long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || n < 1 || n > 50000000) {
                std::fprintf(stderr, "rig_road: --points takes a count from 1 to 50000000\n");
                return 2;
            }
            meshPoints = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "usage: rig_road [--points N]\n");
            return 2;
        }
    }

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
        node.setControls(chain(MMatrix()));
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
            status = deformFieldStage(node);
        }
    }
    if (status == 0)
        status = wholeRoadStage(meshPoints);
    host_side::unload();
    return status == 0 ? 0 : 1;
}
