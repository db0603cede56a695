// Weight normalisation around locked and painted influences: one table of
// cases, each run into a separate array and in place, with the expected
// weights worked out by hand.
#include "host_layer/exports.h"
#include "host_layer/weights.h"
#include "spline_core/status.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

const double kUntouched = -99.0;  // an entry the call must not write
const double kNaN = std::nan("");  // an expected NaN

// One call and its outcome. A painted value of -1 means no painted influence. The locked list may
// hold duplicates and indices outside the weights, and expected must be as long as weights,
// because expectResult indexes the output by it.
struct Case {
    const char* name;
    std::vector<double> weights;
    std::vector<int> locked;
    int painted;
    int allowDistribute;
    int status;
    std::vector<double> expected;  // kUntouched where nothing is written
};

const Case kCases[] = {
    {"nothing locked, painted 0, sums to 1", {0.5, 0.3, 0.2}, {}, 0, 0, 0, {0.5, 0.3, 0.2}},
    {"painted leaves exactly the rest", {0.6, 0.2, 0.2}, {}, 0, 0, 0, {0.6, 0.2, 0.2}},
    // L = 0.8, r = 0.2, U = 0.4: factor 0.5.
    {"others scaled into what is left", {0.8, 0.1, 0.3}, {}, 0, 0, 0, {0.8, 0.05, 0.15}},
    {"locked sum over 1", {0.7, 0.6, 0.0}, {0, 1}, -1, 1, STATUS_LOCKED_WEIGHTS_OVER_ONE,
     {kUntouched, kUntouched, kUntouched}},
    {"locked and painted together over 1", {0.6, 0.5, 0.1}, {1}, 0, 1, STATUS_LOCKED_WEIGHTS_OVER_ONE,
     {kUntouched, kUntouched, kUntouched}},
    // U = 0, r = 0.6 over n = 2.
    {"zero others shared out", {0.4, 0.0, 0.0}, {0}, -1, 1, 0, {0.4, 0.3, 0.3}},
    {"zero others, sharing not allowed", {0.4, 0.0, 0.0}, {0}, -1, 0, STATUS_NO_UNLOCKED_WEIGHT,
     {kUntouched, kUntouched, kUntouched}},
    {"nothing left, zero others: only kept written", {1.0, 0.0, 0.0}, {0}, -1, 0, 0,
     {1.0, kUntouched, kUntouched}},
    // Counted twice, L would be 1.0 and the others would drop to 0.
    {"painted index also locked counts once", {0.5, 0.25, 0.25}, {0}, 0, 0, 0, {0.5, 0.25, 0.25}},
    // L = 0.3, r = 0.7, U = 0.3: factor 7/3.
    {"duplicate locked indices", {0.2, 0.3, 0.1}, {1, 1}, -1, 0, 0, {0.2 * 7.0 / 3.0, 0.3, 0.1 * 7.0 / 3.0}},
    // The index 5 matches no weight: L = 0, U = 0.4, factor 2.5.
    {"locked index out of range", {0.2, 0.2}, {5}, -1, 0, 0, {0.5, 0.5}},
    {"every influence kept, weight left, sharing allowed", {0.2, 0.3}, {0, 1}, -1, 1, 0, {0.2, 0.3}},
    {"every influence kept, weight left, sharing not allowed", {0.2, 0.3}, {0, 1}, -1, 0,
     STATUS_NO_UNLOCKED_WEIGHT, {kUntouched, kUntouched}},
    {"no influences", {}, {0}, 0, 0, 0, {}},
    // U = NaN counts as not 0: factor r / U = NaN scales the others (sharing
    // would give 0.25 each).
    {"NaN sum of the others scales them", {0.5, kNaN, 0.2}, {0}, -1, 1, 0, {0.5, kNaN, kNaN}},
    // L = 0.5, r = 0.5, U = -0.4: factor -1.25 (sharing would give 0.25 each).
    {"negative sum of the others scales them", {0.5, -0.1, -0.3}, {0}, -1, 1, 0, {0.5, 0.125, 0.375}},
};

// googletest finds this overload by argument lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WeightNormalisation : public ::testing::TestWithParam<Case> {};

void expectResult(const Case& c, const std::vector<double>& out, const std::vector<double>& untouched)
{
    std::set<int> kept(c.locked.begin(), c.locked.end());
    if (c.painted >= 0)
        kept.insert(c.painted);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(i);
        if (c.expected[i] == kUntouched)
            EXPECT_EQ(out[i], untouched[i]);
        else if (kept.count(static_cast<int>(i)))
            EXPECT_EQ(out[i], c.weights[i]);  // bit for bit
        else if (std::isnan(c.expected[i]))
            EXPECT_TRUE(std::isnan(out[i])) << out[i];
        else
            EXPECT_NEAR(out[i], c.expected[i], 1e-12);
    }
}

TEST_P(WeightNormalisation, SeparateOutput)
{
    const Case& c = GetParam();
    std::vector<double> out(c.weights.size(), kUntouched);
    // An empty list goes in as a null pointer with count 0, which the call must accept.
    const int* locked = c.locked.empty() ? nullptr : c.locked.data();
    EXPECT_EQ(maude_flanders(out.data(), c.weights.data(), locked, static_cast<int>(c.locked.size()),
                             static_cast<int>(c.weights.size()), c.painted, c.allowDistribute),
              c.status);
    expectResult(c, out, std::vector<double>(c.weights.size(), kUntouched));
}

TEST_P(WeightNormalisation, InPlace)
{
    const Case& c = GetParam();
    std::vector<double> w = c.weights;
    // Input and output are the same array, so a sum taken after the first write would already
    // contain scaled values. On a refused case the array must still hold the input weights.
    EXPECT_EQ(maude_flanders(w.data(), w.data(), c.locked.data(), static_cast<int>(c.locked.size()),
                             static_cast<int>(w.size()), c.painted, c.allowDistribute),
              c.status);
    expectResult(c, w, c.weights);
}

TEST_P(WeightNormalisation, SetFormAgrees)
{
    const Case& c = GetParam();
    std::vector<double> out(c.weights.size(), kUntouched);
    // The set drops duplicates before the call, {1, 1} becoming {1}, and the result must still
    // match that of the array form.
    std::set<int> locked(c.locked.begin(), c.locked.end());
    EXPECT_EQ(normalizeWeightsWithLocks(out.data(), c.weights.data(), locked, static_cast<int>(c.weights.size()),
                                        c.painted, c.allowDistribute),
              c.status);
    expectResult(c, out, std::vector<double>(c.weights.size(), kUntouched));
}

INSTANTIATE_TEST_SUITE_P(Cases, WeightNormalisation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // googletest allows only letters, digits and underscores in a test
                             // name, so "locked sum over 1" becomes "locked_sum_over_1". Case
                             // names must stay different from each other after this replacement.
                             std::string name;
                             // The cast matters: isalnum is undefined for a negative char value.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(WeightNormalisationInput, MissingArraysAreRefused)
{
    double w[2] = {0.5, 0.5};
    int locked[1] = {0};
    EXPECT_EQ(maude_flanders(nullptr, w, locked, 1, 2, -1, 1), STATUS_MISSING_INPUT);
    EXPECT_EQ(maude_flanders(w, nullptr, locked, 1, 2, -1, 1), STATUS_MISSING_INPUT);
    EXPECT_EQ(maude_flanders(w, w, nullptr, 1, 2, -1, 1), STATUS_MISSING_INPUT);
    // Painted influence 0 keeps 0.5, which leaves 0.5 for an other weight of 0.5: the factor is 1
    // and both weights stay as they are.
    EXPECT_EQ(maude_flanders(w, w, nullptr, 0, 2, 0, 1), 0);  // no locked entries to read
    EXPECT_EQ(w[0], 0.5);
    EXPECT_EQ(w[1], 0.5);
}

}  // namespace
