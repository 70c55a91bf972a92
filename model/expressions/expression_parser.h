#pragma once
// The formula compiler and evaluator with the eight basic operators. A
// formula is compiled once into a script and the script evaluated once per
// record; every call goes first to the host's OnFunction and only then to the
// parser's own evaluation.
#include "model/expressions/expression_custom_parser.h"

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
    // The parser's own answer to a call the host left unanswered, chosen once
    // per call when the script is decoded (the entry's position is passed for
    // the answers that still look it up).
    using Own = double (*)(TParser& Parser, std::int32_t FunctionIndex, double LValue, double RValue);
    struct Script;
    struct Instr {
        std::int32_t op = 0;
        std::int32_t index = 0;
        bool parameters = false;
        double value = 0.0;
        Own own = nullptr;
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
        std::vector<Script*> prepare; // the offset list, in its order
        std::vector<Term> terms;
        double slot = 0.0;
    };
    std::vector<std::unique_ptr<Script>> scripts; // scripts[0] is the whole one
    // The same evaluation as one straight sequence: every nested script
    // before the terms that read its result, every call after its operand.
    // A term's end rides on its last step and a script's start on the store
    // of the one before, so that a record walks as few steps as it can.
    struct Step {
        // The kinds that set the register come in three forms each, in the
        // order of End: leaving the term open, ending it by adding the
        // register to the sum, and ending it by subtracting (kind + End).
        enum End : std::uint8_t { Open, Add, Subtract };
        enum Kind : std::uint8_t {
            Value,                 // the register := a constant
            SlotValue = Value + 3, // the register := a sub-expression's result
            Keep = SlotValue + 3,  // the register as it stands
            // The outermost call of a chain: its answer is the register.
            SetNone = Keep + 3,        // without a right value
            SetConstant = SetNone + 3, // with a constant right value
            SetSlot = SetConstant + 3, // with a sub-expression's result
            SetChained = SetSlot + 3,  // with the answer of the link before it
            SetParameters = SetChained + 3,
            // An inner link of a chain: its answer is the next link's right
            // value (the same order as above).
            CallNone = SetParameters + 3,
            CallConstant,
            CallSlot,
            CallChained,
            CallParameters,
            Store,  // a script's sum into its result slot; the next one starts
            Return, // after the whole script's store
        } kind = Value;
        // The two commonest own answers are given in the loop, without a call.
        enum Answer : std::uint8_t { Called, Multiply, Divide } answer = Called;
        std::int32_t typeIndex = 0;
        std::int32_t index = 0;
        double value = 0.0;
        double* slot = nullptr;
        Own own = nullptr;
        const Instr* call = nullptr;
    };
    std::vector<Step> steps;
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
    // Chooses the own answer of an entry by its built-in code; nullptr
    // leaves the call to the virtual evaluation.
    using OwnResolver = TScriptPlan::Own (*)(std::int32_t BuiltIn);
    // Decodes a script that only this parser changes; nullptr for one that
    // must be walked as bytes (it raises its error when evaluated). Only a
    // parser that knows nothing overrides its evaluation may pass a resolver.
    std::unique_ptr<TScriptPlan> MakePlan(TScript& Script, OwnResolver Resolve = nullptr);
    // The direct answers of this class's eight operators.
    static TScriptPlan::Own BasicOwnAnswer(std::int32_t BuiltIn);
    static double MultiplyAnswer(TParser& Parser, std::int32_t FunctionIndex, double LValue, double RValue);
    static double DivideAnswer(TParser& Parser, std::int32_t FunctionIndex, double LValue, double RValue);
    double ExecutePlan(TScriptPlan& Plan)
    {
        RunPlanSteps(Plan.steps);
        return Plan.scripts.front()->slot; // the whole script's sum, stored last
    }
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
    void RunPlanSteps(const std::vector<TScriptPlan::Step>& Steps);
    // The answer of a call the host left, through the virtual evaluation.
    static double VirtualOwnAnswer(TParser& Parser, std::int32_t FunctionIndex, double LValue, double RValue);
    double RunPlanCall(const TScriptPlan::Instr& Call, std::int32_t TypeIndex, double LValue);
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
    OwnResolver planResolve_ = nullptr; // while decoding
    int executeDepth_ = 0;
    int parseDepth_ = 0;
    // How deep the evaluation of each sub-script of the compilation nests,
    // by its number, and of the script compiled last.
    std::vector<int> nesting_;
    int lastNesting_ = 0;
};
