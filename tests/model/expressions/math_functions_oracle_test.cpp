// The built-in functions against Python's numpy and statistics on a grid of
// arguments, domain errors and poles included.
#include "model/expressions/math_parser.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

// A number as a formula operand: plain decimals (an exponent's sign would
// start a new term), negative ones and the non-finite ones as sub-expressions.
std::string Operand(double x)
{
    // Without these two branches to_chars would write the words nan or inf instead of digits, so
    // the value has to come from a division the parser evaluates itself.
    if (std::isnan(x))
        return "(0/0)";
    if (std::isinf(x))
        return x > 0 ? "(1/0)" : "(0-1/0)";
    // Fixed notation can be long: the largest double takes 309 digits, and the smallest ones take
    // over 320 characters with their leading zeros, so 400 holds every finite value.
    char buffer[400];
    // The shortest digits that read back as the same double, so parser and oracle work on the same
    // number: 1e-13 becomes 0.0000000000001. The sign is dropped here and put back below.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::fixed).ptr;
    const std::string digits(buffer, end);
    // The brackets make the subtraction one operand: with -2.5 and 3 the formula is "(0-2.5) ^ 3",
    // so the power applies to the whole negative value. signbit also catches negative zero, which
    // x < 0 misses.
    return x < 0 || std::signbit(x) ? "(0-" + digits + ")" : digits;
}

// Writes a value for the oracle, not for the parser, so an exponent is allowed. The text reads
// back to the same double, and Python's float() also accepts the inf and nan that to_chars gives.
std::string Repr(double x)
{
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// Recomputes each "name|arguments|result" line and counts the disagreements. Two NaNs agree,
// infinities must match in sign, and other values may differ by 1e-12, scaled by the expected
// value once that exceeds 1. idiv rounds both operands half to even and truncates towards zero,
// where Python's // would round down: -7 and 2.5 become -7 and 2, giving quotient -3 and remainder
// -1. Operands outside the signed 64-bit range, or a divisor that rounds to 0, give NaN.
const char* const kOracle = R"PY(
import math, statistics, sys
import numpy as np
np.seterr(all='ignore')
f = np.float64
nan = float('nan')

def guard(cond, fn):
    return nan if cond else fn()

def rint64(x):
    if not math.isfinite(x):
        return None
    r = float(np.rint(f(x)))
    if r < -2.0**63 or r >= 2.0**63:
        return None
    return int(r)

def idiv(a, b, want_mod):
    a, b = rint64(a), rint64(b)
    if a is None or b is None or b == 0:
        return nan
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return float(a - q * b) if want_mod else float(q)

unary = {
    'sin': np.sin, 'cos': np.cos, 'sinh': np.sinh, 'cosh': np.cosh, 'tanh': np.tanh,
    'arctan': np.arctan, 'arcsinh': np.arcsinh,
    'arcsin': lambda r: guard(r < -1 or r > 1, lambda: np.arcsin(r)),
    'arccos': lambda r: guard(r < -1 or r > 1, lambda: np.arccos(r)),
    'arctanh': lambda r: guard(r < -1 or r > 1, lambda: np.arctanh(r)),
    'arccosh': lambda r: guard(r < 1, lambda: np.arccosh(r)),
    'tan': lambda r: guard(abs(np.cos(r)) <= 1e-16, lambda: np.tan(r)),
    'sec': lambda r: guard(abs(np.cos(r)) <= 1e-16, lambda: 1 / np.cos(r)),
    'cotan': lambda r: guard(abs(np.sin(r)) <= 1e-16, lambda: 1 / np.tan(r)),
    'csc': lambda r: guard(abs(np.sin(r)) <= 1e-16, lambda: 1 / np.sin(r)),
    'csch': lambda r: guard(abs(r) <= 1e-12, lambda: 1 / np.sinh(r)),
    'arccotan': lambda r: np.arctan(1 / r), 'cotanh': lambda r: 1 / np.tanh(r),
    'arccotanh': lambda r: np.arctanh(1 / r), 'arcsec': lambda r: np.arccos(1 / r),
    'sech': lambda r: 1 / np.cosh(r), 'arcsech': lambda r: np.arccosh(1 / r),
    'arccsc': lambda r: np.arcsin(1 / r), 'arccsch': lambda r: np.arcsinh(1 / r),
    'ln': np.log, 'lg': np.log10, 'log10': np.log10, 'log2': np.log2, 'lnxp1': np.log1p, 'exp': np.exp,
    'int': np.trunc, 'trunc': np.trunc, 'round': np.rint, 'abs': np.fabs, 'ceil': np.ceil, 'floor': np.floor,
    'frac': lambda r: r - np.trunc(r),
    'radtodeg': lambda r: r * 180 / math.pi, 'degtorad': lambda r: r * math.pi / 180,
    'radtograd': lambda r: r * 200 / math.pi, 'gradtorad': lambda r: r * math.pi / 200,
    'radtocycle': lambda r: r / (2 * math.pi), 'cycletorad': lambda r: r * 2 * math.pi,
    'degtograd': lambda r: r * 400 / 360, 'gradtodeg': lambda r: r * 360 / 400,
    'degtocycle': lambda r: r / 360, 'cycletodeg': lambda r: r * 360,
    'gradtocycle': lambda r: r / 400, 'cycletograd': lambda r: r * 400,
}
binary = {
    '^': lambda l, r: np.power(l, r),
    'log': lambda l, r: np.log(r) / np.log(l),
    'sqrt': lambda l, r: guard(abs(l) <= 1e-12, lambda: np.power(r, 1 / l)),
    'div': lambda l, r: idiv(l, r, False),
    'mod': lambda l, r: idiv(l, r, True),
}
def variance(p, ddof):
    return nan if len(p) - ddof < 1 else float(np.var(p, ddof=ddof))
lists = {
    'arctan2': lambda p: math.atan2(p[0], p[1]), 'hypot': lambda p: math.hypot(p[0], p[1]),
    'power': lambda p: np.power(p[0], p[1]), 'intpower': lambda p: np.power(np.rint(p[0]), np.rint(p[1])),
    'poly': lambda p: float(np.polyval(list(reversed(p[1:])), p[0])),
    'mean': statistics.fmean, 'sum': math.fsum, 'sumofsquares': lambda p: math.fsum(x * x for x in p),
    'norm': lambda p: math.sqrt(math.fsum(x * x for x in p)),
    'variance': lambda p: variance(p, 1), 'stddev': lambda p: math.sqrt(variance(p, 1)),
    'popnvariance': lambda p: variance(p, 0), 'popnstddev': lambda p: math.sqrt(variance(p, 0)),
    'totalvariance': lambda p: variance(p, 0) * len(p),
    'minvalue': min, 'maxvalue': max,
    # A comparison with not-a-number fails, so the second value is taken.
    'min': lambda p: p[0] if p[0] < p[1] else p[1], 'max': lambda p: p[0] if p[0] > p[1] else p[1],
    'ensurerange': lambda p: min(max(p[0], float(np.rint(p[1]))), float(np.rint(p[2]))),
}

def close(ours, want):
    if math.isnan(want) or math.isnan(ours):
        return math.isnan(want) and math.isnan(ours)
    if math.isinf(want) or math.isinf(ours):
        return ours == want
    return abs(ours - want) <= 1e-12 * max(1.0, abs(want))

bad = 0
for line in open(sys.argv[1]):
    name, args, ours = line.rstrip('\n').split('|')
    args = [float(a) for a in args.split(',')]
    ours = float(ours)
    if name in unary:
        want = unary[name](f(args[0]))
    elif name in binary:
        want = binary[name](f(args[0]), f(args[1]))
    else:
        want = lists[name](args)
    want = float(want)
    if not close(ours, want):
        bad += 1
        print(name, args, 'ours', ours, 'expected', want)
print('checked', sum(1 for _ in open(sys.argv[1])), 'mismatches', bad)
)PY";

TEST(MathFunctions, AgreeWithPythonOnAGrid)
{
    // Each name here and in the arrays below must be a key of one of the oracle's tables, or the
    // script stops with a KeyError.
    const char* unary[] = {
        "sin",        "cos",       "sinh",      "cosh",       "tanh",       "arctan",      "arcsinh",
        "arcsin",     "arccos",    "arctanh",   "arccosh",    "tan",        "sec",         "cotan",
        "csc",        "csch",      "arccotan",  "cotanh",     "arccotanh",  "arcsec",      "sech",
        "arcsech",    "arccsc",    "arccsch",   "ln",         "lg",         "log10",       "log2",
        "lnxp1",      "exp",       "int",       "trunc",      "round",      "abs",         "ceil",
        "floor",      "frac",      "radtodeg",  "degtorad",   "radtograd",  "gradtorad",   "radtocycle",
        "cycletorad", "degtograd", "gradtodeg", "degtocycle", "cycletodeg", "gradtocycle", "cycletograd"};
    // The values sit on the edges: -3.5 and 2.5 are ties that round to the even -4 and 2, 1e-13
    // lies inside the 1e-12 cut of csch but outside the 1e-16 cut of csc, and at 710 exp overflows
    // while sinh and cosh are still finite.
    const double grid[] = {-1000.0, -10.0, -3.5, -2.5, -1.0, -0.5, -1e-13, 0.0,  1e-13,    0.25,      0.5,
                           0.999,   1.0,   1.5,  2.5,  3.0,  10.0, 710.0,  1e10, INFINITY, -INFINITY, NAN};
    const char* binary[] = {"^", "log", "sqrt", "div", "mod"};
    // 1e-13 as the left operand falls under the cut of sqrt, 0.5 as a divisor rounds to 0 for div
    // and mod, and 1e19 is past 2^63, so both expect NaN for it.
    const double pairGrid[] = {-7.0, -2.5, -1.0, 0.0, 1e-13, 0.5, 1.0, 2.0, 2.5, 3.0, 8.0, 1e19, INFINITY, NAN};
    const char* lists[] = {"arctan2", "hypot", "power", "intpower", "min", "max"};
    const char* varargs[] = {"poly",   "mean",         "sum",        "sumofsquares",  "norm",     "variance",
                             "stddev", "popnvariance", "popnstddev", "totalvariance", "minvalue", "maxvalue"};
    // The single value leaves variance and stddev nothing to divide by, so they expect NaN, while
    // their popn forms expect 0.
    const std::vector<std::vector<double>> samples = {
        {4.0}, {1.0, 2.0}, {2.0, 1.0, 2.0, 3.0}, {-1.5, 0.25, 1e3, -7.0, 3.0}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}};

    TMathParser parser;
    // Must be set before the first Parse, since Operand and the literal bounds of ensurerange
    // write a point.
    parser.DecimalSeparator = '.';
    std::ostringstream out;
    // Evaluates the formula and adds one line for the oracle. The arguments are passed beside the
    // text because the script reads plain numbers, not formulas: "(0-7) mod 3" is recorded with
    // the arguments -7,3.
    const auto record = [&](const std::string& name, const std::vector<double>& args, const std::string& text) {
        parser.Parse(text);
        const double value = parser.Evaluate();
        out << name << '|';
        for (std::size_t i = 0; i < args.size(); ++i)
            out << (i ? "," : "") << Repr(args[i]);
        out << '|' << Repr(value) << '\n';
    };
    for (const char* name : unary)
        for (double x : grid)
            record(name, {x}, std::string(name) + " " + Operand(x));
    // The left operand is the base of log and the degree of sqrt, so 2 and 8 expect 3 from log and
    // the square root of 8 from sqrt.
    for (const char* name : binary)
        for (double l : pairGrid)
            for (double r : pairGrid)
                record(name, {l, r}, Operand(l) + " " + name + " " + Operand(r));
    // The second arguments are few but chosen: 0.5 rounds to 0 as an exponent of intpower, so a
    // base of 3 expects 1.
    for (const char* name : lists)
        for (double a : pairGrid)
            for (double b : {-2.0, 0.0, 0.5, 3.0})
                record(name, {a, b}, std::string(name) + "[" + Operand(a) + ", " + Operand(b) + "]");
    for (const char* name : varargs)
        for (const auto& sample : samples) {
            // poly takes the point first and then the coefficients from the constant term up, so
            // it needs two values at least. The sample 2, 1, 2, 3 means 1 + 2*2 + 3*4 = 17.
            if (std::string(name) == "poly" && sample.size() < 2)
                continue;
            std::string text = std::string(name) + "[";
            for (std::size_t i = 0; i < sample.size(); ++i)
                text += (i ? ", " : "") + Operand(sample[i]);
            record(name, sample, text + "]");
        }
    // The bounds are rounded to 0 and 2 before clamping: -1 expects 0, 0.5 stays, and 3 and 9
    // expect 2 rather than 2.5.
    for (double x : {-1.0, 0.5, 3.0, 9.0})
        record("ensurerange", {x, 0.4, 2.5}, "ensurerange[" + Operand(x) + ", 0.4, 2.5]");

    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("oracle.py"), kOracle);
    testsupport::WriteFile(dir.file("values.txt"), out.str());
    std::string printed;
    std::string errors;
    // One run of Python checks all the recorded lines, so both files have to be written first.
    const int status = testsupport::Run(testsupport::ShellQuote(testsupport::Python()) + " " +
                                            testsupport::ShellQuote(dir.file("oracle.py")) + " " +
                                            testsupport::ShellQuote(dir.file("values.txt")),
                                        &printed, &errors);
    // A non-zero status means the script itself broke off, for instance on an unknown name, and
    // its error text tells why.
    ASSERT_EQ(0, status) << errors;
    // Mismatches do not change the exit status, so they show only in the printed count. On failure
    // the output lists each one with its arguments and both values.
    EXPECT_NE(std::string::npos, printed.find("mismatches 0")) << printed;
}

} // namespace
