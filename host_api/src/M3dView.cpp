// The stand-in's one viewport: its settings, colour tables and hooks.
#include <maya/M3dView.h>

#include "testing/host_view.h"

#include <mutex>

namespace {

// Everything the viewport remembers, gathered in one struct so that resetView() can restore it all
// by assigning a fresh instance.
struct ViewState {
    unsigned int objectDisplay = static_cast<unsigned int>(M3dView::kDisplayEverything);
    MColor active[hosttest::kViewTableSize];
    MColor dormant[hosttest::kViewTableSize];
    MColor templateColor{0.5f, 0.5f, 0.5f};
    MColor background{0.63f, 0.63f, 0.63f};
    std::function<void()> onBegin, onEnd;
    hosttest::ViewCounters counters;

    ViewState()
    {
        // A palette of distinct colours: active entries bright, dormant dim.
        for (unsigned int i = 0; i < hosttest::kViewTableSize; ++i) {
            // t runs from 0 at the first entry to 1 at the last, so active goes from (0, 1, 0.5)
            // to (1, 0, 1) and dormant from (0, 0.5, 0.25) to (0.5, 0, 0.25).
            const float t = static_cast<float>(i) / (hosttest::kViewTableSize - 1);
            active[i] = MColor(t, 1.0f - t, 0.5f + 0.5f * t);
            dormant[i] = MColor(0.5f * t, 0.5f * (1.0f - t), 0.25f);
        }
    }
};

// Guards the state returned by view(). Callers of view() and entry() take it first, since neither
// function locks.
std::mutex g_mutex;

ViewState& view()
{
    static ViewState v;
    return v;
}

// Maps a table and index to the stored colour, or to null when the index is outside the table. The
// two single-colour tables accept index 0 only. The pointer leads into shared state, so use it
// only while g_mutex is held.
MColor* entry(M3dView::ColorTable table, unsigned int index)
{
    ViewState& v = view();
    switch (table) {
    case M3dView::kActiveColors: return index < hosttest::kViewTableSize ? &v.active[index] : nullptr;
    case M3dView::kDormantColors: return index < hosttest::kViewTableSize ? &v.dormant[index] : nullptr;
    case M3dView::kTemplateColor: return index == 0 ? &v.templateColor : nullptr;
    case M3dView::kBackgroundColor: return index == 0 ? &v.background : nullptr;
    }
    return nullptr;
}

}  // namespace

M3dView M3dView::active3dView(MStatus* status)
{
    if (status) *status = MS::kSuccess;
    return M3dView();
}

MStatus M3dView::beginGL()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++view().counters.beginGL;
        ++view().counters.depth;
        // The hook is copied so that it can run after the lock is released. g_mutex is not
        // recursive, and a hook that calls colorAtIndex() or objectDisplay() would otherwise
        // deadlock.
        hook = view().onBegin;
    }
    if (hook) hook();
    return MS::kSuccess;
}

MStatus M3dView::endGL()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++view().counters.endGL;
        // An unmatched call is still counted in endGL, but it runs no hook and leaves depth at 0.
        if (view().counters.depth == 0) return MStatus(MS::kFailure, "endGL without beginGL");
        hook = view().onEnd;
    }
    if (hook) hook();
    std::lock_guard<std::mutex> lock(g_mutex);
    // Depth drops only after the hook, so an end hook that reads viewCounters() still sees its
    // block as open.
    --view().counters.depth;
    return MS::kSuccess;
}

unsigned int M3dView::objectDisplay(MStatus* status)
{
    if (status) *status = MS::kSuccess;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++view().counters.objectDisplay;
    return view().objectDisplay;
}

MColor M3dView::colorAtIndex(unsigned int index, ColorTable table, MStatus* status) const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++view().counters.colorAtIndex;
    const MColor* c = entry(table, index);
    if (status) *status = c ? MS::kSuccess : MS::kInvalidParameter;
    // The colour is copied out while the lock is held; a bad table or index yields black along
    // with kInvalidParameter.
    return c ? *c : MColor(0.0f, 0.0f, 0.0f);
}

namespace hosttest {

void setViewObjectDisplay(unsigned int mask)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    view().objectDisplay = mask;
}

bool setViewColor(M3dView::ColorTable table, unsigned int index, const MColor& color)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MColor* c = entry(table, index);
    if (!c) return false;
    *c = color;
    return true;
}

void setViewGLHooks(std::function<void()> onBegin, std::function<void()> onEnd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    view().onBegin = std::move(onBegin);
    view().onEnd = std::move(onEnd);
}

ViewCounters viewCounters()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return view().counters;
}

void resetView()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // This also drops both hooks and zeroes depth, so a block left open across a reset gets
    // kFailure from its endGL().
    view() = ViewState();
}

}  // namespace hosttest
