/*
 * Supplies the mathematical operators and functions of the formula parser and evaluates one kept
 * formula. The constructor registers the rows of kDefinitions, and a row's position is its code,
 * shared with the enum Fn and the switch in Compute. Parse compiles the text and decodes it into a
 * plan; Evaluate runs that plan, or the script itself when there is none. An entry is answered
 * either directly through OwnAnswer or through the virtual EvaluateFunction, and both end in
 * Compute, so the two routes agree. A failed computation shows as NaN, while a wrong parameter
 * count and an unguarded integer division by zero throw.
 */
#include "model/expressions/math_parser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <typeinfo>
#include <utility>

using expression_numbers::RoundToInt64;

namespace {

// The order must match kDefinitions row by row. The static_assert compares just the count, so two
// swapped rows would still build and answer for each other.
enum Fn {
    fDiv,
    fMod,
    fPower,
    fFactorial,
    fSqrt,
    fInt,
    fRound,
    fTrunc,
    fAbs,
    fFrac,
    fLn,
    fLg,
    fLog,
    fExp,
    fPi,
    fRandom,
    fSin,
    fArcSin,
    fSinh,
    fArcSinh,
    fCos,
    fArcCos,
    fCosh,
    fArcCosh,
    fTan,
    fArcTan,
    fTanh,
    fArcTanh,
    fCotan,
    fArcCotan,
    fCotanh,
    fArcCotanh,
    fSec,
    fArcSec,
    fSech,
    fArcSech,
    fCsc,
    fArcCsc,
    fCsch,
    fArcCsch,
    fArcTan2,
    fHypot,
    fRadToDeg,
    fRadToGrad,
    fRadToCycle,
    fDegToRad,
    fDegToGrad,
    fDegToCycle,
    fGradToRad,
    fGradToDeg,
    fGradToCycle,
    fCycleToRad,
    fCycleToDeg,
    fCycleToGrad,
    fLnXP1,
    fLog10,
    fLog2,
    fIntPower,
    fPowerFn,
    fCeil,
    fFloor,
    fPoly,
    fMean,
    fSum,
    fSumInt,
    fSumOfSquares,
    fMinValue,
    fMaxValue,
    fMinIntValue,
    fMaxIntValue,
    fMin,
    fMax,
    fStdDev,
    fVariance,
    fPopnStdDev,
    fPopnVariance,
    fTotalVariance,
    fNorm,
    fRandG,
    fRandomRange,
    fRandomFrom,
    fEnsureRange,
    fCount
};
static_assert(fCount == TMathParser::kFunctionCount);

// The parser's own operators take codes below this one.
constexpr std::int32_t kCodeBase = 100;

// The values double as the Mode argument of CheckParameters.
enum Check { AtLeast = 0, Exactly = 1, AtMost = 2 };

// left and right tell whether an operand stands before or after the name: "!" takes a left one,
// "sin" a right one, "div" both. Entries with a parameter list have neither, and check matters for
// them alone.
struct Definition {
    const char* name;
    bool left;
    bool right;
    std::int32_t parameters; // 0: no parameter list
    int check;
};

// Registration order; the position in this table is the function's code.
constexpr Definition kDefinitions[fCount] = {
    {"div", true, true, 0, 0},
    {"mod", true, true, 0, 0},
    {"^", true, true, 0, 0},
    {"!", true, false, 0, 0},
    {"sqrt", true, true, 0, 0},
    {"int", false, true, 0, 0},
    {"round", false, true, 0, 0},
    {"trunc", false, true, 0, 0},
    {"abs", false, true, 0, 0},
    {"frac", false, true, 0, 0},
    {"ln", false, true, 0, 0},
    {"lg", false, true, 0, 0},
    {"log", true, true, 0, 0},
    {"exp", false, true, 0, 0},
    {"pi", false, false, 0, 0},
    {"random", false, true, 0, 0},
    {"sin", false, true, 0, 0},
    {"arcsin", false, true, 0, 0},
    {"sinh", false, true, 0, 0},
    {"arcsinh", false, true, 0, 0},
    {"cos", false, true, 0, 0},
    {"arccos", false, true, 0, 0},
    {"cosh", false, true, 0, 0},
    {"arccosh", false, true, 0, 0},
    {"tan", false, true, 0, 0},
    {"arctan", false, true, 0, 0},
    {"tanh", false, true, 0, 0},
    {"arctanh", false, true, 0, 0},
    {"cotan", false, true, 0, 0},
    {"arccotan", false, true, 0, 0},
    {"cotanh", false, true, 0, 0},
    {"arccotanh", false, true, 0, 0},
    {"sec", false, true, 0, 0},
    {"arcsec", false, true, 0, 0},
    {"sech", false, true, 0, 0},
    {"arcsech", false, true, 0, 0},
    {"csc", false, true, 0, 0},
    {"arccsc", false, true, 0, 0},
    {"csch", false, true, 0, 0},
    {"arccsch", false, true, 0, 0},
    {"arctan2", false, false, 2, Exactly},
    {"hypot", false, false, 2, Exactly},
    {"radtodeg", false, true, 0, 0},
    {"radtograd", false, true, 0, 0},
    {"radtocycle", false, true, 0, 0},
    {"degtorad", false, true, 0, 0},
    {"degtograd", false, true, 0, 0},
    {"degtocycle", false, true, 0, 0},
    {"gradtorad", false, true, 0, 0},
    {"gradtodeg", false, true, 0, 0},
    {"gradtocycle", false, true, 0, 0},
    {"cycletorad", false, true, 0, 0},
    {"cycletodeg", false, true, 0, 0},
    {"cycletograd", false, true, 0, 0},
    {"lnxp1", false, true, 0, 0},
    {"log10", false, true, 0, 0},
    {"log2", false, true, 0, 0},
    {"intpower", false, false, 2, Exactly},
    {"power", false, false, 2, Exactly},
    {"ceil", false, true, 0, 0},
    {"floor", false, true, 0, 0},
    {"poly", false, false, 2, AtLeast},
    {"mean", false, false, 1, AtLeast},
    {"sum", false, false, 1, AtLeast},
    {"sumint", false, false, 1, AtLeast},
    {"sumofsquares", false, false, 1, AtLeast},
    {"minvalue", false, false, 1, AtLeast},
    {"maxvalue", false, false, 1, AtLeast},
    {"minintvalue", false, false, 1, AtLeast},
    {"maxintvalue", false, false, 1, AtLeast},
    {"min", false, false, 2, Exactly},
    {"max", false, false, 2, Exactly},
    {"stddev", false, false, 1, AtLeast},
    {"variance", false, false, 1, AtLeast},
    {"popnstddev", false, false, 1, AtLeast},
    {"popnvariance", false, false, 1, AtLeast},
    {"totalvariance", false, false, 1, AtLeast},
    {"norm", false, false, 1, AtLeast},
    {"randg", false, false, 2, Exactly},
    {"randomrange", false, false, 2, Exactly},
    {"randomfrom", false, false, 1, AtLeast},
    {"ensurerange", false, false, 3, Exactly},
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// The program's one generator, seeded from the clock on first use.
std::mt19937_64& ProgramRandom()
{
    // Shared by random, randomrange, randomfrom and randg, so the draws of all parsers come from
    // one sequence.
    static std::mt19937_64 generator(
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator;
}

// A uniformly chosen integer from 0 to range - 1 (range > 0).
std::uint64_t RandomBelow(std::uint64_t range)
{
    // The distribution includes both ends, hence range - 1; a range of 0 would wrap round to the
    // largest 64-bit number.
    return std::uniform_int_distribution<std::uint64_t>(0, range - 1)(ProgramRandom());
}

// Fails when the number does not fit 32 bits. By then result may already hold the wider number, so
// a caller must test the answer before using it.
bool RoundToInt32(double value, std::int64_t& result)
{
    return RoundToInt64(value, result) && result >= std::numeric_limits<std::int32_t>::min() &&
           result <= std::numeric_limits<std::int32_t>::max();
}

// Needs at least one value, which the table's minimum of one parameter ensures; an empty list
// would divide 0 by 0.
double Mean(const TParameters& p)
{
    double sum = 0.0;
    for (const auto& x : p)
        sum += x.Number;
    return sum / static_cast<double>(p.size());
}

// The sum of squared distances from the mean, in two passes. For 2, 4 and 9 the mean is 5 and the
// sum 9 + 1 + 16 = 26; the sample variance is then 26 / 2 = 13 and the population variance 26 / 3.
double TotalVariance(const TParameters& p)
{
    const double mean = Mean(p);
    double total = 0.0;
    for (const auto& x : p)
        total += (x.Number - mean) * (x.Number - mean);
    return total;
}

// Sample statistics of a single value have no divisor: a failed computation.
double SampleVariance(const TParameters& p)
{
    return p.size() < 2 ? kNaN : TotalVariance(p) / static_cast<double>(p.size() - 1);
}

// Conversions between two other units go through radians, so each unit needs just one pair of
// factors: 90 degrees become pi/2 and then 100 grads.
double RadToDeg(double r) { return r * (180.0 / kPi); }
double RadToGrad(double r) { return r * (200.0 / kPi); }
double RadToCycle(double r) { return r / (2.0 * kPi); }
double DegToRad(double d) { return d * (kPi / 180.0); }
double GradToRad(double g) { return g * (kPi / 200.0); }
double CycleToRad(double c) { return 2.0 * kPi * c; }

// Anything up to 1, negative numbers included, skips the loop and gives 1. 20! is the last that
// fits a signed 64-bit integer; 21! already wraps and comes out negative.
double Factorial(double value)
{
    std::int64_t n;
    if (!RoundToInt64(value, n))
        return kNaN;
    // The product wraps modulo 2^64 like the 64-bit integer it is; from 66 on
    // it holds 2^64 as a factor and is 0, so the loop never runs longer.
    if (n >= 66)
        return 0.0;
    std::uint64_t product = 1;
    for (std::int64_t i = 2; i <= n; ++i)
        product *= static_cast<std::uint64_t>(i);
    return static_cast<double>(static_cast<std::int64_t>(product));
}

// The value of one of the parser's own entries. Inlined into the answer of
// each entry, where the code is a constant and the switch disappears.
[[gnu::always_inline]] inline double Compute(std::int32_t code, bool guard, double LValue, double RValue,
                                             const TParameters& Parameters)
{
    const double r = RValue;
    // Reads without a bounds check: the list must have passed CheckParameters, and cases for
    // entries without a parameter list must not use it.
    const auto p = [&Parameters](std::size_t i) { return Parameters[i].Number; };
    // A case that breaks off early leaves this value, which makes NaN the common sign of failure.
    double v = kNaN;

    switch (static_cast<Fn>(code)) {
    case fDiv:
    case fMod: {
        std::int64_t a;
        std::int64_t b;
        if (!RoundToInt64(LValue, a) || !RoundToInt64(r, b))
            break;
        // The divisor is tested as the integer from RoundToInt64, not as the double it came from.
        // With the guard on, zero gives NaN; with it off, the exception ends the evaluation.
        if (b == 0) {
            if (guard)
                break;
            throw EDivByZero();
        }
        // Both / and % are undefined in C++ for this pair, so neither may run; 2^63 fits a double
        // though not the integer.
        if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
            v = code == fDiv ? 9223372036854775808.0 : 0.0; // the one quotient past the integer range
        else
            v = static_cast<double>(code == fDiv ? a / b : a % b);
        break;
    }
    case fPower: v = std::pow(LValue, r); break;
    case fFactorial: v = Factorial(LValue); break;
    case fSqrt:
        // The left operand is the degree of the root, and a degree near 0 would make 1 / LValue
        // enormous or infinite.
        if (guard && std::fabs(LValue) <= 1e-12)
            break;
        // 3 sqrt 8 is 8 to the power 1/3, so about 2. Degree 2 goes to std::sqrt, which is exact
        // to the last bit where a power need not be.
        v = LValue == 2.0 && r > 0.0 ? std::sqrt(r) : std::pow(r, 1.0 / LValue);
        break;
    case fInt:
    case fTrunc: v = std::trunc(r); break;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    case fRound: v = std::nearbyint(r); break;
    case fAbs: v = std::fabs(r); break;
    case fFrac: v = r - std::trunc(r); break;
    case fLn: v = std::log(r); break;
    case fLg:
    case fLog10: v = std::log10(r); break;
    case fLog:
        // The left operand is the base: 2 log 8 is 3 / 1 = 3. The quotient is cut to double only
        // at the end, which keeps the rounding error small where long double is wider.
        v = static_cast<double>(std::log2(static_cast<long double>(r)) / std::log2(static_cast<long double>(LValue)));
        break;
    case fExp: v = std::exp(r); break;
    case fPi: v = kPi; break;
    case fRandom: {
        std::int64_t n;
        if (!RoundToInt64(r, n))
            break;
        // RandomBelow needs a positive range, so a limit of 0 or less answers 0; a limit of 6
        // gives 0 to 5.
        v = n <= 0 ? 0.0 : static_cast<double>(RandomBelow(static_cast<std::uint64_t>(n)));
        break;
    }
    case fSin: v = std::sin(r); break;
    case fArcSin:
        // A NaN argument compares false with both bounds, passes the test and comes out of asin as
        // NaN again.
        if (!(guard && (r < -1.0 || r > 1.0)))
            v = std::asin(r);
        break;
    case fSinh: v = std::sinh(r); break;
    case fArcSinh: v = std::asinh(r); break;
    case fCos: v = std::cos(r); break;
    case fArcCos:
        if (!(guard && (r < -1.0 || r > 1.0)))
            v = std::acos(r);
        break;
    case fCosh: v = std::cosh(r); break;
    case fArcCosh:
        if (!(guard && r < 1.0))
            v = std::acosh(r);
        break;
    case fTan:
        // At a pole the computed cosine is not exactly 0: for pi/2 in doubles it is about 6e-17.
        // The bound catches that and leaves NaN, where tan would return about 1.6e16.
        if (!(guard && std::fabs(std::cos(r)) <= 1e-16))
            v = std::tan(r);
        break;
    case fArcTan: v = std::atan(r); break;
    case fTanh: v = std::tanh(r); break;
    case fArcTanh:
        if (!(guard && (r < -1.0 || r > 1.0)))
            v = std::atanh(r);
        break;
    case fCotan:
        if (!(guard && std::fabs(std::sin(r)) <= 1e-16))
            v = 1.0 / std::tan(r);
        break;
    // The reciprocal makes a negative argument give a negative angle: -1 gives -pi/4. An argument
    // of 0 gives pi/2 by way of infinity.
    case fArcCotan: v = std::atan(1.0 / r); break;
    case fCotanh: v = 1.0 / std::tanh(r); break;
    case fArcCotanh: v = std::atanh(1.0 / r); break;
    case fSec:
        if (!(guard && std::fabs(std::cos(r)) <= 1e-16))
            v = 1.0 / std::cos(r);
        break;
    // Arguments strictly between -1 and 1 have a reciprocal outside the domain of acos and give
    // NaN, with or without the guard.
    case fArcSec: v = std::acos(1.0 / r); break;
    case fSech: v = 1.0 / std::cosh(r); break;
    case fArcSech: v = std::acosh(1.0 / r); break;
    case fCsc:
        if (!(guard && std::fabs(std::sin(r)) <= 1e-16))
            v = 1.0 / std::sin(r);
        break;
    case fArcCsc: v = std::asin(1.0 / r); break;
    case fCsch:
        if (!(guard && std::fabs(r) <= 1e-12))
            v = 1.0 / std::sinh(r);
        break;
    case fArcCsch: v = std::asinh(1.0 / r); break;
    case fArcTan2: v = std::atan2(p(0), p(1)); break;
    case fHypot: v = std::hypot(p(0), p(1)); break;
    case fRadToDeg: v = RadToDeg(r); break;
    case fRadToGrad: v = RadToGrad(r); break;
    case fRadToCycle: v = RadToCycle(r); break;
    case fDegToRad: v = DegToRad(r); break;
    case fDegToGrad: v = RadToGrad(DegToRad(r)); break;
    case fDegToCycle: v = RadToCycle(DegToRad(r)); break;
    case fGradToRad: v = GradToRad(r); break;
    case fGradToDeg: v = RadToDeg(GradToRad(r)); break;
    case fGradToCycle: v = RadToCycle(GradToRad(r)); break;
    case fCycleToRad: v = CycleToRad(r); break;
    case fCycleToDeg: v = RadToDeg(CycleToRad(r)); break;
    case fCycleToGrad: v = RadToGrad(CycleToRad(r)); break;
    // Keeps its precision for tiny arguments, where 1 + r would round to 1 and the logarithm to 0.
    case fLnXP1: v = std::log1p(r); break;
    case fLog2: v = std::log2(r); break;
    // Both arguments are rounded first: intpower(2.6, 3) is 3 cubed, 27.
    case fIntPower: v = std::pow(std::nearbyint(p(0)), std::nearbyint(p(1))); break;
    case fPowerFn: v = std::pow(p(0), p(1)); break;
    case fCeil: v = std::ceil(r); break;
    case fFloor: v = std::floor(r); break;
    // Horner's scheme: the first parameter is x, the rest are the coefficients from the constant
    // term up. poly(2, 1, 3, 5) starts with 5, then 5 * 2 + 3 = 13, then 13 * 2 + 1 = 27. With a
    // single coefficient the loop does not run.
    case fPoly: {
        const double x = p(0);
        v = p(Parameters.size() - 1);
        for (std::size_t i = Parameters.size() - 1; i-- > 1;)
            v = v * x + p(i);
        break;
    }
    case fMean: v = Mean(Parameters); break;
    case fSum:
    case fSumOfSquares:
    case fNorm: {
        double sum = 0.0;
        // Sum adds the values, the other two add their squares, and norm then takes the root:
        // norm(3, 4) is sqrt(25) = 5.
        for (const auto& x : Parameters)
            sum += code == fSum ? x.Number : x.Number * x.Number;
        v = code == fNorm ? std::sqrt(sum) : sum;
        break;
    }
    case fSumInt: {
        std::int64_t sum = 0;
        bool failed = false;
        for (const auto& x : Parameters) {
            std::int64_t n;
            if (!RoundToInt32(x.Number, n)) {
                failed = true;
                break;
            }
            sum += n;
            // The running sum must stay within 32 bits after each step, so 2147483647, 1, -1 fails
            // although its total would fit.
            if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) {
                failed = true;
                break;
            }
        }
        if (!failed)
            v = static_cast<double>(sum);
        break;
    }
    case fMinValue:
    case fMaxValue:
        v = p(0);
        for (const auto& x : Parameters)
            if (code == fMinValue ? v > x.Number : v < x.Number)
                v = x.Number;
        break;
    case fMinIntValue:
    case fMaxIntValue: {
        std::int64_t best = 0;
        bool failed = false;
        for (std::size_t i = 0; i < Parameters.size() && !failed; ++i) {
            std::int64_t n;
            failed = !RoundToInt32(p(i), n);
            // The first value is taken unconditionally, so the 0 that best starts with cannot win:
            // minintvalue(4, 7) is 4.
            if (!failed && (i == 0 || (code == fMinIntValue ? n < best : n > best)))
                best = n;
        }
        if (!failed)
            v = static_cast<double>(best);
        break;
    }
    case fMin: v = p(0) < p(1) ? p(0) : p(1); break;
    case fMax: v = p(0) > p(1) ? p(0) : p(1); break;
    case fStdDev: v = std::sqrt(SampleVariance(Parameters)); break;
    case fVariance: v = SampleVariance(Parameters); break;
    case fPopnStdDev: v = std::sqrt(TotalVariance(Parameters) / static_cast<double>(Parameters.size())); break;
    case fPopnVariance: v = TotalVariance(Parameters) / static_cast<double>(Parameters.size()); break;
    case fTotalVariance: v = TotalVariance(Parameters); break;
    case fRandG: {
        // Marsaglia's polar method; a pair is accepted with probability pi/4,
        // so the bound is never reached in practice.
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        // The mean is the answer should no pair be accepted within the bound.
        v = p(0);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const double u1 = uniform(ProgramRandom());
            const double u2 = uniform(ProgramRandom());
            const double s = u1 * u1 + u2 * u2;
            // s = 0 would bring log(0) and a division by zero into the formula, and the method
            // needs points evenly spread inside the unit circle.
            if (s > 0.0 && s < 1.0) {
                v = std::sqrt(-2.0 * std::log(s) / s) * u1 * p(1) + p(0);
                break;
            }
        }
        break;
    }
    case fRandomRange: {
        std::int64_t a;
        std::int64_t b;
        if (!RoundToInt32(p(0), a) || !RoundToInt32(p(1), b))
            break;
        // The bounds may come in either order and the upper one is left out: randomrange(5, 2)
        // draws from 2, 3 and 4. Equal bounds return themselves, since RandomBelow takes no empty
        // range.
        const std::int64_t low = std::min(a, b);
        const std::int64_t high = std::max(a, b);
        v = static_cast<double>(
            low == high ? low : low + static_cast<std::int64_t>(RandomBelow(static_cast<std::uint64_t>(high - low))));
        break;
    }
    case fRandomFrom: v = p(static_cast<std::size_t>(RandomBelow(Parameters.size()))); break;
    case fEnsureRange: {
        // Only the bounds are rounded, not the value: ensurerange(7.4, 0.6, 6.7) has the bounds 1
        // and 7 and gives 7. If the bounds are crossed the upper one wins, because it is applied
        // last.
        const double low = std::nearbyint(p(1));
        const double high = std::nearbyint(p(2));
        v = p(0);
        if (v < low)
            v = low;
        if (v > high)
            v = high;
        break;
    }
    case fCount: break;
    }
    return v;
}

const TParameters kNoParameters;

// The direct answer of an entry without a parameter list, for a plan that
// knows nothing overrides the parser's evaluation.
template <std::size_t Code>
double OwnAnswer(TParser& parser, std::int32_t, double LValue, double RValue)
{
    // Read at each call, so a change of ExceptionTypes takes effect in a plan already made. The
    // cast holds because RenewPlan gives out these answers only when the object is exactly a
    // TMathParser.
    const bool guard = static_cast<TMathParser&>(parser).ExceptionTypes.Contains(etZeroDivide);
    return Compute(static_cast<std::int32_t>(Code), guard, LValue, RValue, kNoParameters);
}

template <std::size_t... Codes>
constexpr std::array<TScriptPlan::Own, fCount> MakeOwnAnswers(std::index_sequence<Codes...>)
{
    // Entries with a parameter list get no direct answer: OwnAnswer passes an empty list, and
    // Compute would read past it.
    return {{(kDefinitions[Codes].parameters == 0 ? &OwnAnswer<Codes> : nullptr)...}};
}

constexpr std::array<TScriptPlan::Own, fCount> kOwnAnswers = MakeOwnAnswers(std::make_index_sequence<fCount>{});

} // namespace

TMathParser::TMathParser()
{
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        const Definition& d = kDefinitions[i];
        // Everything is pure but the random number: the optimizer may compute
        // the others once.
        AddFunction(mathIndex_[i], d.name, d.left, d.right, i != fRandom, d.parameters);
        // AddFunction has to come first, since it supplies the index. The code stored here leads
        // EvaluateFunction back to the table row, whatever the index: sqrt is row 4 and gets 104.
        SetBuiltIn(mathIndex_[i], kCodeBase + static_cast<std::int32_t>(i));
    }
}

TMathParser::~TMathParser() = default;

void TMathParser::Parse(const std::string& text)
{
    Compile(text, script_);
    RenewPlan();
}

void TMathParser::RenewPlan()
{
    // A class derived from this one may override the evaluation; only for
    // this class itself is the direct answer the same as the virtual one.
    OwnResolver resolve = nullptr;
    if (typeid(*this) == typeid(TMathParser))
        resolve = [](std::int32_t builtIn) {
            // Codes of 100 and more map to table rows; lower ones belong to the basic operators
            // and are left to the base class.
            const std::int32_t code = builtIn - kCodeBase;
            return code >= 0 && code < fCount ? kOwnAnswers[static_cast<std::size_t>(code)]
                                              : TParser::BasicOwnAnswer(builtIn);
        };
    plan_ = MakePlan(script_, resolve);
    // Set even when MakePlan yields nothing, so that Evaluate falls back to Execute and does not
    // try to decode again on each call.
    planTried_ = true;
    planGeneration_ = TableGeneration();
}

double TMathParser::Evaluate()
{
    // A change of the function table moves TableGeneration on, and a plan decoded against the old
    // table must be replaced before it runs.
    if (!planTried_ || planGeneration_ != TableGeneration())
        RenewPlan();
    return plan_ ? ExecutePlan(*plan_) : Execute(script_);
}

void TMathParser::CheckParameters(const TParameters& Parameters, std::size_t Count, int Mode) const
{
    // For ensurerange, with Count 3 and Exactly, two parameters raise this error (too few) and
    // four raise the next one (too many).
    if ((Mode == AtLeast || Mode == Exactly) && Parameters.size() < Count)
        throw EMathParameterError("Zbyt mało parametrów");
    if ((Mode == Exactly || Mode == AtMost) && Parameters.size() > Count)
        throw EMathParameterError("Zbyt dużo parametrów");
}

void TMathParser::EvaluateFunction(std::int32_t FunctionIndex, double& Value, double LValue, double RValue,
                                   const TParameters& Parameters, bool& Done)
{
    // An index outside the table leaves Value and Done untouched.
    if (FunctionIndex < 0 || FunctionIndex >= static_cast<std::int32_t>(Functions().size()))
        return;
    const std::int32_t code = Functions()[static_cast<std::size_t>(FunctionIndex)].BuiltIn - kCodeBase;
    // The entry is not one of this table's, for example a basic operator, so the base class has to
    // answer it.
    if (code < 0 || code >= fCount) {
        TParser::EvaluateFunction(FunctionIndex, Value, LValue, RValue, Parameters, Done);
        return;
    }
    const Definition& d = kDefinitions[code];
    // Must come before Compute, which indexes the list unchecked. Entries without a list have 0
    // here and skip the test.
    if (d.parameters > 0)
        CheckParameters(Parameters, static_cast<std::size_t>(d.parameters), d.check);

    Value = Compute(code, ExceptionTypes.Contains(etZeroDivide), LValue, RValue, Parameters);
    // Set for a NaN result as well: a failed computation still counts as answered.
    Done = true;
}
