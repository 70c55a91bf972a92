/*
 * Converts a grid layout to one compact JSON text and back, and builds the settings key it is kept
 * under. Reading checks the JSON and its version first, and a failure there returns the default
 * layout. After that the parts are read one by one, so an unusable one is dropped or set to its
 * default while the others stay. Column names are looked up among the dataset's columns and kept
 * in the dataset's spelling. The filter travels as the XML text of the filter file inside a JSON
 * string.
 */
#include "shell/grid_layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "platform/text.h"

namespace {

// The reader accepts this number alone: once it is raised, layouts saved with the old one come
// back as defaults.
constexpr int kVersion = 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QJsonValue& v) { return v.toString().toStdString(); }

// '%' is escaped too, so a name holding "%2F" becomes "%252F" and stays apart from a name holding
// "/". Going byte by byte is enough, as no byte of a multi-byte UTF-8 character equals one of
// these three.
std::string Escaped(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '\\')
            out += "%5C";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string GridLayoutToJson(const TGridLayout& layout)
{
    QJsonObject top;
    top["version"] = kVersion;
    QJsonArray columns;
    for (const auto& c : layout.Columns) {
        QJsonObject o;
        o["name"] = Q(c.Name);
        o["visible"] = c.Visible;
        o["position"] = c.Position;
        o["width"] = c.Width;
        o["summary"] = c.Summary;
        columns.append(o);
    }
    top["columns"] = columns;
    // Without a sort column no "sort" is written, and SortDescending then reads back as false.
    if (!layout.SortColumn.empty()) {
        QJsonObject sort;
        sort["column"] = Q(layout.SortColumn);
        sort["descending"] = layout.SortDescending;
        top["sort"] = sort;
    }
    QJsonArray grouping;
    for (const auto& g : layout.Grouping)
        grouping.append(Q(g));
    top["grouping"] = grouping;
    QJsonObject filter;
    filter["active"] = layout.FilterActive;
    filter["tree"] = Q(FilterToXml(layout.Filter));
    top["filter"] = filter;
    return QJsonDocument(top).toJson(QJsonDocument::Compact).toStdString();
}

TGridLayout GridLayoutFromJson(const std::string& json, const std::vector<std::string>& columns,
                               std::vector<std::string>& problems)
{
    TGridLayout layout;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (!doc.isObject()) {
        problems.push_back("Układ siatki nie jest poprawnym tekstem JSON: " + error.errorString().toStdString());
        return layout;
    }
    const QJsonObject top = doc.object();
    // A missing or non-numeric version reads as -1, which is refused like any other unknown
    // number.
    if (top["version"].toInt(-1) != kVersion) {
        problems.push_back("Nieznana wersja układu siatki.");
        return layout;
    }
    // The dataset's own spelling of a column, matched without regard to case, or an empty text
    // when it has none.
    auto known = [&](const std::string& name) -> std::string {
        const auto it =
            std::find_if(columns.begin(), columns.end(), [&](const std::string& c) { return Utf8SameText(c, name); });
        return it == columns.end() ? std::string() : *it;
    };
    for (const auto& v : top["columns"].toArray()) {
        const QJsonObject o = v.toObject();
        const std::string name = known(S(o["name"]));
        if (name.empty()) {
            problems.push_back("Układ siatki: pominięto nieznaną kolumnę \"" + S(o["name"]) + "\".");
            continue;
        }
        TGridColumnLayout c;
        c.Name = name;
        c.Visible = o["visible"].toBool(true);
        // A negative position becomes 0 without a line in `problems`; positions may repeat.
        c.Position = std::max(0, o["position"].toInt(0));
        c.Width = o["width"].toInt(0);
        // 100000 is still accepted; 100001 falls back to 0, the default width.
        if (c.Width < 0 || c.Width > 100000) {
            problems.push_back("Układ siatki: pominięto szerokość " + std::to_string(c.Width) + " kolumny \"" + name +
                               "\".");
            c.Width = 0;
        }
        c.Summary = o["summary"].toInt(0);
        if (c.Summary < 0 || c.Summary > 5) {
            problems.push_back("Układ siatki: pominięto nieznaną agregację kolumny \"" + name + "\".");
            c.Summary = 0;
        }
        layout.Columns.push_back(c);
    }
    const QJsonObject sort = top["sort"].toObject();
    if (!sort.isEmpty()) {
        layout.SortColumn = known(S(sort["column"]));
        if (layout.SortColumn.empty())
            problems.push_back("Układ siatki: pominięto sortowanie po nieznanej kolumnie \"" + S(sort["column"]) +
                               "\".");
        // The direction is read even when the column was unknown; the empty SortColumn is what
        // drops the sort.
        layout.SortDescending = sort["descending"].toBool(false);
    }
    for (const auto& g : top["grouping"].toArray()) {
        // Names are compared after the lookup, so a column listed twice in different case groups
        // once, at its first place and with no line in `problems`.
        const std::string name = known(S(g));
        if (name.empty())
            problems.push_back("Układ siatki: pominięto grupowanie po nieznanej kolumnie \"" + S(g) + "\".");
        else if (std::find(layout.Grouping.begin(), layout.Grouping.end(), name) == layout.Grouping.end())
            layout.Grouping.push_back(name);
    }
    const QJsonObject filter = top["filter"].toObject();
    if (!filter.isEmpty()) {
        try {
            // The switch is read only after the tree has been accepted, so a broken filter cannot
            // come back active. The catch keeps the columns, sort and grouping already read.
            layout.Filter = FilterFromXml(S(filter["tree"]), columns);
            layout.FilterActive = filter["active"].toBool(false);
        } catch (const std::exception& e) {
            problems.push_back(std::string("Układ siatki: pominięto filtr. ") + e.what());
            layout.Filter = TFilterNode();
            layout.FilterActive = false;
        }
    }
    return layout;
}

std::string GridLayoutKey(const std::string& report, const std::string& layer)
{
    // Report "A/B" with layer "x" gives "\A%2FB\x".
    return "\\" + Escaped(report) + "\\" + Escaped(layer);
}
