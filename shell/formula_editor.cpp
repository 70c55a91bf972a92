/*
 * Lets the user edit one formula in a modal window and reads and writes formulas as text files. A
 * caller sets Warstwa, Pole and Formula and then runs the window; FormShow turns these into the
 * field list, the highlighter's names, a new calculator and the memo's text. Ribbon buttons and
 * double-clicked fields both end in WstawTekst, which writes into the memo. SprawdzFormule
 * evaluates the memo and, when nothing is thrown, copies its lines into Formula; done() runs it on
 * OK, so that is how the edited text gets back to the caller. One window is kept between uses, so
 * what belongs to a single showing has to be reset in FormShow.
 */
#include "shell/formula_editor.h"

#include "model/base/file_routines.h"
#include "model/base/ui_services.h"
#include "model/expressions/expression_calculator.h"
#include "model/expressions/formula_comments.h"
#include "model/expressions/formula_highlighter.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "platform/codec.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "shell/ribbon.h"
#include "wizards/formula_editor_link.h"
#include "wizards/wizard_base.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

namespace {

constexpr int kCP1250 = 1250;
constexpr const char* kFiltr = "Formuła GEVRA (*.cal)|*.cal";
// Settings key for the dialogs' folder. The open dialog is given the same key that Zapisz reads
// and writes, so the two must go on sharing it.
constexpr const char* kKluczFolderu = "\\DialogOpenSave\\DialogOtworzZapiszFormule";
// The UTF-8 byte-order mark. WczytajPlikFormuly cuts it off by its length of 3 bytes, so a change
// here needs a change there.
constexpr const char* kBOM = "\xEF\xBB\xBF";
// A formula of this size is no formula; the memo would take minutes to lay
// it out.
constexpr std::uintmax_t kMaksRozmiarPliku = 16u << 20;

// Both overloads decode UTF-8; the Polish literals and the std::string texts shown in the controls
// depend on that.
QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }

// Ends a line at CR LF, at a lone CR or at a lone LF, so files from different systems split alike.
// "a\r\n\r\nb" gives "a", "" and "b". A break at the very end adds no further line: "a\r\n" gives
// just "a", and an empty text gives no lines.
std::vector<std::string> PodzielNaLinie(const std::string& tekst)
{
    std::vector<std::string> linie;
    std::string linia;
    for (size_t i = 0; i < tekst.size(); ++i) {
        const char c = tekst[i];
        if (c == '\r' || c == '\n') {
            linie.push_back(std::move(linia));
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // is collected in it.
            linia.clear();
            // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty
            // line.
            if (c == '\r' && i + 1 < tekst.size() && tekst[i + 1] == '\n')
                ++i;
        } else {
            linia += c;
        }
    }
    // Keeps a last line that has no break after it.
    if (!linia.empty())
        linie.push_back(std::move(linia));
    return linie;
}

// Owns the one window; F_Formula fills it and ZwolnijFormule deletes it.
TF_Formula* gFormula = nullptr;

// Runs as a Qt post routine. Setting the pointer back to null keeps F_Formula from handing out a
// deleted window.
void ZwolnijFormule()
{
    delete gFormula;
    gFormula = nullptr;
}

} // namespace

const std::vector<TPrzyciskWstawiania>& PrzyciskiWstawiania()
{
    // The order of the rows is the order on the ribbon: ZbudujWstazke opens a tab or group where
    // its caption first appears and numbers the buttons by row. Inserting a row therefore renames
    // the actions after it; "Średnia", the seventh row, is A_Wstaw7. The fourth text goes into the
    // memo exactly as written. Aggregates carry quotes because they take a field's name as text,
    // while functions such as exp() take the value itself.
    static const std::vector<TPrzyciskWstawiania> przyciski = {
        {"Operatory", "Arytmetyczne", "Dodawanie", "+", "Dodawanie",
         "Za pomocą tego operatora dodasz dwie liczby lub pola do siebie np Pole1 + 12 + Pole2"},
        {"Operatory", "Arytmetyczne", "Odejmowanie", "-", "Odejmowanie",
         "Za pomocą tego operatora odejmniesz dwie liczby lub pola od siebie np. Pole1 - Pole2"},
        {"Operatory", "Arytmetyczne", "Mnożenie", "*", "Mnozenie",
         "Za pomocą tego operatora pomnożysz dwie liczby lub pola przez siebie np. Pole1 * Pole2 "},
        {"Operatory", "Arytmetyczne", "Dzielenie", "/", "Dzielenie",
         "Za pomocą tego operatora podzielisz dwie liczby lub pola przez siebie np. Pole1 / Pole2"},
        {"Operatory", "Arytmetyczne", "Potęgowanie", "^", "Potegowanie",
         "Za pomocą tego operatora wyliczysz potęgę np. Pole1 ^ Pole2"},
        {"Operatory", "Arytmetyczne", "Reszta dzielenia", "mod", "Reszta",
         "Za pomocą tego operatora wyznaczysz resztę z dzielenia dwóch liczb lub pól np. Pole1 mod Pole2"},
        {"Agregacje", "Agregacje wartości pola", "Średnia", "avg('')", "Srednia",
         "Za pomocą tej funkcji wyliczysz srednią wartości wszystkich rekordów pola. Uwaga: Pole musi byc podane jako "
         "parametr funkcji w cudzuslowiu pojedyńczym np Avg('Pole1')"},
        {"Agregacje", "Agregacje wartości pola", "Suma", "sum('')", "Suma",
         "Za pomocą tej funkcji wyliczysz sumę wartości dla wszytkich rekordów pola. Uwaga: Pole musi byc podane jako "
         "parametr funkcji w cudzuslowiu pojedyńczym np Sum('Pole1')"},
        {"Agregacje", "Agregacje wartości pola", "Ilość elementów", "count", "Ilosc elementow",
         "Za pomocą tej funkcji wyznaczysz ilość elementów zródła danych. Funkcja nie przyjmuje żadnych atrybutów np.: "
         "Count"},
        {"Agregacje", "Agregacje wartości pola", "Minimum", "min('')", "Minimum",
         "Za pomocą tej funkcji wyliczysz minimalną wartość z wszystkich rekordów dla pola. Uwaga: Pole musi byc "
         "podane "
         "jako parametr funkcji w cudzysłowiu pojedyńczym np Min('Pole1')"},
        {"Agregacje", "Agregacje wartości pola", "Maksimum", "max('')", "Maximum",
         "Za pomocą tej funkcji wyliczysz maksymalną wartość z wszystkich rekordów dla pola. Uwaga: Pole musi byc "
         "podane jako parametr funkcji w cudzysłowiu pojedyńczym np Max('Pole1')"},
        {"Fun. statystyczne", "Statystyczne", "Wariancja", "variance('')", "Wariancja",
         "Za pomocą tej funkcji wyliczysz wariancje z wartosci wszystkich rekordów dla pola. Uwaga: Pole musi byc "
         "podane jako parametr funkcji w cudzysłowiu pojedyńczym np Variance('Pole1')"},
        {"Fun. statystyczne", "Statystyczne", "Wariancja obciążona", "VarianceP('')", "Wariancja_obciazona",
         "Za pomocą tej funkcji wyliczysz wariancje obciązoną z wartosci wszystkich rekordów dla pola. Uwaga: Pole "
         "musi "
         "byc podane jako parametr funkcji w cudzysłowiu pojedyńczym np Variance('Pole1')"},
        {"Fun. statystyczne", "Statystyczne", "Odchylenie standardowe", "stddev('')", "Odchylenie_standardowe",
         "Za pomocą tej funkcji wyliczysz odchylenie standardowe z wartosci wszystkich rekordów dla pola. Uwaga: Pole "
         "musi byc podane jako parametr funkcji w cudzysłowiu pojedyńczym np StdDev('Pole1')"},
        {"Fun. statystyczne", "Statystyczne", "Odchyl. stand. obciążone", "StddevP('')",
         "Odchylenie_standardowe_obciazone",
         "Za pomocą tej funkcji wyliczysz odchylenie standardowe obciązone z wartosci wszystkich rekordów dla pola. "
         "Uwaga: Pole musi byc podane jako parametr funkcji w cudzysłowiu pojedyńczym np StdDevP('Pole1')"},
        {"Fun. statystyczne", "Statystyczne", "Suma kwadratów", "SumOfSquares('')", "Suma_kwadratow",
         "Za pomocą tej funkcji wyliczysz sume kwadratów z wartosci wszystkich rekordów dla pola. Uwaga: Pole musi byc "
         "podane jako parametr funkcji w cudzysłowiu pojedyńczym np SumOfSquares('Pole1')"},
        {"Fun. statystyczne", "Statystyczne", "Mediana", "Median('')", "Mediana",
         "Za pomocą tej funkcji wyliczysz medianę z wartosci wszystkich rekordów dla pola. Uwaga: Pole musi byc podane "
         "jako parametr funkcji w cudzysłowiu pojedyńczym np Median('Pole1')"},
        {"Fun. matematyczne", "Matematyczne", "Funkcja eksponens", "exp()", "Exp",
         "Za pomocą tej funkcji wyliczysz funkcje eksponens z wartosci aktualnego rekordu lub wartości stałej. Uwaga: "
         "Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: Exp(Pole1) lub Exp(0.5)"},
        {"Fun. matematyczne", "Matematyczne", "Logarytm naturalny", "ln()", "Ln",
         "Za pomocą tej funkcji wyliczysz logarytm naturalny z wartosci aktualnego rekordu lub wartości stałej. Uwaga: "
         "Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: Ln(Pole1) lub Ln(0.5)"},
        {"Fun. matematyczne", "Matematyczne", "Logarytm dzisiętny", "log()", "Log",
         "Za pomocą tej funkcji wyliczysz funkcje logarytmu z wartosci aktualnego rekordu lub wartości stałej. Uwaga: "
         "Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: Log(Pole1) lub Log(0.5)"},
        {"Fun. matematyczne", "Matematyczne", "Pierwiastek kwadratowy", "sqrt()", "sqrt",
         "Za pomocą tej funkcji wyliczysz pierwiastek kwadratowy z wartosci aktualnego rekordu lub wartości stałej. "
         "Uwaga: Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: sqrt(Pole1) lub sqrt(5)"},
        {"Fun. matematyczne", "Inne", "Wartość absolutna", "abs()", "abs",
         "Za pomocą tej funkcji wyliczysz wartość absolutna z wartosci aktualnego rekordu lub wartości stałej. Uwaga: "
         "Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: Abs(Pole1) lub Abs(5)"},
        {"Fun. matematyczne", "Inne", "Część całkowita", "int()", "Int",
         "Za pomocą tej funkcji wyliczysz część całkowita z wartosci aktualnego rekordu lub wartości stałej. Uwaga: "
         "Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: Int(Pole1) lub Int(5)"},
        {"Fun. matematyczne", "Inne", "Część zmiennoprzecinkowa", "frac()", "Frac",
         "Za pomocą tej funkcji wyliczysz część zmiennoprzecinkowa z wartosci aktualnego rekordu lub wartości stałej. "
         "Uwaga: Pole podane jako parametr funkcji nie może zawierać cudzysłowu np.: Frac(Pole1) lub Frac(5)"},
        {"Konwersja", "Współrzędne", "Stopnie na metry", "DegreeToMeter('x',,)", "StopnieNaMetry",
         "Za pomocą tej funkcji możesz przekonwertowąć współrzędne geograficzne wyrażone w stopniach na metry w "
         "układzie współrzędnych WGS 84 strefa 34. Ten typ konwersji jest odpowiedni dla terytorium Polski. Przykład: "
         "DegreeToMeter('x',x,y). Pierwszy parametr funkcji to znak x lub y i wskazuje na to czy konwertowana jest "
         "długość czy szerkokość geograficzna. Drugi parametr to pole w którym zapisana jest wpółrzędna x w stopniach. "
         "Trzeci parametr to wpółrzędna y w stopniach."},
    };
    return przyciski;
}

// ------------------------------------------------------------ ".cal" files

bool ZapiszPlikFormuly(const std::string& plik, const std::vector<std::string>& linie, std::string& blad)
{
    // Each line gets its CR LF, the last one too, which is what PodzielNaLinie expects: the lines
    // "a" and "" are written as "a\r\n\r\n" and come back as the same two lines. An empty list
    // gives an empty text.
    std::string tekst;
    for (const auto& l : linie)
        tekst += l + "\r\n";
    // Encoding and decoding again shows whether anything was lost. A Greek alpha becomes '?',
    // which no longer equals the original, so UTF-8 is chosen; a '?' that the user typed comes
    // back unchanged and does not force UTF-8.
    std::string bajty = EncodeCodePage(tekst, kCP1250, '?');
    // A character CP1250 has no place for would come back as '?': such a
    // file goes out as UTF-8, marked so that a reader knows.
    if (DecodeCodePage(bajty, kCP1250) != tekst)
        bajty = kBOM + tekst;
    std::string przyczyna;
    if (!ReplaceFileSafely(plik, bajty, &przyczyna)) {
        blad = "Nie można zapisać pliku \"" + plik + "\": " + przyczyna;
        return false;
    }
    return true;
}

bool WczytajPlikFormuly(const std::string& plik, std::vector<std::string>& linie, std::string& blad)
{
    // The size is tested before the file is read, so that a huge one is never loaded; exactly 16
    // MiB (16777216 bytes) still passes. With an error code file_size does not throw, and when the
    // size is unavailable the test is skipped and ReadWholeFile gets to report the reason.
    std::error_code ec;
    const auto rozmiar = std::filesystem::file_size(plik, ec);
    if (!ec && rozmiar > kMaksRozmiarPliku) {
        blad = "Plik \"" + plik + "\" jest zbyt duży, aby był plikiem formuły.";
        return false;
    }
    std::string bajty;
    std::string przyczyna;
    if (!ReadWholeFile(plik, bajty, &przyczyna)) {
        blad = "Nie można odczytać pliku \"" + plik + "\": " + przyczyna;
        return false;
    }
    // A zero byte marks binary data, and also UTF-16 text, where ordinary Latin letters carry one;
    // neither could be decoded below.
    if (bajty.find('\0') != std::string::npos) {
        blad = "Plik \"" + plik + "\" nie jest plikiem tekstowym formuły.";
        return false;
    }
    // Looks for the mark at position 0 only. It must go before decoding, or it would stay as an
    // invisible character in front of the first line.
    if (bajty.rfind(kBOM, 0) == 0)
        bajty.erase(0, 3);
    // Plain ASCII reads the same either way. The caller's lines are replaced only here, after the
    // checks, so a failed read leaves them as they were.
    const std::string tekst = IsValidUtf8(bajty) ? bajty : DecodeCodePage(bajty, kCP1250);
    linie = PodzielNaLinie(tekst);
    return true;
}

// ------------------------------------------------------------ the window

TF_Formula::TF_Formula(QWidget* parent)
    : TGF_Dialog(parent), memo_(new QPlainTextEdit(PanelGen2())), lista_(new QTableWidget(PanelGen2())),
      wstazka_(new Ribbon(PanelGen2())), podswietlanie_(new TSynHighlighterGEVRADynamic(memo_->document())),
      kalkulator_(std::make_unique<TKalkulatorWyrazen>())
{
    setObjectName("F_Formula");
    setWindowTitle(Q("Formuła"));
    memo_->setObjectName("SynMemo1");
    QFont czcionka("Courier New");
    czcionka.setStyleHint(QFont::Monospace);
    memo_->setFont(czcionka);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lista_->setObjectName("StringGrid");
    lista_->setColumnCount(1);
    lista_->setColumnWidth(0, 220);
    lista_->horizontalHeader()->hide();
    lista_->verticalHeader()->hide();
    lista_->verticalHeader()->setDefaultSectionSize(18);
    lista_->verticalHeader()->setMinimumSectionSize(18);
    lista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista_->setSelectionMode(QAbstractItemView::SingleSelection);
    // 220 repeats the column width set above, and the two must change together. With a frame 1
    // pixel wide the list is 220 + 2 + 18 = 240 pixels wide.
    lista_->setFixedWidth(220 + 2 * lista_->frameWidth() + 18);
    connect(lista_, &QTableWidget::cellDoubleClicked, this, [this](int wiersz, int) { WybierzPole(wiersz); });

    // Must come before aZapisz_ is used below: this call creates the actions, which are null until
    // then.
    ZbudujWstazke();

    auto* uklad = new QVBoxLayout(PanelGen2());
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(wstazka_);
    auto* dol = new QHBoxLayout;
    dol->addWidget(memo_, 1);
    dol->addWidget(lista_);
    uklad->addLayout(dol, 1);
    // Clears the fixed-size hint so that the frame can be resized on Windows. The list has a fixed
    // width and the memo a stretch of 1, so extra width goes to the memo.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    resize(900, 560);

    connect(memo_, &QPlainTextEdit::textChanged, this,
            [this] { aZapisz_->setEnabled(!memo_->toPlainText().isEmpty()); });
    // The memo starts empty and has sent no textChanged yet, so the first state is set by hand;
    // later the handler above keeps it in step with the text.
    aZapisz_->setEnabled(false);
}

// Defined here, where TKalkulatorWyrazen is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TF_Formula::~TF_Formula() = default;

// Builds the fixed "Formula" tab with load, save and check, then adds the insert buttons from
// PrzyciskiWstawiania(), creating tabs and groups as new captions turn up. Called once, from the
// constructor.
void TF_Formula::ZbudujWstazke()
{
    wstazka_->setObjectName("dxRibbon1");
    RibbonTab* formula = wstazka_->AddTab("dxRibbon1Tab1", "Formula");
    RibbonGroup* operacje = formula->AddGroup("dxBarOperacje", "Operacje");
    auto akcja = [this](const char* nazwa, const char* tytul) {
        auto* a = new QAction(Q(tytul), this);
        a->setObjectName(nazwa);
        return a;
    };
    aWczytaj_ = akcja("A_Wczytaj", "Wczytaj");
    aZapisz_ = akcja("A_Zapisz", "Zapisz");
    aSprawdz_ = akcja("A_Sprawdz", "Sprawdz poprawność");
    operacje->AddItem(RibbonItemKind::LargeButton, "dxBarWczytaj", aWczytaj_->text(), aWczytaj_);
    operacje->AddItem(RibbonItemKind::LargeButton, "dxBarZapisz", aZapisz_->text(), aZapisz_);
    operacje->AddItem(RibbonItemKind::Separator, "dxBarSeparator1", QString());
    operacje->AddItem(RibbonItemKind::LargeButton, "dxBarSprawdz", aSprawdz_->text(), aSprawdz_);
    connect(aWczytaj_, &QAction::triggered, this, &TF_Formula::Wczytaj);
    connect(aZapisz_, &QAction::triggered, this, &TF_Formula::Zapisz);
    connect(aSprawdz_, &QAction::triggered, this, &TF_Formula::Sprawdz);

    // Counts across all tabs rather than per group, so the object names of the insert actions stay
    // unique.
    int numer = 0;
    for (const auto& p : PrzyciskiWstawiania()) {
        const QString zakladka = Q(p.Zakladka);
        RibbonTab* tab = nullptr;
        for (RibbonTab* t : wstazka_->Tabs())
            if (t->Caption() == zakladka)
                tab = t;
        // The new tab's number follows from the tabs already there: "Formula" is the first, so
        // "Operatory" becomes dxRibbon1Tab2.
        if (!tab)
            tab = wstazka_->AddTab("dxRibbon1Tab" + QString::number(wstazka_->TabCount() + 1), zakladka);
        RibbonGroup* grupa = nullptr;
        for (RibbonGroup* g : tab->Groups())
            if (g->Caption() == Q(p.Grupa))
                grupa = g;
        // Groups are looked up within their own tab, and their names start with the tab's name.
        // "Inne", the second group of the fifth tab, becomes dxRibbon1Tab5Grupa2.
        if (!grupa)
            grupa = tab->AddGroup(tab->Name() + "Grupa" + QString::number(tab->Groups().size() + 1), Q(p.Grupa));
        auto* a = new QAction(Q(p.Tytul), this);
        a->setObjectName("A_Wstaw" + QString::number(++numer));
        // A screen tip: its header over the description.
        a->setToolTip("<b>" + Q(p.NaglowekPodpowiedzi).toHtmlEscaped() + "</b><br>" +
                      Q(p.OpisPodpowiedzi).toHtmlEscaped());
        // Captured by value, since the lambda runs long after this pass of the loop has ended.
        const QString tekst = Q(p.Tekst);
        connect(a, &QAction::triggered, this, [this, tekst] { WstawTekst(tekst); });
        grupa->AddItem(RibbonItemKind::LargeButton, "dxBarWstaw" + QString::number(numer), a->text(), a);
    }
}

// The window outlives each showing together with its Warstwa, Pole and Formula, so a caller sets
// all three again before exec().
TF_Formula& F_Formula()
{
    if (!gFormula) {
        gFormula = new TF_Formula;
        // Before the application takes its windows down.
        qAddPostRoutine(ZwolnijFormule);
    }
    return *gFormula;
}

// Loads the showing from Warstwa, Pole and Formula, which must be set by now. Without a layer or
// data source the field list stays empty, but the formula can still be edited.
void TF_Formula::FormShow()
{
    TGF_Dialog::FormShow();
    podswietlanie_->UstawPola({});
    wstazka_->SetActiveTab(wstazka_->FindTab("dxRibbon1Tab1"));
    // A calculator of this showing: the fields of an earlier showing (a
    // field left out then, or one since removed) must not linger.
    kalkulator_ = std::make_unique<TKalkulatorWyrazen>();
    // The edited field's name is set before UstawPola, which is handed the source's whole
    // collection with that field still in it. Without a field, as for a ranking, the name is
    // empty.
    kalkulator_->NazwaPola = Pole ? Pole->GetNazwa() : std::string();
    TZrodloDanych* zrodlo = Warstwa ? Warstwa->GetZrodloDanych() : nullptr;
    std::vector<std::string> nazwy;
    if (zrodlo) {
        kalkulator_->UstawPola(zrodlo->GetPola());
        TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
        for (int i = 0; i < pola->Count(); ++i) {
            const std::string& n = pola->PobierzPole(i)->GetNazwa();
            // The edited field is not offered to its own formula: with fields A, B and C and B
            // being edited, the list shows A and C.
            if (Pole && n == Pole->GetNazwa())
                continue;
            nazwy.push_back(n);
        }
    }
    lista_->clearContents();
    lista_->setRowCount(static_cast<int>(nazwy.size()));
    for (int i = 0; i < static_cast<int>(nazwy.size()); ++i)
        lista_->setItem(i, 0, new QTableWidgetItem(Q(nazwy[static_cast<size_t>(i)])));
    // The names are in place before the memo gets its text, so they are known when the new text is
    // coloured.
    podswietlanie_->UstawPola(nazwy);
    QStringList linie;
    for (const auto& l : Formula.Lines())
        linie << Q(l);
    // Replacing the whole text also clears the undo history, so undo cannot bring back the formula
    // of an earlier showing. The change signal sets the save button.
    memo_->setPlainText(linie.join('\n'));
    // Forgets the file of the previous showing; otherwise Zapisz would propose it for a different
    // field's formula.
    ostatniPlik_.clear();
    memo_->setFocus();
}

std::vector<std::string> TF_Formula::LinieMemo() const
{
    std::vector<std::string> linie;
    const QString tekst = memo_->toPlainText();
    // split() would turn an empty text into one empty line; an empty memo has to give no lines at
    // all.
    if (tekst.isEmpty())
        return linie;
    for (const QString& l : tekst.split('\n'))
        linie.push_back(l.toStdString());
    return linie;
}

void TF_Formula::WstawTekst(const QString& tekst)
{
    // Replaces the selection if there is one. The cursor ends up behind the inserted text, so
    // after "avg('')" it stands behind the closing bracket. Focus then returns to the memo so that
    // typing can go on.
    memo_->textCursor().insertText(tekst);
    memo_->setFocus();
}

void TF_Formula::WybierzPole(int wiersz)
{
    const QTableWidgetItem* el = lista_->item(wiersz, 0);
    if (!el)
        return;
    const std::string nazwa = el->text().toStdString();
    TZrodloDanych* zrodlo = Warstwa ? Warstwa->GetZrodloDanych() : nullptr;
    // Refuses a field that would close a circle. If B is computed as A * 2 and A is being edited,
    // picking B would make A depend on itself. Without an edited field there is no circle to look
    // for, and the test is skipped.
    if (Pole && zrodlo && zrodlo->CzyPoleZalezneOd(Pole->GetNazwa(), nazwa)) {
        PokazInformacje("Wartość pola " + nazwa + " zależy od wartości pola " + Pole->GetNazwa() +
                        ". Nie można dodać tego pola do formuły.");
        return;
    }
    WstawTekst(el->text());
}

// Works on one snapshot of the memo, so the text evaluated is the text that Formula receives. An
// exception is shown to the user here and answered with false, so callers need not show its text
// again.
bool TF_Formula::SprawdzFormule()
{
    // Set on each check, because FormShow replaces the calculator with a new one.
    kalkulator_->TrybSprawdzania = true;
    const std::vector<std::string> linie = LinieMemo();
    try {
        // The language knows no comments; the field strips them before it
        // compiles, and so does the check, or a commented formula that the
        // field computes could never pass.
        kalkulator_->UstawWyrazenie(RemoveFormulaComments(linie));
        Variant wartosc;
        const bool wynik = kalkulator_->Oblicz(wartosc, -1);
        // Reached only when nothing was thrown, so a formula with an error leaves Formula as it
        // was. Copying does not depend on wynik: a false from Oblicz still brings Formula up to
        // date.
        Formula.Clear();
        for (const auto& l : linie)
            Formula.Add(l);
        return wynik;
    } catch (const std::exception& e) {
        PokazBlad(e.what());
        return false;
    }
}

void TF_Formula::UsunKomentarze(const TStringList& Linie, std::string& Tekst)
{
    // Adds to what Tekst already holds; a caller wanting just this formula passes an empty string.
    Tekst += RemoveFormulaComments(Linie.Lines());
}

void TF_Formula::Sprawdz()
{
    if (SprawdzFormule())
        PokazInformacje("Formuła jest poprawna");
}

// Only OK is checked; other results close at once. The check is also what moves the memo into
// Formula, so closing with OK without it would hand the caller the old text. When it fails, the
// base done() is not called and the window stays open with the text untouched.
void TF_Formula::done(int wynik)
{
    if (wynik == mrOk && !SprawdzFormule()) {
        PokazInformacje("Formuła zawiera błedy");
        return;
    }
    TGF_Dialog::done(wynik);
}

void TF_Formula::Wczytaj()
{
    std::string plik;
    // Cancelling here, or a failed read below, leaves both the memo and ostatniPlik_ unchanged.
    if (!WybierzPlikKreatora(kKluczFolderu, kFiltr, std::string(), plik))
        return;
    std::vector<std::string> linie;
    std::string blad;
    if (!WczytajPlikFormuly(plik, linie, blad)) {
        PokazBlad(blad);
        return;
    }
    // Set only after a successful read; Zapisz then proposes this file.
    ostatniPlik_ = plik;
    QStringList tekst;
    for (const auto& l : linie)
        tekst << Q(l);
    memo_->setPlainText(tekst.join('\n'));
}

// Saves the memo as it stands, comments included and without running the check, so an unfinished
// formula can be kept.
void TF_Formula::Zapisz()
{
    // Repeats the condition that disables the button, because this method is public and can be
    // called without it.
    if (memo_->toPlainText().isEmpty())
        return;
    TDialogZapisuPliku dialog;
    dialog.Filtr = kFiltr;
    dialog.DomyslneRozszerzenie = "cal";
    const std::string folder = FolderStartowyDialogu(OdczytajUstawienie(kKluczFolderu));
    // A loaded file is proposed again under its own name and folder. Otherwise the name is made
    // from "Formula.cal" for the folder taken from the settings.
    if (!ostatniPlik_.empty()) {
        dialog.NazwaPliku = ostatniPlik_;
        dialog.Folder = std::filesystem::path(ostatniPlik_).parent_path().string();
    } else {
        dialog.NazwaPliku = UnikalnaNazwaPliku("Formula.cal", folder);
        dialog.Folder = folder;
    }
    std::string plik;
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;
    std::string blad;
    if (!ZapiszPlikFormuly(plik, LinieMemo(), blad)) {
        PokazBlad(blad);
        return;
    }
    // The folder is remembered only once the file has been written, so a cancelled or failed save
    // does not change it. ostatniPlik_ is left alone: it names the file last loaded, not the one
    // last saved.
    ZapiszUstawienie(kKluczFolderu, std::filesystem::path(plik).parent_path().string());
}

// Only installs the callback; the window itself is created when the callback first runs.
void ZarejestrujEdytorFormuly()
{
    UstawEdytorFormuly(
        [](TWarstwaCollectionItem* warstwa, TPoleZrodlaDanychCollectionItem* pole, std::vector<std::string>& formula) {
            TF_Formula& okno = F_Formula();
            // These must be filled before exec(), since FormShow reads them as the window appears.
            // Formula is cleared first because it still holds the lines of the previous use.
            okno.Warstwa = warstwa;
            okno.Pole = pole;
            okno.Formula.Clear();
            for (const auto& l : formula)
                okno.Formula.Add(l);
            // On anything but OK the caller's formula is not touched, even if a check during the
            // showing has already changed okno.Formula.
            if (okno.exec() != mrOk)
                return false;
            formula = okno.Formula.Lines();
            return true;
        });
}
