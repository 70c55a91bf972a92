#include "kernel/sql_query.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/text_collation.h"
#include "kernel/gis_numbers.h"
#include "platform/text.h"

#include <QChar>

namespace {

// Deeper expressions fail rather than grow without bound.
constexpr std::size_t kStackLimit = 510;

enum ItemKind : std::uint8_t { ikField = 1, ikConstant = 2, ikPattern = 4, ikOperator = 5 };

// Ends an evaluation; TGIS_SqlQuery turns it into the caller's default.
struct EvaluationFailed {};

[[noreturn]] void Fail() { throw EvaluationFailed{}; }

const Variant& NullValue()
{
    static const Variant v = Variant::Null();
    return v;
}

const Variant& UnassignedValue()
{
    static const Variant v;
    return v;
}

// Every computed Boolean is one of these two, so a Boolean operand is told
// by its address without asking the Variant.
const Variant kTrue(true);
const Variant kFalse(false);

const Variant& BooleanValue(bool b) { return b ? kTrue : kFalse; }

bool IsBlank(unsigned char c)
{
    // Tab and line ends are blanks too: a query written on several lines
    // must not end at its first line.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsWordChar(unsigned char c)
{
    return IsLetter(c) || IsDigit(c) || c == '#' || c == '$' || c == '.' || c == '@' || c == '_' || c >= 128;
}

// The upper case of one code point where Utf8Upper makes it one code point
// in any text: ASCII and the Latin letters up to U+017F, but for ß and ŉ,
// which upper-case to two. 0 for the others.
char32_t UpperCodePoint(char32_t cp)
{
    if (cp < 0x80)
        return cp >= 'a' && cp <= 'z' ? cp - 'a' + 'A' : cp;
    if (cp > 0x17F || cp == 0xDF || cp == 0x149)
        return 0;
    return QChar::toUpper(cp);
}

// Next code point of UTF-8 text; a byte that starts no valid sequence stands
// for itself, so any byte string is walked to its end.
char32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return b0;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return b0;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

bool IsOrdinalType(VariantType t) { return t == VariantType::Integer || t == VariantType::Int64; }

std::int64_t OrdinalOf(const Variant& v) { return v.Type() == VariantType::Integer ? v.AsInteger() : v.AsInt64(); }

// Integer, Int64 or Double.
bool IsPlainNumber(const Variant& v) { return IsOrdinalType(v.Type()) || v.Type() == VariantType::Double; }

// Two doubles in order, equal within a relative 1e-12; false for NaN. An
// infinity equals only itself: the tolerance knows finite numbers alone.
bool TolerantOrder(double x, double y, int& order)
{
    const double tolerance = std::max(1e-12, std::min(std::fabs(x), std::fabs(y)) * 1e-12);
    if (x == y || (std::isfinite(x) && std::isfinite(y) && std::fabs(x - y) <= tolerance))
        order = 0;
    else if (x < y)
        order = -1;
    else if (x > y)
        order = 1;
    else
        return false;
    return true;
}

// Whether `order` (<0, 0, >0) satisfies the comparison operator.
bool Ordered(T_SqlOperator op, int order)
{
    switch (op) {
    case opEQ: return order == 0;
    case opNE: return order != 0;
    case opLT: return order < 0;
    case opLE: return order <= 0;
    case opGT: return order > 0;
    default: return order >= 0;
    }
}

// The order of two integers or doubles as the Variant comparison gives it
// (integers exactly, otherwise as doubles), without building Variants.
// False for any other pair.
bool NumericOrder(const Variant& a, const Variant& b, int& order)
{
    const VariantType ta = a.Type();
    const VariantType tb = b.Type();
    if (IsOrdinalType(ta) && IsOrdinalType(tb)) {
        const std::int64_t x = OrdinalOf(a);
        const std::int64_t y = OrdinalOf(b);
        order = x < y ? -1 : (x > y ? 1 : 0);
        return true;
    }
    if ((IsOrdinalType(ta) || ta == VariantType::Double) && (IsOrdinalType(tb) || tb == VariantType::Double)) {
        const double x = a.AsDouble();
        const double y = b.AsDouble();
        if (std::isnan(x) || std::isnan(y))
            return false;
        order = x < y ? -1 : (x > y ? 1 : 0);
        return true;
    }
    return false;
}

} // namespace

// A compiled LIKE pattern, matched bit-parallel: one bit per pattern
// position (bit k of word k / 64 is position k, position 0 the start), one
// word array of accepting positions per character. '%' is a self-loop on the
// position before it, '_' a position that accepts any character. Patterns
// of any length are matched; those of up to 63 positions take one word.
class T_LikeParser {
public:
    // The pattern is upper-cased by the caller.
    explicit T_LikeParser(std::string_view pattern)
    {
        struct Step {
            char32_t cp;
            bool any;
        };
        std::vector<Step> steps;
        std::vector<std::size_t> loops;
        std::size_t p = 1;
        for (std::size_t i = 0; i < pattern.size();) {
            const char32_t cp = NextCodePoint(pattern, i);
            if (cp == U'%') {
                loops.push_back(p - 1);
            } else {
                steps.push_back(Step{cp, cp == U'_'});
                ++p;
            }
        }
        positions_ = p;
        words_ = (positions_ + 63) / 64;
        any_.assign(words_, 0);
        loop_.assign(words_, 0);
        final_.assign(words_, 0);
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (steps[k].any)
                SetBit(any_, k + 1);
        for (std::size_t pos : loops)
            SetBit(loop_, pos);
        SetBit(final_, positions_ - 1);
        // Every character is accepted where '_' stands.
        byteMasks_.resize(256 * words_);
        for (std::size_t c = 0; c < 256; ++c)
            std::copy(any_.begin(), any_.end(), byteMasks_.begin() + static_cast<std::ptrdiff_t>(c * words_));
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (steps[k].any)
                continue;
            const char32_t cp = steps[k].cp;
            std::uint64_t* mask = nullptr;
            if (cp < 256) {
                mask = &byteMasks_[cp * words_];
            } else {
                auto it = std::find_if(wide_.begin(), wide_.end(), [&](const WideMask& w) { return w.cp == cp; });
                if (it == wide_.end()) {
                    wide_.push_back(WideMask{cp, any_});
                    it = wide_.end() - 1;
                }
                mask = it->mask.data();
            }
            mask[(k + 1) / 64] |= std::uint64_t{1} << ((k + 1) % 64);
        }
        state_.assign(words_, 0);
    }

    // The text is upper-cased here; an empty text never matches.
    bool Match(std::string_view text) const
    {
        if (text.empty())
            return false;
        if (IsAscii(text)) {
            if (words_ == 1)
                return MatchOneWord(text);
            Start();
            for (unsigned char c : text) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<unsigned char>(c - 'a' + 'A');
                if (!Step(&byteMasks_[c * words_]))
                    return false;
            }
            return Finished();
        }
        // Letter by letter while each upper-cases to one letter, so that a
        // text is left at its first mismatch without being upper-cased
        // whole; the whole text otherwise.
        if (IsValidUtf8(text)) {
            Start();
            bool simple = true;
            for (std::size_t i = 0; simple && i < text.size();) {
                const char32_t upper = UpperCodePoint(NextCodePoint(text, i));
                if (upper == 0)
                    simple = false;
                else if (!Step(MaskOf(upper)))
                    return false;
            }
            if (simple)
                return Finished();
        }
        return MatchUpper(Utf8Upper(text));
    }

    bool MatchUpper(std::string_view upper) const
    {
        Start();
        for (std::size_t i = 0; i < upper.size();) {
            if (!Step(MaskOf(NextCodePoint(upper, i))))
                return false;
        }
        return Finished();
    }

private:
    struct WideMask {
        char32_t cp;
        std::vector<std::uint64_t> mask;
    };

    static void SetBit(std::vector<std::uint64_t>& v, std::size_t pos)
    {
        v[pos / 64] |= std::uint64_t{1} << (pos % 64);
    }

    const std::uint64_t* MaskOf(char32_t cp) const
    {
        if (cp < 256)
            return &byteMasks_[cp * words_];
        for (const WideMask& w : wide_)
            if (w.cp == cp)
                return w.mask.data();
        return any_.data();
    }

    bool MatchOneWord(std::string_view text) const
    {
        std::uint64_t state = 1;
        const std::uint64_t loop = loop_[0];
        for (unsigned char c : text) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            state = ((state << 1) & byteMasks_[c]) | (state & loop);
            if (state == 0)
                return false;
        }
        return (state & final_[0]) != 0;
    }

    void Start() const
    {
        std::fill(state_.begin(), state_.end(), 0);
        state_[0] = 1;
    }

    // Advances over one character; false when no position is active.
    bool Step(const std::uint64_t* accept) const
    {
        std::uint64_t carry = 0;
        std::uint64_t active = 0;
        for (std::size_t w = 0; w < words_; ++w) {
            const std::uint64_t s = state_[w];
            const std::uint64_t next = (((s << 1) | carry) & accept[w]) | (s & loop_[w]);
            carry = s >> 63;
            state_[w] = next;
            active |= next;
        }
        return active != 0;
    }

    bool Finished() const
    {
        for (std::size_t w = 0; w < words_; ++w)
            if (state_[w] & final_[w])
                return true;
        return false;
    }

    std::size_t positions_ = 1;
    std::size_t words_ = 1;
    std::vector<std::uint64_t> byteMasks_; // 256 code points, words_ each
    std::vector<WideMask> wide_;           // pattern characters from 256 up
    std::vector<std::uint64_t> any_;
    std::vector<std::uint64_t> loop_;
    std::vector<std::uint64_t> final_;
    mutable std::vector<std::uint64_t> state_;
};

// The query engine. Compiling tokenizes the text into items; planning then
// runs the operator-precedence machine over the items once, on the kinds of
// the operands only, because every decision it takes (push or apply, which
// operands an operator takes, where the stacks overflow or the expression is
// malformed) depends on the items and never on the values. The plan is a
// postfix program that an evaluation runs over a stack of value pointers:
// no operator stack, no item copies and no allocation per shape.
class T_SqlParser {
public:
    void Compile(std::string_view text);
    void ResetFieldCache()
    {
        for (Field& f : fields_)
            f.position = -1;
    }

    struct Source {
        TGIS_Shape* shape = nullptr;
        std::int32_t uid = 0;
        const TGIS_SqlQuery::ValueCallback* values = nullptr;
        const TGIS_SqlQuery::PositionCallback* positions = nullptr;
        const TGIS_SqlQuery::UidCallback* uidValues = nullptr;
        // The fields' values in the order of FieldNames, given whole.
        const Variant* fieldValues = nullptr;
    };
    std::vector<std::string> FieldNames() const
    {
        std::vector<std::string> names;
        for (const Field& f : fields_)
            names.push_back(f.name);
        return names;
    }
    // The result; raises EvaluationFailed or the error of a Variant
    // operation or a callback when the evaluation fails.
    const Variant& Evaluate(const Source& source);
    // The result as EvaluateBoolean gives it with the default False, the
    // fields read through `read` only as far as needed; raises as Evaluate.
    bool MatchesFields(const TGIS_SqlQuery::FieldReader& read);

private:
    struct Item {
        explicit Item(ItemKind k) : kind(k) {}
        ItemKind kind;
        T_SqlOperator op = opUNKNOWN;
        int index = 0; // field or pattern
        Variant value; // constants
    };
    struct Field {
        std::string name;
        int position = -1;
    };

    enum class Code : std::uint8_t {
        PushField,    // arg: field
        PushConstant, // arg: item
        PushNone,     // a pattern or an IN marker: no value
        ShortCut,     // op: AND or OR; ends on a Boolean constant on top
        Logical,      // op: AND or OR
        BetweenAnd,   // tested, low, high
        Not,
        Negate,
        Arithmetic, // op; arg 1 when the left operand is on the stack
        Like,       // arg: pattern
        In,         // arg: number of members
        Compare,    // op
        Fail,       // the expression is malformed from here on
        Result,
    };
    struct Instruction {
        Code code;
        T_SqlOperator op = opUNKNOWN;
        int arg = 0;
    };

    // Compiling.
    void AppendOperator(T_SqlOperator op);
    void AppendConstant(Variant value);
    void AppendField(std::string name);
    bool ReadWord(std::string_view s, std::size_t& i);
    bool ReadNumber(std::string_view s, std::size_t& i);
    void ReadText(std::string_view s, std::size_t& i);
    bool ReadOperator(std::string_view s, std::size_t& i);
    bool LastIs(T_SqlOperator op) const
    {
        return !items_.empty() && items_.back().kind == ikOperator && items_.back().op == op;
    }

    // Planning.
    class Planner;
    void Plan();

    // Splitting: the parts joined by the outermost ANDs.
    void SplitConjuncts();

    // Evaluating.
    // Runs program_[begin, end) and gives the value it leaves on top.
    const Variant& Run(std::size_t begin, std::size_t end, const Variant* fieldBase);
    bool Between(const Variant& tested, const Variant& low, const Variant& high) const;
    static bool In(const Variant* tested, const Variant* const* members, int count);
    bool Compare(T_SqlOperator op, const Variant& left, const Variant& right) const;
    // A text read as a number with '.' or ',' as the decimal separator.
    bool TextAsNumber(const Variant& text, double& value) const;

    std::vector<Item> items_;
    std::vector<Field> fields_;
    std::vector<Variant> fieldValues_; // the fields' values, read by callbacks
    std::vector<char> fieldRead_;       // by MatchesFields, for this evaluation
    std::vector<T_LikeParser> patterns_;
    bool likePending_ = false;
    bool operandExpected_ = true;

    std::vector<Instruction> program_;
    // The items of text constants that read as numbers, with the number,
    // read once when planned: a range filter compares every shape's value
    // with two of them, and reading the texts again for each shape took a
    // quarter of a thematic map's section choice. Few per expression.
    std::vector<std::pair<std::size_t, double>> constantNumbers_;
    // A part of the program joined to the others by the outermost ANDs,
    // with the fields it reads; none when the program does not split or
    // holds a short cut or a failure, whose effect reaches past a part.
    struct Conjunct {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::vector<int> fields;
        // How often it was tried and decided False, for the order.
        std::uint32_t tried = 0;
        std::uint32_t decided = 0;
    };
    std::vector<Conjunct> conjuncts_;
    std::uint32_t matches_ = 0; // MatchesFields calls since the last ordering
    // Puts first the parts that decide most often for the fields they read.
    void OrderConjuncts();
    std::vector<const Variant*> stack_; // sized to the deepest point of the plan
    std::vector<Variant> results_;      // computed values, one per stack level
};

// ---- compiling ------------------------------------------------------------

void T_SqlParser::AppendOperator(T_SqlOperator op)
{
    Item item(ikOperator);
    item.op = op;
    items_.push_back(std::move(item));
}

void T_SqlParser::AppendConstant(Variant value)
{
    Item item(ikConstant);
    item.value = std::move(value);
    items_.push_back(std::move(item));
}

void T_SqlParser::AppendField(std::string name)
{
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return Utf8SameText(f.name, name); });
    Item item(ikField);
    if (it == fields_.end()) {
        item.index = static_cast<int>(fields_.size());
        fields_.push_back(Field{std::move(name), -1});
    } else {
        item.index = static_cast<int>(it - fields_.begin());
    }
    items_.push_back(std::move(item));
}

void T_SqlParser::Compile(std::string_view s)
{
    items_.clear();
    fields_.clear();
    patterns_.clear();
    program_.clear();
    constantNumbers_.clear();
    likePending_ = false;
    operandExpected_ = true;
    if (s.empty())
        return;
    AppendOperator(opBEG);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        bool ok = true;
        if (IsBlank(c)) {
            ++i;
        } else if (c == '"' || c == '[' || IsLetter(c) || c >= 128) {
            ok = ReadWord(s, i);
        } else if (IsDigit(c) || c == '.') {
            ok = ReadNumber(s, i);
        } else if (c == '\'') {
            ReadText(s, i);
            likePending_ = false;
        } else if (c == '(') {
            AppendOperator(opOPN);
            operandExpected_ = true;
            ++i;
        } else if (c == ')') {
            AppendOperator(opCLS);
            operandExpected_ = false;
            ++i;
        } else if (c == ',') {
            ++i;
        } else if (c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>') {
            ok = ReadOperator(s, i);
        } else {
            ok = false; // ';' and every other sign end the query
        }
        if (!ok)
            break;
    }
    Plan();
}

bool T_SqlParser::ReadWord(std::string_view s, std::size_t& i)
{
    operandExpected_ = false;
    const char open = s[i];
    if (open == '"' || open == '[') {
        const char close = open == '"' ? '"' : ']';
        const std::size_t end = s.find(close, i + 1);
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        AppendField(std::string(s.substr(i + 1, stop - i - 1)));
        i = end == std::string_view::npos ? s.size() : end + 1;
        return true;
    }
    const std::size_t start = i;
    while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i])))
        ++i;
    const std::string_view word = s.substr(start, i - start);
    if (AsciiSameText(word, "AND")) {
        AppendOperator(opAND);
    } else if (AsciiSameText(word, "OR")) {
        AppendOperator(opOR);
    } else if (AsciiSameText(word, "BETWEEN")) {
        AppendOperator(opBETWEEN);
    } else if (AsciiSameText(word, "IN")) {
        AppendOperator(opIN);
    } else if (AsciiSameText(word, "NOT")) {
        if (LastIs(opNOT))
            items_.pop_back();
        else
            AppendOperator(opNOT);
    } else if (AsciiSameText(word, "TRUE")) {
        AppendConstant(Variant(true));
    } else if (AsciiSameText(word, "FALSE")) {
        AppendConstant(Variant(false));
    } else if (AsciiSameText(word, "NULL")) {
        AppendConstant(Variant::Null());
    } else if (AsciiSameText(word, "LIKE")) {
        AppendOperator(opLIKE);
        likePending_ = true;
        operandExpected_ = true;
    } else {
        AppendField(std::string(word));
    }
    return true;
}

bool T_SqlParser::ReadNumber(std::string_view s, std::size_t& i)
{
    operandExpected_ = false;
    const std::size_t start = i;
    while (i < s.size() && (IsDigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == 'E' || s[i] == 'e'))
        ++i;
    double value = 0;
    // A sign never belongs to a number, so 1E-5 is read as 1E and stops.
    if (!GisTryStrToFloat(s.substr(start, i - start), value))
        return false;
    AppendConstant(Variant(value));
    return true;
}

void T_SqlParser::ReadText(std::string_view s, std::size_t& i)
{
    std::string text;
    ++i;
    while (i < s.size()) {
        if (s[i] == '\'') {
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                text += '\'';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        text += s[i++];
    }
    operandExpected_ = false;
    if (likePending_) {
        Item item(ikPattern);
        item.index = static_cast<int>(patterns_.size());
        patterns_.emplace_back(Utf8Upper(text));
        items_.push_back(std::move(item));
    } else {
        AppendConstant(Variant(std::move(text)));
    }
}

bool T_SqlParser::ReadOperator(std::string_view s, std::size_t& i)
{
    const char c = s[i++];
    char next = 0;
    if ((c == '<' || c == '>') && i < s.size() && (s[i] == '=' || s[i] == '>'))
        next = s[i++];
    switch (c) {
    case '=': AppendOperator(opEQ); break;
    case '<': AppendOperator(next == '=' ? opLE : next == '>' ? opNE : opLT); break;
    case '>':
        if (next == '>')
            return false;
        AppendOperator(next == '=' ? opGE : opGT);
        break;
    case '*': AppendOperator(opMUL); break;
    case '/': AppendOperator(opDIV); break;
    case '+':
        if (!operandExpected_)
            AppendOperator(opADD);
        break;
    case '-':
        if (!operandExpected_)
            AppendOperator(opSUB);
        else if (LastIs(opUSUB))
            items_.pop_back();
        else
            AppendOperator(opUSUB);
        break;
    default: return false;
    }
    operandExpected_ = true;
    return true;
}

// ---- planning -------------------------------------------------------------

// Runs the precedence machine on operand kinds and writes the program. What
// the machine would fail on (a stack beyond its limit, an operator that
// cannot be applied, a missing operand, an unclosed parenthesis) becomes a
// Fail instruction at the point where it happens, so that a short cut
// taken before it still decides the result.
class T_SqlParser::Planner {
public:
    explicit Planner(T_SqlParser& parser) : p_(parser) {}

    void Run()
    {
        for (const Item& item : p_.items_) {
            if (failed_)
                return;
            if (item.kind != ikOperator) {
                Push(item.kind, item.index);
                if (failed_)
                    return;
                if (item.kind == ikField)
                    Emit(Code::PushField, opUNKNOWN, item.index);
                else if (item.kind == ikConstant)
                    Emit(Code::PushConstant, opUNKNOWN, static_cast<int>(&item - p_.items_.data()));
                else
                    Emit(Code::PushNone);
                continue;
            }
            if (operators_.size() == 1 && operators_[0] == opBEG && !kinds_.empty() &&
                kinds_.back().kind == ikConstant && (item.op == opAND || item.op == opOR))
                Emit(Code::ShortCut, item.op);
            Handle(item.op);
        }
        if (failed_)
            return;
        Handle(opEND);
        if (failed_)
            return;
        PopValue();
        if (!failed_)
            Emit(Code::Result);
    }

    std::size_t Depth() const { return depth_; }

private:
    struct Entry {
        ItemKind kind;
        int index; // pattern
    };

    void Emit(Code code, T_SqlOperator op = opUNKNOWN, int arg = 0)
    {
        p_.program_.push_back(Instruction{code, op, arg});
    }
    void Fail()
    {
        if (!failed_)
            Emit(Code::Fail);
        failed_ = true;
    }
    void Push(ItemKind kind, int index = 0)
    {
        if (kinds_.size() >= kStackLimit)
            return Fail();
        kinds_.push_back(Entry{kind, index});
        depth_ = std::max(depth_, kinds_.size());
    }
    void PushOperator(T_SqlOperator op)
    {
        if (operators_.size() >= kStackLimit)
            return Fail();
        operators_.push_back(op);
    }
    // Takes a value operand; a pattern, a marker or nothing fails.
    void PopValue()
    {
        if (kinds_.empty() || (kinds_.back().kind != ikField && kinds_.back().kind != ikConstant))
            return Fail();
        kinds_.pop_back();
    }

    void Handle(T_SqlOperator t)
    {
        if (t == opBEG || t == opOPN)
            return PushOperator(t);
        if (t != opEND && !operators_.empty() && operators_.back() < t) {
            PushOperator(t);
            if (t == opIN && !failed_) {
                Push(ikOperator);
                if (!failed_)
                    Emit(Code::PushNone);
            }
            return;
        }
        while (!operators_.empty() && !failed_) {
            const T_SqlOperator top = operators_.back();
            if (t != opEND && top < t)
                break;
            operators_.pop_back();
            if (top == opBEG)
                return;
            if (top == opOPN)
                break;
            if (top == opUNKNOWN || top == opEND || top == opCLS || top == opBETWEEN || top == opUADD)
                return Fail();
            Apply(top);
        }
        if (failed_)
            return;
        // The end marker only succeeds by reaching the start marker: what
        // stops it earlier is an unclosed '('.
        if (t == opEND)
            return Fail();
        if (t != opCLS)
            PushOperator(t);
    }

    void Apply(T_SqlOperator op)
    {
        switch (op) {
        case opAND:
        case opOR:
            PopValue();
            PopValue();
            if (failed_)
                return;
            if (op == opAND && !operators_.empty() && operators_.back() == opBETWEEN) {
                operators_.pop_back();
                PopValue();
                if (failed_)
                    return;
                Emit(Code::BetweenAnd);
            } else {
                Emit(Code::Logical, op);
            }
            break;
        case opNOT:
        case opUSUB:
            PopValue();
            if (failed_)
                return;
            Emit(op == opNOT ? Code::Not : Code::Negate);
            break;
        case opADD:
        case opSUB:
        case opMUL:
        case opDIV: {
            PopValue();
            if (failed_)
                return;
            // A missing left operand reads as 0.
            const bool left = !kinds_.empty() && (kinds_.back().kind == ikField || kinds_.back().kind == ikConstant);
            if (left)
                kinds_.pop_back();
            Emit(Code::Arithmetic, op, left ? 1 : 0);
            break;
        }
        case opLIKE: {
            if (kinds_.empty() || kinds_.back().kind != ikPattern)
                return Fail();
            const int pattern = kinds_.back().index;
            kinds_.pop_back();
            PopValue();
            if (failed_)
                return;
            Emit(Code::Like, opUNKNOWN, pattern);
            break;
        }
        case opIN: {
            std::size_t marker = kinds_.size();
            while (marker > 0 && kinds_[marker - 1].kind != ikOperator)
                --marker;
            // No marker, or nothing tested below it.
            if (marker <= 1)
                return Fail();
            const int members = static_cast<int>(kinds_.size() - marker);
            kinds_.resize(marker - 1);
            PopValue();
            if (failed_)
                return;
            Emit(Code::In, opUNKNOWN, members);
            break;
        }
        case opEQ:
        case opNE:
        case opLT:
        case opLE:
        case opGT:
        case opGE:
            PopValue();
            PopValue();
            if (failed_)
                return;
            Emit(Code::Compare, op);
            break;
        default: return Fail();
        }
        Push(ikConstant);
    }

    T_SqlParser& p_;
    std::vector<Entry> kinds_;
    std::vector<T_SqlOperator> operators_;
    std::size_t depth_ = 0;
    bool failed_ = false;
};

void T_SqlParser::Plan()
{
    program_.clear();
    constantNumbers_.clear();
    if (items_.empty())
        return;
    Planner planner(*this);
    planner.Run();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        double value = 0;
        if (items_[i].kind == ikConstant && items_[i].value.IsString() &&
            GisTryStrToFloat(items_[i].value.StringRef(), value))
            constantNumbers_.emplace_back(i, value);
    }
    stack_.assign(planner.Depth() + 1, nullptr);
    results_.assign(planner.Depth() + 1, Variant());
    SplitConjuncts();
}

void T_SqlParser::SplitConjuncts()
{
    conjuncts_.clear();
    if (program_.size() < 2 || program_.back().code != Code::Result)
        return;
    for (const Instruction& in : program_)
        if (in.code == Code::ShortCut || in.code == Code::Fail)
            return;
    // The depth of the stack before each instruction.
    std::vector<int> depth(program_.size() + 1, 0);
    for (std::size_t i = 0; i < program_.size(); ++i) {
        const Instruction& in = program_[i];
        int effect = 0;
        switch (in.code) {
        case Code::PushField:
        case Code::PushConstant:
        case Code::PushNone: effect = 1; break;
        case Code::Logical:
        case Code::Like:
        case Code::Compare: effect = -1; break;
        case Code::BetweenAnd: effect = -2; break;
        case Code::Arithmetic: effect = in.arg ? -1 : 0; break;
        case Code::In: effect = -(in.arg + 1); break;
        default: break;
        }
        depth[i + 1] = depth[i] + effect;
    }
    // Only a program that leaves one value is one tree of operations, whose
    // parts stand alone; operands left over below it (the precedence
    // machine takes them without a word) would mix the parts up.
    if (depth[program_.size() - 1] != 1)
        return;
    // [begin, end) leaves one value above depth[begin]; an AND at its end
    // joins the value its left operand leaves (the last point inside where
    // the stack stands one above) with the right operand's.
    std::vector<std::pair<std::size_t, std::size_t>> pending{{0, program_.size() - 1}};
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    while (!pending.empty()) {
        const auto [begin, end] = pending.back();
        pending.pop_back();
        const Instruction& last = program_[end - 1];
        std::size_t split = 0;
        if (end - begin >= 3 && last.code == Code::Logical && last.op == opAND) {
            for (std::size_t m = end - 1; m > begin; --m)
                if (depth[m] == depth[begin] + 1) {
                    split = m;
                    break;
                }
        }
        if (split == 0) {
            parts.emplace_back(begin, end);
            continue;
        }
        pending.emplace_back(split, end - 1);
        pending.emplace_back(begin, split);
    }
    if (parts.size() < 2)
        return;
    for (const auto& [begin, end] : parts) {
        Conjunct c;
        c.begin = begin;
        c.end = end;
        for (std::size_t i = begin; i < end; ++i)
            if (program_[i].code == Code::PushField &&
                std::find(c.fields.begin(), c.fields.end(), program_[i].arg) == c.fields.end())
                c.fields.push_back(program_[i].arg);
        conjuncts_.push_back(std::move(c));
    }
    // Parts reading fewer fields first, until they are measured: any order
    // decides alike.
    std::stable_sort(conjuncts_.begin(), conjuncts_.end(),
                     [](const Conjunct& a, const Conjunct& b) { return a.fields.size() < b.fields.size(); });
    matches_ = 0;
}

void T_SqlParser::OrderConjuncts()
{
    matches_ = 0;
    // The share of tries a part decided, per field it reads and its own
    // work; a part not tried yet counts as deciding half of them.
    const auto worth = [](const Conjunct& c) {
        return (c.decided + 1.0) / (c.tried + 2.0) / static_cast<double>(c.fields.size() + 1);
    };
    std::stable_sort(conjuncts_.begin(), conjuncts_.end(),
                     [&](const Conjunct& a, const Conjunct& b) { return worth(a) > worth(b); });
    // Older counts weigh less, so the order follows the rows as they change.
    for (Conjunct& c : conjuncts_) {
        c.tried /= 2;
        c.decided /= 2;
    }
}

// ---- evaluating -----------------------------------------------------------

const Variant& T_SqlParser::Evaluate(const Source& src)
{
    if (program_.empty())
        return NullValue();
    const Variant* fieldBase = src.fieldValues;
    if (fieldBase) {
        for (std::size_t k = 0; k < fields_.size(); ++k)
            if (fieldBase[k].IsEmpty())
                return UnassignedValue();
    } else {
        fieldValues_.resize(fields_.size());
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            Field& f = fields_[k];
            Variant& value = fieldValues_[k];
            if (src.uidValues) {
                value = (*src.uidValues)(src.uid, f.name);
            } else {
                if (f.position < 0)
                    f.position = (*src.positions)(f.name);
                value = (*src.values)(src.shape, f.position);
            }
            if (value.IsEmpty())
                return UnassignedValue();
        }
        fieldBase = fieldValues_.data();
    }
    return Run(0, program_.size(), fieldBase);
}

const Variant& T_SqlParser::Run(std::size_t begin, std::size_t end, const Variant* fieldBase)
{
    const Variant** const base = stack_.data();
    const Variant** sp = base;
    // A computed value goes to the results slot of the level it lands on;
    // the operands it was made from are no longer needed there.
    auto store = [&](Variant&& v) {
        Variant& slot = results_[static_cast<std::size_t>(sp - base)];
        slot = std::move(v);
        *sp++ = &slot;
    };
    auto boolean = [&](bool b) { *sp++ = &BooleanValue(b); };
    static const Variant zero(0);
    for (std::size_t at = begin; at < end; ++at) {
        const Instruction& in = program_[at];
        switch (in.code) {
        case Code::PushField: *sp++ = &fieldBase[in.arg]; break;
        case Code::PushConstant: *sp++ = &items_[static_cast<std::size_t>(in.arg)].value; break;
        case Code::PushNone: *sp++ = nullptr; break;
        case Code::ShortCut: {
            // Only constants and computed values stand here, never a field.
            const Variant& top = *sp[-1];
            if (top.Type() == VariantType::Boolean) {
                const bool b = top.AsBoolean();
                if (in.op == opAND && !b)
                    return BooleanValue(false);
                if (in.op == opOR && b)
                    return BooleanValue(true);
            }
            break;
        }
        case Code::Logical: {
            const Variant& left = *sp[-2];
            const Variant& right = *sp[-1];
            sp -= 2;
            const bool computed = (&left == &kTrue || &left == &kFalse) && (&right == &kTrue || &right == &kFalse);
            if (computed) {
                boolean(in.op == opAND ? (&left == &kTrue && &right == &kTrue) : (&left == &kTrue || &right == &kTrue));
            } else if (left.Type() == VariantType::Boolean && right.Type() == VariantType::Boolean) {
                const bool l = left.AsBoolean();
                const bool r = right.AsBoolean();
                boolean(in.op == opAND ? l && r : l || r);
            } else if (left.IsNull() || right.IsNull()) {
                store(Variant::Null());
            } else {
                store(in.op == opAND ? Variant::And(left, right) : Variant::Or(left, right));
            }
            break;
        }
        case Code::BetweenAnd: {
            const bool r = Between(*sp[-3], *sp[-2], *sp[-1]);
            sp -= 3;
            boolean(r);
            break;
        }
        case Code::Not: {
            const Variant& v = *sp[-1];
            --sp;
            if (v.Type() == VariantType::Boolean)
                boolean(!v.AsBoolean());
            else
                store(v.IsNull() ? Variant::Null() : Variant::Not(v));
            break;
        }
        case Code::Negate: {
            const Variant& v = *sp[-1];
            --sp;
            store(v.IsNull() ? Variant::Null() : -v);
            break;
        }
        case Code::Arithmetic: {
            const Variant& right = *sp[-1];
            --sp;
            const Variant* left = &zero;
            if (in.arg)
                left = *--sp;
            switch (in.op) {
            case opADD: store(*left + right); break;
            case opSUB: store(*left - right); break;
            case opMUL: store(*left * right); break;
            default: store(*left / right); break;
            }
            break;
        }
        case Code::Like: {
            const Variant& v = *sp[-2]; // the pattern stands above it
            sp -= 2;
            const T_LikeParser& pattern = patterns_[static_cast<std::size_t>(in.arg)];
            bool match = false;
            if (!v.IsNull())
                match = v.IsString() ? pattern.Match(v.StringRef()) : pattern.Match(VarToStr(v));
            boolean(match);
            break;
        }
        case Code::In: {
            // tested, marker, members…
            const Variant* const* members = sp - in.arg;
            const Variant* tested = sp[-in.arg - 2];
            const bool r = In(tested, members, in.arg);
            sp -= in.arg + 2;
            boolean(r);
            break;
        }
        case Code::Compare: {
            const bool r = Compare(in.op, *sp[-2], *sp[-1]);
            sp -= 2;
            boolean(r);
            break;
        }
        case Code::Fail: Fail();
        case Code::Result: return *sp[-1];
        }
    }
    // A part of the program ends with its value on top.
    if (end == program_.size() || sp == base)
        Fail();
    return *sp[-1];
}

bool T_SqlParser::MatchesFields(const TGIS_SqlQuery::FieldReader& read)
{
    if (program_.empty())
        return false;
    fieldValues_.resize(fields_.size());
    fieldRead_.assign(fields_.size(), 0);
    // Each field is read once, when a part first needs it. An unassigned
    // value makes the whole False, whatever the parts give.
    const auto need = [&](std::size_t k) {
        if (!fieldRead_[k]) {
            read(k, fieldValues_[k]);
            fieldRead_[k] = 1;
        }
        return !fieldValues_[k].IsEmpty();
    };
    if (++matches_ == 4096)
        OrderConjuncts();
    bool allTrue = !conjuncts_.empty();
    for (Conjunct& c : conjuncts_) {
        for (const int k : c.fields)
            if (!need(static_cast<std::size_t>(k)))
                return false;
        // A part that is False or Null makes the whole False, Null or a
        // failure, all of them False here; so does a part that fails.
        ++c.tried;
        const Variant& r = Run(c.begin, c.end, fieldValues_.data());
        if (r.IsNull() || (r.Type() == VariantType::Boolean && !r.AsBoolean())) {
            ++c.decided;
            return false;
        }
        allTrue = allTrue && r.Type() == VariantType::Boolean;
    }
    // Parts that are all True make the whole True; other values take the
    // whole expression as it stands.
    if (allTrue)
        return true;
    for (std::size_t k = 0; k < fields_.size(); ++k)
        if (!need(k))
            return false;
    Source source;
    source.fieldValues = fieldValues_.data();
    const Variant& r = Evaluate(source);
    return !r.IsNull() && !r.IsEmpty() && r.AsBoolean();
}

bool T_SqlParser::Between(const Variant& tested, const Variant& low, const Variant& high) const
{
    if (tested.IsNull() || tested.IsEmpty())
        return false;
    const Variant* lo = &low;
    const Variant* hi = &high;
    Variant loConverted;
    Variant hiConverted;
    try {
        if (low.IsString())
            lo = &(loConverted = low.ConvertTo(tested.Type()));
        if (high.IsString())
            hi = &(hiConverted = high.ConvertTo(tested.Type()));
    } catch (const std::exception&) {
        return false;
    }
    if (IsPlainNumber(tested) && IsPlainNumber(*lo) && IsPlainNumber(*hi)) {
        if (IsOrdinalType(tested.Type()) && IsOrdinalType(lo->Type()) && IsOrdinalType(hi->Type())) {
            const std::int64_t v = OrdinalOf(tested);
            return OrdinalOf(*lo) <= v && v <= OrdinalOf(*hi);
        }
        const double v = tested.AsDouble();
        return lo->AsDouble() <= v && v <= hi->AsDouble(); // NaN: false, as Compare gives
    }
    return *lo <= tested && tested <= *hi;
}

bool T_SqlParser::In(const Variant* tested, const Variant* const* members, int count)
{
    Variant converted;
    for (int k = 0; k < count; ++k) {
        if (!members[k])
            Fail(); // a pattern is no member
        const Variant& member = *members[k];
        bool found = false;
        try {
            if (tested->IsNull() || member.IsNull() || tested->Type() == member.Type()) {
                found = Variant::Compare(*tested, member) == VariantRelation::Equal;
            } else if (member.IsString()) {
                found = Variant::Compare(*tested, member.ConvertTo(tested->Type())) == VariantRelation::Equal;
            } else if (tested->IsString()) {
                // The tested value stays converted for the following members.
                converted = tested->ConvertTo(member.Type());
                tested = &converted;
                found = Variant::Compare(*tested, member) == VariantRelation::Equal;
            } else {
                found = Variant::Compare(*tested, member) == VariantRelation::Equal;
            }
        } catch (const std::exception&) {
            return false; // a failed conversion ends the search
        }
        if (found)
            return true;
    }
    return false;
}

bool T_SqlParser::TextAsNumber(const Variant& text, double& value) const
{
    for (const auto& [item, number] : constantNumbers_) {
        if (&items_[item].value == &text) {
            value = number;
            return true;
        }
    }
    return GisTryStrToFloat(text.StringRef(), value);
}

bool T_SqlParser::Compare(T_SqlOperator op, const Variant& left, const Variant& right) const
{
    int order = 0; // <0, 0, >0
    if (left.IsNull() || right.IsNull()) {
        // Null equals only Null and orders below every other value.
        order = left.IsNull() == right.IsNull() ? 0 : (left.IsNull() ? -1 : 1);
    } else {
        const auto isNumber = [](const Variant& v) {
            const VariantType t = v.Type();
            return t == VariantType::Integer || t == VariantType::Int64 || t == VariantType::Double ||
                   t == VariantType::Currency;
        };
        if (left.Type() != right.Type() &&
            ((right.IsString() && isNumber(left)) || (left.IsString() && isNumber(right)))) {
            // A text compared with a number is read with '.' or ',' as the
            // decimal separator (range filters of thematic maps are stored
            // with ','), and the two compare as numbers, without a value
            // made for either: a thematic map's ranges compare every shape
            // with two such texts a section.
            const bool textRight = right.IsString();
            double value = 0;
            if (!TextAsNumber(textRight ? right : left, value))
                return false;
            const double number = (textRight ? left : right).AsDouble();
            if (!TolerantOrder(textRight ? number : value, textRight ? value : number, order))
                return op == opNE; // NaN
            return Ordered(op, order);
        }
        const Variant* a = &left;
        const Variant* b = &right;
        Variant converted;
        if (left.Type() != right.Type()) {
            try {
                if (right.IsString()) {
                    converted = right.ConvertTo(left.Type());
                    b = &converted;
                } else if (left.IsString()) {
                    converted = left.ConvertTo(right.Type());
                    a = &converted;
                }
            } catch (const std::exception&) {
                return false;
            }
        }
        switch (a->Type()) {
        case VariantType::Integer:
        case VariantType::Int64:
            if (NumericOrder(*a, *b, order))
                break;
            [[fallthrough]];
        case VariantType::Currency:
        case VariantType::Date:
        case VariantType::Boolean:
            switch (Variant::Compare(*a, *b)) {
            case VariantRelation::Less: order = -1; break;
            case VariantRelation::Equal: order = 0; break;
            case VariantRelation::Greater: order = 1; break;
            case VariantRelation::NotEqual: return op == opNE;
            }
            break;
        case VariantType::Double:
            if (!TolerantOrder(a->AsDouble(), b->AsDouble(), order))
                return op == opNE; // NaN
            break;
        case VariantType::String: {
            const std::string& x = a->StringRef();
            const std::string& y = b->IsString() ? b->StringRef() : (converted = VarToStr(*b)).StringRef();
            if (op == opEQ || op == opNE)
                return Utf8SameText(x, y) == (op == opEQ);
            order = GisCompareText(x, y);
            break;
        }
        default: Fail();
        }
    }
    return Ordered(op, order);
}

// ---- TGIS_SqlQuery --------------------------------------------------------

namespace {

// The outcome of one evaluation for the typed readers.
enum class Outcome { Failed, Null, Unassigned, Value };

template <class Read>
Outcome Run(T_SqlParser& parser, const T_SqlParser::Source& source, Read read)
{
    try {
        const Variant& r = parser.Evaluate(source);
        if (r.IsNull())
            return Outcome::Null;
        if (r.IsEmpty())
            return Outcome::Unassigned;
        read(r);
        return Outcome::Value;
    } catch (const EvaluationFailed&) {
        return Outcome::Failed;
    } catch (const std::exception&) {
        return Outcome::Failed;
    }
}

bool BooleanResult(T_SqlParser& parser, const T_SqlParser::Source& source, bool defaultValue)
{
    bool value = false;
    switch (Run(parser, source, [&](const Variant& r) { value = r.AsBoolean(); })) {
    case Outcome::Value: return value;
    case Outcome::Unassigned: return false;
    default: return defaultValue;
    }
}

double FloatResult(T_SqlParser& parser, const T_SqlParser::Source& source, double defaultValue)
{
    double value = 0;
    switch (Run(parser, source, [&](const Variant& r) { value = r.AsDouble(); })) {
    case Outcome::Value: return value;
    case Outcome::Unassigned: return 0;
    default: return defaultValue;
    }
}

} // namespace

TGIS_SqlQuery::TGIS_SqlQuery() : parser_(std::make_unique<T_SqlParser>()) {}

TGIS_SqlQuery::~TGIS_SqlQuery() = default;

void TGIS_SqlQuery::Prepare(const std::string& expression)
{
    expression_ = expression;
    parser_->Compile(expression_);
}

void TGIS_SqlQuery::ResetFieldCache() { parser_->ResetFieldCache(); }

bool TGIS_SqlQuery::EvaluateBoolean(TGIS_Shape* shape, bool defaultValue, const ValueCallback& values,
                                    const PositionCallback& positions)
{
    T_SqlParser::Source source;
    source.shape = shape;
    source.values = &values;
    source.positions = &positions;
    return BooleanResult(*parser_, source, defaultValue);
}

bool TGIS_SqlQuery::EvaluateBoolean(std::int32_t uid, bool defaultValue, const UidCallback& values)
{
    T_SqlParser::Source source;
    source.uid = uid;
    source.uidValues = &values;
    return BooleanResult(*parser_, source, defaultValue);
}

double TGIS_SqlQuery::EvaluateFloat(TGIS_Shape* shape, double defaultValue, const ValueCallback& values,
                                    const PositionCallback& positions)
{
    T_SqlParser::Source source;
    source.shape = shape;
    source.values = &values;
    source.positions = &positions;
    return FloatResult(*parser_, source, defaultValue);
}

std::vector<std::string> TGIS_SqlQuery::FieldNames() const
{
    return parser_->FieldNames();
}

bool TGIS_SqlQuery::MatchesFields(const FieldReader& read)
{
    try {
        return parser_->MatchesFields(read);
    } catch (const EvaluationFailed&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

double TGIS_SqlQuery::EvaluateFloat(std::int32_t uid, double defaultValue, const UidCallback& values)
{
    T_SqlParser::Source source;
    source.uid = uid;
    source.uidValues = &values;
    return FloatResult(*parser_, source, defaultValue);
}
