#include "shell/grid_filter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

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

std::string Literal(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Empty:
    case VariantType::Null: return "NULL";
    case VariantType::Boolean: return v.AsBoolean() ? "True" : "False";
    case VariantType::Integer:
    case VariantType::Int64: return v.AsString();
    case VariantType::Double:
    case VariantType::Currency:
    case VariantType::Date: {
        const double d = v.Type() == VariantType::Date ? v.AsDate() : v.AsDouble();
        if (!std::isfinite(d))
            throw EFilterError("Wartość filtra nie jest liczbą.");
        // The language reads no sign inside a number.
        const std::string digits = FormatFloatShortest(std::fabs(d));
        if (digits.find_first_of("Ee") != std::string::npos)
            return (d < 0 ? "-" : "") + FormatFloatFixed(std::fabs(d), 15);
        return (d < 0 ? "-" : "") + digits;
    }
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

void QueryText(const TFilterNode& node, std::string& out)
{
    if (!node.IsGroup) {
        const std::string field = FieldText(node.Column);
        const auto need = [&](std::size_t n) {
            if (node.Values.size() != n)
                throw EFilterError("Warunek na polu " + node.Column + " ma złą liczbę wartości.");
        };
        out += "(";
        switch (node.Operator) {
        case TFilterOperator::Between:
            need(2);
            out += field + " BETWEEN " + Literal(node.Values[0]) + " AND " + Literal(node.Values[1]);
            break;
        case TFilterOperator::In:
            if (node.Values.empty())
                throw EFilterError("Warunek na polu " + node.Column + " ma złą liczbę wartości.");
            out += field + " IN (";
            for (std::size_t i = 0; i < node.Values.size(); ++i)
                out += (i ? ", " : "") + Literal(node.Values[i]);
            out += ")";
            break;
        case TFilterOperator::NotLike:
            need(1);
            out += "NOT (" + field + " LIKE " + Literal(Variant(node.Values[0].AsString())) + ")";
            break;
        case TFilterOperator::Like:
            need(1);
            out += field + " LIKE " + Literal(Variant(node.Values[0].AsString()));
            break;
        default:
            need(1);
            out += field + " " + FilterOperatorText(node.Operator) + " " + Literal(node.Values[0]);
            break;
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
    if ((type == "Float" || type == "Date") && TryParseFloat(text, '.', d))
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
    // The query text checks the number of values.
    std::string probe;
    QueryText(node, probe);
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
    const auto parsed = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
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
