#pragma once
// The parser that formulas are evaluated with: the basic operators plus the
// mathematical operators and functions, and one compiled formula of its own.
#include "model/expressions/expression_parser.h"
#include "platform/enum_set.h"

#include <array>
#include <stdexcept>

// A wrong number of parameters to a built-in function. Not a parse error:
// it reaches the caller of Evaluate as it stands.
class EMathParameterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An integer division by zero while the zero-divide guard is off.
class EDivByZero : public std::runtime_error {
public:
    EDivByZero() : std::runtime_error("Division by zero") {}
};

enum TExceptionType { etZeroDivide };
using TExceptionTypes = EnumSet<TExceptionType>;

class TMathParser : public TParser {
public:
    // Four operators and 78 functions.
    static constexpr std::size_t kFunctionCount = 82;

    TMathParser();
    ~TMathParser() override;

    // Compiles the text into the kept script; compile errors go to the caller.
    void Parse(const std::string& Text);
    // The value of the kept script.
    double Evaluate();

    void EvaluateFunction(std::int32_t FunctionIndex, double& Value, double LValue, double RValue,
                          const TParameters& Parameters, bool& Done) override;

    // Mode 0: at least Count parameters; 1: exactly Count; 2: at most Count.
    virtual void CheckParameters(const TParameters& Parameters, std::size_t Count, int Mode) const;

    std::string Text;
    TExceptionTypes ExceptionTypes{etZeroDivide};

private:
    void RenewPlan();

    std::array<std::int32_t, kFunctionCount> mathIndex_{};
    TScript script_;
    // The kept script decoded, made on the first evaluation after a Parse or
    // a change of the function table.
    std::unique_ptr<TScriptPlan> plan_;
    bool planTried_ = false;
    std::uint64_t planGeneration_ = 0;
};
