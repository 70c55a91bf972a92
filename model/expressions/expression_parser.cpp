/*
 * Compiles a formula text into a byte script, runs it, and folds its constant parts. Compile cuts
 * the text into terms joined by + and -, and a bracket becomes a nested script of its own. A
 * script runs either as bytes through Execute or as a plan that MakePlan decodes from them; both
 * ways run nested scripts first, leave each result in that script's slot and then sum the terms. A
 * call asks OnFunction first and the parser's own functions after it. Scripts and plans hold
 * function positions, so sorting or changing the table makes them stale.
 */
#include "model/expressions/expression_parser.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

using namespace expression_script;

namespace expression_numbers {

// Rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. On false, for infinities,
// not-a-numbers and values out of range, result is left untouched.
bool RoundToInt64(double value, std::int64_t& result)
{
    if (!std::isfinite(value))
        return false;
    // The default rounding mode rounds half to even; the parser never
    // changes it.
    const double rounded = std::nearbyint(value);
    // The bounds are -2^63 and 2^63. The lower one fits the type and passes; the upper one is one
    // more than the largest int64, hence the >=.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return false;
    result = static_cast<std::int64_t>(rounded);
    return true;
}

} // namespace expression_numbers

using expression_numbers::RoundToInt64;

namespace {

const char* const kBadScript = "Błędny skrypt";
const char* const kNeedFunction = "Wymagana jest funkcja lub wyrażenie";
const char* const kBracketExpected = "Oczekiwany jest znak nawiasu";
// Deeper nesting than any formula needs would only exhaust the stack.
constexpr int kMaxParseDepth = 200;
constexpr const char* kTooDeep = "Wyrażenie zawiera zbyt wiele zagnieżdżonych nawiasów";
// The byte walk and the optimizer share this limit and the counter executeDepth_; reaching it is
// reported as a bad script.
constexpr int kMaxExecuteDepth = 1000;

// The answer of the bit operations when an operand has no 64-bit integer value or a shift count
// has no meaning.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cast matters where char is signed: the bytes of non-ASCII letters would be negative there
// and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Replaces every bracketed group, outermost and leftmost first, by what the
// callback makes of the text inside it.
template <typename Replace>
std::string MatchBrackets(std::string text, char open, char close, Replace replace)
{
    // Each replacement starts the scan again from the front, so the callback's marker must not
    // hold the bracket characters themselves. "(1+2)*(3)" becomes "{0}*(3)" and then "{0}*{1}".
    for (;;) {
        std::size_t opens = 0;
        std::size_t closes = 0;
        std::size_t first = std::string::npos;
        bool replaced = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == open) {
                if (opens == 0)
                    first = i;
                ++opens;
            } else if (text[i] == close) {
                ++closes;
                // "a)(b" is refused here at its first bracket, though the two counts would match
                // by the end.
                if (closes > opens)
                    throw EParseError(kBracketExpected);
            } else {
                continue;
            }
            // Equal counts mean that the group opened at first has just closed. Groups inside it
            // stay in the text handed to the callback, which deals with them in its own turn.
            if (opens > 0 && opens == closes) {
                std::string marker = replace(text.substr(first + 1, i - first - 1));
                text = text.substr(0, first) + marker + text.substr(i + 1);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            if (opens != closes)
                throw EParseError(kBracketExpected);
            return text;
        }
    }
}

// Cuts the text before every separator found outside quoted spans; each
// separator stays at the start of its piece. When signsStay is set, the
// separators that lead the text (before anything else but blanks) cut
// nothing, so that "--5" stays one term while "5--3" holds an empty one.
std::vector<std::string> Split(std::string_view text, const std::vector<std::string_view>& separators, bool signsStay)
{
    // Marks the spans between pairs of quotes, the quotes included. 'a''b' counts as two spans
    // side by side, so a doubled quote needs no special care. A quote without a partner marks
    // nothing.
    std::vector<bool> quoted(text.size(), false);
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\'')
            continue;
        if (open == std::string_view::npos) {
            open = i;
        } else {
            for (std::size_t j = open; j <= i; ++j)
                quoted[j] = true;
            open = std::string_view::npos;
        }
    }

    std::vector<std::size_t> cuts;
    // With signsStay unset, a separator at the very start cuts as well; the empty piece before it
    // is dropped below.
    bool content = !signsStay;
    for (std::size_t i = 0; i < text.size();) {
        if (!quoted[i]) {
            const std::string_view* match = nullptr;
            // The first separator that fits wins, so function names must come longest first. No
            // blank is needed around a name: "6and3" falls into "6" and "and3".
            for (const auto& separator : separators) {
                if (!separator.empty() && text.size() - i >= separator.size() &&
                    text.compare(i, separator.size(), separator) == 0) {
                    match = &separator;
                    break;
                }
            }
            if (match) {
                if (content)
                    cuts.push_back(i);
                // Steps over the whole match, so that a shorter name inside it does not cut again,
                // as the "or" in "xor" would.
                i += match->size();
                continue;
            }
        }
        if (!IsBlank(text[i]))
            content = true;
        ++i;
    }

    std::vector<std::string> pieces;
    std::size_t from = 0;
    // The end of the text acts as the last cut. "5--3" gives "5", "-" and "-3"; the lone "-" is
    // kept here and refused by ParseText as a term without a value.
    cuts.push_back(text.size());
    for (std::size_t cut : cuts) {
        std::string piece = Trim(text.substr(from, cut - from));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        from = cut;
    }
    return pieces;
}

struct ScriptError {
    [[noreturn]] static void Raise() { throw EParseError(kBadScript); }
};

// The byte readers call this before they use a length or an offset taken from a script.
void Need(bool condition)
{
    if (!condition)
        ScriptError::Raise();
}

// Checks the header of a nested script of `available` bytes and answers its
// total length.
std::int32_t CheckedLength(const std::uint8_t* script, std::int64_t available)
{
    // The fields may be read only once it is known that a header fits. The total may be less than
    // available; the bytes after it are left to the caller.
    Need(available >= kHeaderSize);
    const std::int32_t total = ReadInt(script + kTotalLengthOffset);
    Need(total >= kHeaderSize && total <= available);
    const std::int32_t count = ReadInt(script + kSubScriptCountOffset);
    // The count is widened before the multiplication, so that a huge one cannot overflow and slip
    // under the total.
    Need(count >= 0 && kHeaderSize + 4 * static_cast<std::int64_t>(count) <= total);
    return total;
}

// Counts a level for as long as the object lives, also when an exception ends it. At the limit the
// constructor throws before it counts, and as no destructor runs then, the counter stays balanced.
struct DepthGuard {
    int& depth;
    DepthGuard(int& d, int limit, const char* message) : depth(d)
    {
        if (depth >= limit)
            throw EParseError(message);
        ++depth;
    }
    ~DepthGuard() { --depth; }
};

// Shared by the calls that have no parameter list.
const TParameters kNoParameters;

} // namespace

// The slots of functionIndex_ have fixed roles: slot 0 is the "{" that marks a sub-script in the
// text being parsed, slots 1 to 8 are the operators. The table keeps pointers to these slots and
// sorting rewrites them, so code must read a slot anew and not keep its number across a sort.
TParser::TParser()
{
    auto add = [this](std::int32_t slot, const char* name, bool left, bool right, bool pure, std::int32_t code) {
        AddFunction(functionIndex_[static_cast<std::size_t>(slot)], name, left, right, pure, 0);
        // Must follow AddFunction, which puts the position into the slot.
        SetBuiltIn(functionIndex_[static_cast<std::size_t>(slot)], code);
    };
    add(0, "{", false, false, false, 0);
    add(1, "*", true, true, true, biMultiply);
    add(2, "/", true, true, true, biDivide);
    add(3, "not", false, true, true, biNot);
    add(4, "and", true, true, true, biAnd);
    add(5, "or", true, true, true, biOr);
    add(6, "xor", true, true, true, biXor);
    add(7, "shl", true, true, true, biShl);
    add(8, "shr", true, true, true, biShr);

    static const char* const types[] = {"shortint", "byte",  "smallint", "word",  "integer",
                                        "longword", "int64", "single",   "double"};
    // There are nine names, so typeIndex_ may hold at most nine slots.
    for (std::size_t i = 0; i < typeIndex_.size(); ++i)
        AddType(typeIndex_[i], types[i]);
}

TParser::~TParser() = default;

// ---------------------------------------------------------------- compiler

void TParser::Compile(const std::string& Text, TScript& Script)
{
    // The table holds lower-case names, so the whole text is lowered once here, quoted texts
    // included.
    const std::string text = Utf8Lower(Trim(Text));
    if (text.empty())
        throw EParseError("Wyrażenie nie zawiera danych");
    // Braces are kept for the markers that ParseText puts in place of brackets; one typed in a
    // formula could name a sub-script by its number.
    if (text.find_first_of("{}") != std::string::npos)
        throw EParseError("\"" + text + "\" zawiera nieprawidłowy znak");
    // Sorting must come before the parse, which takes the first name that fits and writes
    // positions into the script. Scripts compiled before a sort hold the old positions.
    if (!FunctionsSorted())
        SortFunctions();
    if (!TypesSorted())
        SortTypes();
    SubScripts scripts;
    // The parse fills a local script, so that Script keeps its content if the text is refused.
    TScript compiled;
    nesting_.clear();
    ParseText(text, compiled, false, scripts);
    Script = std::move(compiled);
}

// Sub-scripts of all depths go into the same Scripts, so a marker's number means the same script
// wherever it stands.
void TParser::CompileBracket(const std::string& Text, TScript& Script, SubScripts& Scripts)
{
    ParseText(Text, Script, false, Scripts);
}

// Cuts off the first type name in table order that the text starts with and answers its position:
// "double 3" leaves " 3", which the caller trims. Without one the text is unchanged and
// ByteTypeIndex() is the answer. The evaluator does not convert values by type; it hands the type
// on with calls and parameters.
std::int32_t TParser::ReadTypePrefix(std::string& Text) const
{
    const TTypes& types = Types();
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string& name = types[i].Name;
        if (!name.empty() && Text.compare(0, name.size(), name) == 0) {
            Text.erase(0, name.size());
            return static_cast<std::int32_t>(i);
        }
    }
    return ByteTypeIndex();
}

// Brackets are first replaced by markers that hold a number in Scripts, so the remaining text is
// flat and can be cut at its separators. "2*((1+3))" becomes "2*{1}", the inner bracket having
// taken number 0, and "f[3]" becomes "f{#0}", where the # stands for a parameter list.
void TParser::ParseText(const std::string& Text, TScript& Script, bool IsParameterList, SubScripts& Scripts)
{
    DepthGuard depth(parseDepth_, kMaxParseDepth, kTooDeep);

    // Each sub-script's nesting is kept by its number, for the term that
    // holds it.
    auto keep = [&](TScript&& sub) {
        // An inner script is pushed before the one around it, so numbers grow outwards. At this
        // point lastNesting_ still holds the depth of the script just parsed.
        Scripts.push_back(std::move(sub));
        nesting_.resize(Scripts.size(), 0);
        nesting_.back() = lastNesting_;
        return std::to_string(Scripts.size() - 1);
    };
    std::string text = MatchBrackets(Text, GroupOpen, GroupClose, [&](const std::string& inner) {
        TScript sub;
        lastNesting_ = 0;
        CompileBracket(inner, sub, Scripts);
        return "{" + keep(std::move(sub)) + "}";
    });
    // Groups are replaced before lists, so a group inside a list is already a marker and the list
    // cannot be cut at a comma within it.
    text = MatchBrackets(std::move(text), ParameterOpen, ParameterClose, [&](const std::string& inner) {
        TScript sub;
        ParseText(inner, sub, true, Scripts);
        return "{#" + keep(std::move(sub)) + "}";
    });
    // How deep the evaluation of this script nests: a call that is the
    // right operand of the call before it, and a sub-script, each take a
    // level on top of the levels around them. One limit for all of them,
    // refused here, keeps the evaluator's recursion within the stack.
    int nesting = 0;

    static const std::vector<std::string_view> kTermSeparators{"-", "+"};
    static const std::vector<std::string_view> kParameterSeparators{",", ";"};
    const auto pieces = Split(text, IsParameterList ? kParameterSeparators : kTermSeparators, true);

    // The names stand in table order, so an index into them is also a function's position. The
    // views point into the table, which must not change during the parse.
    std::vector<std::string_view> names;
    for (const auto& entry : Functions())
        names.push_back(entry.Name);
    const std::int32_t marker = functionIndex_[0];

    TScriptWriter writer;
    for (const std::string& piece : pieces) {
        std::size_t i = 0;
        // Split leaves each separator at the head of its piece; it is stepped over here.
        if (IsParameterList)
            while (i < piece.size() && (piece[i] == ',' || piece[i] == ';' || IsBlank(piece[i])))
                ++i;
        bool negative = false;
        // Each minus flips the sign, so "--5" is positive and "-+5" negative.
        while (i < piece.size() && (piece[i] == '-' || piece[i] == '+' || IsBlank(piece[i]))) {
            if (piece[i] == '-')
                negative = !negative;
            ++i;
        }
        std::string rest = Trim(std::string_view(piece).substr(i));
        const std::int32_t typeIndex = ReadTypePrefix(rest);
        rest = Trim(rest);

        // In a list, an element that is not a plain number, text or function name is compiled as
        // an expression of its own: in "f[2*3,5]" the first element becomes a marker and the 5
        // stays a constant.
        if (IsParameterList && !rest.empty()) {
            const TToken token = ClassifyToken(rest);
            if (token.Kind == TTokenKind::Unknown) {
                TScript sub;
                ParseText(rest, sub, false, Scripts);
                rest = "{" + keep(std::move(sub)) + "}";
            }
        }
        // Catches a term made of signs or separators alone, such as the middle piece of "5--3".
        if (rest.empty())
            throw EParseError(kNeedFunction);

        writer.BeginTerm(negative, typeIndex);
        TSyntaxState state;
        int chain = 0; // calls in a row, each the right operand of the one before
        // parseDepth_ already counts this script. In "not not 5" the second call is nested in the
        // first, so nest sees 1 and then 2; the constant after them sets chain back to 0.
        auto nest = [&](int levels) {
            nesting = std::max(nesting, levels);
            if (nesting + parseDepth_ > kMaxParseDepth)
                throw EParseError(kTooDeep);
        };
        // Each part starts with a function name or is a lone operand: "2*not 3" gives "2", "*" and
        // "not 3".
        for (const std::string& part : Split(rest, names, false)) {
            std::string_view remainder = part;
            std::int32_t entry = -1;
            // Tries the names in the same order as Split, so both agree on which name a part
            // begins with.
            for (std::size_t n = 0; n < names.size(); ++n) {
                if (!names[n].empty() && remainder.substr(0, names[n].size()) == names[n]) {
                    entry = static_cast<std::int32_t>(n);
                    break;
                }
            }
            if (entry >= 0) {
                remainder.remove_prefix(names[static_cast<std::size_t>(entry)].size());
                while (!remainder.empty() && IsBlank(remainder.front()))
                    remainder.remove_prefix(1);
                if (entry == marker) {
                    const bool list = !remainder.empty() && remainder.front() == '#';
                    if (list)
                        remainder.remove_prefix(1);
                    CheckSyntax(state, list ? TSyntaxToken::ParameterList : TSyntaxToken::SubExpression, -1);
                    // Nine digits fit the number without overflow, and the closing brace and the
                    // range are checked before Scripts is indexed.
                    std::size_t number = 0;
                    std::size_t digits = 0;
                    while (digits < remainder.size() && remainder[digits] >= '0' && remainder[digits] <= '9' &&
                           digits < 9)
                        number = number * 10 + static_cast<std::size_t>(remainder[digits++] - '0');
                    if (digits == 0 || digits >= remainder.size() || remainder[digits] != '}' ||
                        number >= Scripts.size())
                        throw EParseError("\"" + Text + "\" zawiera nieprawidłowy znak");
                    remainder.remove_prefix(digits + 1);
                    // The sub-script takes a level above the calls waiting for it and brings its
                    // own depth along: after one open call, a bracket of depth 2 needs 1 + 1 + 2 =
                    // 4 levels.
                    nest(chain + 1 + (number < nesting_.size() ? nesting_[number] : 0));
                    chain = 0;
                    if (list)
                        writer.ParameterList(Scripts[number]);
                    else
                        writer.SubExpression(Scripts[number]);
                } else {
                    CheckSyntax(state, TSyntaxToken::Function, entry);
                    nest(++chain);
                    writer.Call(entry);
                }
            }
            // What is left after the name is its operand, as the 3 in "not 3".
            const std::string rem = Trim(remainder);
            if (rem.empty())
                continue;
            const TToken token = ClassifyToken(rem);
            chain = 0;
            if (token.Kind == TTokenKind::Number) {
                CheckSyntax(state, TSyntaxToken::Operand, -1);
                writer.Constant(token.Number);
            } else if (token.Kind == TTokenKind::String) {
                // Texts bypass CheckSyntax: in a list they become a parameter, while in an
                // ordinary term the evaluation steps over them.
                writer.Text(token.Text);
            } else {
                throw EParseError("Nieznany identyfikator: \"" + rem + "\"");
            }
        }
        CheckSyntax(state, TSyntaxToken::End, -1);
        writer.EndTerm();
    }
    Script = writer.Finish();
    // Set last, because the sub-scripts parsed above have overwritten it with their own depths;
    // the enclosing parse reads it in keep.
    lastNesting_ = nesting;
}

// --------------------------------------------------------------- evaluator

void TParser::BadScript() { throw EParseError(kBadScript); }

// A text is its opcode, a length and that many bytes. Comparing the length with what remains, and
// not adding it to the position, keeps a huge one from overflowing the check. The view points into
// the script and lives no longer than its bytes.
std::string_view TParser::Cursor::TakeText()
{
    Need(end - pos >= 8);
    const std::int32_t length = ReadInt(base + pos + 4);
    Need(length >= 0 && length <= end - pos - 8);
    const std::string_view text(reinterpret_cast<const char*>(base + pos + 8), static_cast<std::size_t>(length));
    pos += 8 + length;
    return text;
}

// Answers a pointer into the enclosing script and not a copy, because a nested script's result
// slot is written and read in place.
std::uint8_t* TParser::Cursor::TakeScript(std::int32_t& Length)
{
    std::uint8_t* script = base + pos + 4;
    Length = CheckedLength(script, static_cast<std::int64_t>(end) - pos - 4);
    pos += 4 + Length;
    return script;
}

// Length must have passed CheckedLength, since the sub-script count is used unchecked here. A term
// cannot be shorter than its header, which also makes sure that the loop moves on, and the cursor
// given to the visitor ends with its term.
template <typename Visit>
void TParser::ForEachTerm(std::uint8_t* Script, std::int32_t Length, Visit&& visit)
{
    std::int32_t pos = kHeaderSize + 4 * ReadInt(Script + kSubScriptCountOffset);
    while (pos < Length) {
        Need(Length - pos >= kTermHeaderSize);
        const std::int32_t termLength = ReadInt(Script + pos);
        Need(termLength >= kTermHeaderSize && termLength <= Length - pos);
        const Term term{ReadInt(Script + pos + 4) != 0, ReadInt(Script + pos + 8)};
        Cursor at{Script, pos + kTermHeaderSize, pos + termLength};
        visit(term, at);
        pos += termLength;
    }
}

// A run writes the results of nested scripts into the script's own bytes, so Script is not
// constant and two threads cannot run the same one at once.
double TParser::Execute(TScript& Script)
{
    const std::int32_t total = CheckedLength(Script.data(), static_cast<std::int64_t>(Script.size()));
    return ExecuteScript(Script.data(), total);
}

// Runs the nested scripts in the order of the offset list and fills their slots before a term
// reads them. An offset into the header or the list itself is refused, so each nested script
// begins later than its parent and the recursion comes to an end.
void TParser::PrepareSubScripts(std::uint8_t* Script, std::int32_t Length)
{
    const std::int32_t count = ReadInt(Script + kSubScriptCountOffset);
    const std::int32_t header = kHeaderSize + 4 * count;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t offset = ReadInt(Script + kHeaderSize + 4 * i);
        Need(offset >= header && offset < Length);
        std::uint8_t* nested = Script + offset;
        const std::int32_t length = CheckedLength(nested, Length - offset);
        WriteDouble(nested + kResultSlotOffset, ExecuteScript(nested, length));
    }
}

// Terms are added up by sign, and inside a term the register is worked from left to right. "2*3-4"
// sets 2, calls * with 2 and 3, adds 6, then subtracts 4 and gives 2.
double TParser::ExecuteScript(std::uint8_t* Script, std::int32_t Length)
{
    DepthGuard depth(executeDepth_, kMaxExecuteDepth, kBadScript);
    PrepareSubScripts(Script, Length);
    double sum = 0.0;
    // The value is not cleared between terms: a call that begins a term
    // receives the previous term's value as its left operand.
    double value = 0.0;
    ForEachTerm(Script, Length, [&](const Term& term, Cursor& at) {
        while (at.pos < at.end)
            ExecuteInstruction(at, term.typeIndex, value);
        sum = term.negative ? sum - value : sum + value;
    });
    return sum;
}

// A call reads its own operand from the cursor, so a text or list met here belongs to no call and
// is stepped over with the register unchanged.
void TParser::ExecuteInstruction(Cursor& At, std::int32_t TypeIndex, double& Register)
{
    std::int32_t length;
    switch (At.Opcode()) {
    case opConstant: Register = At.TakeConstant(); return;
    case opCall: Register = CallFunction(At, TypeIndex, Register); return;
    case opText: At.TakeText(); return;
    case opSubExpression: Register = ReadDouble(At.TakeScript(length) + kResultSlotOffset); return;
    case opParameterList: At.TakeScript(length); return;
    default: ScriptError::Raise();
    }
}

// The pool works as a stack with one list for each parameter call in progress. Lists are held by
// pointer because a parameter can itself be a call that grows the pool while the outer list is
// being filled. Clearing a list keeps its memory for the next call.
TParameters& TParser::ParameterLease::Take()
{
    if (parser_.parameterDepth_ == parser_.parameterPool_.size())
        parser_.parameterPool_.push_back(std::make_unique<TParameters>());
    TParameters& list = *parser_.parameterPool_[parser_.parameterDepth_++];
    taken_ = true;
    list.clear();
    return list;
}

// The host's OnFunction is asked first and can take over even a built-in operator by setting done.
// The answer starts out as the right operand, and a call that nobody answers is an error.
inline double TParser::Answer(std::int32_t Index, std::int32_t TypeIndex, double LValue, double RValue,
                              const TParameters& Parameters)
{
    double value = RValue;
    bool done = false;
    if (OnFunction)
        OnFunction(Index, TypeIndex, value, LValue, RValue, Parameters, done);
    if (!done)
        EvaluateFunction(Index, value, LValue, RValue, Parameters, done);
    if (!done)
        throw EParseError("Nieznana funkcja: " + std::to_string(Index));
    return value;
}

// A parameter list takes the place of the right operand, which then stays 0. If the right operand
// is itself a call, that one runs first with the same left value: in "2*not 3", not receives 2 on
// its left, ignores it and gives -4, and * then gives -8.
double TParser::CallFunction(Cursor& At, std::int32_t TypeIndex, double LValue)
{
    const std::int32_t index = ReadFunctionIndex(At);
    const TFunctionEntry& entry = Functions()[static_cast<std::size_t>(index)];
    const bool needsRight = entry.NeedsRight;
    const bool hasParameters = entry.ParameterCount > 0;

    double rvalue = 0.0;
    const TParameters* parameters = &kNoParameters;
    ParameterLease lease(*this);
    std::int32_t length;
    if (hasParameters) {
        if (At.Opcode() != opParameterList)
            BadScript();
        std::uint8_t* list = At.TakeScript(length);
        TParameters& read = lease.Take();
        ReadParameters(list, length, read);
        parameters = &read;
    } else if (needsRight) {
        switch (At.Opcode()) {
        case opConstant: rvalue = At.TakeConstant(); break;
        case opCall: rvalue = CallFunction(At, TypeIndex, LValue); break;
        case opSubExpression: rvalue = ReadDouble(At.TakeScript(length) + kResultSlotOffset); break;
        default: BadScript();
        }
    }
    return Answer(index, TypeIndex, LValue, rvalue, *parameters);
}

// Each instruction in the list becomes one parameter. Calls start with 0 on the left and type 0,
// so nothing passes from one parameter to the next; the term's type goes into TypeIndex.
void TParser::ReadParameters(std::uint8_t* List, std::int32_t Length, TParameters& Parameters)
{
    // The level is counted here because a list does not pass through ExecuteScript.
    DepthGuard depth(executeDepth_, kMaxExecuteDepth, kBadScript);
    PrepareSubScripts(List, Length);
    ForEachTerm(List, Length, [&](const Term& term, Cursor& at) {
        while (at.pos < at.end) {
            TParameter parameter;
            parameter.TypeIndex = term.typeIndex;
            std::int32_t length;
            switch (at.Opcode()) {
            case opConstant: parameter.Number = at.TakeConstant(); break;
            case opCall: parameter.Number = CallFunction(at, 0, 0.0); break;
            case opText:
                parameter.Text = at.TakeText();
                parameter.IsText = true;
                break;
            case opSubExpression: parameter.Number = ReadDouble(at.TakeScript(length) + kResultSlotOffset); break;
            default: ScriptError::Raise();
            }
            if (term.negative)
                parameter.Number = -parameter.Number;
            Parameters.push_back(std::move(parameter));
        }
    });
}

// An index outside the table or an entry without a built-in code leaves Done false, so that the
// caller can report an unknown function. The bit operations first round their operands to 64-bit
// integers.
void TParser::EvaluateFunction(std::int32_t FunctionIndex, double& Value, double LValue, double RValue,
                               const TParameters& /*Parameters*/, bool& Done)
{
    if (FunctionIndex < 0 || FunctionIndex >= static_cast<std::int32_t>(Functions().size()))
        return;
    const std::int32_t code = Functions()[static_cast<std::size_t>(FunctionIndex)].BuiltIn;
    switch (code) {
    case biMultiply: Value = LValue * RValue; break;
    case biDivide: Value = LValue / RValue; break;
    case biNot: {
        std::int64_t r;
        // Inverts all 64 bits, so not 5 gives -6 and not 0 gives -1.
        Value = RoundToInt64(RValue, r) ? static_cast<double>(~r) : kNaN;
        break;
    }
    case biAnd:
    case biOr:
    case biXor:
    case biShl:
    case biShr: {
        std::int64_t l;
        std::int64_t r;
        if (!RoundToInt64(LValue, l) || !RoundToInt64(RValue, r)) {
            Value = kNaN;
            break;
        }
        if (code == biAnd) {
            Value = static_cast<double>(l & r);
        } else if (code == biOr) {
            Value = static_cast<double>(l | r);
        } else if (code == biXor) {
            Value = static_cast<double>(l ^ r);
        } else if (r < 0 || r > 127) {
            // Counts from 64 to 127 shift every bit out; others have no meaning.
            Value = kNaN;
        } else if (r >= 64) {
            // C++ leaves a shift of a 64-bit value by 64 or more undefined, so the answer is given
            // directly.
            Value = 0.0;
        } else {
            // Shifting unsigned bits fills the gap with zeros: a left value of -1 shifted right by
            // 63 gives 1. Turning the bits back into a signed number makes 1 shl 63 come out
            // negative.
            const auto bits = static_cast<std::uint64_t>(l);
            const auto shifted = code == biShl ? bits << r : bits >> r;
            Value = static_cast<double>(static_cast<std::int64_t>(shifted));
        }
        break;
    }
    default: return;
    }
    Done = true;
}

// ------------------------------------------------------------ decoded plan

[[noreturn]] static void RaiseUnknownFunction(std::int32_t Index)
{
    throw EParseError("Nieznana funkcja: " + std::to_string(Index));
}

// Goes through the virtual EvaluateFunction, so an override in a derived parser takes part.
// DecodePlanCall falls back on it where the resolver offers nothing.
double TParser::VirtualOwnAnswer(TParser& Parser, std::int32_t FunctionIndex, double LValue, double RValue)
{
    double value = RValue;
    bool done = false;
    Parser.EvaluateFunction(FunctionIndex, value, LValue, RValue, kNoParameters, done);
    if (!done)
        RaiseUnknownFunction(FunctionIndex);
    return value;
}

// FlattenPlanScript compares with the addresses of this function and the next one to choose steps
// that are computed in line.
double TParser::MultiplyAnswer(TParser&, std::int32_t, double LValue, double RValue) { return LValue * RValue; }

double TParser::DivideAnswer(TParser&, std::int32_t, double LValue, double RValue) { return LValue / RValue; }

// Answers a direct route for the built-in codes and null for others. The qualified call skips
// overrides of EvaluateFunction, so this resolver fits only a parser whose override leaves these
// codes alone.
TScriptPlan::Own TParser::BasicOwnAnswer(std::int32_t BuiltIn)
{
    switch (BuiltIn) {
    case biMultiply: return &MultiplyAnswer;
    case biDivide: return &DivideAnswer;
    case biNot:
    case biAnd:
    case biOr:
    case biXor:
    case biShl:
    case biShr:
        return [](TParser& parser, std::int32_t index, double l, double r) {
            double value = r;
            bool done = false;
            parser.TParser::EvaluateFunction(index, value, l, r, kNoParameters, done);
            if (!done)
                RaiseUnknownFunction(index);
            return value;
        };
    default: return nullptr;
    }
}

// Decodes the script once, into trees and into a flat list of steps. A null answer means that the
// bytes have to be run through Execute instead. DecodePlanCall reads the resolver from a member,
// which is why it is set before decoding. The plan fixes function positions, so it is stale once
// TableGeneration has changed.
std::unique_ptr<TScriptPlan> TParser::MakePlan(TScript& Script, OwnResolver Resolve)
{
    auto plan = std::make_unique<TScriptPlan>();
    planResolve_ = Resolve;
    try {
        const std::int32_t length = CheckedLength(Script.data(), static_cast<std::int64_t>(Script.size()));
        DecodePlanScript(*plan, Script.data(), length, false);
        // The outermost script was pushed first, so it is at the front. The Return added after its
        // steps is what stops RunPlanSteps.
        FlattenPlanScript(*plan->scripts.front(), plan->steps);
        plan->steps.emplace_back().kind = TScriptPlan::Step::Return;
    } catch (const EParseError&) {
        // A script the plan cannot describe is walked as bytes, which raises
        // its error at the moment the evaluation reaches it.
        return nullptr;
    }
    return plan;
}

// The plan owns its scripts through pointers, so decoded stays valid while deeper calls add to the
// vector. found pairs the offset of each sub-expression met in the terms, those serving as a
// call's operand included, with its decoded script.
TScriptPlan::Script* TParser::DecodePlanScript(TScriptPlan& Plan, std::uint8_t* Script, std::int32_t Length,
                                               bool IsParameterList)
{
    Plan.scripts.push_back(std::make_unique<TScriptPlan::Script>());
    TScriptPlan::Script* decoded = Plan.scripts.back().get();
    PlanFound found;
    std::int32_t length;
    ForEachTerm(Script, Length, [&](const Term& term, Cursor& at) {
        TScriptPlan::Term& out = decoded->terms.emplace_back();
        out.negative = term.negative;
        out.typeIndex = term.typeIndex;
        while (at.pos < at.end) {
            TScriptPlan::Instr instr;
            instr.op = at.Opcode();
            switch (instr.op) {
            case opConstant: instr.value = at.TakeConstant(); break;
            case opCall: instr = DecodePlanCall(Plan, at, Script, found); break;
            case opText:
                instr.text = at.TakeText();
                if (!IsParameterList)
                    continue; // a text in an expression term does nothing
                break;
            case opSubExpression: {
                std::uint8_t* nested = at.TakeScript(length);
                instr.script = DecodePlanScript(Plan, nested, length, false);
                found.emplace_back(static_cast<std::int32_t>(nested - Script), instr.script);
                break;
            }
            // A list directly inside a list is refused, as ReadParameters refuses it in the bytes.
            case opParameterList:
                if (IsParameterList)
                    BadScript();
                at.TakeScript(length);
                continue; // skipped by the evaluation
            default: BadScript();
            }
            out.instrs.push_back(std::move(instr));
        }
    });
    // The offset list must name exactly the sub-expressions found, or the
    // bytes say something the plan would not repeat.
    const std::int32_t count = ReadInt(Script + kSubScriptCountOffset);
    if (count != static_cast<std::int32_t>(found.size()))
        BadScript();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t offset = ReadInt(Script + kHeaderSize + 4 * i);
        const auto match = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == offset; });
        if (match == found.end())
            BadScript();
        // Keeps the order of the offset list, so nested scripts run in the order in which
        // PrepareSubScripts runs them.
        decoded->prepare.push_back(match->second);
    }
    return decoded;
}

// Reads a call and its operand the way CallFunction does, but stores them instead of running them;
// a chain of calls becomes a chain of operand nodes. Script is the start of the enclosing script,
// from which the offsets in Found are measured.
TScriptPlan::Instr TParser::DecodePlanCall(TScriptPlan& Plan, Cursor& At, std::uint8_t* Script, PlanFound& Found)
{
    TScriptPlan::Instr call;
    call.op = opCall;
    call.index = ReadFunctionIndex(At);
    const TFunctionEntry& entry = Functions()[static_cast<std::size_t>(call.index)];
    call.own = planResolve_ ? planResolve_(entry.BuiltIn) : nullptr;
    if (!call.own)
        call.own = &VirtualOwnAnswer;
    std::int32_t length;
    if (entry.ParameterCount > 0) {
        if (At.Opcode() != opParameterList)
            BadScript();
        std::uint8_t* list = At.TakeScript(length);
        call.parameters = true;
        call.script = DecodePlanScript(Plan, list, length, true);
    } else if (entry.NeedsRight) {
        auto operand = std::make_unique<TScriptPlan::Instr>();
        operand->op = At.Opcode();
        switch (operand->op) {
        case opConstant: operand->value = At.TakeConstant(); break;
        case opCall: *operand = DecodePlanCall(Plan, At, Script, Found); break;
        case opSubExpression: {
            std::uint8_t* nested = At.TakeScript(length);
            operand->script = DecodePlanScript(Plan, nested, length, false);
            Found.emplace_back(static_cast<std::int32_t>(nested - Script), operand->script);
            break;
        }
        default: BadScript();
        }
        call.operand = std::move(operand);
    }
    return call;
}

// Nested scripts come first, each ending in a Store, so their slots are filled before the terms
// read them. "(1+2)*4" becomes value 1, value 2, store, slot value, call with constant 4, store.
// Parameter lists are not flattened; the step of their call runs the tree.
void TParser::FlattenPlanScript(TScriptPlan::Script& Script, std::vector<TScriptPlan::Step>& Steps)
{
    using Step = TScriptPlan::Step;
    for (TScriptPlan::Script* nested : Script.prepare)
        FlattenPlanScript(*nested, Steps);
    for (const TScriptPlan::Term& term : Script.terms) {
        const std::size_t first = Steps.size();
        for (const TScriptPlan::Instr& instr : term.instrs) {
            Step step;
            step.typeIndex = term.typeIndex;
            if (instr.op == opConstant) {
                step.kind = Step::Value;
                step.value = instr.value;
                Steps.push_back(step);
                continue;
            }
            if (instr.op != opCall) {
                step.kind = Step::SlotValue;
                step.slot = &instr.script->slot;
                Steps.push_back(step);
                continue;
            }
            // A chain of calls, each the right operand of the one before,
            // runs innermost first with the same left value.
            std::vector<const TScriptPlan::Instr*> chain{&instr};
            while (chain.back()->operand && chain.back()->operand->op == opCall)
                chain.push_back(chain.back()->operand.get());
            const TScriptPlan::Instr* innermost = chain.back();
            const TScriptPlan::Instr* operand = innermost->operand.get();
            if (innermost->parameters) {
                step.kind = Step::CallParameters;
                step.call = innermost;
            } else if (!operand) {
                step.kind = Step::CallNone;
            } else if (operand->op == opConstant) {
                step.kind = Step::CallConstant;
                step.value = operand->value;
            } else {
                step.kind = Step::CallSlot;
                step.slot = &operand->script->slot;
            }
            // For "2*not 3" the chain is * and then not. Walked backwards, not is emitted first
            // with its constant 3, and * follows as a chained call that takes the answer of not as
            // its right operand.
            for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
                if (link != chain.rbegin()) {
                    step.kind = Step::CallChained;
                    step.call = nullptr;
                }
                step.index = (*link)->index;
                step.own = (*link)->own;
                step.answer = step.own == &MultiplyAnswer ? Step::Multiply
                              : step.own == &DivideAnswer ? Step::Divide
                                                          : Step::Called;
                Steps.push_back(step);
            }
            Step& outermost = Steps.back();
            // Only the outermost call sets the register. The Set kinds follow the order of the
            // Call kinds but have three forms each: CallSlot is 2 after CallNone, so it becomes
            // SetNone + 6, the plain form of the slot setter.
            outermost.kind = static_cast<Step::Kind>(Step::SetNone + 3 * (outermost.kind - Step::CallNone));
        }
        // The term ends on its last step; a term without one (a lone text)
        // still adds the register as it stands.
        if (Steps.size() == first) {
            Step keep;
            keep.kind = Step::Keep;
            Steps.push_back(keep);
        }
        // The closing step of a term also moves the register into the sum, so a term needs no
        // extra step at its end.
        Step& last = Steps.back();
        last.kind = static_cast<Step::Kind>(last.kind + static_cast<int>(term.negative ? Step::Subtract : Step::Add));
    }
    // The outermost script gets a Store too, so the final result is found in its slot.
    Step store;
    store.kind = Step::Store;
    store.slot = &Script.slot;
    Steps.push_back(store);
}

// Walks the list without a bounds check: Steps must not be empty and must end in Return. The
// result is not returned but left in the slots that the Store steps name.
void TParser::RunPlanSteps(const std::vector<TScriptPlan::Step>& Steps)
{
    using Step = TScriptPlan::Step;
    // Inlined at every kind of call, so that each keeps its own jumps.
    const auto ask = [this](const Step& step, double left, double right) __attribute__((always_inline))
    {
        // The host comes first, as in Answer, and its value counts only if it sets done.
        // Multiplication and division are then computed here without a call through own.
        double answer = right;
        bool done = false;
        if (OnFunction)
            OnFunction(step.index, step.typeIndex, answer, left, right, kNoParameters, done);
        if (done)
            return answer;
        if (step.answer == Step::Multiply)
            return left * right;
        if (step.answer == Step::Divide)
            return left / right;
        return step.own(*this, step.index, left, right);
    };
    // Direct threading: each step jumps from its own end to the next one's
    // code, which costs a formula's record far fewer instructions than a
    // loop around a switch, and the jump of each kind learns its successor.
    static const void* const kCode[] = {
        &&value,         &&valueAdd,         &&valueSubtract,
        &&slotValue,     &&slotValueAdd,     &&slotValueSubtract,
        &&keep,          &&keepAdd,          &&keepSubtract,
        &&setNone,       &&setNoneAdd,       &&setNoneSubtract,
        &&setConstant,   &&setConstantAdd,   &&setConstantSubtract,
        &&setSlot,       &&setSlotAdd,       &&setSlotSubtract,
        &&setChained,    &&setChainedAdd,    &&setChainedSubtract,
        &&setParameters, &&setParametersAdd, &&setParametersSubtract,
        &&callNone,      &&callConstant,     &&callSlot,
        &&callChained,   &&callParameters,   &&store,
        &&finish,
    };
    // Catches a missing or extra label, but not two that are swapped: the labels must stand in the
    // order of the step kinds.
    static_assert(std::size(kCode) == Step::Return + 1);

    const Step* step = Steps.data();
    double sum = 0.0;
    double value = 0.0; // the register
    double right = 0.0; // the answer of a chain's inner link
    goto* kCode[step->kind];

#define GEVRA_NEXT_STEP goto* kCode[(++step)->kind]
// The three forms of a step that sets the register.
#define GEVRA_SETTER(label, expression)                                                                                \
    label:                                                                                                             \
    value = (expression);                                                                                              \
    GEVRA_NEXT_STEP;                                                                                                   \
    label##Add : value = (expression);                                                                                 \
    sum += value;                                                                                                      \
    GEVRA_NEXT_STEP;                                                                                                   \
    label##Subtract : value = (expression);                                                                            \
    sum -= value;                                                                                                      \
    GEVRA_NEXT_STEP;

    // Each line makes a plain, an adding and a subtracting label. A call receives the register as
    // it was before the step overwrites it.
    GEVRA_SETTER(value, step->value)
    GEVRA_SETTER(slotValue, *step->slot)
    GEVRA_SETTER(keep, value)
    GEVRA_SETTER(setNone, ask(*step, value, 0.0))
    GEVRA_SETTER(setConstant, ask(*step, value, step->value))
    GEVRA_SETTER(setSlot, ask(*step, value, *step->slot))
    GEVRA_SETTER(setChained, ask(*step, value, right))
    GEVRA_SETTER(setParameters, RunPlanCallWithParameters(*step->call, step->typeIndex, value))
#undef GEVRA_SETTER

callNone:
    // The inner links answer into right and leave value alone, so that each call of a chain sees
    // the same left operand.
    right = ask(*step, value, 0.0);
    GEVRA_NEXT_STEP;
callConstant:
    right = ask(*step, value, step->value);
    GEVRA_NEXT_STEP;
callSlot:
    right = ask(*step, value, *step->slot);
    GEVRA_NEXT_STEP;
callChained:
    right = ask(*step, value, right);
    GEVRA_NEXT_STEP;
callParameters:
    right = RunPlanCallWithParameters(*step->call, step->typeIndex, value);
    GEVRA_NEXT_STEP;
store:
    // The next script starts as every script does.
    *step->slot = sum;
    sum = 0.0;
    value = 0.0;
    GEVRA_NEXT_STEP;
#undef GEVRA_NEXT_STEP
finish:
    return;
}

// Runs the tree form of a script, which RunPlanParameters needs for the nested scripts of a list.
// Texts were dropped when the script was decoded, so what is neither a constant nor a call is a
// sub-expression whose slot has been filled.
double TParser::RunPlanScript(TScriptPlan::Script& Script)
{
    for (TScriptPlan::Script* nested : Script.prepare)
        nested->slot = RunPlanScript(*nested);
    double sum = 0.0;
    double value = 0.0;
    for (const TScriptPlan::Term& term : Script.terms) {
        for (const TScriptPlan::Instr& instr : term.instrs) {
            if (instr.op == opConstant)
                value = instr.value;
            else if (instr.op == opCall)
                value = RunPlanCall(instr, term.typeIndex, value);
            else
                value = instr.script->slot;
        }
        sum = term.negative ? sum - value : sum + value;
    }
    return sum;
}

// The tree's counterpart of CallFunction: a chained operand runs first with the same LValue, and a
// call without an operand gets 0 on the right. If the host does not set done, its changes to value
// are dropped and Call.own works from rvalue.
double TParser::RunPlanCall(const TScriptPlan::Instr& Call, std::int32_t TypeIndex, double LValue)
{
    if (Call.parameters)
        return RunPlanCallWithParameters(Call, TypeIndex, LValue);
    double rvalue = 0.0;
    if (const TScriptPlan::Instr* operand = Call.operand.get()) {
        if (operand->op == opConstant)
            rvalue = operand->value;
        else if (operand->op == opCall)
            rvalue = RunPlanCall(*operand, TypeIndex, LValue);
        else
            rvalue = operand->script->slot;
    }
    double value = rvalue;
    bool done = false;
    if (OnFunction)
        OnFunction(Call.index, TypeIndex, value, LValue, rvalue, kNoParameters, done);
    return done ? value : Call.own(*this, Call.index, LValue, rvalue);
}

// Out of the common path: the lease's clean-up would otherwise weigh on
// every call.
[[gnu::noinline]] double TParser::RunPlanCallWithParameters(const TScriptPlan::Instr& Call, std::int32_t TypeIndex,
                                                            double LValue)
{
    ParameterLease lease(*this);
    TParameters& read = lease.Take();
    RunPlanParameters(*Call.script, read);
    // Goes through Answer, and so through the virtual EvaluateFunction, because Call.own has no
    // way to take a list. The lease must last until then, since read belongs to the pool.
    return Answer(Call.index, TypeIndex, LValue, 0.0, read);
}

// Builds the same list as ReadParameters: one parameter for each instruction, with calls starting
// from type 0 and a left value of 0. The slots of nested scripts are filled first.
void TParser::RunPlanParameters(TScriptPlan::Script& List, TParameters& Parameters)
{
    for (TScriptPlan::Script* nested : List.prepare)
        nested->slot = RunPlanScript(*nested);
    for (const TScriptPlan::Term& term : List.terms) {
        for (const TScriptPlan::Instr& instr : term.instrs) {
            TParameter parameter;
            parameter.TypeIndex = term.typeIndex;
            if (instr.op == opConstant) {
                parameter.Number = instr.value;
            } else if (instr.op == opCall) {
                parameter.Number = RunPlanCall(instr, 0, 0.0);
            } else if (instr.op == opText) {
                parameter.Text = instr.text;
                parameter.IsText = true;
            } else {
                parameter.Number = instr.script->slot;
            }
            if (term.negative)
                parameter.Number = -parameter.Number;
            Parameters.push_back(std::move(parameter));
        }
    }
}

// --------------------------------------------------------------- optimizer

struct TParser::OptimizedTerm {
    // The opcode tells which field counts: number for a constant, position for a call, text for a
    // text, script for a nested script or list.
    struct Item {
        std::int32_t opcode;
        double number = 0.0;
        std::int32_t position = 0;
        std::string text;
        TScript script;
    };
    bool negative = false;
    std::int32_t typeIndex = 0;
    std::vector<Item> items;

    void Constant(double value) { items.push_back(Item{opConstant, value, 0, {}, {}}); }
    void Text(std::string_view text) { items.push_back(Item{opText, 0.0, 0, std::string(text), {}}); }
    void Nested(std::int32_t opcode, TScript script) { items.push_back(Item{opcode, 0.0, 0, {}, std::move(script)}); }
    bool IsOneConstant() const { return items.size() == 1 && items[0].opcode == opConstant; }
};

// constant is the register's value where it is already known, and pending says that it has not
// been written yet. It is held back because the next call may fold with it.
struct TParser::OptimizeScriptData {
    OptimizedTerm term;
    bool pending = false;
    double constant = 0.0;

    // Writes the held number in front of an instruction that may need it at run time; with nothing
    // held it does nothing.
    void Flush()
    {
        if (pending)
            term.Constant(constant);
        pending = false;
    }
};

// Moves the cursor past a call and its operand without running it. It follows a successful
// IsConstantCall, which works on a copy of the cursor.
void TParser::SkipCall(Cursor& At)
{
    const std::int32_t index = ReadFunctionIndex(At);
    const TFunctionEntry& entry = Functions()[static_cast<std::size_t>(index)];
    std::int32_t length;
    if (entry.ParameterCount > 0) {
        Need(At.Opcode() == opParameterList);
        At.TakeScript(length);
    } else if (entry.NeedsRight) {
        switch (At.Opcode()) {
        case opConstant: At.TakeConstant(); break;
        case opCall: SkipCall(At); break;
        case opSubExpression: At.TakeScript(length); break;
        default: ScriptError::Raise();
        }
    }
}

// Decides whether a call can be computed now and, if so, computes it. The entry must be Pure, a
// needed left value must be known and the operand must be constant in turn. CallFunction also asks
// the host, whose answer then becomes a fixed number in the script, so Pure has to hold for
// OnFunction as well.
bool TParser::IsConstantCall(Cursor At, bool HasPending, double Pending, std::int32_t TypeIndex, double& Value)
{
    Cursor operand = At;
    const std::int32_t index = ReadFunctionIndex(operand);
    const TFunctionEntry& entry = Functions()[static_cast<std::size_t>(index)];
    if (!entry.Pure || (entry.NeedsLeft && !HasPending))
        return false;
    std::int32_t length;
    if (entry.ParameterCount > 0) {
        Need(operand.Opcode() == opParameterList);
        std::uint8_t* list = operand.TakeScript(length);
        // Thrown away afterwards: only whether the list is constant matters, as CallFunction reads
        // the original bytes.
        TScript optimized;
        if (!OptimizeParameters(list, length, optimized))
            return false;
    } else if (entry.NeedsRight) {
        switch (operand.Opcode()) {
        case opConstant: break;
        case opCall: {
            double nested;
            if (!IsConstantCall(operand, HasPending, Pending, TypeIndex, nested))
                return false;
            break;
        }
        case opSubExpression: {
            std::uint8_t* nested = operand.TakeScript(length);
            TScript script(nested, nested + length);
            TScript optimized;
            OptimizeScript(script, optimized);
            if (!IsConstantScript(optimized))
                return false;
            // CallFunction reads the slot in the original bytes, which PrepareSubScripts has not
            // filled for this call, so the result is put there first.
            WriteDouble(nested + kResultSlotOffset, Execute(optimized));
            break;
        }
        default: return false;
        }
    }
    Value = CallFunction(At, TypeIndex, HasPending ? Pending : 0.0);
    return true;
}

// Copies a call that has to stay. The items are flat: a chain writes one call after another and
// then the last operand, in the order in which CallFunction reads them. A list or sub-expression
// is still optimized inside.
void TParser::CopyCall(Cursor& At, OptimizedTerm& Term)
{
    const std::int32_t index = ReadFunctionIndex(At);
    Term.items.push_back(OptimizedTerm::Item{opCall, 0.0, index, {}, {}});
    const TFunctionEntry& entry = Functions()[static_cast<std::size_t>(index)];
    std::int32_t length;
    if (entry.ParameterCount > 0) {
        Need(At.Opcode() == opParameterList);
        std::uint8_t* list = At.TakeScript(length);
        TScript optimized;
        OptimizeParameters(list, length, optimized);
        Term.Nested(opParameterList, std::move(optimized));
    } else if (entry.NeedsRight) {
        switch (At.Opcode()) {
        case opConstant: Term.Constant(At.TakeConstant()); break;
        case opCall: CopyCall(At, Term); break;
        case opSubExpression: {
            std::uint8_t* nested = At.TakeScript(length);
            TScript script(nested, nested + length);
            TScript optimized;
            OptimizeScript(script, optimized);
            Term.Nested(opSubExpression, std::move(optimized));
            break;
        }
        default: ScriptError::Raise();
        }
    }
}

// Follows the register through a term. In "2*3*f", with f not constant, the 2 is held, the first *
// folds it to 6, and at the second * Flush writes the 6 before the call is copied, which leaves
// "6*f".
void TParser::OptimizeInstruction(Cursor& At, std::int32_t TypeIndex, OptimizeScriptData& Data)
{
    std::int32_t length;
    switch (At.Opcode()) {
    case opConstant:
        // A constant overwrites the register, so a number still held from before has lost its
        // effect and is not written.
        Data.pending = true;
        Data.constant = At.TakeConstant();
        return;
    case opCall: {
        double value;
        if (IsConstantCall(At, Data.pending, Data.constant, TypeIndex, value)) {
            SkipCall(At);
            Data.pending = true;
            Data.constant = value;
        } else {
            Data.Flush();
            CopyCall(At, Data.term);
        }
        return;
    }
    // A text does not touch the register, so a held number stays held and may end up behind the
    // text.
    case opText: Data.term.Text(At.TakeText()); return;
    case opSubExpression: {
        std::uint8_t* nested = At.TakeScript(length);
        TScript script(nested, nested + length);
        TScript optimized;
        OptimizeScript(script, optimized);
        if (IsConstantScript(optimized)) {
            Data.pending = true;
            Data.constant = Execute(optimized);
        } else {
            Data.Flush();
            Data.term.Nested(opSubExpression, std::move(optimized));
        }
        return;
    }
    case opParameterList: {
        std::uint8_t* list = At.TakeScript(length);
        Data.Flush();
        // A list met outside a call is copied as it is.
        Data.term.Nested(opParameterList, TScript(list, list + length));
        return;
    }
    default: ScriptError::Raise();
    }
}

// Adds the parameter to Term in either case and answers whether it is a fixed value. Nothing is
// held back between parameters, and calls are tested without a left value, because ReadParameters
// starts each of them from 0.
bool TParser::OptimizeParameter(Cursor& At, OptimizedTerm& Term)
{
    std::int32_t length;
    switch (At.Opcode()) {
    case opConstant: Term.Constant(At.TakeConstant()); return true;
    case opCall: {
        double value;
        if (IsConstantCall(At, false, 0.0, 0, value)) {
            SkipCall(At);
            Term.Constant(value);
            return true;
        }
        CopyCall(At, Term);
        return false;
    }
    case opText: Term.Text(At.TakeText()); return true;
    case opSubExpression: {
        std::uint8_t* nested = At.TakeScript(length);
        TScript script(nested, nested + length);
        TScript optimized;
        OptimizeScript(script, optimized);
        if (IsConstantScript(optimized)) {
            Term.Constant(Execute(optimized));
            return true;
        }
        Term.Nested(opSubExpression, std::move(optimized));
        return false;
    }
    default: ScriptError::Raise();
    }
}

// Constant terms are not summed as in OptimizeScript: each one is a parameter and keeps its place,
// sign and type.
bool TParser::OptimizeParameters(std::uint8_t* List, std::int32_t Length, TScript& Optimized)
{
    DepthGuard depth(executeDepth_, kMaxExecuteDepth, kBadScript);
    std::vector<std::unique_ptr<OptimizedTerm>> terms;
    bool constant = true;
    ForEachTerm(List, Length, [&](const Term& term, Cursor& at) {
        auto optimized = std::make_unique<OptimizedTerm>();
        optimized->negative = term.negative;
        optimized->typeIndex = term.typeIndex;
        // OptimizeParameter stands on the left of && so that it runs even after a parameter that
        // is not constant: it is what advances the cursor and copies the instruction.
        while (at.pos < at.end)
            constant = OptimizeParameter(at, *optimized) && constant;
        terms.push_back(std::move(optimized));
    });
    Optimized = Assemble(terms);
    return constant;
}

// Constant terms leave their places and return as one term at the end. With f not constant,
// "1+f-4" becomes "f-3", the sum of -3 being written as a negative term that holds the constant 3.
void TParser::OptimizeScript(TScript& Script, TScript& Optimized)
{
    DepthGuard depth(executeDepth_, kMaxExecuteDepth, kBadScript);
    const std::int32_t length = CheckedLength(Script.data(), static_cast<std::int64_t>(Script.size()));
    std::vector<std::unique_ptr<OptimizedTerm>> kept;
    // Terms that become plain numbers are summed into one term at the end.
    double sum = 0.0;
    // A flag and not a test for zero, because "2-2" must still leave a term of 0 for
    // IsConstantScript to recognize.
    bool folded = false;
    ForEachTerm(Script.data(), length, [&](const Term& term, Cursor& at) {
        OptimizeScriptData data;
        data.term.negative = term.negative;
        data.term.typeIndex = term.typeIndex;
        while (at.pos < at.end)
            OptimizeInstruction(at, term.typeIndex, data);
        data.Flush();
        if (data.term.IsOneConstant()) {
            const double value = data.term.items[0].number;
            sum += term.negative ? -value : value;
            folded = true;
        } else {
            kept.push_back(std::make_unique<OptimizedTerm>(std::move(data.term)));
        }
    });
    if (folded) {
        auto term = std::make_unique<OptimizedTerm>();
        // A not-a-number compares false here and is written as a positive term.
        term->negative = sum < 0;
        term->typeIndex = DoubleTypeIndex();
        term->Constant(std::fabs(sum));
        kept.push_back(std::move(term));
    }
    Optimized = Assemble(kept);
}

// Writes the items back in order with the writer that the compiler uses. The default branch is
// opParameterList, the one opcode left among the items.
TScript TParser::Assemble(const std::vector<std::unique_ptr<OptimizedTerm>>& terms)
{
    TScriptWriter writer;
    for (const auto& term : terms) {
        writer.BeginTerm(term->negative, term->typeIndex);
        for (const auto& item : term->items) {
            switch (item.opcode) {
            case opConstant: writer.Constant(item.number); break;
            case opCall: writer.Call(item.position); break;
            case opText: writer.Text(item.text); break;
            case opSubExpression: writer.SubExpression(item.script); break;
            default: writer.ParameterList(item.script); break;
            }
        }
        writer.EndTerm();
    }
    return writer.Finish();
}

// Script and Optimized must be different objects, since Optimized is emptied before Script is
// read; OptimizeInPlace serves the other case.
void TParser::OptimizeTo(TScript& Script, TScript& Optimized)
{
    Optimized.clear();
    OptimizeScript(Script, Optimized);
}

// Script is replaced only after the optimization has succeeded, so an error leaves its
// instructions in place.
void TParser::OptimizeInPlace(TScript& Script)
{
    TScript optimized;
    OptimizeScript(Script, optimized);
    Script = std::move(optimized);
}

// Recognizes by its measurements a script of one term that holds one constant. The 12 bytes are a
// four-byte opcode and an eight-byte double; a text of four bytes takes up the same 12, hence the
// test of the opcode. The term's sign is not looked at, so the value has to come from Execute.
bool TParser::IsConstantScript(const TScript& Script) const
{
    if (Script.size() < static_cast<std::size_t>(kConstantScriptLength))
        return false;
    const std::uint8_t* s = Script.data();
    return ReadInt(s + kTotalLengthOffset) == kConstantScriptLength && ReadInt(s + kSubScriptCountOffset) == 0 &&
           ReadInt(s + kHeaderSize) == kTermHeaderSize + 12 && ReadInt(s + kHeaderSize + kTermHeaderSize) == opConstant;
}
