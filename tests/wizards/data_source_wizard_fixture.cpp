/*
 * Provides what the wizard tests share: a wizard opened over a layer of a report, input sent to it
 * as key and mouse events, and sample data made by outside programs. SetUp loads the transaction
 * library before a test may open anything, Otworz builds the wizard and hooks a log into its
 * pages, and DoStrony walks it to the wanted page with the input helpers. ZrodloWPliku closes the
 * circle by saving the report and reading the layer's source back from the XML with a separate
 * parser. ODBC settings are redirected once for the whole run, before the first test.
 */
#include "wizards/data_source_wizard_fixture.h"

#include "model/sources/mssql_servers.h"

#include <QApplication>

#include <fstream>
#include <sstream>

namespace wiztest {

using testsupport::ReadFile;
using testsupport::ShellQuote;
using testsupport::WriteFile;

namespace {

// Gives the test process its own folder of system ODBC settings: the machine's files copied, plus
// one SQLite source. The machine's own files are only read.
class SystemoweODBC : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<testsupport::TempDir>();
        const std::string folder = dir_->path().string();
        // ODBCSYSINI moves the driver list along with the sources, so the drivers must be copied
        // too or "SQLite3" would not be found.
        WriteFile(folder + "/odbcinst.ini", ReadFile("/etc/odbcinst.ini"));
        std::string systemowe = std::filesystem::exists("/etc/odbc.ini") ? ReadFile("/etc/odbc.ini") : std::string();
        // The leading line break keeps the new section on its own line when the copied file does
        // not end with one.
        systemowe += std::string("\n[") + kSystemoweODBC + "]\nDriver=SQLite3\n";
        WriteFile(folder + "/odbc.ini", systemowe);
        setenv("ODBCSYSINI", folder.c_str(), 1);
    }

private:
    // Held for the whole run, because ODBCSYSINI keeps pointing into this folder.
    std::unique_ptr<testsupport::TempDir> dir_;
};

// Registered during static initialisation, before the tests start. GoogleTest owns and deletes the
// object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const kSrodowiskoODBC = ::testing::AddGlobalTestEnvironment(new SystemoweODBC);

} // namespace

KonfiguracjaODBC::KonfiguracjaODBC(const testsupport::TempDir& dir, const std::string& uzytkownika)
{
    const std::string plik = dir.file("odbc-uzytkownika.ini");
    WriteFile(plik, uzytkownika);
    // The file is written before ODBCINI names it, and the setting is held as a member together
    // with this object.
    odbcini_ = std::make_unique<Zmienna>("ODBCINI", plik);
}

void KreatorZrodla::SetUp()
{
    uitest::EnsureApp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without the
    // library.
    ASSERT_STRNE(GEVRA_TRANSAKCJE_PATH, "");
    biblioteka_ = std::make_unique<TTransakcjeLibrary>(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(biblioteka_->Loaded()) << biblioteka_->Error();
    SetTransakcjeLibrary(biblioteka_.get());
    raport.Nazwa = "Raport";
}

void KreatorZrodla::TearDown()
{
    // The wizard goes first, while the library is still registered; only then is the global
    // pointer cleared.
    k.reset();
    SetTransakcjeLibrary(nullptr);
}

TWarstwaCollectionItem* KreatorZrodla::NowaWarstwa() { return raport.GetWarstwy()->DodajWarstwe(); }

void KreatorZrodla::Otworz(TWarstwaCollectionItem* warstwa, bool edycja)
{
    k = std::make_unique<TF_WizardZrodlaDanych>();
    // Nothing is broadcast: the search asks a loopback address nobody
    // answers, briefly.
    k->AdresPrzegladarkiSQL = "127.0.0.1";
    k->PortPrzegladarkiSQL = 9;
    k->CzasPrzegladarkiSQLMs = 50;
    // This list is shared state outside the wizard. It is replaced by one path in the test's
    // folder, so servers configured on the machine do not turn up in the results.
    MSSQLServers::TMSSQLServers::PlikiKonfiguracjiFreeTDS() = {dir.file("brak-freetds.conf")};
    k->Warstwa = warstwa;
    k->TrybEdycji = edycja;
    // A new layer is already in the report at this point, so it is counted: the first one gives 1.
    k->LiczbaWarstw = edycja ? 0 : raport.GetWarstwy()->Count();
    // Hooked in before the window is shown, so page changes from then on reach the log.
    Nagrywaj();
    k->show();
    QApplication::processEvents();
}

void KreatorZrodla::DoStrony(int rodzaj, int wariant, const std::string& nazwa, TWarstwaCollectionItem* warstwa)
{
    // Whether a layer was passed also decides the mode: a given one is edited, a missing one is
    // created as new.
    Otworz(warstwa ? warstwa : NowaWarstwa(), warstwa != nullptr);
    Dalej();
    Wpisz(k->cxTextEdit_Nazwa(), nazwa);
    Wybierz(k->cxRB_TypZrodlaDanych(), rodzaj);
    Dalej();
    // Kind 0 has no page of variants, so wariant is ignored and the walk ends one step earlier
    // than for the others.
    if (rodzaj == 0)
        return;
    if (rodzaj == 1)
        Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), wariant);
    else
        Wybierz(Pliki().cxRG_RodzajPliku(), wariant);
    Dalej();
}

void KreatorZrodla::Nagrywaj()
{
    for (int i = 0; i < k->LiczbaStron(); ++i) {
        TStronaKreatora* strona = k->Strona(i);
        const std::string nazwa = strona->objectName().toStdString();
        // The page's own handler is copied into the lambda before the assignment replaces it, so
        // it still runs after the log entry. Calling Nagrywaj twice on one wizard would log each
        // step twice.
        strona->Wejscie = [this, nazwa, wejscie = strona->Wejscie] {
            dziennik.push_back("enter " + nazwa + " " + std::to_string(k->Kierunek()));
            // A page without a handler lets the wizard in. Otherwise the handler's answer is
            // passed on, so a page can still refuse.
            return !wejscie || wejscie();
        };
        strona->Wyjscie = [this, nazwa, wyjscie = strona->Wyjscie] {
            dziennik.push_back("exit " + nazwa + " " + std::to_string(k->Kierunek()));
            if (wyjscie)
                wyjscie();
        };
    }
}

void KreatorZrodla::Kliknij(QAbstractButton* przycisk)
{
    // A check box or an option stretched across its row answers only over
    // its box and its text, at the left.
    const bool opcja = qobject_cast<QCheckBox*>(przycisk) || qobject_cast<QRadioButton*>(przycisk);
    QTest::mouseClick(przycisk, Qt::LeftButton, {}, opcja ? QPoint(5, przycisk->height() / 2) : QPoint());
    QApplication::processEvents();
}

void KreatorZrodla::Pisz(QWidget* cel, const std::string& tekst)
{
    // Characters go as the text of a key event with no key code, so letters missing from the
    // keyboard layout, such as Ł, arrive too.
    for (const QChar znak : QString::fromStdString(tekst))
        QTest::sendKeyEvent(QTest::Click, cel, Qt::Key_unknown, QString(znak), Qt::NoModifier);
}

void KreatorZrodla::Wpisz(QLineEdit* edycja, const std::string& tekst)
{
    // Clears by keys as a user would, so the edit reports the change. An empty text leaves the
    // edit empty.
    edycja->selectAll();
    QTest::keyClick(edycja, Qt::Key_Delete);
    Pisz(edycja, tekst);
}

void KreatorZrodla::Wpisz(QPlainTextEdit* memo, const std::string& tekst)
{
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    Pisz(memo, tekst);
}

void KreatorZrodla::Wpisz(QComboBox* lista, const std::string& tekst) { Wpisz(lista->lineEdit(), tekst); }

void KreatorZrodla::Wybierz(TGrupaOpcji* grupa, int opcja) { Kliknij(grupa->Opcja(opcja)); }

void KreatorZrodla::Wybierz(QComboBox* lista, int wpis)
{
    // Starts from the first entry whatever was selected, so wpis counts from zero: 2 means Home
    // and two steps down. The entries passed on the way are selected for a moment too.
    QTest::keyClick(lista, Qt::Key_Home);
    for (int i = 0; i < wpis; ++i)
        QTest::keyClick(lista, Qt::Key_Down);
}

void KreatorZrodla::EdytujKomorke(QAbstractItemView* siatka, int wiersz, int kolumna, const std::string& tekst)
{
    const QModelIndex indeks = siatka->model()->index(wiersz, kolumna);
    // Moving to the cell may open its editor already.
    siatka->setCurrentIndex(indeks);
    // Opens an editor only when moving to the cell has not done so already.
    if (!siatka->indexWidget(indeks))
        siatka->edit(indeks);
    auto* edytor = qobject_cast<QLineEdit*>(siatka->indexWidget(indeks));
    // This leaves only the helper; the calling test carries on with the cell unchanged.
    ASSERT_NE(edytor, nullptr) << "no editor at " << wiersz << "," << kolumna;
    edytor->selectAll();
    QTest::keyClick(edytor, Qt::Key_Delete);
    Pisz(edytor, tekst);
    QTest::keyClick(edytor, Qt::Key_Return);
    // The grid takes the value and closes the editor once the key is done.
    QApplication::processEvents();
}

void KreatorZrodla::PrzelaczKomorke(QAbstractItemView* siatka, int wiersz, int kolumna)
{
    siatka->setCurrentIndex(siatka->model()->index(wiersz, kolumna));
    // Space toggles the check, so the result depends on the state the cell had before.
    QTest::keyClick(siatka, Qt::Key_Space);
}

std::string KreatorZrodla::Shapefile(const std::string& nazwa)
{
    const std::string sciezka = dir.file(nazwa);
    // Three points, with the same names and populations as the table in BazaSqlite. Needs Python's
    // shapefile module.
    WriteFile(dir.file("shp.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field('NAZWA', 'C', 20)
w.field('LUDNOSC', 'N', 10)
for i, (n, l) in enumerate([('Lodz', 670000), ('Kutno', 43000), ('Zgierz', 55000)]):
    w.point(19.0 + i, 51.0 + i)
    w.record(n, l)
w.close()
)");
    std::string out, err;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(dir.file("shp.py")) + " " + ShellQuote(sciezka),
                               &out, &err),
              0)
        << err;
    return sciezka;
}

std::string KreatorZrodla::BazaSqlite(const std::string& nazwa)
{
    const std::string sciezka = dir.file(nazwa);
    std::string out, err;
    // The file must not hold this table yet, or CREATE TABLE fails and the test reports the error
    // text of sqlite3.
    EXPECT_EQ(
        testsupport::Run("sqlite3 " + ShellQuote(sciezka) + " " +
                             ShellQuote("CREATE TABLE gminy (id INTEGER PRIMARY KEY, nazwa TEXT, ludnosc INTEGER);"
                                        "INSERT INTO gminy VALUES (1, 'Lodz', 670000), (2, 'Kutno', 43000), "
                                        "(3, 'Zgierz', 55000);"),
                         &out, &err),
        0)
        << err;
    return sciezka;
}

std::vector<std::string> KreatorZrodla::ZrodloWPliku(const std::string& warstwa)
{
    const std::string plik = dir.file("raport.gvr");
    raport.UstawSciezkePliku(plik);
    raport.ZapiszBezPytania = true;
    raport.Zapisz();
    // Prints the class of the source first, then name=value for its plain properties; nested
    // objects are skipped. A layer name that is not in the report gives an empty result.
    WriteFile(dir.file("czytaj.py"), R"(import sys
from lxml import etree
t = etree.parse(sys.argv[1])
for w in t.iter('class'):
    if w.get('classname') != 'TWarstwaCollectionItem':
        continue
    p = w.find('properties')
    if p.findtext("property[@name='Nazwa']") != sys.argv[2]:
        continue
    z = p.find("property[@name='ZrodloDanych']")
    print(z.get('class'))
    for q in z.find('class').find('properties'):
        if q.get('type') != 'Object':
            print(q.get('name') + '=' + (q.text or ''))
)");
    std::string out, err;
    EXPECT_EQ(testsupport::Run("PYTHONIOENCODING=utf-8 " + testsupport::Python() + " " +
                                   ShellQuote(dir.file("czytaj.py")) + " " + ShellQuote(plik) + " " +
                                   ShellQuote(warstwa),
                               &out, &err),
              0)
        << err;
    std::vector<std::string> linie;
    std::istringstream in(out);
    // One entry per printed line, so a property value with a line break in it would take up two
    // entries.
    for (std::string linia; std::getline(in, linia);)
        linie.push_back(linia);
    return linie;
}

std::string KreatorZrodla::TekstyKomunikatow() const
{
    std::string wszystkie;
    // Joined one per line so that a failed assertion can show what the wizard told the user.
    for (const auto& t : ui.Teksty())
        wszystkie += t + "\n";
    return wszystkie;
}

} // namespace wiztest
