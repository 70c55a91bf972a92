#include "mapview/attribute_editor.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <vector>

#include "kernel/non_finite_words.h"
#include "model/base/ui_services.h"
#include "model/base/value_checks.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/database_source.h"
#include "platform/codec.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

constexpr int kSzerokoscAtrybutu = 110;
constexpr int kSzerokoscWartosci = 200;

// The grid of the rows. Typing opens the editor of the current value; on a
// read-only row (a derived field) it does nothing at all: the view's search
// by the typed letters would make another row current and, with editing on
// entering a row, hand the rest of the typing to that row's editor.
class TSiatkaAtrybutow final : public QTableView {
public:
    using QTableView::QTableView;
    void keyboardSearch(const QString& /*search*/) override {}
};
// What a message quotes of a typed text: a pasted megabyte is no message.
constexpr std::size_t kNajdluzszyCytat = 100;
const QColor kKolorWyznaczanych(0, 128, 128);
constexpr const char* kWlasnoscWiersza = "gevraWiersz";

QLocale Lokalizacja()
{
    QLocale l; // the system's, unless the program chose one
    l.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return l;
}

std::string Cytat(const std::string& tekst)
{
    const QString q = QString::fromStdString(tekst);
    if (static_cast<std::size_t>(q.size()) <= kNajdluzszyCytat)
        return tekst;
    return q.left(kNajdluzszyCytat).toStdString() + "…";
}

std::string NiepoprawnaWartosc(const std::string& tekst) { return "Niepoprawna wartość \"" + Cytat(tekst) + "\"!"; }

QDate DzienZero() { return {1899, 12, 30}; }

// The system's short date format with a year of four digits: one of two
// ("dd.MM.yy", "M/d/yy") would read back as a date a century earlier.
QString FormatDatyQ()
{
    QString format = Lokalizacja().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

std::string FormatDaty() { return FormatDatyQ().toStdString(); }

std::string ZaDlugi(const TWierszAtrybutu& w, const std::string& tekst)
{
    return "Wartość \"" + Cytat(tekst) + "\" nie mieści się w polu \"" + w.Atrybut + "\" (najwyżej " +
           std::to_string(w.Szerokosc) + " znaków).";
}

// The marks of the system's numbers, each the whole text its locale gives:
// a decimal mark may take more than one byte (U+066B in Arabic and Persian)
// and a minus more than one character (U+061C then '-'; U+200E then
// U+2212), so neither is ever cut to one char. Digits may be the locale's
// own as well as 0 to 9.
struct TZnakiLiczb {
    std::u32string dziesietny;
    std::u32string minus;
    char32_t zero = U'0';
};

TZnakiLiczb ZnakiLiczb()
{
    const QLocale l = Lokalizacja();
    TZnakiLiczb z{l.decimalPoint().toStdU32String(), l.negativeSign().toStdU32String(), U'0'};
    if (const std::u32string zero = l.zeroDigit().toStdU32String(); zero.size() == 1)
        z.zero = zero[0];
    return z;
}

// The decimal marks a typed number may use: the program shows numbers with
// a comma in places and the system's own separator in others, and the user
// types either. A minus is '-', U+2212 or the system's own sign.
std::vector<std::u32string> ZnakiDziesietne(const TZnakiLiczb& z) { return {z.dziesietny, U",", U"."}; }
std::vector<std::u32string> ZnakiMinusa(const TZnakiLiczb& z) { return {z.minus, U"-", U"\u2212"}; }

// The value of a digit, 0 to 9 or the locale's own; -1 for anything else.
int Cyfra(char32_t c, char32_t zero)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (zero != U'0' && c >= zero && c <= zero + 9)
        return int(c - zero);
    return -1;
}

// The typed number written the one way QLocale::c() reads it, and the
// count of its decimals; false for anything else than a sign, digits and at
// most one decimal mark (a second mark, as in "12,3,4", is no number: it
// is refused, never read as some other number).
bool ZapisLiczby(const QString& tekst, bool calkowita, QString& zapis, qsizetype& miejsca)
{
    const TZnakiLiczb z = ZnakiLiczb();
    const std::vector<std::u32string> minusy = ZnakiMinusa(z);
    const std::vector<std::u32string> dziesietne = ZnakiDziesietne(z);
    const std::u32string t = tekst.toStdU32String();
    std::size_t i = 0;
    // The system's own mark first: the others may stand inside it.
    auto przyjmij = [&](const std::vector<std::u32string>& znaki) {
        for (const std::u32string& znak : znaki)
            if (!znak.empty() && t.compare(i, znak.size(), znak) == 0) {
                i += znak.size();
                return true;
            }
        return false;
    };
    zapis.clear();
    miejsca = 0;
    if (przyjmij(minusy))
        zapis += u'-';
    qsizetype cyfry = 0;
    bool poZnaku = false;
    while (i < t.size()) {
        if (const int c = Cyfra(t[i], z.zero); c >= 0) {
            zapis += QChar(u'0' + c);
            ++cyfry;
            if (poZnaku)
                ++miejsca;
            ++i;
        } else if (!calkowita && !poZnaku && przyjmij(dziesietne)) {
            zapis += u'.';
            poZnaku = true;
        } else {
            return false;
        }
    }
    return cyfry > 0;
}

// The fewest digits that read back as the very same double, written out
// in full (never in exponent form, which no key of the cell types).
std::string LiczbaWPelni(double d)
{
    char bufor[400];
    const auto wynik = std::to_chars(bufor, bufor + sizeof bufor, d == 0 ? 0.0 : d, std::chars_format::fixed);
    return std::string(bufor, wynik.ptr);
}

// The number as the system writes it: its own minus and decimal mark, with
// the digits 0 to 9 the cell's keys type.
std::string WLokalizacji(const std::string& liczba)
{
    const TZnakiLiczb z = ZnakiLiczb();
    std::u32string wynik;
    for (std::size_t i = 0; i < liczba.size(); ++i) {
        if (i == 0 && liczba[i] == '-')
            wynik += z.minus.empty() ? U"-" : z.minus;
        else if (liczba[i] == '.')
            wynik += z.dziesietny.empty() ? U"." : z.dziesietny;
        else
            wynik += char32_t(static_cast<unsigned char>(liczba[i]));
    }
    return QString::fromStdU32String(wynik).toStdString();
}

bool PrzeliczLiczbe(const TWierszAtrybutu& w, const std::string& tekst, bool calkowita, Variant& wartosc,
                    std::string& blad)
{
    const QString q = QString::fromStdString(tekst).trimmed();
    if (double d = 0; !calkowita && w.NieLiczby && GisTryNonFiniteWord(tekst, d)) {
        wartosc = Variant(d);
        return true;
    }
    QString zapis;
    qsizetype miejsca = 0;
    bool ok = false;
    if (!ZapisLiczby(q, calkowita, zapis, miejsca)) {
        blad = NiepoprawnaWartosc(tekst);
        return false;
    }
    const QLocale c = QLocale::c();
    if (calkowita) {
        const qlonglong v = c.toLongLong(zapis, &ok);
        if (!ok) {
            blad = NiepoprawnaWartosc(tekst);
            return false;
        }
        if (w.Szerokosc > 0 && std::to_string(v).size() > static_cast<std::size_t>(w.Szerokosc)) {
            blad = ZaDlugi(w, tekst);
            return false;
        }
        wartosc = v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int>(v)) : Variant(static_cast<long long>(v));
        return true;
    }
    const double d = c.toDouble(zapis, &ok);
    if (!ok || !std::isfinite(d)) {
        blad = NiepoprawnaWartosc(tekst);
        return false;
    }
    // More decimals than the field keeps would be rounded away on save,
    // unseen: the user is told while still in the cell.
    if (w.Miejsca > 0 && miejsca > w.Miejsca) {
        blad = "Wartość \"" + Cytat(tekst) + "\" ma więcej miejsc po przecinku, niż mieści pole \"" + w.Atrybut +
               "\" (najwyżej " + std::to_string(w.Miejsca) + ").";
        return false;
    }
    if (w.Szerokosc > 0 && FormatFloatFixed(d, std::max(w.Miejsca, 0)).size() > static_cast<std::size_t>(w.Szerokosc)) {
        blad = ZaDlugi(w, tekst);
        return false;
    }
    wartosc = Variant(d);
    return true;
}

// The first character of the text that the code page cannot hold; empty
// when it holds them all (or no page is given).
std::string ZnakSpozaStrony(const std::string& tekst, int strona)
{
    if (strona == 0 || !CodePageSupported(strona))
        return {};
    const QString q = QString::fromStdString(tekst);
    for (qsizetype i = 0; i < q.size();) {
        const qsizetype dlugosc = q.at(i).isHighSurrogate() && i + 1 < q.size() ? 2 : 1;
        const std::string znak = q.mid(i, dlugosc).toStdString();
        if (DecodeCodePage(EncodeCodePage(znak, strona), strona) != znak)
            return znak;
        i += dlugosc;
    }
    return {};
}

} // namespace

// ---- Conversions ----------------------------------------------------------------------------------------

namespace atrybuty {

std::u32string DozwoloneZnaki(const TWierszAtrybutu& w)
{
    // A minus is typed like any digit: negative numbers are numbers too.
    // A whole-number field takes the decimal marks as well: dropped there,
    // "7,5" would become 75 unseen, where the check refuses it with a
    // message.
    const TZnakiLiczb z = ZnakiLiczb();
    std::u32string liczba = U"0123456789\b";
    if (z.zero != U'0')
        for (char32_t c = z.zero; c <= z.zero + 9; ++c)
            liczba += c;
    for (const auto& znaki : {ZnakiMinusa(z), ZnakiDziesietne(z)})
        for (const std::u32string& znak : znaki)
            liczba += znak;
    switch (w.Typ) {
    case gisFieldTypeNumber:
        if (w.Miejsca <= 0)
            return liczba;
        [[fallthrough]];
    case gisFieldTypeFloat:
        // NaN and Infinity are typed in letters.
        return w.NieLiczby ? std::u32string() : liczba;
    default: return {};
    }
}

bool Przelicz(const TWierszAtrybutu& w, const std::string& tekst, Variant& wartosc, std::string& blad)
{
    if (tekst.find('\0') != std::string::npos) {
        blad = NiepoprawnaWartosc(tekst);
        return false;
    }
    if (tekst.empty()) {
        wartosc = Variant::Null();
        return true;
    }
    switch (w.Typ) {
    case gisFieldTypeNumber: return PrzeliczLiczbe(w, tekst, w.Miejsca <= 0, wartosc, blad);
    case gisFieldTypeFloat: return PrzeliczLiczbe(w, tekst, false, wartosc, blad);
    case gisFieldTypeBoolean: {
        const QString q = QString::fromStdString(tekst).trimmed();
        bool ok = false;
        if (q.compare(u"True", Qt::CaseInsensitive) == 0)
            wartosc = Variant(true);
        else if (q.compare(u"False", Qt::CaseInsensitive) == 0)
            wartosc = Variant(false);
        else if (const qlonglong n = Lokalizacja().toLongLong(q, &ok); ok)
            wartosc = Variant(n != 0);
        else {
            blad = NiepoprawnaWartosc(tekst);
            return false;
        }
        return true;
    }
    case gisFieldTypeDate: {
        const QString q = QString::fromStdString(tekst).trimmed();
        QDate d = Lokalizacja().toDate(q, FormatDatyQ());
        if (!d.isValid())
            d = Lokalizacja().toDate(q, QLocale::ShortFormat);
        // A shapefile's date holds four digits of year.
        if (!d.isValid() || d.year() < 1 || d.year() > 9999) {
            blad = "Błędny format daty: " + Cytat(tekst) + ".\rUżyj następującego formatu: " + FormatDaty();
            return false;
        }
        wartosc = Variant::FromDate(static_cast<double>(DzienZero().daysTo(d)));
        return true;
    }
    default:
        if (w.Szerokosc > 0 && Utf8ToUtf16(tekst).size() > static_cast<std::size_t>(w.Szerokosc)) {
            blad = ZaDlugi(w, tekst);
            return false;
        }
        if (const std::string znak = ZnakSpozaStrony(tekst, w.StronaKodowa); !znak.empty()) {
            blad = "Wartość \"" + Cytat(tekst) + "\" zawiera znak \"" + znak + "\", którego pole \"" + w.Atrybut +
                   "\" nie zapisze (strona kodowa " + CodePageName(w.StronaKodowa) + ").";
            return false;
        }
        wartosc = Variant(tekst);
        return true;
    }
}

std::string Tekst(const TWierszAtrybutu& w, const Variant& wartosc)
{
    const bool brak = wartosc.IsNull() || wartosc.IsEmpty();
    try {
        switch (w.Typ) {
        case gisFieldTypeNumber:
        case gisFieldTypeFloat: {
            // A missing number stays missing when saved (blanks in a DBF):
            // the grid shows it blank, not as the 0 it is not.
            if (brak)
                return {};
            if (wartosc.IsString())
                return wartosc.StringRef();
            // A whole number of 64 bits is shown digit for digit, not
            // through a double.
            if (wartosc.Type() == VariantType::Integer || wartosc.Type() == VariantType::Int64)
                return WLokalizacji(std::to_string(wartosc.AsInt64()));
            const double d = wartosc.AsDouble();
            if (!std::isfinite(d))
                return std::isnan(d) ? "NaN" : d < 0 ? "-Infinity" : "Infinity";
            // Shown as the system writes numbers, and read back to the very
            // same value.
            return WLokalizacji(LiczbaWPelni(d));
        }
        case gisFieldTypeBoolean: return !brak && wartosc.AsBoolean() ? "True" : "False";
        case gisFieldTypeDate: {
            const QDate d =
                brak ? QDate(1900, 1, 1) : DzienZero().addDays(static_cast<qint64>(std::floor(wartosc.AsDate())));
            return Lokalizacja().toString(d, FormatDatyQ()).toStdString();
        }
        default: return brak ? std::string() : wartosc.AsString();
        }
    } catch (const std::exception&) {
        return brak ? std::string() : std::string();
    }
}

} // namespace atrybuty

// ---- The grid's model -----------------------------------------------------------------------------------

void TModelAtrybutow::Ustaw(std::vector<TWierszAtrybutu> wiersze)
{
    beginResetModel();
    wiersze_ = std::move(wiersze);
    endResetModel();
}

int TModelAtrybutow::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(wiersze_.size());
}

int TModelAtrybutow::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TModelAtrybutow::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TWierszAtrybutu& w = wiersze_[static_cast<std::size_t>(index.row())];
    if (role == Qt::BackgroundRole)
        return w.Wyznaczane ? QVariant(QBrush(kKolorWyznaczanych)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case KolumnaAtrybut: return QString::fromStdString(w.Atrybut);
    case KolumnaWartosc: return QString::fromStdString(w.Wartosc);
    default: return QString::fromStdString(w.NazwaPola);
    }
}

QVariant TModelAtrybutow::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KolumnaAtrybut: return QStringLiteral("Atrybut");
    case KolumnaWartosc: return QStringLiteral("Wartość");
    default: return QStringLiteral("NazwaPola");
    }
}

Qt::ItemFlags TModelAtrybutow::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == KolumnaWartosc && !wiersze_[static_cast<std::size_t>(index.row())].Wyznaczane)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TModelAtrybutow::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TWierszAtrybutu& w = wiersze_[static_cast<std::size_t>(index.row())];
    const std::string tekst = value.toString().toStdString();
    // A value left as it was shown is no edit: it may come from another
    // writer that stored it with fewer decimals than the field declares,
    // which the checks of a typed value would refuse, keeping the user in
    // a cell they never touched.
    if (tekst == w.Wartosc)
        return true;
    Variant wartosc;
    std::string blad;
    if (!atrybuty::Przelicz(w, tekst, wartosc, blad)) {
        PokazBlad(blad);
        return false;
    }
    w.Wartosc = tekst;
    emit dataChanged(index, index);
    emit Edytowano();
    return true;
}

// ---- The value cell's editor ----------------------------------------------------------------------------

QWidget* TDelegatAtrybutow::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* edytor = new QLineEdit(parent);
    edytor->setFrame(false);
    edytor->setProperty(kWlasnoscWiersza, index.row());
    edytor->installEventFilter(const_cast<TDelegatAtrybutow*>(this));
    return edytor;
}

void TDelegatAtrybutow::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->setText(index.data(Qt::EditRole).toString());
}

void TDelegatAtrybutow::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        model->setData(index, e->text(), Qt::EditRole);
}

bool TDelegatAtrybutow::eventFilter(QObject* object, QEvent* event)
{
    auto* edytor = qobject_cast<QLineEdit*>(object);
    auto* widok =
        edytor ? qobject_cast<QTableView*>(edytor->parentWidget() ? edytor->parentWidget()->parentWidget() : nullptr)
               : nullptr;
    const auto* model = widok ? qobject_cast<const TModelAtrybutow*>(widok->model()) : nullptr;
    const int r = edytor ? edytor->property(kWlasnoscWiersza).toInt() : -1;
    if (!model || r < 0 || r >= model->rowCount())
        return QStyledItemDelegate::eventFilter(object, event);
    const TWierszAtrybutu& w = model->Wiersze()[static_cast<std::size_t>(r)];
    // Leaving the cell with a text that does not convert keeps the user in
    // it: the message, and the editor stays.
    auto zly = [&] {
        Variant v;
        std::string blad;
        if (atrybuty::Przelicz(w, edytor->text().toStdString(), v, blad))
            return false;
        static bool wKomunikacie = false;
        if (!wKomunikacie) {
            wKomunikacie = true;
            PokazBlad(blad);
            wKomunikacie = false;
            QTimer::singleShot(0, edytor, [e = QPointer<QLineEdit>(edytor)] {
                if (e)
                    e->setFocus();
            });
        }
        return true;
    };
    if (event->type() == QEvent::KeyPress) {
        auto* klawisz = static_cast<QKeyEvent*>(event);
        switch (klawisz->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (zly())
                return true;
            break;
        default: {
            const std::u32string dozwolone = atrybuty::DozwoloneZnaki(w);
            const std::u32string znaki = klawisz->text().toStdU32String();
            if (!dozwolone.empty() && znaki.size() == 1 && znaki[0] >= U' ' &&
                !(klawisz->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                char32_t znak = znaki[0];
                FiltrujZnak(znak, dozwolone);
                if (znak == 0)
                    return true;
            }
        }
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (zly())
            return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- The dialog ----------------------------------------------------------------------------------------

TFEdycjaDanych::TFEdycjaDanych(QWidget* parent) : TGF_Dialog(parent)
{
    setObjectName("FEdycjaDanych");
    setWindowTitle(QStringLiteral("Edycja atrybutów"));
    siatka_ = new TSiatkaAtrybutow(PanelGen2());
    siatka_->setObjectName("cxGrid1");
    model_ = new TModelAtrybutow(this);
    siatka_->setModel(model_);
    siatka_->setItemDelegateForColumn(TModelAtrybutow::KolumnaWartosc, new TDelegatAtrybutow(siatka_));
    siatka_->setFont(QFont(QStringLiteral("Arial")));
    siatka_->setColumnWidth(TModelAtrybutow::KolumnaAtrybut, kSzerokoscAtrybutu);
    siatka_->setColumnWidth(TModelAtrybutow::KolumnaWartosc, kSzerokoscWartosci);
    siatka_->setColumnHidden(TModelAtrybutow::KolumnaNazwaPola, true);
    siatka_->verticalHeader()->hide();
    siatka_->setSelectionMode(QAbstractItemView::SingleSelection);
    siatka_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    auto* uklad = new QVBoxLayout(PanelGen2());
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(siatka_);
    connect(model_, &TModelAtrybutow::Edytowano, this, [this] {
        zmodyfikowany_ = true;
        OdswiezOK();
    });
    OdswiezOK();
}

void TFEdycjaDanych::OdswiezOK() { A_OK()->setEnabled(NowyObiekt || zmodyfikowany_); }

void TFEdycjaDanych::FormShow()
{
    TGF_Dialog::FormShow();
    Wypelnij();
}

void TFEdycjaDanych::Wypelnij()
{
    std::vector<TWierszAtrybutu> wiersze;
    TGIS_LayerVector* gis = Warstwa ? Warstwa->PobierzWarstweGIS() : nullptr;
    TZrodloDanych* zrodlo = Warstwa ? Warstwa->GetZrodloDanych() : nullptr;
    TGIS_Shape* obiekt = gis ? gis->GetShape(Uid) : nullptr;
    if (obiekt && zrodlo && zrodlo->GetPola()) {
        const TPoleZrodlaDanychCollection& pola = *zrodlo->GetPola();
        // An object of a database layer holds a value once it is asked for:
        // the source reads one it does not hold yet (a field added after
        // the objects were made), as the data window does.
        const int32_t rekord = NowyObiekt ? -1 : zrodlo->PobierzIdentyfikator(Uid, false);
        for (int i = 0; i < pola.Count(); ++i) {
            TPoleZrodlaDanychCollectionItem* pole = pola.PobierzPole(i);
            TWierszAtrybutu w;
            w.NazwaPola = pole->GetNazwa();
            w.Atrybut = pole->GetAlias().empty() ? pole->GetNazwa() : pole->GetAlias();
            w.Typ = pole->GetTypGIS();
            w.Wyznaczane = dynamic_cast<TPoleWyznaczaneCollectionItem*>(pole) != nullptr;
            if (const int f = gis->FindField(w.NazwaPola); f >= 0) {
                const TGIS_FieldInfo* info = gis->FieldInfo(f);
                w.Miejsca = info->NewDecimal;
                w.Szerokosc = info->NewWidth;
            }
            // A map's own table is written in the layer's code page.
            if (zrodlo->GetTypZrodlaDanych() == tzMapa)
                w.StronaKodowa = gis->GetCodePage();
            if (const auto* baza = dynamic_cast<const TBazaDanych*>(zrodlo))
                w.NieLiczby = baza->PrzyjmujeNaN(w.NazwaPola);
            Variant wartosc = pole->OdczytajWartoscZObiektu(Uid);
            const bool brak = pole->OdczytajZapisanaWartosc(Uid).IsNull();
            // A number the object does not hold is saved blank (a new
            // object's, a null one's): the row shows it so, not as the 0
            // the object reads.
            if (brak && !w.Wyznaczane && (w.Typ == gisFieldTypeNumber || w.Typ == gisFieldTypeFloat))
                wartosc = Variant::Null();
            if (rekord >= 0 && brak)
                try {
                    Variant zeZrodla;
                    zrodlo->PobierzWartosc(w.NazwaPola, rekord, zeZrodla);
                    if (!zeZrodla.IsNull() && !zeZrodla.IsEmpty())
                        wartosc = zeZrodla;
                } catch (const std::exception& e) {
                    // The source has told the user; the row shows what the
                    // object holds.
                    ZapiszWLogu(e.what());
                }
            w.Wartosc = atrybuty::Tekst(w, wartosc);
            w.Poczatkowa = w.Wartosc;
            wiersze.push_back(std::move(w));
        }
    }
    model_->Ustaw(std::move(wiersze));
    zmodyfikowany_ = false;
    OdswiezOK();
    if (model_->rowCount() > 0)
        siatka_->setCurrentIndex(model_->index(0, TModelAtrybutow::KolumnaWartosc));
}

bool TFEdycjaDanych::ZapiszAtrybuty()
{
    TGIS_LayerVector* gis = Warstwa ? Warstwa->PobierzWarstweGIS() : nullptr;
    TZrodloDanych* zrodlo = Warstwa ? Warstwa->GetZrodloDanych() : nullptr;
    TGIS_Shape* obiekt = gis ? gis->GetShape(Uid) : nullptr;
    if (!obiekt || !zrodlo || !zrodlo->GetPola())
        return false;
    // The stored values of the fields about to be written, raw: a null
    // stays null when a refusal puts them back.
    struct Poprzednia {
        TPoleZrodlaDanychCollectionItem* Pole;
        Variant Wartosc;
    };
    std::vector<Poprzednia> poprzednie;
    // A field the source read again from its origin after the refusal
    // (the user asked for it) keeps that value.
    auto przywroc = [&](const std::vector<std::string>& odczytanePonownie = {}) {
        for (auto it = poprzednie.rbegin(); it != poprzednie.rend(); ++it)
            try {
                if (std::none_of(odczytanePonownie.begin(), odczytanePonownie.end(),
                                 [&](const std::string& n) { return Utf8SameText(n, it->Pole->GetNazwa()); }))
                    it->Pole->ZapiszWartoscWObiekcie(Uid, it->Wartosc);
            } catch (const std::exception& e) {
                ZapiszWLogu(e.what());
            }
    };
    try {
        obiekt->MakeEditable();
        for (const TWierszAtrybutu& w : model_->Wiersze()) {
            if (w.Wartosc == w.Poczatkowa || w.Wyznaczane)
                continue;
            TPoleZrodlaDanychCollectionItem* pole = zrodlo->GetPola()->ZnajdzPole(w.NazwaPola);
            if (!pole)
                continue;
            Variant wartosc;
            std::string blad;
            if (!atrybuty::Przelicz(w, w.Wartosc, wartosc, blad)) {
                przywroc();
                PokazBlad(blad);
                return false;
            }
            poprzednie.push_back({pole, pole->OdczytajZapisanaWartosc(Uid)});
            pole->ZapiszWartoscWObiekcie(Uid, wartosc);
        }
        bool ok;
        if (NowyObiekt)
            ok = zrodlo->WykonajOperacjeRekordu(zrodlo->PobierzIdentyfikator(Uid, true), 1);
        else {
            const int32_t rekord = zrodlo->PobierzIdentyfikator(Uid, false);
            ok = zrodlo->WykonajOperacjeRekordu(rekord, 0);
            if (!ok) {
                const TZrodloDanych::TSkutekOdmowy skutek = zrodlo->SkutekOdmowy();
                przywroc(skutek.OdczytanePonownie);
                // A database may have taken the row's own columns before a
                // joined table refused: the values put back go there too.
                // Nothing is written where nothing was taken: a refused
                // row would only get its stale values over someone else's.
                if (skutek.CzescZapisana)
                    zrodlo->WykonajOperacjeRekordu(rekord, 0);
                // The record as the database holds it now, for the user to
                // edit again or leave.
                if (!skutek.OdczytanePonownie.empty())
                    Wypelnij();
            }
        }
        return ok;
    } catch (const std::exception& e) {
        if (!NowyObiekt)
            przywroc();
        PokazBlad(e.what());
        return false;
    }
}

void TFEdycjaDanych::done(int wynik)
{
    if (wynik == mrOk) {
        // A value still in its editor is stored first, or the user is kept
        // in the cell.
        for (QLineEdit* edytor : siatka_->viewport()->findChildren<QLineEdit*>()) {
            if (!edytor->isVisible())
                continue;
            const QModelIndex komorka =
                model_->index(edytor->property(kWlasnoscWiersza).toInt(), TModelAtrybutow::KolumnaWartosc);
            if (!model_->setData(komorka, edytor->text(), Qt::EditRole))
                return;
        }
        if (!ZapiszAtrybuty())
            return;
    }
    TGF_Dialog::done(wynik);
}
