// MDistance and MAngle conversions.
#include <maya/MAngle.h>
#include <maya/MDistance.h>

#include <gtest/gtest.h>

// Lengths and angles are converted against known factors, in both directions for lengths, and then
// invalid units are tried. Lengths pass through centimetres and angles through radians, which are
// also the units assumed when none is given. The UI unit of MAngle is state shared by the whole
// process, so the last test relies on it still being degrees.
TEST(MDistance, ConvertsThroughCentimetres)
{
    struct Case {
        double value;
        MDistance::Unit unit;
        double centimetres;
    };
    const Case cases[] = {
        {1, MDistance::kInches, 2.54},       {1, MDistance::kFeet, 30.48},
        {1, MDistance::kYards, 91.44},       {1, MDistance::kMiles, 160934.4},
        {10, MDistance::kMillimeters, 1.0},  {2, MDistance::kMeters, 200.0},
        {1, MDistance::kKilometers, 1.0e5},  {3, MDistance::kCentimeters, 3.0},
    };
    for (const Case& c : cases) {
        const MDistance d(c.value, c.unit);
        // The bound scales with the expected value, because the table runs from 1 to 160934.4
        // centimetres.
        EXPECT_NEAR(d.asCentimeters(), c.centimetres, 1e-9 * c.centimetres) << c.unit;
        EXPECT_NEAR(MDistance(c.centimetres).as(c.unit), c.value, 1e-12 * c.value) << c.unit;
    }
    EXPECT_NEAR(MDistance(12, MDistance::kInches).asFeet(), 1.0, 1e-12);
    EXPECT_EQ(MDistance::internalUnit(), MDistance::kCentimeters);
}

TEST(MAngle, ConvertsThroughRadians)
{
    const double pi = 3.141592653589793;
    // The bound of 1e-15 leaves room for only about two rounding steps near pi.
    EXPECT_NEAR(MAngle(180, MAngle::kDegrees).asRadians(), pi, 1e-15);
    EXPECT_NEAR(MAngle(pi / 2).asDegrees(), 90.0, 1e-12);
    EXPECT_NEAR(MAngle(1, MAngle::kDegrees).asAngMinutes(), 60.0, 1e-12);
    EXPECT_NEAR(MAngle(1, MAngle::kAngMinutes).asAngSeconds(), 60.0, 1e-12);
    EXPECT_EQ(MAngle::internalUnit(), MAngle::kRadians);
    EXPECT_EQ(MAngle(0.5).value(), 0.5);
    EXPECT_EQ(MAngle(0.5).unit(), MAngle::kRadians);
}

TEST(Units, InvalidUnitsAreRefused)
{
    MStatus status;
    EXPECT_EQ(MDistance(1.0, MDistance::kInvalid).as(MDistance::kMeters, &status), 0.0);
    EXPECT_EQ(status, MS::kInvalidParameter);
    MDistance d(2.0);
    // A refused unit leaves the object as it was, still in centimetres.
    EXPECT_EQ(d.setUnit(MDistance::kLast), MS::kInvalidParameter);
    EXPECT_EQ(d.unit(), MDistance::kCentimeters);
    EXPECT_EQ(MAngle::setUIUnit(MAngle::kInvalid), MS::kInvalidParameter);
    EXPECT_EQ(MAngle::uiUnit(), MAngle::kDegrees);
    // This result depends on the refused call above having left the UI unit at degrees.
    EXPECT_NEAR(MAngle::internalToUI(3.141592653589793), 180.0, 1e-12);
}
