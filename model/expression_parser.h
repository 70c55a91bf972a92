#pragma once
// The formula compiler and evaluator with the eight basic operators. A
// formula is compiled once into a script and the script evaluated once per
// record; every call goes first to the host's OnFunction and only then to the
// parser's own evaluation.
#include "model/expression_custom_parser.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace expression_numbers {
// Rounds half to even to a 64-bit integer; false for a not-a-number, an
// infinity or a value outside the integer's range, where the integer
// operators give not-a-number instead.
bool RoundToInt64(double value, std::int64_t& result);
} // namespace expression_numbers

// The decoded form of a script that only its parser changes: the same terms,
// instructions and nesting, every length checked and every operand resolved
// once, so that a formula evaluated per record is not parsed per record.
class TParser;
struct TScriptPlan {
    struct Script;
    struct Instr {
        std::int32_t op = 0;
        std::int32_t index = 0;
        std::int32_t builtIn = 0;  // the entry's own meaning when decoded
        bool parameters = false;
        double value = 0.0;
        Script* script = nullptr;
        std::unique_ptr<Instr> operand;
        std::string text;
    };
    struct Term {
        bool negative = false;
        std::int32_t typeIndex = 0;
        std::vector<Instr> instrs;
    };
    struct Script {
        std::vector<Script*> prepare;  // the offset list, in its order
        std::vector<Term> terms;
        double slot = 0.0;
    };
    std::vector<std::unique_ptr<Script>> scripts;  // scripts[0] is the whole one
    // The same evaluation as one straight sequence: every nested script
    // before the terms that read its result, every call after its operand.
    struct Step {
        enum Kind : std::uint8_t { Begin, Value, SlotValue, Call, EndTerm, Store } kind = Begin;
        // Where a call's right value comes from: the call before it in the
        // chain, a constant, a sub-expression's result or nothing.
        enum Right : std::uint8_t { Chained, Constant, Slot, None } right = None;
        bool negative = false;
        bool setsValue = false;  // the outermost call of a chain
        std::int32_t typeIndex = 0;
        double value = 0.0;
        double* slot = nullptr;
        const Instr* call = nullptr;
    };
    std::vector<Step> steps;
    // The parser's own evaluation called without virtual dispatch; set only
    // by a parser that knows nothing overrides it and that leaves the basic
    // operators as this parser evaluates them (nullptr: the virtual call).
    using Evaluation = void (*)(TParser& Parser, std::int32_t FunctionIndex, double& Value, double LValue,
                                double RValue, const TParameters& Parameters, bool& Done);
    Evaluation evaluate = nullptr;
};

class TParser : public TCustomParser {
public:
    TParser();
    ~TParser() override;

    void Compile(const std::string& Text, TScript& Script) override;
    double Execute(TScript& Script) override;
    void OptimizeTo(TScript& Script, TScript& Optimized) override;
    void OptimizeInPlace(TScript& Script) override;
    bool IsConstantScript(const TScript& Script) const override;
    void EvaluateFunction(std::int32_t FunctionIndex, double& Value, double LValue, double RValue,
                          const TParameters& Parameters, bool& Done) override;

    // Position of the type name "double" (the type of folded constants).
    std::int32_t DoubleTypeIndex() const { return typeIndex_[8]; }
    std::int32_t ByteTypeIndex() const { return typeIndex_[1]; }

protected:
    enum BuiltIn : std::int32_t {
        biMultiply = 1,
        biDivide,
        biNot,
        biAnd,
        biOr,
        biXor,
        biShl,
        biShr,
    };

    void ParseText(const std::string& Text, TScript& Script, bool IsParameterList, SubScripts& Scripts) override;
    void OptimizeScript(TScript& Script, TScript& Optimized) override;
    // Compiles the text inside a pair of grouping brackets.
    virtual void CompileBracket(const std::string& Text, TScript& Script, SubScripts& Scripts);
    // Removes the type name that begins the text; answers its position, or
    // that of "byte" when the text begins with none.
    virtual std::int32_t ReadTypePrefix(std::string& Text) const;

    // A cursor inside a script being evaluated: its bytes and the end of the
    // span that the current instruction may not cross.
    struct Cursor {
        std::uint8_t* base;
        std::int32_t pos;
        std::int32_t end;

        // Each checks that what it reads lies inside the span and raises
        // "Błędny skrypt" otherwise. They run for every instruction of every
        // record, hence inline.
        std::int32_t Opcode() const
        {
            if (end - pos < 4)
                BadScript();
            return expression_script::ReadInt(base + pos);
        }
        double TakeConstant()
        {
            if (end - pos < 12)
                BadScript();
            const double value = expression_script::ReadDouble(base + pos + 4);
            pos += 12;
            return value;
        }
        std::string_view TakeText();
        // Steps over a nested script behind its opcode; answers its start.
        std::uint8_t* TakeScript(std::int32_t& Length);
    };
    [[noreturn]] static void BadScript();
    struct Term {
        bool negative;
        std::int32_t typeIndex;
    };
    // Calls Visit(term, cursor over its instructions) for every term of a script.
    template <typename Visit>
    static void ForEachTerm(std::uint8_t* Script, std::int32_t Length, Visit&& visit);
    virtual double CallFunction(Cursor& At, std::int32_t TypeIndex, double LValue);
    virtual void ReadParameters(std::uint8_t* List, std::int32_t Length, TParameters& Parameters);
    void PrepareSubScripts(std::uint8_t* Script, std::int32_t Length);
    // The call's answer: the host's event first, then the built-in
    // evaluation; "Nieznana funkcja" when neither answers.
    double Answer(std::int32_t Index, std::int32_t TypeIndex, double LValue, double RValue,
                  const TParameters& Parameters);
    // Decodes a script that only this parser changes; nullptr for one that
    // must be walked as bytes (it raises its error when evaluated).
    std::unique_ptr<TScriptPlan> MakePlan(TScript& Script);
    double ExecutePlan(TScriptPlan& Plan);
    double ExecuteScript(std::uint8_t* Script, std::int32_t Length);
    void ExecuteInstruction(Cursor& At, std::int32_t TypeIndex, double& Register);
    std::int32_t ReadFunctionIndex(Cursor& At) const
    {
        if (At.Opcode() != expression_script::opCall || At.end - At.pos < 8)
            BadScript();
        const std::int32_t index = expression_script::ReadInt(At.base + At.pos + 4);
        if (index < 0 || index >= static_cast<std::int32_t>(Functions().size()))
            BadScript();
        At.pos += 8;
        return index;
    }

private:
    // Lends the parameter list of one nesting level for the length of a call.
    class ParameterLease {
    public:
        explicit ParameterLease(TParser& parser) : parser_(parser) {}
        ~ParameterLease()
        {
            if (taken_)
                --parser_.parameterDepth_;
        }
        TParameters& Take();

    private:
        TParser& parser_;
        bool taken_ = false;
    };
    using PlanFound = std::vector<std::pair<std::int32_t, TScriptPlan::Script*>>;
    TScriptPlan::Script* DecodePlanScript(TScriptPlan& Plan, std::uint8_t* Script, std::int32_t Length,
                                          bool IsParameterList);
    TScriptPlan::Instr DecodePlanCall(TScriptPlan& Plan, Cursor& At, std::uint8_t* Script, PlanFound& Found);
    double RunPlanScript(TScriptPlan::Script& Script);
    static void FlattenPlanScript(TScriptPlan::Script& Script, std::vector<TScriptPlan::Step>& Steps);
    double RunPlanSteps(const std::vector<TScriptPlan::Step>& Steps);
    double RunPlanCall(const TScriptPlan::Instr& Call, std::int32_t TypeIndex, double LValue);
    // The parser's own answer to a call of a decoded script that the host left.
    double AnswerOwn(const TScriptPlan::Instr& Call, double LValue, double RValue);
    double RunPlanCallWithParameters(const TScriptPlan::Instr& Call, std::int32_t TypeIndex, double LValue);
    void RunPlanParameters(TScriptPlan::Script& List, TParameters& Parameters);

    struct OptimizedTerm;
    struct OptimizeScriptData;
    void OptimizeInstruction(Cursor& At, std::int32_t TypeIndex, OptimizeScriptData& Data);
    bool OptimizeParameters(std::uint8_t* List, std::int32_t Length, TScript& Optimized);
    bool OptimizeParameter(Cursor& At, OptimizedTerm& Term);
    bool IsConstantCall(Cursor At, bool HasPending, double Pending, std::int32_t TypeIndex, double& Value);
    // Copies a call with its operand, the operand's nested script replaced by
    // its optimized form.
    void CopyCall(Cursor& At, OptimizedTerm& Term);
    static TScript Assemble(const std::vector<std::unique_ptr<OptimizedTerm>>& Terms);
    void SkipCall(Cursor& At);

    std::array<std::int32_t, 9> functionIndex_{};
    std::array<std::int32_t, 9> typeIndex_{};
    // Parameter lists are read into these, one per nesting level, so that
    // evaluating a record allocates nothing once the first record is done.
    std::vector<std::unique_ptr<TParameters>> parameterPool_;
    std::size_t parameterDepth_ = 0;
    TScriptPlan::Evaluation planEvaluate_ = nullptr;
    int executeDepth_ = 0;
    int parseDepth_ = 0;
};
