// weights.cpp: renormalising one point's painted weights around the locked influences.
#include "host_layer/weights.h"

#include "host_layer/exports.h"
#include "host_layer/host_entry.h"
#include "spline_core/status.h"


int normalizeWeightsWithLocks(double* out, const double* weights, const std::set<int>& locked, int count,
                              int painted, int allowDistribute)
{
    if (count > 0 && (!out || !weights))
        return STATUS_MISSING_INPUT;
    std::set<int> kept(locked);
    if (painted >= 0)
        kept.insert(painted);

    double keptSum = 0.0;
    double otherSum = 0.0;
    int others = 0;
    for (int i = 0; i < count; ++i) {
        if (kept.count(i)) {
            keptSum += weights[i];
        } else {
            otherSum += weights[i];
            ++others;
        }
    }
    const double left = 1.0 - keptSum;
    if (left < 0.0)
        return STATUS_LOCKED_WEIGHTS_OVER_ONE;
    if (count <= 0)
        return STATUS_OK;

    if (otherSum != 0.0) {
        // For weights 0.5, 0.75, 0.25 with only index 0 kept, left is 0.5, otherSum 1.0 and the
        // factor 0.5, giving 0.5, 0.375, 0.125. The sums are complete and each entry reads only
        // its own index, so writing in place works.
        const double factor = left / otherSum;
        for (int i = 0; i < count; ++i)
            out[i] = kept.count(i) ? weights[i] : weights[i] * factor;
        return STATUS_OK;
    }
    if (left <= 0.0) {
        // Nothing left and nothing to scale: the unkept entries stay as they are.
        for (int i = 0; i < count; ++i)
            if (kept.count(i))
                out[i] = weights[i];
        return STATUS_OK;
    }
    if (!allowDistribute)
        return STATUS_NO_UNLOCKED_WEIGHT;
    // With every influence kept there is no one to share with (others == 0):
    // only the kept entries are copied.
    const double share = others > 0 ? left / static_cast<double>(others) : 0.0;
    for (int i = 0; i < count; ++i)
        out[i] = kept.count(i) ? weights[i] : share;
    return STATUS_OK;
}

int maude_flanders(double* out, const double* weights, const int* locked, int lockedCount, int count,
                   int painted, int allowDistribute)
{
    if (lockedCount > 0 && !locked)
        return STATUS_MISSING_INPUT;
    return guardHostEntry([&] {
        std::set<int> lockedSet;
        for (int i = 0; i < lockedCount; ++i)
            lockedSet.insert(locked[i]);
        return normalizeWeightsWithLocks(out, weights, lockedSet, count, painted, allowDistribute);
    });
}
