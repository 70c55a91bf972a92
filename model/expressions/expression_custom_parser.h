#pragma once
// The base of the formula parsers: the table of functions (operators,
// functions, constants and the host's own names all live in it), the table of
// type names, and the text rules of the language: how a token is classified
// and which token may follow which.
#include "model/expressions/expression_script.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TFunctionEntry {
    // Owned by whoever registered the entry; always holds the entry's current
    // position in the table (-1 once the entry is deleted).
    std::int32_t* Index = nullptr;
    std::string Name; // lower case
    bool NeedsLeft = false;
    bool NeedsRight = false;
    bool Pure = false;
    std::int32_t ParameterCount = 0;
    // The parser's own meaning of the entry (0: none); lets the built-in
    // evaluation dispatch on one integer instead of comparing positions.
    std::int32_t BuiltIn = 0;
};
using TFunctions = std::vector<TFunctionEntry>;

struct TTypeEntry {
    std::int32_t* Index = nullptr;
    std::string Name; // lower case
};
using TTypes = std::vector<TTypeEntry>;

enum class TTokenKind { Bracketed, String, Number, FunctionName, Unknown };

struct TToken {
    TTokenKind Kind = TTokenKind::Unknown;
    double Number = 0.0;
    std::string Text; // the literal's value for a string
    std::int32_t Function = -1;
};

// What the previous token of a term was, for the syntax check.
struct TSyntaxState {
    enum Kind { Start, Value, Function } kind = Start;
    std::int32_t entry = -1;
};

enum class TSyntaxToken { Operand, SubExpression, Function, ParameterList, End };

class TCustomParser {
public:
    TCustomParser();
    virtual ~TCustomParser();
    TCustomParser(const TCustomParser&) = delete;
    TCustomParser& operator=(const TCustomParser&) = delete;

    virtual void AddFunction(std::int32_t& Index, std::string_view Name, bool NeedsLeft, bool NeedsRight, bool Pure,
                             std::int32_t ParameterCount);
    virtual bool DeleteFunction(std::int32_t Index);
    virtual std::int32_t FindFunction(std::string_view Name) const;
    virtual void SortFunctions();

    virtual void AddType(std::int32_t& Index, std::string_view Name);
    virtual bool DeleteType(std::int32_t Index);
    virtual std::int32_t FindType(std::string_view Name) const;
    virtual void SortTypes();

    virtual void Compile(const std::string& Text, TScript& Script) = 0;
    virtual double Execute(TScript& Script) = 0;
    virtual void OptimizeTo(TScript& Script, TScript& Optimized) = 0;
    virtual void OptimizeInPlace(TScript& Script) = 0;
    virtual bool IsConstantScript(const TScript& Script) const = 0;
    virtual void EvaluateFunction(std::int32_t FunctionIndex, double& Value, double LValue, double RValue,
                                  const TParameters& Parameters, bool& Done) = 0;

    const TFunctions& Functions() const { return functions_; }
    const TTypes& Types() const { return types_; }

    TFunctionEvent OnFunction;

    // Bracket pairs; a host may change them before compiling.
    char GroupOpen = '(';
    char GroupClose = ')';
    char ParameterOpen = '[';
    char ParameterClose = ']';
    // Numbers in formula texts are written with this separator; it starts as
    // the user's regional setting and is never taken from the C locale.
    char DecimalSeparator = '.';

protected:
    using SubScripts = std::vector<TScript>;
    virtual void ParseText(const std::string& Text, TScript& Script, bool IsParameterList, SubScripts& Scripts) = 0;
    virtual void OptimizeScript(TScript& Script, TScript& Optimized) = 0;
    virtual void RemoveFunctionEntry(std::int32_t Position);
    virtual void RemoveTypeEntry(std::int32_t Position);
    virtual void CheckSyntax(TSyntaxState& State, TSyntaxToken NewToken, std::int32_t Entry) const;
    virtual TToken ClassifyToken(std::string_view Text) const;

    // Marks the entry just registered as one of the parser's own.
    void SetBuiltIn(std::int32_t Position, std::int32_t Code);
    bool FunctionsSorted() const { return functionsSorted_; }
    // Changes with every change of the function table, so that a decoded
    // script can tell that its positions may be stale.
    std::uint64_t TableGeneration() const { return tableGeneration_; }
    bool TypesSorted() const { return typesSorted_; }

private:
    TFunctions functions_;
    TTypes types_;
    bool functionsSorted_ = false;
    bool typesSorted_ = false;
    std::uint64_t tableGeneration_ = 0;
};

namespace expression_text {
// Number of characters (code points) of a UTF-8 text.
std::size_t Length(std::string_view text);
} // namespace expression_text
