// host_entry.h: the one exception boundary at the host layer's entries.
//
// Every function the host or the host-side layer calls into whose body can
// throw (the exports that evaluate, read or allocate, the IK node's compute,
// the draw and the message callbacks) runs that body through
// guardHostEntry, so that no exception crosses into the host. Policy: std::bad_alloc is an allocation that failed, status 1
// (STATUS_ALLOCATION_FAILED); any other exception is reported with the same
// status, since none of our code throws another kind (the host's own
// containers and the standard library are all that throw). An entry with no
// status to return (void) drops the failure, having done what it could; an
// entry that returns an MStatus returns MS::kFailure for either, unreported.
// An entry that must tidy up after a throw does so inside its body.
//
// Threads: any thread.
#pragma once

#include "spline_core/status.h"

#include <maya/MStatus.h>

#include <new>
#include <utility>

// The status of an exception other than std::bad_alloc.
constexpr int kHostEntryOtherExceptionStatus = STATUS_ALLOCATION_FAILED;

template <typename Result>
struct HostEntryFailure {
    static Result value(int status) { return static_cast<Result>(status); }
};
template <>
struct HostEntryFailure<void> {
    static void value(int) {}
};
template <>
struct HostEntryFailure<MStatus> {
    static MStatus value(int) { return MS::kFailure; }
};

// fn() with every exception turned into the entry's failure.
template <typename Fn>
auto guardHostEntry(Fn&& fn) noexcept -> decltype(fn())
{
    using Result = decltype(fn());
    try {
        return std::forward<Fn>(fn)();
    } catch (const std::bad_alloc&) {
        return HostEntryFailure<Result>::value(STATUS_ALLOCATION_FAILED);
    } catch (...) {
        return HostEntryFailure<Result>::value(kHostEntryOtherExceptionStatus);
    }
}
