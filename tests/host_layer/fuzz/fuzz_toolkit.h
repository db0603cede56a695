// Start-up shared by the host layer's fuzz targets: the toolkit's node types
// registered, and with QUARLIN_FUZZ_ONE_THREAD set the host's thread pool
// released. Coverage counters that several threads bump at once lose counts,
// so a run that must repeat itself exactly runs all work on the calling
// thread.
#pragma once

#include "host_side/plugin.h"

#include <maya/MThreadPool.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzinput {

// Aborts when the node types cannot be registered.
inline void loadToolkit()
{
    if (!host_side::load()) {
        std::fprintf(stderr, "could not load the node types\n");
        std::abort();
    }
    if (std::getenv("QUARLIN_FUZZ_ONE_THREAD")) MThreadPool::release();
}

}  // namespace fuzzinput
