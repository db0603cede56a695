// exports.h: the spline core's exported functions, the names the host-side
// layer binds to. Each declaration starts with QUARLIN_EXPORT on one line.
#pragma once

#include "spline_core/api.h"
