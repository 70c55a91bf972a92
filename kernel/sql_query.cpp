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

namespace {

// Deeper expressions fail rather than grow without bound.
constexpr std::size_t kStackLimit = 510;

enum ItemKind : std::uint8_t { ikField = 1, ikConstant = 2, ikPattern = 4, ikOperator = 5 };

// Ends an evaluation; TGIS_SqlQuery turns it into the caller's default.
struct EvaluationFailed {};

[[noreturn]] void Fail()
{
    throw EvaluationFailed{};
}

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

const Variant& BooleanValue(bool b)
{
    static const Variant t(true);
    static const Variant f(false);
    return b ? t : f;
}

bool IsBlank(unsigned char c)
{
    // Tab and line ends are blanks too: a query written on several lines
    // must not end at its first line.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(unsigned char c)
{
    return IsLetter(c) || IsDigit(c) || c == '#' || c == '$' || c == '.' || c == '@' || c == '_' ||
           c >= 128;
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
                auto it = std::find_if(wide_.begin(), wide_.end(),
                                       [&](const WideMask& w) { return w.cp == cp; });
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
        const std::string upper = Utf8Upper(text);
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
    std::vector<std::uint64_t> byteMasks_;  // 256 code points, words_ each
    std::vector<WideMask> wide_;            // pattern characters from 256 up
    std::vector<std::uint64_t> any_;
    std::vector<std::uint64_t> loop_;
    std::vector<std::uint64_t> final_;
    mutable std::vector<std::uint64_t> state_;
};

// The query engine: compiled items, referenced fields, LIKE patterns and the
// evaluation stacks, all kept between evaluations so that an evaluation
// allocates nothing once the stacks have grown.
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
    };
    // The result; raises EvaluationFailed or the error of a Variant
    // operation or a callback when the evaluation fails.
    const Variant& Evaluate(const Source& source);

private:
    struct Item {
        explicit Item(ItemKind k) : kind(k) {}
        ItemKind kind;
        T_SqlOperator op = opUNKNOWN;
        int index = 0;  // field or pattern
        Variant value;  // constants
    };
    struct Field {
        std::string name;
        Variant value;
        int position = -1;
    };
    // An operand refers to a field value or a compiled constant, or holds a
    // computed result of its own.
    struct Operand {
        ItemKind kind = ikConstant;
        int index = 0;
        const Variant* ref = nullptr;
        Variant own;
        const Variant& Value() const
        {
            if (kind != ikField && kind != ikConstant)
                Fail();
            return ref ? *ref : own;
        }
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

    // Evaluating.
    Operand& PushSlot();
    void PushItem(const Item& item);
    void PushResult(Variant value);
    void PushOperator(T_SqlOperator op);
    const Operand& Top() const
    {
        if (valTop_ == 0)
            Fail();
        return values_[valTop_ - 1];
    }
    const Variant& PopValue()
    {
        const Variant& v = Top().Value();
        --valTop_;
        return v;
    }
    void Handle(T_SqlOperator t);
    void Apply(T_SqlOperator op);
    Variant Between(const Variant& tested, const Variant& low, const Variant& high) const;
    bool In();
    static bool Compare(T_SqlOperator op, const Variant& left, const Variant& right);

    std::vector<Item> items_;
    std::vector<Field> fields_;
    std::vector<T_LikeParser> patterns_;
    bool likePending_ = false;
    bool operandExpected_ = true;

    std::vector<Operand> values_;
    std::size_t valTop_ = 0;
    std::vector<T_SqlOperator> operators_;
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
    auto it = std::find_if(fields_.begin(), fields_.end(),
                           [&](const Field& f) { return Utf8SameText(f.name, name); });
    Item item(ikField);
    if (it == fields_.end()) {
        item.index = static_cast<int>(fields_.size());
        fields_.push_back(Field{std::move(name), Variant(), -1});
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
    valTop_ = 0;
    operators_.clear();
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
            ok = false;  // ';' and every other sign end the query
        }
        if (!ok)
            break;
    }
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
    while (i < s.size() && (IsDigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == 'E' ||
                            s[i] == 'e'))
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
    case '=':
        AppendOperator(opEQ);
        break;
    case '<':
        AppendOperator(next == '=' ? opLE : next == '>' ? opNE : opLT);
        break;
    case '>':
        if (next == '>')
            return false;
        AppendOperator(next == '=' ? opGE : opGT);
        break;
    case '*':
        AppendOperator(opMUL);
        break;
    case '/':
        AppendOperator(opDIV);
        break;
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
    default:
        return false;
    }
    operandExpected_ = true;
    return true;
}

// ---- evaluating -----------------------------------------------------------

T_SqlParser::Operand& T_SqlParser::PushSlot()
{
    if (valTop_ == values_.size()) {
        if (values_.size() >= kStackLimit)
            Fail();
        values_.emplace_back();
    }
    return values_[valTop_++];
}

void T_SqlParser::PushItem(const Item& item)
{
    Operand& o = PushSlot();
    o.kind = item.kind;
    o.index = item.index;
    switch (item.kind) {
    case ikField:
        o.ref = &fields_[static_cast<std::size_t>(item.index)].value;
        break;
    case ikConstant:
        o.ref = &item.value;
        break;
    default:
        o.ref = nullptr;
        break;
    }
}

void T_SqlParser::PushResult(Variant value)
{
    Operand& o = PushSlot();
    o.kind = ikConstant;
    o.ref = nullptr;
    o.own = std::move(value);
}

void T_SqlParser::PushOperator(T_SqlOperator op)
{
    if (operators_.size() >= kStackLimit)
        Fail();
    operators_.push_back(op);
}

const Variant& T_SqlParser::Evaluate(const Source& src)
{
    valTop_ = 0;
    operators_.clear();
    if (items_.empty())
        return NullValue();
    for (Field& f : fields_) {
        if (src.uidValues) {
            f.value = (*src.uidValues)(src.uid, f.name);
        } else {
            if (f.position < 0)
                f.position = (*src.positions)(f.name);
            f.value = (*src.values)(src.shape, f.position);
        }
        if (f.value.IsEmpty())
            return UnassignedValue();
    }
    for (const Item& item : items_) {
        if (item.kind != ikOperator) {
            PushItem(item);
            continue;
        }
        // A constant (or computed) Boolean decides the whole query when only
        // the start marker is pending: FALSE AND …, TRUE OR ….
        if (operators_.size() == 1 && operators_[0] == opBEG && valTop_ > 0 &&
            (item.op == opAND || item.op == opOR)) {
            const Operand& top = values_[valTop_ - 1];
            if (top.kind == ikConstant) {
                const Variant& v = top.Value();
                if (v.Type() == VariantType::Boolean) {
                    const bool b = v.AsBoolean();
                    if (item.op == opAND && !b)
                        return BooleanValue(false);
                    if (item.op == opOR && b)
                        return BooleanValue(true);
                }
            }
        }
        Handle(item.op);
    }
    Handle(opEND);
    return Top().Value();
}

void T_SqlParser::Handle(T_SqlOperator t)
{
    if (t == opBEG || t == opOPN) {
        PushOperator(t);
        return;
    }
    if (t != opEND && !operators_.empty() && operators_.back() < t) {
        PushOperator(t);
        if (t == opIN) {
            Operand& marker = PushSlot();
            marker.kind = ikOperator;
            marker.ref = nullptr;
        }
        return;
    }
    while (!operators_.empty()) {
        const T_SqlOperator top = operators_.back();
        if (t != opEND && top < t)
            break;
        operators_.pop_back();
        if (top == opBEG)
            return;
        if (top == opOPN)
            break;
        if (top == opUNKNOWN || top == opEND || top == opCLS || top == opBETWEEN || top == opUADD)
            Fail();
        Apply(top);
    }
    // The end marker only succeeds by reaching the start marker: what stops
    // it earlier is an unclosed '('.
    if (t == opEND)
        Fail();
    if (t != opCLS)
        PushOperator(t);
}

void T_SqlParser::Apply(T_SqlOperator op)
{
    switch (op) {
    case opAND:
    case opOR: {
        const Variant& right = PopValue();
        const Variant& left = PopValue();
        if (op == opAND && !operators_.empty() && operators_.back() == opBETWEEN) {
            operators_.pop_back();
            const Variant& tested = PopValue();
            PushResult(Between(tested, left, right));
        } else if (left.IsNull() || right.IsNull()) {
            PushResult(Variant::Null());
        } else {
            PushResult(op == opAND ? Variant::And(left, right) : Variant::Or(left, right));
        }
        return;
    }
    case opNOT: {
        const Variant& v = PopValue();
        PushResult(v.IsNull() ? Variant::Null() : Variant::Not(v));
        return;
    }
    case opUSUB: {
        const Variant& v = PopValue();
        PushResult(v.IsNull() ? Variant::Null() : -v);
        return;
    }
    case opADD:
    case opSUB:
    case opMUL:
    case opDIV: {
        const Variant& right = PopValue();
        // A missing left operand reads as 0.
        static const Variant zero(0);
        const Variant* left = &zero;
        if (valTop_ > 0) {
            const ItemKind k = values_[valTop_ - 1].kind;
            if (k == ikField || k == ikConstant)
                left = &PopValue();
        }
        switch (op) {
        case opADD:
            PushResult(*left + right);
            break;
        case opSUB:
            PushResult(*left - right);
            break;
        case opMUL:
            PushResult(*left * right);
            break;
        default:
            PushResult(*left / right);
            break;
        }
        return;
    }
    case opLIKE: {
        if (Top().kind != ikPattern)
            Fail();
        const T_LikeParser& pattern = patterns_[static_cast<std::size_t>(Top().index)];
        --valTop_;
        const Variant& v = PopValue();
        bool match = false;
        if (!v.IsNull())
            match = v.IsString() ? pattern.Match(v.StringRef()) : pattern.Match(VarToStr(v));
        PushResult(Variant(match));
        return;
    }
    case opIN:
        PushResult(Variant(In()));
        return;
    case opEQ:
    case opNE:
    case opLT:
    case opLE:
    case opGT:
    case opGE: {
        const Variant& right = PopValue();
        const Variant& left = PopValue();
        PushResult(Variant(Compare(op, left, right)));
        return;
    }
    default:
        Fail();
    }
}

Variant T_SqlParser::Between(const Variant& tested, const Variant& low, const Variant& high) const
{
    if (tested.IsNull() || tested.IsEmpty())
        return Variant(false);
    Variant lo;
    Variant hi;
    try {
        lo = low.IsString() ? low.ConvertTo(tested.Type()) : low;
        hi = high.IsString() ? high.ConvertTo(tested.Type()) : high;
    } catch (const std::exception&) {
        return Variant(false);
    }
    return Variant(lo <= tested && tested <= hi);
}

bool T_SqlParser::In()
{
    std::size_t marker = valTop_;
    while (marker > 0 && values_[marker - 1].kind != ikOperator)
        --marker;
    if (marker == 0)
        Fail();
    --marker;  // index of the marker itself
    if (marker == 0)
        Fail();
    const std::size_t end = valTop_;
    const Variant* tested = &values_[marker - 1].Value();
    Variant converted;
    bool found = false;
    for (std::size_t k = marker + 1; k < end && !found; ++k) {
        const Variant& member = values_[k].Value();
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
            break;
        }
    }
    valTop_ = marker - 1;
    return found;
}

bool T_SqlParser::Compare(T_SqlOperator op, const Variant& left, const Variant& right)
{
    int order = 0;  // <0, 0, >0
    if (left.IsNull() || right.IsNull()) {
        // Null equals only Null and orders below every other value.
        order = left.IsNull() == right.IsNull() ? 0 : (left.IsNull() ? -1 : 1);
    } else {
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
        case VariantType::Currency:
        case VariantType::Date:
        case VariantType::Boolean:
            switch (Variant::Compare(*a, *b)) {
            case VariantRelation::Less:
                order = -1;
                break;
            case VariantRelation::Equal:
                order = 0;
                break;
            case VariantRelation::Greater:
                order = 1;
                break;
            case VariantRelation::NotEqual:
                return op == opNE;
            }
            break;
        case VariantType::Double: {
            const double x = a->AsDouble();
            const double y = b->AsDouble();
            const double tolerance = std::max(1e-12, std::min(std::fabs(x), std::fabs(y)) * 1e-12);
            if (std::fabs(x - y) <= tolerance)
                order = 0;
            else if (x < y)
                order = -1;
            else if (x > y)
                order = 1;
            else
                return op == opNE;  // NaN
            break;
        }
        case VariantType::String: {
            const std::string& x = a->StringRef();
            const std::string& y = b->IsString() ? b->StringRef() : (converted = VarToStr(*b)).StringRef();
            if (op == opEQ || op == opNE)
                return Utf8SameText(x, y) == (op == opEQ);
            order = GisCompareText(x, y);
            break;
        }
        default:
            Fail();
        }
    }
    switch (op) {
    case opEQ:
        return order == 0;
    case opNE:
        return order != 0;
    case opLT:
        return order < 0;
    case opLE:
        return order <= 0;
    case opGT:
        return order > 0;
    default:
        return order >= 0;
    }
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
    case Outcome::Value:
        return value;
    case Outcome::Unassigned:
        return false;
    default:
        return defaultValue;
    }
}

double FloatResult(T_SqlParser& parser, const T_SqlParser::Source& source, double defaultValue)
{
    double value = 0;
    switch (Run(parser, source, [&](const Variant& r) { value = r.AsDouble(); })) {
    case Outcome::Value:
        return value;
    case Outcome::Unassigned:
        return 0;
    default:
        return defaultValue;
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

void TGIS_SqlQuery::ResetFieldCache()
{
    parser_->ResetFieldCache();
}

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

double TGIS_SqlQuery::EvaluateFloat(std::int32_t uid, double defaultValue, const UidCallback& values)
{
    T_SqlParser::Source source;
    source.uid = uid;
    source.uidValues = &values;
    return FloatResult(*parser_, source, defaultValue);
}
