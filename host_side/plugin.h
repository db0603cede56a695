// plugin.h: load and unload of the toolkit as a host would do it: start the
// host's thread pool before any evaluation and register the toolkit's types.
#pragma once

#include <maya/MStatus.h>

namespace host_side {

// Starts the thread pool and registers the data and node types. Safe to call
// more than once; every successful load wants one unload.
MStatus load();
void unload();

}  // namespace host_side
