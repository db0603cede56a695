// alloc.h: the spline core's one allocation helper and its cleanup idiom.
//
// Core records are plain C memory: every array is taken with core_alloc or
// core_alloc_zeroed and given back with free(). Neither ever asks for zero
// bytes (an empty request gets a block of one element, so it is never
// mistaken for a failure), and both return null for a negative count or a
// count whose size in bytes does not fit, as for an allocation that failed
// (status 1 at the caller).
//
// Cleanup: one exit that frees. A function takes every block it owns up
// front, checks them once, runs its steps as a status ladder (or hands the
// blocks to a worker function that may return early), and ends in the one
// release (free(nullptr) does nothing):
//
//     double* a = core_alloc<double>(n);
//     vec3* b = core_alloc<vec3>(n);
//     int status = a && b ? STATUS_OK : STATUS_ALLOCATION_FAILED;
//     if (status == STATUS_OK)
//         status = first_step(a, b, n);
//     if (status == STATUS_OK)
//         status = second_step(a, b, n);
//     free(b);
//     free(a);
//     return status;
//
// Every block is safe to release from the line that takes it: a block whose
// release reads its contents (segments whose tables free_segments frees, a
// table of pointers to free) is taken with core_alloc_zeroed, so the one
// release suits a failure of any block, the others' included; plain blocks
// need nothing, free() never looks inside them.
//
// A record that owns arrays is released by its own free function, which
// leaves it cleared, so a failed build can call it on a half-filled record.
//
// Threads: any thread. Ownership: the caller owns and frees every block.
#pragma once

#include <cstdint>
#include <cstdlib>

template <typename T>
inline T* core_alloc_bytes(long long count, bool zeroed)
{
    if (count < 0 || static_cast<unsigned long long>(count) > SIZE_MAX / sizeof(T))
        return nullptr;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    return static_cast<T*>(zeroed ? calloc(n, sizeof(T)) : malloc(n * sizeof(T)));
}

// count elements of T, uninitialised.
template <typename T>
inline T* core_alloc(long long count)
{
    return core_alloc_bytes<T>(count, false);
}

// count elements of T, every byte zero.
template <typename T>
inline T* core_alloc_zeroed(long long count)
{
    return core_alloc_bytes<T>(count, true);
}
