// draw_bone_shape in a Mesa off-screen context for bones of 10, 100 and 1000
// segments, with and without rings, beside a baseline that sends the same
// number of vertices (already computed) as plain immediate-mode line strips
// and loops. Each iteration ends with glFinish, so rasterising is included.
// The ratio of the two shows what reading the node, evaluating the segments
// and placing the rings add to the bare OpenGL traffic.
#include "host_layer/exports.h"
#include "host_side/bone_shape.h"
#include "host_side/plugin.h"

#include <maya/M3dView.h>

#include <GL/osmesa.h>

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

namespace {

const int kSize = 256;

// A context current for the benchmark's lifetime, viewing [-50, 50]^3.
class MesaView {
public:
    MesaView() : pixels_(kSize * kSize * 4)
    {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        ok_ = context_ && OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kSize, kSize) &&
              glGetString(GL_RENDERER) != nullptr;  // gl* reach Mesa's context
        if (!ok_)
            return;
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-50, 50, -50, 50, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~MesaView()
    {
        if (context_)
            OSMesaDestroyContext(context_);
    }
    bool ok() const { return ok_; }

private:
    std::vector<unsigned char> pixels_;
    OSMesaContext context_ = nullptr;
    bool ok_ = false;
};

// A helix of n segments, about 40 units across whatever n.
std::vector<bezier> helix(int n)
{
    std::vector<bezier> out(static_cast<size_t>(n));
    const double step = 12.0 / n;  // radians per segment
    auto at = [&](double a) {
        point p;
        p.x = 20 * cos(a);
        p.y = 20 * sin(a);
        p.z = 3 * a - 18;
        p.w = 1;
        return p;
    };
    for (int i = 0; i < n; ++i) {
        bezier& b = out[static_cast<size_t>(i)];
        memset(&b, 0, sizeof b);
        b.p1 = at(i * step);
        b.p2 = at((i + 1.0 / 3) * step);
        b.p3 = at((i + 2.0 / 3) * step);
        b.p4 = at((i + 1) * step);
    }
    return out;
}

void BM_DrawBoneShape(benchmark::State& state)
{
    const int segments = static_cast<int>(state.range(0));
    const bool rings = state.range(1) != 0;
    MesaView mesa;
    if (!mesa.ok() || !host_side::load()) {
        state.SkipWithError("no Mesa context or toolkit not loaded");
        return;
    }
    {
        host_side::BoneShapeInstance bone;
        bone.setSegments(helix(segments));
        bone.setShowRings(rings);
        bone.setRingSize(0.5);
        M3dView view = M3dView::active3dView();
        for (auto _ : state) {
            bone.draw(view, M3dView::kActive);
            glFinish();
        }
    }
    host_side::unload();
    state.SetItemsProcessed(state.iterations() * segments);
}

// The same vertex traffic: one strip of 10 n + 1 vertices and, with rings,
// 3 n loops of 16, from arrays filled beforehand.
void BM_PlainImmediateMode(benchmark::State& state)
{
    const int segments = static_cast<int>(state.range(0));
    const bool rings = state.range(1) != 0;
    MesaView mesa;
    if (!mesa.ok()) {
        state.SkipWithError("no Mesa context");
        return;
    }
    std::vector<double> strip;
    for (int i = 0; i <= 10 * segments; ++i) {
        const double a = 12.0 * i / (10.0 * segments);
        strip.insert(strip.end(), {20 * cos(a), 20 * sin(a), 3 * a - 18});
    }
    std::vector<double> loops;
    if (rings)
        for (int r = 0; r < 3 * segments; ++r)
            for (int k = 0; k < 16; ++k) {
                const double a = 12.0 * r / (3.0 * segments), b = k * M_PI / 8;
                loops.insert(loops.end(), {20 * cos(a) + 0.5 * sin(b), 20 * sin(a), 3 * a - 18 + 0.5 * cos(b)});
            }
    for (auto _ : state) {
        glBegin(GL_LINE_STRIP);
        for (size_t i = 0; i < strip.size(); i += 3)
            glVertex3d(strip[i], strip[i + 1], strip[i + 2]);
        glEnd();
        for (size_t r = 0; r < loops.size(); r += 48) {
            glBegin(GL_LINE_LOOP);
            for (size_t k = r; k < r + 48; k += 3)
                glVertex3d(loops[k], loops[k + 1], loops[k + 2]);
            glEnd();
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * segments);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int rings : {0, 1})
        for (int n : {10, 100, 1000})
            b->Args({n, rings});
    b->ArgNames({"segments", "rings"});
}

BENCHMARK(BM_DrawBoneShape)->Apply(sizes);
BENCHMARK(BM_PlainImmediateMode)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
