/*
 * Keeps two tables, one of functions and one of type names, and decides what a token is and which
 * token may follow another. Registration stores a pointer to the caller's integer, and adding,
 * deleting and sorting write the entry's position through it, so that integer must live as long as
 * the entry. Sorting puts the longest names first. A change of the function table, sorting
 * included, raises a generation number, because a position taken earlier may then name another
 * entry.
 */
#include "model/expressions/expression_custom_parser.h"

#include "platform/number_format.h"
#include "platform/text.h"

#include <QLocale>
#include <QString>

#include <algorithm>

namespace expression_text {

// Counts the bytes that do not continue a UTF-8 sequence, so the two bytes of "ż" count as one
// character.
std::size_t Length(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace expression_text

using namespace expression_text;

// The separator is a single char, so a regional one that is longer or outside ASCII falls back to
// the point.
static char RegionalDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

// Floating-point exceptions are masked in the default environment of the
// platform, so a division by zero already gives an infinity and an invalid
// operation a not-a-number; the parser keeps the process's environment as it
// finds it.
TCustomParser::TCustomParser() : DecimalSeparator(RegionalDecimalSeparator()) {}

TCustomParser::~TCustomParser() = default;

static std::string EntryName(std::string_view name)
{
    std::string lower = Utf8Lower(name);
    // At most 255 characters, cut on a character boundary.
    std::size_t chars = 0;
    // The 256th lead byte stops the loop, and cutting in front of it keeps 255 whole characters.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if ((static_cast<unsigned char>(lower[i]) & 0xC0) != 0x80 && ++chars > 255) {
            lower.resize(i);
            break;
        }
    }
    return lower;
}

// A name already in the table is not added again: the first entry stays and Index becomes -1.
// Otherwise Index receives the last position, which holds until a sort or a deletion moves the
// entry.
void TCustomParser::AddFunction(std::int32_t& Index, std::string_view Name, bool NeedsLeft, bool NeedsRight, bool Pure,
                                std::int32_t ParameterCount)
{
    if (FindFunction(Name) >= 0) {
        Index = -1;
        return;
    }
    TFunctionEntry entry;
    entry.Index = &Index;
    entry.Name = EntryName(Name);
    entry.NeedsLeft = NeedsLeft;
    entry.NeedsRight = NeedsRight;
    entry.Pure = Pure;
    entry.ParameterCount = ParameterCount;
    functions_.push_back(std::move(entry));
    Index = static_cast<std::int32_t>(functions_.size() - 1);
    functionsSorted_ = false;
    ++tableGeneration_;
}

// A refused registration leads to -1 here and marks nothing; the generation rises all the same.
void TCustomParser::SetBuiltIn(std::int32_t Position, std::int32_t Code)
{
    if (Position >= 0 && Position < static_cast<std::int32_t>(functions_.size()))
        functions_[static_cast<std::size_t>(Position)].BuiltIn = Code;
    ++tableGeneration_;
}

// Neither checks the range nor renumbers; DeleteFunction does both around the call.
void TCustomParser::RemoveFunctionEntry(std::int32_t Position)
{
    ++tableGeneration_;
    functions_.erase(functions_.begin() + Position);
}

// Index comes by value, so a caller may pass the very variable it registered, which is set to -1
// on the way. With five entries, deleting position 2 moves those at 3 and 4 to 2 and 3, and the
// loop tells their owners.
bool TCustomParser::DeleteFunction(std::int32_t Index)
{
    if (Index < 0 || Index >= static_cast<std::int32_t>(functions_.size()))
        return false;
    // The deleted entry's variable must not keep naming a position that
    // another entry takes over.
    *functions_[static_cast<std::size_t>(Index)].Index = -1;
    RemoveFunctionEntry(Index);
    for (std::size_t i = static_cast<std::size_t>(Index); i < functions_.size(); ++i)
        *functions_[i].Index = static_cast<std::int32_t>(i);
    functionsSorted_ = false;
    return true;
}

std::int32_t TCustomParser::FindFunction(std::string_view Name) const
{
    const std::string lower = Utf8Lower(Name);
    for (std::size_t i = 0; i < functions_.size(); ++i)
        if (functions_[i].Name == lower)
            return static_cast<std::int32_t>(i);
    return -1;
}

// The parser takes the first name in table order that fits the text, so a longer name must come
// before a shorter one it starts with: "notes" before "not". Names of equal length keep their
// order.
template <typename Entry>
static void SortByLength(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return Length(a.Name) > Length(b.Name); });
    for (std::size_t i = 0; i < entries.size(); ++i)
        *entries[i].Index = static_cast<std::int32_t>(i);
}

void TCustomParser::SortFunctions()
{
    SortByLength(functions_);
    functionsSorted_ = true;
    ++tableGeneration_;
}

// Follows the rules of AddFunction but leaves the generation alone, which counts changes of the
// function table only.
void TCustomParser::AddType(std::int32_t& Index, std::string_view Name)
{
    if (FindType(Name) >= 0) {
        Index = -1;
        return;
    }
    types_.push_back(TTypeEntry{&Index, EntryName(Name)});
    Index = static_cast<std::int32_t>(types_.size() - 1);
    typesSorted_ = false;
}

void TCustomParser::RemoveTypeEntry(std::int32_t Position) { types_.erase(types_.begin() + Position); }

// The owner gets its -1 before the entry is erased, since the pointer to it goes with the entry.
bool TCustomParser::DeleteType(std::int32_t Index)
{
    if (Index < 0 || Index >= static_cast<std::int32_t>(types_.size()))
        return false;
    *types_[static_cast<std::size_t>(Index)].Index = -1;
    RemoveTypeEntry(Index);
    for (std::size_t i = static_cast<std::size_t>(Index); i < types_.size(); ++i)
        *types_[i].Index = static_cast<std::int32_t>(i);
    typesSorted_ = false;
    return true;
}

std::int32_t TCustomParser::FindType(std::string_view Name) const
{
    const std::string lower = Utf8Lower(Name);
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (types_[i].Name == lower)
            return static_cast<std::int32_t>(i);
    return -1;
}

void TCustomParser::SortTypes()
{
    SortByLength(types_);
    typesSorted_ = true;
}

// The tests run in a fixed order: brackets, quotes, number, name. A registered name that also
// reads as a number is therefore taken as the number. Text that fits none comes back as Unknown
// and not as an error, which lets the caller try it as an expression.
TToken TCustomParser::ClassifyToken(std::string_view Text) const
{
    TToken token;
    if (Text.size() >= 2 && Text.front() == GroupOpen && Text.back() == GroupClose) {
        token.Kind = TTokenKind::Bracketed;
        return token;
    }
    if (Text.size() >= 2 && Text.front() == '\'' && Text.back() == '\'') {
        token.Kind = TTokenKind::String;
        const std::string_view inner = Text.substr(1, Text.size() - 2);
        // A doubled quote stands for one: 'a''b' yields a'b, the second of the pair being skipped.
        for (std::size_t i = 0; i < inner.size(); ++i) {
            token.Text += inner[i];
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'')
                ++i;
        }
        // The limit counts characters after the quotes are undoubled, and the cut falls in front
        // of a lead byte.
        std::size_t chars = 0;
        for (std::size_t i = 0; i < token.Text.size(); ++i) {
            if ((static_cast<unsigned char>(token.Text[i]) & 0xC0) != 0x80 &&
                ++chars > static_cast<std::size_t>(expression_script::kMaxTextLength)) {
                token.Text.resize(i);
                break;
            }
        }
        return token;
    }
    if (TryParseFloat(Text, DecimalSeparator, token.Number)) {
        token.Kind = TTokenKind::Number;
        return token;
    }
    token.Function = FindFunction(Text);
    token.Kind = token.Function >= 0 ? TTokenKind::FunctionName : TTokenKind::Unknown;
    return token;
}

static std::string Quoted(const char* before, const std::string& name, const char* after)
{
    return std::string(before) + name + after;
}

// A state machine over one term: State holds what came before, and the new token either moves it
// on or is refused with EParseError. For "2 * 3" it goes Start, Value, Function, Value. Entry is
// read only for a Function token.
void TCustomParser::CheckSyntax(TSyntaxState& State, TSyntaxToken NewToken, std::int32_t Entry) const
{
    static const char* const kNeedFunction = "Wymagana jest funkcja lub wyrażenie";
    const auto entry = [this](std::int32_t i) -> const TFunctionEntry& {
        return functions_.at(static_cast<std::size_t>(i));
    };
    const auto needsParameters = [&](std::int32_t i) {
        return EParseError(Quoted("Funkcja \"", entry(i).Name, "\" wymaga parametrów"));
    };
    const auto takesNoOperand = [&](std::int32_t i) {
        return EParseError(Quoted("Funkcja \"", entry(i).Name, "\" nie wymaga wyrażenia przed lub po sobie"));
    };

    switch (NewToken) {
    case TSyntaxToken::Operand:
    case TSyntaxToken::SubExpression:
        if (State.kind == TSyntaxState::Value)
            throw EParseError(kNeedFunction);
        if (State.kind == TSyntaxState::Function) {
            if (entry(State.entry).ParameterCount > 0)
                throw needsParameters(State.entry);
            if (!entry(State.entry).NeedsRight)
                throw takesNoOperand(State.entry);
        }
        State = {TSyntaxState::Value, -1};
        return;
    case TSyntaxToken::Function: {
        const TFunctionEntry& g = entry(Entry);
        if (State.kind == TSyntaxState::Start) {
            if (g.NeedsLeft)
                throw EParseError(kNeedFunction);
        } else if (State.kind == TSyntaxState::Value) {
            // A function with parameters cannot follow a value directly, even if it is registered
            // as needing a left side.
            if (g.ParameterCount > 0 || !g.NeedsLeft)
                throw takesNoOperand(Entry);
        } else {
            // Between two functions exactly one side must be waiting for the other: "* not" passes
            // because not takes no left side, while "* /" leaves a gap and two constants in a row
            // have nothing to join them.
            const TFunctionEntry& f = entry(State.entry);
            if (f.ParameterCount > 0)
                throw needsParameters(State.entry);
            if (f.NeedsRight && g.NeedsLeft)
                throw EParseError(kNeedFunction);
            if (!f.NeedsRight && !g.NeedsLeft)
                throw takesNoOperand(State.entry);
        }
        State = {TSyntaxState::Function, Entry};
        return;
    }
    case TSyntaxToken::ParameterList:
        if (State.kind != TSyntaxState::Function)
            throw EParseError(kNeedFunction);
        // Only the presence of a list is checked here; the number of its values is not compared
        // with ParameterCount.
        if (entry(State.entry).ParameterCount <= 0)
            throw EParseError(Quoted("Funkcja \"", entry(State.entry).Name, "\" nie wymaga parametrów"));
        State = {TSyntaxState::Value, -1};
        return;
    // Start is accepted as an end, which is how a lone quoted text passes: ParseText does not
    // report texts here.
    case TSyntaxToken::End:
        if (State.kind == TSyntaxState::Function) {
            if (entry(State.entry).ParameterCount > 0)
                throw needsParameters(State.entry);
            if (entry(State.entry).NeedsRight)
                throw EParseError(
                    Quoted("Funkcja \"", entry(State.entry).Name, "\" wymaga wyrażenia przed lub po sobie"));
        }
        return;
    }
}
