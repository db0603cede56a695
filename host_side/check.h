// check.h: CHECK, the host-side layer's one way of passing a failed host call
// on: CHECK(expression) evaluates the MStatus expression once and returns it
// from the calling function (which returns MStatus) when it is a failure.
//
// Threads and ownership: a macro; it keeps nothing.
#pragma once

#include <maya/MStatus.h>

#define CHECK(expression)          \
    do {                           \
        MStatus s_ = (expression); \
        if (!s_)                   \
            return s_;             \
    } while (0)
