/*
 * Tests IParam: its empty defaults, shapes that map normalized values to real ones and back,
 * stepped constraining, range and precision set by InitDouble, text truncation, enum and bool
 * setup, display formatting, display texts, string parsing, labels and the rejection of non-finite
 * input. Each test builds fresh parameters, and the Display helper turns GetDisplay's HeapString
 * output into a std::string for comparison.
 */
#include "plugkit/IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace plugkit;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With normalized true the value is taken as 0..1 and mapped to the parameter's range before
// formatting.
std::string Display(const IParam& p, double value, bool normalized = false)
{
    HeapString s;
    p.GetDisplay(value, normalized, s);
    return s.Get();
}

TEST(IParam, ConstructedEmptyWithLinearShape)
{
    IParam p;
    EXPECT_EQ(p.Type(), IParam::kTypeNone);
    EXPECT_EQ(p.GetUnit(), IParam::kUnitCustom);
    EXPECT_EQ(p.GetMin(), 0.0);
    EXPECT_EQ(p.GetMax(), 1.0);
    EXPECT_EQ(p.GetStep(), 1.0);
    EXPECT_EQ(p.Value(), 0.0);
    EXPECT_EQ(p.GetDisplayType(), 0);
    EXPECT_STREQ(p.GetName(), "");
}

// A power curve maps n to min + n^exponent * (max - min): 0.5^2 = 0.25 gives 20 + 0.25 * 1980 =
// 515, and 0.25^0.5 = 0.5 gives 50 on 0..100.
TEST(IParam, ShapesMapNormalizedValuesBothWays)
{
    struct Case
    {
        double exponent; // 1 = linear
        double min, max, normalized, value;
    };
    const Case cases[] = {
        {1.0, -10.0, 10.0, 0.25, -5.0},
        {2.0, 20.0, 2000.0, 0.5, 515.0}, // 20 + 0.25 * 1980
        {2.0, 20.0, 2000.0, 1.0, 2000.0},
        {0.5, 0.0, 100.0, 0.25, 50.0},
    };
    for (const Case& c : cases)
    {
        IParam p;
        // Exponent 1 uses the default linear shape rather than a power curve.
        if (c.exponent == 1.0)
            p.InitDouble("x", c.min, c.min, c.max, 0.001);
        else
            p.InitDouble(
                "x", c.min, c.min, c.max, 0.001, "", 0, "", IParam::ShapePowCurve(c.exponent));
        EXPECT_NEAR(p.FromNormalized(c.normalized), c.value, 1e-9) << c.exponent;
        EXPECT_NEAR(p.ToNormalized(c.value), c.normalized, 1e-9) << c.exponent;
        ASSERT_TRUE(p.SetNormalized(c.normalized));
        EXPECT_NEAR(p.Value(), c.value, 1e-9);
        EXPECT_NEAR(p.GetNormalized(), c.normalized, 1e-9);
    }
}

// The display type is fixed by the exponent; 0.7, like 1, gives type 0.
TEST(IParam, PowCurveDisplayTypesByExponent)
{
    const std::pair<double, int> cases[] = {
        {3.0, 6}, {2.0, 4}, {1.0, 0}, {0.5, 3}, {0.3, 5}, {0.7, 0}};
    for (auto [e, type] : cases)
        EXPECT_EQ(IParam::ShapePowCurve(e).GetDisplayType(), type) << e;
}

// Stepped values round halves away from zero (2.5 to 3, -2.5 to -3) and then clamp to -10..10.
TEST(IParam, ConstrainSnapsSteppedValuesAwayFromZeroAndClamps)
{
    IParam p;
    p.InitDouble("x", 0.0, -10.0, 10.0, 1.0, "", IParam::kFlagStepped);
    // The largest double below a half rounds down on every platform (not so with mingw's round).
    const double justBelowHalf = std::nextafter(0.5, 0.0);
    const std::pair<double, double> cases[] = {{2.5, 3.0},
                                               {-2.5, -3.0},
                                               {2.4, 2.0},
                                               {11.0, 10.0},
                                               {-99.0, -10.0},
                                               {justBelowHalf, 0.0},
                                               {-justBelowHalf, 0.0},
                                               {std::nextafter(3.5, 0.0), 3.0}};
    for (auto [in, out] : cases)
        EXPECT_EQ(p.Constrain(in), out) << in;

    // Without the stepped flag the step of 0.5 is not applied, so 0.3 stays as it is.
    IParam q; // not stepped: only clamped
    q.InitDouble("y", 0.0, 0.0, 1.0, 0.5);
    EXPECT_EQ(q.Constrain(0.3), 0.3);
}

// With min equal to max the maximum is raised by one step, 5 to 5.5; precision is the number of
// decimals in the step, and 1e-9 still gives 6.
TEST(IParam, InitDoubleRaisesAnEmptyRangeAndDerivesPrecision)
{
    IParam p;
    p.InitDouble("Width", 5.0, 5.0, 5.0, 0.5);
    EXPECT_EQ(p.GetMax(), 5.5);
    EXPECT_EQ(p.Type(), IParam::kTypeDouble);

    const std::pair<double, int> steps[] = {{1.0, 0}, {0.5, 1}, {0.01, 2}, {0.001, 3}, {1e-9, 6}};
    for (auto [step, precision] : steps)
    {
        IParam q;
        q.InitDouble("q", 0.0, 0.0, 1.0, step);
        EXPECT_EQ(q.GetPrecision(), precision) << step;
    }
}

// The default is kept as given (150) while the value is clamped to the maximum of 100; the name is
// cut to 31 bytes.
TEST(IParam, InitDoubleStoresTheConstrainedDefaultAndCutsLongTexts)
{
    IParam p;
    p.InitDouble("A name that is far longer than thirty-one characters",
                 150.0,
                 0.0,
                 100.0,
                 1.0,
                 "ms",
                 0,
                 "Time");
    EXPECT_EQ(p.Value(), 100.0);
    EXPECT_EQ(std::strlen(p.GetName()), 31u);
    EXPECT_STREQ(p.GetLabel(), "ms");
    EXPECT_STREQ(p.GetGroup(), "Time");
    EXPECT_EQ(p.GetDefault(), 150.0); // as declared; the value is constrained

    // A cut never ends inside a character: 30 bytes, then a two-byte "é" that would end at 32.
    const std::string thirty(30, 'a');
    // 30 bytes plus a 2-byte character would need 32, so the whole character is dropped and 30
    // bytes remain; with "z" first, the 'z' fits as byte 31 and only the character goes.
    p.InitDouble((thirty + "\xC3\xA9z").c_str(), 0.0, 0.0, 1.0, 1.0, "", 0, "");
    EXPECT_EQ(std::string(p.GetName()), thirty);
    p.InitDouble((thirty + "z\xC3\xA9").c_str(), 0.0, 0.0, 1.0, 1.0, "", 0, "");
    EXPECT_EQ(std::string(p.GetName()), thirty + "z");
}

// The shape is copied, so the curve still works after the caller's object has gone.
TEST(IParam, CallerKeepsTheShapeItPassed)
{
    IParam p;
    {
        IParam::ShapePowCurve shape(2.0);
        p.InitDouble("f", 20.0, 20.0, 2000.0, 1.0, "Hz", 0, "", shape);
    } // the parameter holds its own copy
    EXPECT_EQ(p.GetDisplayType(), 4);
    EXPECT_NEAR(p.FromNormalized(0.5), 515.0, 1e-9);
}

TEST(IParam, EnumAndBoolTakeTheirTypesRangesAndTexts)
{
    IParam e;
    // 13 texts make the range 0..12 with step 1 and the stepped flag, and the value starts at the
    // default index 2.
    e.InitEnum("Model",
               2,
               {"Ambience",
                "Small Room",
                "Studio",
                "Chamber",
                "Hall",
                "Cathedral",
                "Plate",
                "Spring",
                "Vintage Digital",
                "Modern Digital",
                "Gated",
                "Reverse",
                "Shimmer"});
    EXPECT_EQ(e.Type(), IParam::kTypeEnum);
    EXPECT_EQ(e.GetMax(), 12.0);
    EXPECT_EQ(e.GetStep(), 1.0);
    EXPECT_TRUE(e.GetFlags() & IParam::kFlagStepped);
    EXPECT_EQ(e.NDisplayTexts(), 13);
    EXPECT_EQ(Display(e, 12.0), "Shimmer");
    EXPECT_EQ(e.Value(), 2.0);

    IParam b;
    // The bool shows "on" or "off" and parses only "on" as 1; any other text gives 0.
    b.InitBool("Freeze", true);
    EXPECT_EQ(b.Type(), IParam::kTypeBool); // not Enum, though built through it
    EXPECT_EQ(Display(b, 1.0), "on");
    EXPECT_EQ(Display(b, 0.0), "off");
    EXPECT_EQ(b.StringToValue("on"), 1.0);
    EXPECT_EQ(b.StringToValue("yes"), 0.0);
    EXPECT_TRUE(b.Bool());

    IParam a;
    // The count 3 limits which variadic texts are read; an index without a text displays as "".
    a.InitEnumArgs("Div", 0, 3, "", 0, "", "1/4", "1/8", "1/16", "ignored beyond the count");
    EXPECT_EQ(a.NDisplayTexts(), 3);
    EXPECT_STREQ(a.GetDisplayText(2.0), "1/16");
    EXPECT_STREQ(a.GetDisplayText(5.0), "");
}

// Precision comes from the step; the sign flag adds "+" to positive values, the negate flag flips
// the sign, and a value that rounds to zero at that precision shows no sign.
TEST(IParam, DisplayFollowsPrecisionSignAndNegateFlags)
{
    struct Case
    {
        double step;
        int flags;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.01, 0, 3.14159, "3.14"},
        {0.01, IParam::kFlagSignDisplay, 3.14159, "+3.14"},
        {0.01, IParam::kFlagSignDisplay, 0.0, "0.00"},
        {0.01, IParam::kFlagSignDisplay, -2.0, "-2.00"},
        {0.01, IParam::kFlagNegateDisplay, 0.0, "0.00"}, // no "-0.00"
        {0.01, IParam::kFlagNegateDisplay, 1.5, "-1.50"},
        // Values that round to zero at the display precision show no sign either.
        {0.1, 0, -0.01, "0.0"},
        {0.01, 0, -0.004, "0.00"},
        {0.01, 0, -0.006, "-0.01"},
        {0.01, IParam::kFlagSignDisplay, 0.004, "0.00"},
        {0.001, IParam::kFlagSignDisplay | IParam::kFlagNegateDisplay, 0.0001, "0.000"},
        {0.001, IParam::kFlagSignDisplay | IParam::kFlagNegateDisplay, -0.0006, "+0.001"},
        {1.0, 0, 2.6, "3"},
        {1.0, 0, -0.4, "0"}, // rounds to zero without a sign
        {1.0, 0, -7.0, "-7"},
    };
    for (const Case& c : cases)
    {
        IParam p;
        p.InitDouble("x", 0.0, -100.0, 100.0, c.step, "", c.flags);
        EXPECT_EQ(Display(p, c.value), c.text) << c.value << " flags " << c.flags;
    }
}

TEST(IParam, DisplayOfNormalizedValueAndDisplayFunction)
{
    IParam p;
    p.InitDouble("x", 0.0, 0.0, 200.0, 1.0);
    // 0.25 of 0..200 is 50, shown with precision 0.
    EXPECT_EQ(Display(p, 0.25, true), "50");

    IParam f;
    f.InitDouble("f",
                 0.0,
                 0.0,
                 1.0,
                 0.01,
                 "",
                 0,
                 "",
                 IParam::ShapeLinear(),
                 IParam::kUnitCustom,
                 [](double v, HeapString& out) { out.SetFormatted(32, "%d%%", int(v * 100)); });
    // A display function replaces the numeric formatting: 0.5 becomes "50%".
    EXPECT_EQ(Display(f, 0.5), "50%");
}

TEST(IParam, EmptyDisplayTextEndsTheSearch)
{
    IParam p;
    p.InitDouble("x", 0.0, 0.0, 10.0, 1.0);
    p.SetDisplayText(0.0, "zero");
    p.SetDisplayText(1.0, "");
    p.SetDisplayText(2.0, "two");
    EXPECT_EQ(Display(p, 0.0), "zero");
    EXPECT_EQ(Display(p, 2.0), "2"); // behind the empty entry
    HeapString s;
    // With display texts turned off the number is shown even though 0 has a text.
    p.GetDisplay(0.0, false, s, false);
    EXPECT_STREQ(s.Get(), "0");
}

// Numbers are read, negated by the flag and clamped: "12.5 dB" gives -12.5, and "1000" gives -1000
// clamped to -50; text that is not a number, an empty string and "inf" give 0.
TEST(IParam, StringToValueParsesNumbersAndTexts)
{
    IParam p;
    p.InitDouble("x", 0.0, -50.0, 50.0, 0.01, "dB", IParam::kFlagNegateDisplay);
    p.SetDisplayText(99.0, "max"); // a display text's value is returned as it is
    const std::pair<const char*, double> cases[] = {
        {"12.5 dB", -12.5}, {"abc", 0.0}, {"", 0.0}, {"1000", -50.0}, {"max", 99.0}, {"inf", 0.0}};
    for (auto [text, value] : cases)
        EXPECT_EQ(p.StringToValue(text), value) << text;

    IParam e;
    e.InitEnum("e", 0, {"a", "b"});
    EXPECT_EQ(e.StringToValue("b"), 1.0);
    // An enum matches only its texts, so "1" gives 0, not index 1.
    EXPECT_EQ(e.StringToValue("1"), 0.0); // enums parse only their texts
}

// GetLabel is empty while the current value has a display text; GetUnitLabel returns the label
// regardless.
TEST(IParam, LabelIsHiddenWhileTheValueHasADisplayText)
{
    IParam p;
    p.InitDouble("x", 0.0, 0.0, 10.0, 0.5, "ms");
    p.SetDisplayText(0.0, "off");
    EXPECT_STREQ(p.GetLabel(), "");
    p.Set(3.5);
    EXPECT_STREQ(p.GetLabel(), "ms");
    p.Set(0.5); // truncated to 0, which has a text
    EXPECT_STREQ(p.GetLabel(), "");
    EXPECT_STREQ(p.GetUnitLabel(), "ms");
}

// Set and SetNormalized return false for NaN and infinities and keep the old value.
TEST(IParam, SettersIgnoreNonFiniteValues)
{
    IParam p;
    p.InitDouble("x", 3.0, 0.0, 10.0, 0.01);
    for (double bad : {kNaN, kInf, -kInf})
    {
        EXPECT_FALSE(p.Set(bad));
        EXPECT_FALSE(p.SetNormalized(bad));
        EXPECT_EQ(p.Value(), 3.0);
    }
    // Out-of-range normalized input is held in [0, 1], even through a curve.
    IParam c;
    c.InitDouble("c", 20.0, 20.0, 2000.0, 1.0, "", 0, "", IParam::ShapePowCurve(0.5));
    // Normalized input is clamped to 0..1 before the curve: -0.5 gives the minimum 20, and 7 gives
    // the maximum 2000.
    EXPECT_TRUE(c.SetNormalized(-0.5));
    EXPECT_EQ(c.Value(), 20.0);
    EXPECT_TRUE(c.SetNormalized(7.0));
    EXPECT_EQ(c.Value(), 2000.0);
    // ToNormalized stays finite for huge input and returns 0 for NaN.
    EXPECT_TRUE(std::isfinite(c.ToNormalized(-1e300)));
    EXPECT_EQ(c.ToNormalized(kNaN), 0.0);
}

} // namespace
