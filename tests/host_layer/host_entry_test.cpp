// The exception boundary at host entries: a body that returns keeps its
// result, and every kind of exception becomes the entry's failure for a
// status, an MStatus and a void entry alike, without leaving the guard.
#include "host_layer/host_entry.h"
#include "spline_core/status.h"

#include <gtest/gtest.h>

#include <maya/MStatus.h>

#include <new>
#include <stdexcept>

namespace {

enum class Thrown { Nothing, BadAlloc, StdException, Other };

void maybeThrow(Thrown kind)
{
    switch (kind) {
    case Thrown::BadAlloc:
        throw std::bad_alloc();
    case Thrown::StdException:
        throw std::runtime_error("a host container failed");
    case Thrown::Other:
        throw 7;
    case Thrown::Nothing:
        break;
    }
}

struct Case {
    Thrown kind;
    int status;    // a status entry's result (its body returns 28)
    bool success;  // whether an MStatus entry's result is kSuccess
};

const Case kCases[] = {
    {Thrown::Nothing, STATUS_EMPTY_DEFORM_FIELD, true},
    {Thrown::BadAlloc, STATUS_ALLOCATION_FAILED, false},
    {Thrown::StdException, STATUS_ALLOCATION_FAILED, false},
    {Thrown::Other, STATUS_ALLOCATION_FAILED, false},
};

}  // namespace

TEST(HostEntryGuard, EachExceptionKindBecomesTheEntrysFailure)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(guardHostEntry([&] {
                      maybeThrow(c.kind);
                      return static_cast<int>(STATUS_EMPTY_DEFORM_FIELD);
                  }),
                  c.status);

        const MStatus host = guardHostEntry([&]() -> MStatus {
            maybeThrow(c.kind);
            return MS::kSuccess;
        });
        EXPECT_EQ(static_cast<bool>(host), c.success);

        bool ranToTheThrow = false;
        guardHostEntry([&] {
            ranToTheThrow = true;
            maybeThrow(c.kind);
        });
        EXPECT_TRUE(ranToTheThrow);
    }
}
