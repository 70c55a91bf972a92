#include "shell/grid_filter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kernel/non_finite_words.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace {

struct OperatorName {
    TFilterOperator op;
    const char* text;
};

constexpr OperatorName kOperators[] = {
    {TFilterOperator::Eq, "="},
    {TFilterOperator::Ne, "<>"},
    {TFilterOperator::Lt, "<"},
    {TFilterOperator::Le, "<="},
    {TFilterOperator::Gt, ">"},
    {TFilterOperator::Ge, ">="},
    {TFilterOperator::Like, "LIKE"},
    {TFilterOperator::NotLike, "NOT LIKE"},
    {TFilterOperator::Between, "BETWEEN"},
    {TFilterOperator::In, "IN"},
};

std::string FieldText(const std::string& name)
{
    // A bracket inside the name needs the other quotes.
    if (name.find(']') == std::string::npos)
        return "[" + name + "]";
    if (name.find('"') == std::string::npos)
        return "\"" + name + "\"";
    throw EFilterError("Nazwy pola " + name + " nie można użyć w filtrze.");
}

// A number as the query language reads it: no sign and no signed
// exponent inside, so tiny numbers are written out in full (1e-20 as
// 0.00000000000000000001) and huge ones with a bare exponent (1E300). The
// shortest digits that read back as the same double are kept.
std::string PlainNumber(double magnitude)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = sci.find('e');
    int exponent = 0;
    // Only a finite number has an exponent to read.
    if (r.ec != std::errc() || e == std::string_view::npos ||
        std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent).ec !=
            std::errc())
        throw EFilterError("Wartość filtra nie jest liczbą.");
    std::string digits;
    for (const char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = static_cast<int>(digits.size());
    if (exponent < 0)
        return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    if (exponent < 21) {
        if (exponent + 1 >= n)
            return digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
        return digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
               digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "E" + std::to_string(exponent);
}

// A negative number goes in parentheses: after BETWEEN, AND, IN's commas
// and the other keywords the language reads a '-' as a subtraction. The
// language has no word for an infinity and refuses a number past the
// largest double, so an infinity is the product that overflows to it.
std::string SignedNumber(double d)
{
    if (std::isnan(d))
        throw EFilterError("Wartość filtra nie jest liczbą.");
    if (std::isinf(d))
        return d < 0 ? "(-1E308 * 10)" : "(1E308 * 10)";
    const std::string digits = PlainNumber(std::fabs(d));
    return d < 0 ? "(-" + digits + ")" : digits;
}

std::string Literal(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Empty:
    case VariantType::Null: return "NULL";
    case VariantType::Boolean: return v.AsBoolean() ? "True" : "False";
    case VariantType::Integer:
    case VariantType::Int64: {
        const std::string digits = v.AsString();
        return digits.starts_with('-') ? "(" + digits + ")" : digits;
    }
    case VariantType::Double:
    case VariantType::Currency:
    case VariantType::Date: return SignedNumber(v.Type() == VariantType::Date ? v.AsDate() : v.AsDouble());
    default: break;
    }
    std::string text = v.AsString();
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// The language takes two numbers within 1e-12 of each other as equal, which
// near zero makes every tiny bound 0. A comparison with a tiny number is
// made on the column scaled by a power of ten that brings the number to
// between 1 and 10, where that tolerance is relative (BETWEEN compares
// exactly and needs none). 0 when no scale is needed.
int TinyScale(const Variant& v)
{
    if (v.Type() != VariantType::Double)
        return 0;
    const double d = std::fabs(v.AsDouble());
    if (d == 0 || d >= 1e-6 || !std::isfinite(d))
        return 0;
    return static_cast<int>(-std::floor(std::log10(d)));
}

// The comparison on the column scaled by 10^scale. The language reads no
// power past 1E308, so the smallest numbers take two factors; the bound is
// multiplied by the same doubles in the same order as the column, so a
// value equal to it stays equal.
std::string ScaledComparison(const std::string& field, TFilterOperator op, double bound, int scale)
{
    std::string factors;
    for (int left = scale; left > 0;) {
        const int step = std::min(left, 300);
        const std::string power = "1E" + std::to_string(step);
        double k = 0;
        std::from_chars(power.data(), power.data() + power.size(), k);
        factors += " * " + power;
        bound *= k;
        left -= step;
    }
    return field + factors + " " + FilterOperatorText(op) + " " + SignedNumber(bound);
}

// LIKE never matches an empty text in the language, while a pattern made
// only of '%' (or empty) matches it in SQL: such a pattern also takes the
// empty text.
bool MatchesEmpty(const std::string& pattern)
{
    return pattern.find_first_not_of('%') == std::string::npos;
}

bool IsEmptyText(const Variant& v) { return v.IsString() && v.StringRef().empty(); }

// A layer keeps an empty text as no value (Null), which equals no text in
// the language: a condition that takes the empty text takes Null too.
std::string OrEmpty(const std::string& condition, const std::string& field)
{
    return "(" + condition + " OR " + field + " = NULL)";
}

// A condition's column as the text names it, once its number of values is
// checked (two for BETWEEN, one or more for IN, one otherwise); raises
// EFilterError where no text can be made of them.
std::string CheckedField(const TFilterNode& node)
{
    const std::size_t n = node.Values.size();
    if (node.Operator == TFilterOperator::Between ? n != 2 : node.Operator == TFilterOperator::In ? n == 0 : n != 1)
        throw EFilterError("Warunek na polu " + node.Column + " ma złą liczbę wartości.");
    return FieldText(node.Column);
}

void QueryText(const TFilterNode& node, std::string& out)
{
    if (!node.IsGroup) {
        const std::string field = CheckedField(node);
        out += "(";
        switch (node.Operator) {
        case TFilterOperator::Between: {
            out += field + " BETWEEN " + Literal(node.Values[0]) + " AND " + Literal(node.Values[1]);
            break;
        }
        case TFilterOperator::In: {
            std::string in = field + " IN (";
            for (std::size_t i = 0; i < node.Values.size(); ++i)
                in += (i ? ", " : "") + Literal(node.Values[i]);
            in += ")";
            out += std::any_of(node.Values.begin(), node.Values.end(), IsEmptyText) ? OrEmpty(in, field) : in;
            break;
        }
        case TFilterOperator::NotLike:
        case TFilterOperator::Like: {
            const std::string pattern = node.Values[0].AsString();
            std::string like = field + " LIKE " + Literal(Variant(pattern));
            if (MatchesEmpty(pattern))
                like = OrEmpty(like + " OR " + field + " = ''", field);
            out += node.Operator == TFilterOperator::NotLike ? "NOT (" + like + ")" : like;
            break;
        }
        default: {
            const int scale = TinyScale(node.Values[0]);
            if (scale > 0)
                out += ScaledComparison(field, node.Operator, node.Values[0].AsDouble(), scale);
            else if (IsEmptyText(node.Values[0]) && node.Operator == TFilterOperator::Eq)
                out += OrEmpty(field + " = ''", field);
            else if (IsEmptyText(node.Values[0]) && node.Operator == TFilterOperator::Ne)
                out += "NOT " + OrEmpty(field + " = ''", field);
            else
                out += field + " " + FilterOperatorText(node.Operator) + " " + Literal(node.Values[0]);
            // The language orders a blank below every value; in a filter a
            // blank is less than nothing.
            if ((node.Operator == TFilterOperator::Lt || node.Operator == TFilterOperator::Le) &&
                !node.Values[0].IsNull() && !node.Values[0].IsEmpty())
                out += " AND " + field + " <> NULL";
            break;
        }
        }
        out += ")";
        return;
    }
    std::vector<std::string> parts;
    for (const auto& child : node.Children) {
        std::string part;
        QueryText(child, part);
        if (!part.empty())
            parts.push_back(std::move(part));
    }
    if (parts.empty())
        return;
    out += "(";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? (node.Or ? " OR " : " AND ") : "") + parts[i];
    out += ")";
}

const char* TypeName(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Boolean: return "Boolean";
    case VariantType::Integer:
    case VariantType::Int64: return "Integer";
    case VariantType::Double:
    case VariantType::Currency: return "Float";
    case VariantType::Date: return "Date";
    case VariantType::Empty:
    case VariantType::Null: return "Null";
    default: return "String";
    }
}

std::string CanonicalText(const Variant& v)
{
    // The shortest text of -0 is "0": its sign would be lost.
    if ((v.Type() == VariantType::Double || v.Type() == VariantType::Date) && v.AsDouble() == 0 &&
        std::signbit(v.AsDouble()))
        return "-0";
    switch (v.Type()) {
    case VariantType::Boolean: return v.AsBoolean() ? "True" : "False";
    case VariantType::Double:
    case VariantType::Currency: return FormatFloatShortest(v.AsDouble());
    case VariantType::Date: return FormatFloatShortest(v.AsDate());
    case VariantType::Empty:
    case VariantType::Null: return {};
    default: return v.AsString();
    }
}

void WriteNode(const TFilterNode& node, pugi::xml_node parent)
{
    if (node.IsGroup) {
        auto g = parent.append_child("Group");
        g.append_attribute("operator") = node.Or ? "OR" : "AND";
        for (const auto& child : node.Children)
            WriteNode(child, g);
        return;
    }
    auto c = parent.append_child("Condition");
    c.append_attribute("column") = node.Column.c_str();
    c.append_attribute("operator") = FilterOperatorText(node.Operator).c_str();
    for (const auto& v : node.Values) {
        auto e = c.append_child("Value");
        e.append_attribute("type") = TypeName(v);
        e.text().set(CanonicalText(v).c_str());
    }
}

Variant ReadValue(const pugi::xml_node& e)
{
    const std::string type = e.attribute("type").as_string("String");
    const std::string text = e.text().as_string();
    double d = 0;
    std::int64_t i = 0;
    if (type == "String")
        return Variant(text);
    if (type == "Null")
        return Variant::Null();
    if (type == "Boolean" && (text == "True" || text == "False"))
        return Variant(text == "True");
    if (type == "Integer" && TryParseInt64(text, i))
        return i >= INT32_MIN && i <= INT32_MAX ? Variant(static_cast<int>(i)) : Variant(static_cast<long long>(i));
    // The writer's "INF", "-INF" and "NAN" read back as what they were.
    if ((type == "Float" || type == "Date") && (TryParseFloat(text, '.', d) || GisTryNonFiniteWord(text, d)))
        return type == "Date" ? Variant::FromDate(d) : Variant(d);
    throw EFilterError("Nieprawidłowa wartość \"" + text + "\" typu " + type + " w pliku filtra.");
}

TFilterNode ReadNode(const pugi::xml_node& e, const std::vector<std::string>& columns, int depth)
{
    if (depth > 64)
        throw EFilterError("Plik filtra ma zbyt głęboko zagnieżdżone grupy.");
    TFilterNode node;
    const std::string name = e.name();
    if (name == "Group") {
        const std::string op = e.attribute("operator").as_string("AND");
        if (!AsciiSameText(op, "AND") && !AsciiSameText(op, "OR"))
            throw EFilterError("Nieznany operator grupy \"" + op + "\" w pliku filtra.");
        node.Or = AsciiSameText(op, "OR");
        for (auto child : e.children())
            if (child.type() == pugi::node_element)
                node.Children.push_back(ReadNode(child, columns, depth + 1));
        return node;
    }
    if (name != "Condition")
        throw EFilterError("Nieznany element \"" + name + "\" w pliku filtra.");
    node.IsGroup = false;
    node.Column = e.attribute("column").as_string();
    if (!columns.empty() && std::none_of(columns.begin(), columns.end(),
                                         [&](const std::string& c) { return Utf8SameText(c, node.Column); }))
        throw EFilterError("Filtr odwołuje się do nieznanej kolumny \"" + node.Column + "\".");
    const std::string op = e.attribute("operator").as_string();
    if (!FilterOperatorFromText(op, node.Operator))
        throw EFilterError("Filtr używa nieznanego operatora \"" + op + "\".");
    for (auto v : e.children("Value"))
        node.Values.push_back(ReadValue(v));
    // The values themselves are checked when the text is made: a NaN, which
    // no query holds, stays as the user saved it.
    CheckedField(node);
    return node;
}

} // namespace

bool TFilterNode::operator==(const TFilterNode& other) const
{
    if (IsGroup != other.IsGroup || Or != other.Or || Column != other.Column || Operator != other.Operator ||
        Values.size() != other.Values.size() || Children != other.Children)
        return false;
    for (std::size_t i = 0; i < Values.size(); ++i)
        if (!Values[i].Identical(other.Values[i]))
            return false;
    return true;
}

TFilterNode FilterCondition(std::string column, TFilterOperator op, std::vector<Variant> values)
{
    TFilterNode n;
    n.IsGroup = false;
    n.Column = std::move(column);
    n.Operator = op;
    n.Values = std::move(values);
    return n;
}

TFilterNode FilterGroup(bool orGroup, std::vector<TFilterNode> children)
{
    TFilterNode n;
    n.Or = orGroup;
    n.Children = std::move(children);
    return n;
}

std::string FilterOperatorText(TFilterOperator op)
{
    for (const auto& o : kOperators)
        if (o.op == op)
            return o.text;
    return "=";
}

bool FilterOperatorFromText(const std::string& text, TFilterOperator& op)
{
    for (const auto& o : kOperators)
        if (AsciiSameText(text, o.text)) {
            op = o.op;
            return true;
        }
    return false;
}

std::string FilterQueryText(const TFilterNode& root)
{
    std::string out;
    QueryText(root, out);
    return out;
}

std::string FilterToXml(const TFilterNode& root)
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto top = doc.append_child("GevraFilter");
    top.append_attribute("version") = 1;
    WriteNode(root, top);
    struct Sink : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } sink;
    doc.save(sink, "  ", pugi::format_default, pugi::encoding_utf8);
    return sink.out;
}

TFilterNode FilterFromXml(const std::string& bytes, const std::vector<std::string>& columns)
{
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                                       pugi::encoding_utf8);
    if (!parsed)
        throw EFilterError(std::string("Plik nie jest plikiem filtra: ") + parsed.description() + ".");
    const auto top = doc.child("GevraFilter");
    if (!top)
        throw EFilterError("Plik nie jest plikiem filtra: brak elementu GevraFilter.");
    if (top.attribute("version").as_int(0) != 1)
        throw EFilterError("Nieznana wersja pliku filtra.");
    const auto group = top.child("Group");
    if (!group)
        return TFilterNode();
    return ReadNode(group, columns, 0);
}
