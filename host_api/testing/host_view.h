// Controls of the stand-in's viewport (M3dView) for draw tests: what the view
// shows, its colour tables, hooks that run inside beginGL and endGL (for
// instance to look at the OpenGL state there), and counters of its calls.
#pragma once

#include <maya/M3dView.h>
#include <maya/MColor.h>

#include <functional>

namespace hosttest {

// Colours per table (kActiveColors, kDormantColors: 32 entries each;
// kTemplateColor, kBackgroundColor: 1 entry).
constexpr unsigned int kViewTableSize = 32;

struct ViewCounters {
    long beginGL = 0;
    long endGL = 0;
    long objectDisplay = 0;
    long colorAtIndex = 0;
    int depth = 0;  // beginGL calls not yet ended
};

// The mask objectDisplay reports (kDisplayEverything until set).
void setViewObjectDisplay(unsigned int mask);
// Sets one colour; false for an index outside the table.
bool setViewColor(M3dView::ColorTable table, unsigned int index, const MColor& color);
// Run at the end of beginGL and at the start of endGL (empty: nothing).
void setViewGLHooks(std::function<void()> onBegin, std::function<void()> onEnd);
ViewCounters viewCounters();
// Default mask and colours, no hooks, counters at zero.
void resetView();

}  // namespace hosttest
