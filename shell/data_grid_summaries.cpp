/*
 * Puts one aggregate kind on the columns the caller lists in a grid model. Footer visibility is
 * set first; then each column's dataset type is mapped to a database type and tested as numeric or
 * temporal, and the outcome picks a summary kind and display format. Nothing is kept between
 * calls, so a later change of grouping moves the count to another column only when this runs
 * again.
 */
#include "shell/data_grid_summaries.h"

#include <algorithm>

#include "model/sources/data_source_fields.h"
#include "shell/data_grid_model.h"

namespace {

// The database type of a dataset column, as the data sources name it.
TFieldType TypKolumny(TGIS_DataSetFieldType typ)
{
    switch (typ) {
    case TGIS_DataSetFieldType::Integer:
    case TGIS_DataSetFieldType::LargeInt: return TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeNumber);
    case TGIS_DataSetFieldType::Float: return TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat);
    case TGIS_DataSetFieldType::Boolean: return TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeBoolean);
    case TGIS_DataSetFieldType::DateTime: return TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeDate);
    case TGIS_DataSetFieldType::String: break;
    }
    // Strings, and a value the switch does not name, fall through to the text type.
    return TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeString);
}

bool Liczbowy(TFieldType t)
{
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
    case ftLargeint: return true;
    default: return false;
    }
}

bool Czasowy(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

} // namespace

void UstawAgregacjeSiatki(TDataGridModel& model, int kind, const std::vector<int>& walk)
{
    model.SetFootersShown(kind != skNone, kind != skNone);
    const auto& grouped = model.Grouping();
    bool licznikUstawiony = false;
    for (int c : walk) {
        // An index outside the model's columns is skipped, because it subscripts Columns() below.
        if (c < 0 || c >= static_cast<int>(model.Columns().size()))
            continue;
        if (kind == skNone) {
            // Formats stay as they were.
            model.SetSummary(c, skNone, model.SummaryFormat(c));
            continue;
        }
        const TFieldType typ = TypKolumny(model.Columns()[static_cast<std::size_t>(c)].Type);
        TSummaryKind rodzaj = skNone;
        std::string format;
        switch (kind) {
        case skSum:
        case skAverage:
            if (Liczbowy(typ)) {
                rodzaj = static_cast<TSummaryKind>(kind);
                format = kind == skSum ? "SUMA: 0.00;-0.00" : "ŚRED: 0.00;-0.00";
            }
            break;
        case skMin:
        case skMax:
            if (Liczbowy(typ)) {
                rodzaj = static_cast<TSummaryKind>(kind);
                format = kind == skMin ? "MIN: 0.00;-0.00" : "MAX: 0.00;-0.00";
            } else if (Czasowy(typ)) {
                rodzaj = static_cast<TSummaryKind>(kind);
                format = kind == skMin ? "MIN:" : "MAX:";
            }
            break;
        case skCount:
            // With columns 2, 0, 1 walked and 2 grouped, 2 is passed over, 0 takes the count and 1
            // gets none. If every walked column is grouped, no column counts.
            if (!licznikUstawiony && std::find(grouped.begin(), grouped.end(), c) == grouped.end()) {
                licznikUstawiony = true;
                rodzaj = skCount;
                format = "Lp: 0";
            }
            break;
        default: break;
        }
        // Also reached with skNone and an empty format, so a column that does not take the new
        // kind loses the summary of an earlier call.
        model.SetSummary(c, rodzaj, format);
    }
}
