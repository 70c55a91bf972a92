// The map manager's hover hints: when the mouse has rested over the main
// map in a selection tool, the fields chosen for hints of the object under
// it, in a label over the map.
#include "mapview/map_manager.h"

#include <QLocale>

#include <cmath>
#include <exception>
#include <string>

#include "mapview/gevra_viewer_wnd.h"
#include "mapview/hover_labels.h"
#include "mapview/overlay_manager.h"
#include "model/base/ui_services.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "platform/date_time_format.h"
#include "platform/variant.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

// An object within this many pixels of the mouse is under it.
constexpr double kPromienPodpowiedzi = 5;

// A number with the user's decimal separator and no grouping, as the
// program's other value texts.
QString Liczba(double v, char format, int cyfry)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, format, cyfry);
}

// The value as the user reads it; empty for null and for a value that does
// not convert.
QString Tekst(const Variant& v)
{
    try {
        switch (v.Type()) {
        case VariantType::Empty:
        case VariantType::Null:
        case VariantType::ByteArray: return {};
        case VariantType::Integer:
        case VariantType::Int64: {
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(static_cast<qlonglong>(v.AsInt64()));
        }
        case VariantType::Double: return Liczba(v.AsDouble(), 'g', 15);
        case VariantType::Currency: {
            // Up to four decimals, none written that are 0.
            QString s = Liczba(v.AsDouble(), 'f', 4);
            const QString separator = QLocale().decimalPoint();
            if (s.contains(separator)) {
                while (s.endsWith(QLatin1Char('0')))
                    s.chop(1);
                if (s.endsWith(separator))
                    s.chop(separator.size());
            }
            return s;
        }
        case VariantType::Date: return QString::fromStdString(FormatDateTime("c", v.AsDouble()));
        default: return QString::fromStdString(VarToStr(v));
        }
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void TManagerMapy::PokazPodpowiedz()
{
    timerPodpowiedzi_.stop();
    if (!glowna_->isVisible() || glowna_->IsEmpty() || !wizualizacja_)
        return;
    TRaportCollectionItem* raport = AktualnyRaportDrzewa ? AktualnyRaportDrzewa() : nullptr;
    TWarstwaCollection* warstwy = raport ? raport->GetWarstwy() : nullptr;
    if (!warstwy)
        return;
    const TGIS_Point punkt = glowna_->ScreenToMap(GisIntPoint(OstatniaPozycjaMyszy.x(), OstatniaPozycjaMyszy.y()));
    const double zoom = glowna_->Zoom();
    if (!(zoom > 0))
        return;
    try {
        // The later layer is drawn over the earlier: its object is the one
        // the user sees.
        for (int i = warstwy->Count() - 1; i >= 0; --i) {
            auto* warstwa = dynamic_cast<TWarstwaCollectionItem*>(warstwy->GetItem(i));
            TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
            if (!gis || !warstwa->GetAktywna() || !warstwa->MaPolaPodpowiedzi || gis->IsLocked)
                continue;
            TGIS_Shape* shape = gis->Locate(punkt, kPromienPodpowiedzi / zoom, false);
            if (!shape)
                continue;
            auto etykieta = std::make_unique<TEtykieta>();
            etykieta->Pozycja = punkt;
            WypelnijEtykiete(*warstwa, shape->Uid, *etykieta);
            wizualizacja_->WizualizacjaEtykiet().Dodaj(std::move(etykieta));
            wizualizacja_->RysujEtykiety();
            return;
        }
    } catch (const std::exception& e) {
        // A hint is no reason to trouble the user.
        ZapiszWLogu(std::string("Podpowiedź nie została pokazana: ") + e.what());
    }
}

void TManagerMapy::WypelnijEtykiete(TWarstwaCollectionItem& warstwa, std::int32_t uid, TEtykieta& etykieta)
{
    etykieta.Pola.clear();
    etykieta.Pola.push_back({QString::fromStdString(warstwa.GetNazwa()), QStringLiteral("Warstwa"), 0});
    TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    TPoleZrodlaDanychCollection* pola = zrodlo ? zrodlo->GetPola() : nullptr;
    if (!pola)
        return;
    // An object whose record is not there yet shows its rows empty.
    const std::int32_t rekord = zrodlo->PobierzIdentyfikator(uid, false);
    for (int i = 0; i < pola->Count(); ++i) {
        const auto* pole = dynamic_cast<const TPoleZrodlaDanychCollectionItem*>(pola->GetItem(i));
        if (!pole || !pole->GetWyswietlajWPodpowiedzi())
            continue;
        Variant wartosc = Variant::Null();
        if (rekord >= 0) {
            // A value the source cannot give is an empty cell, not a lost
            // hint.
            try {
                zrodlo->PobierzWartosc(pole->GetNazwa(), rekord, wartosc);
            } catch (const std::exception&) {
                wartosc = Variant::Null();
            }
        }
        // A field read from the map itself has no alias until the user
        // gives one: its name labels the row, as in the attribute editor.
        const std::string& etykietaPola = pole->GetAlias().empty() ? pole->GetNazwa() : pole->GetAlias();
        etykieta.Pola.push_back(
            {Tekst(wartosc), QString::fromStdString(etykietaPola), static_cast<std::uint8_t>(pole->GetTypGIS())});
    }
}
