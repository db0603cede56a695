// failing_alloc.h: failing one allocation of the library on purpose, and the
// table-driven run that fails each allocation of a call in turn.
//
// The test program is linked with the linker's wrap of malloc, calloc and
// realloc, so every direct call of them from the objects linked into it (the
// library's static twin and the host-side layer; the core's core_alloc and
// core_alloc_zeroed among them) goes through a counter. While armed with k,
// the k-th such allocation returns null, as an allocation that failed; every
// other goes through. Allocations of shared libraries (the host stand-in, the
// C++ runtime's operator new, oneTBB, LAPACK) are not counted.
//
// runEveryFailure(row): for k = 1, 2, ... a case is made (inputs and any
// history), its call runs with the k-th allocation failing, the status must
// be the row's failure status and the case's untouched-output checks must
// hold; the same case is then called again without a failure and must give
// exactly what a case made afresh gives. It ends with the first k the call
// never reaches, where the call must succeed with that result. A leak or a bad
// free on any of these paths fails the program under the sanitizers.
//
// Threads: the counter is shared by every thread. The core's rows run without
// the host's pool (its loops then run on the calling thread), the host
// layer's with a pool of one thread, so the k-th allocation is the same one
// from run to run.
// Ownership: a case owns its inputs and outputs and releases them.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace failing_alloc {

// From now on the k-th allocation (k >= 1) fails; the count starts afresh.
void arm(long k);
// Stops failing; returns how many allocations were counted since arm().
long disarm();

// One call under test with its inputs (and the history a node has before it).
class Case {
public:
    virtual ~Case() = default;
    // The call under test; its status.
    virtual int call() = 0;
    // After a failed call: what the call must have left untouched, as gtest
    // expectations; then ready for the next call().
    virtual void expectUntouched() {}
    // After a successful call: every output, for an exact comparison.
    virtual std::vector<double> result() = 0;
};

struct Row {
    std::string name;
    std::function<std::unique_ptr<Case>()> make;
    int failureStatus = 1;
};

// gtest prints a row by its name.
inline void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

void runEveryFailure(const Row& row);

}  // namespace failing_alloc
