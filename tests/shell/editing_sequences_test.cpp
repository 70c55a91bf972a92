// Seeded random sequences of the editing commands, driven through the main
// window's actions and the map offscreen on copies of the sample's
// shapefiles (pyshp's, and the same rewritten by ogr2ogr). The test keeps
// its own model of the records the user should have: the files as opened,
// every value typed, every shape drawn, moved, merged or deleted, the
// editor's undo history and what "Cofnij wszystkie zmiany" and closing
// without saving bring back. Every save's files are kept, and at the end one
// pyshp process judges them all against the model: an unchanged record byte
// for byte, an edited one by its values and geometry. A fault names its
// seed and the commands that led to it.
#include "shell/main_window.h"

#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/object_list_window.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/report_tree_window.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/main_window.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/topology.h"
#include "viewer/editor.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sequences per test and commands per sequence: the tests split the seeds
// so that the shards run them side by side.
constexpr int kSekwencji = 20;
// Counts throws of the command die, not commands that take effect: Krok returns without acting
// when the command drawn does not fit the moment, such as an undo with no object being edited.
constexpr int kKomend = 20;

// Questions answered by the sequence's dice; every box is kept for the log.
class Odpowiedzi : public FakeUiServices {
public:
    // Set by the sequence now running and cleared by its destructor. While it is empty,
    // ZadajPytanie answers no.
    std::function<bool(const std::string&)> Pytanie;
    bool ZadajPytanie(const TKomunikat& komunikat) override
    {
        Komunikaty.push_back(komunikat);
        return Pytanie && Pytanie(komunikat.Tekst);
    }
};

// A plain copy of a shape's type and vertices, detached from the layer, so that it stays valid
// after the shape is edited, deleted or its report closed.
struct Geometria {
    int typ = -1; // -1: no live shape of that uid
    std::vector<std::vector<std::pair<double, double>>> czesci;
    // Exact comparison: coordinates, the order of vertices and the order of parts all count. Where
    // a turned ring should pass for the same shape, both sides go through Znormalizowana first.
    bool operator==(const Geometria&) const = default;
};

Geometria Odczytaj(const TGIS_Shape* s)
{
    Geometria g;
    // A missing shape and a deleted one read the same, as typ -1, so callers test for "gone" with
    // typ < 0 without asking which it was.
    if (!s || s->IsDeleted)
        return g;
    g.typ = s->ShapeType;
    for (int p = 0; p < s->GetNumParts(); ++p) {
        g.czesci.emplace_back();
        for (int i = 0; i < s->GetPartSize(p); ++i) {
            const TGIS_Point q = s->GetPoint(p, i);
            g.czesci.back().emplace_back(q.X, q.Y);
        }
    }
    return g;
}

// The shape as a set of rings, whatever ring comes first, the vertex a
// ring starts at and the way it runs: ending an edit may turn a drawn
// ring round, which is the same shape to the user.
Geometria Znormalizowana(Geometria g)
{
    if (g.typ != gisShapeTypePolygon)
        return g;
    // Worked example: the ring (0,0) (1,0) (1,1) (0,1) (0,0) loses its closing vertex and already
    // starts at its smallest. Its last vertex (0,1) is less than its second (1,0), so the rest is
    // reversed, giving (0,0) (0,1) (1,1) (1,0). The same ring run the other way comes to that list
    // without the reversal, so the two compare equal.
    for (auto& c : g.czesci) {
        // The closing vertex repeats the first. It must go before the rotation, or the copy would
        // end up in the middle of the ring.
        if (c.size() > 1 && c.front() == c.back())
            c.pop_back();
        if (c.empty())
            continue;
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        if (c.size() > 2 && c.back() < c[1])
            std::reverse(c.begin() + 1, c.end());
    }
    // With every ring in its one form, sorting the rings makes their order in the shape irrelevant
    // too.
    std::sort(g.czesci.begin(), g.czesci.end());
    return g;
}

std::string Tekst(const Geometria& g)
{
    std::ostringstream o;
    // 17 significant digits tell any two different doubles apart, so shapes that compare unequal
    // do not print alike because of rounding.
    o.precision(17);
    o << "type " << g.typ;
    for (const auto& c : g.czesci) {
        o << " (";
        // Six vertices per part are enough to recognise a shape in the log; a longer part ends in
        // an ellipsis.
        for (std::size_t i = 0; i < c.size() && i < 6; ++i)
            o << (i ? ", " : "") << c[i].first << " " << c[i].second;
        o << (c.size() > 6 ? ", ...)" : ")");
    }
    return o.str();
}

// Where two shapes part: the part, the vertex and the two points there.
std::string Roznica(const Geometria& a, const Geometria& b)
{
    std::ostringstream o;
    o.precision(17);
    if (a.typ != b.typ || a.czesci.size() != b.czesci.size())
        return Tekst(a) + " where " + Tekst(b);
    // The inner loop runs to the longer of the two parts, so a part that merely stops early
    // differs at its own length. With 4 vertices against 5 and the first 4 equal, the text says
    // "first differing at 4" and gives just the expected point, as the other side has none there.
    for (std::size_t p = 0; p < a.czesci.size(); ++p)
        for (std::size_t i = 0; i < std::max(a.czesci[p].size(), b.czesci[p].size()); ++i)
            if (i >= a.czesci[p].size() || i >= b.czesci[p].size() || a.czesci[p][i] != b.czesci[p][i]) {
                o << "part " << p << " of " << a.czesci[p].size() << " vertices where " << b.czesci[p].size()
                  << " expected, first differing at " << i;
                if (i < a.czesci[p].size())
                    o << ": " << a.czesci[p][i].first << " " << a.czesci[p][i].second;
                if (i < b.czesci[p].size())
                    o << " where " << b.czesci[p][i].first << " " << b.czesci[p][i].second;
                return o.str();
            }
    return "equal";
}

// One record as the user should have it.
struct Rekord {
    // Records count from 1 within a save. Empty for a record that did not come from a file: one
    // drawn, merged or split off since the last save.
    std::optional<std::pair<int, int>> zrodlo; // (save, record) it was read from
    Geometria wZrodle;                         // its geometry there
    Geometria geom;                            // its geometry now
    // Keyed by field name, so a second text typed into the same field replaces the first. A save
    // starts the map afresh, since the texts are then in the files the record is read from.
    std::map<std::string, std::string> wpisane; // the texts typed into its fields
    // A piece of a split: a new record with the values of that (save,
    // record) in the fields not typed into.
    std::optional<std::pair<int, int>> polaZ;
};
using Stan = std::map<int, Rekord>; // by uid, the file's order

// The saves of all sequences of one test, judged together at its end.
struct Zapisy {
    testsupport::TempDir dir;
    QJsonArray lista;
    std::map<int, std::string> opis; // save -> seed and commands, for the failure
    int nastepny = 0;
};

QJsonObject GeometriaJson(const Geometria& g)
{
    QJsonArray czesci;
    for (const auto& c : g.czesci) {
        QJsonArray punkty;
        for (const auto& [x, y] : c)
            punkty.append(QJsonArray{x, y});
        czesci.append(punkty);
    }
    return QJsonObject{{"type", g.typ}, {"parts", czesci}};
}

class Sekwencja {
public:
    // Each sequence works on its own copy of the data, in a folder named after its seed, so what
    // one saves does not reach the next. The constructor also hooks the sequence up to the two
    // ways the program asks something: message boxes through ui_, windows through the timer.
    Sekwencja(TMainForm& okno, Odpowiedzi& ui, Zapisy& zapisy, const fs::path& dane, unsigned seed)
        : okno_(okno), ui_(ui), zapisy_(zapisy), los_(seed), seed_(seed)
    {
        folder_ = zapisy_.dir.path() / ("s" + std::to_string(seed));
        fs::create_directories(folder_);
        for (const auto& plik : fs::directory_iterator(dane))
            fs::copy_file(plik.path(), folder_ / plik.path().filename());
        const char* warstwy[] = {"Kraje", "Miasta", "Połączenia"};
        const char* pliki[] = {"kraje", "miasta", "polaczenia"};
        // Half of the sequences get Kraje. The second throw is made for the other half alone and
        // splits it 6 to 4, so Miasta gets 30 percent and Połączenia 20.
        const int k = Los(0, 9) < 5 ? 0 : Los(0, 9) < 6 ? 1 : 2;
        warstwa_ = warstwy[k];
        plik_ = pliki[k];
        // A command that opens a modal window does not return until the window is closed, so the
        // answer has to come from inside that wait. The timer looks for such a window every 10 ms.
        straznik_.setInterval(10);
        QObject::connect(&straznik_, &QTimer::timeout, [this] { OdpowiedzOknu(); });
        straznik_.start();
        ui_.Pytanie = [this](const std::string& t) { return OdpowiedzNaPytanie(t); };
    }
    // The answerer in ui_ and the timer's slot both hold this sequence's pointer, and ui_ outlives
    // it, so both are shut off here.
    ~Sekwencja()
    {
        ui_.Pytanie = nullptr;
        straznik_.stop();
    }

    void Uruchom()
    {
        Notuj("open " + warstwa_);
        if (!Otworz())
            return;
        // The files as opened count as the first save: the copy is taken, then the records shown
        // on the map are tied to it as their origin. Model and last saved state start out equal,
        // which is what undoing everything before any save has to bring back.
        zapisany_ = stan_ = Wczytaj(ZapiszPliki(true));
        // The first fault ends the commands, since the model and the map may no longer agree and
        // later differences would say nothing new.
        for (int i = 0; i < kKomend && !blad_; ++i)
            Krok();
        // Closed without saving: the files stay as saved last.
        Notuj("close, not saving");
        // Must be set before Zamknij, because the question about unsaved changes is asked while
        // the close is running.
        odpowiedzZamkniecia_ = false;
        Zamknij();
    }

private:
    // ---- the dice and the log

    int Los(int a, int b) { return std::uniform_int_distribution<int>(a, b)(los_); }
    // Szansa(85) holds for throws 1 to 85 of 100. It uses up one throw, so adding or removing a
    // call shifts all later choices of the sequence and a known seed then leads to other commands.
    bool Szansa(int procent) { return Los(1, 100) <= procent; }
    void Notuj(const std::string& t) { log_.push_back(t); }
    std::string Opis() const
    {
        std::ostringstream o;
        o << "seed " << seed_ << " (" << warstwa_ << "):";
        for (const std::string& t : log_)
            o << "\n    " << t;
        return o.str();
    }
    // Reports the first fault with the log so far and stays silent afterwards. It does not stop
    // the caller, which is why checks are written as "return Blad(...)".
    void Blad(const std::string& t)
    {
        if (blad_)
            return;
        blad_ = true;
        ADD_FAILURE() << t << "\n" << Opis();
    }

    // ---- the program

    TWarstwaCollectionItem* Warstwa() const
    {
        // Looked up anew on each call and not kept, because closing and reopening the report
        // within a sequence leaves any earlier pointer stale. Null when no report is open.
        TRaportCollectionItem* raport = okno_.F_RaportyTree()->AktualnyRaport();
        return raport ? raport->GetWarstwy()->ZnajdzWarstwe(warstwa_) : nullptr;
    }
    TGIS_LayerVector* Gis() const { return Warstwa() ? Warstwa()->PobierzWarstweGIS() : nullptr; }
    TManagerMapy& Manager() const { return *okno_.ManagerMapy(); }
    TGIS_Editor& Edytor() const { return okno_.MainGISViewer()->Editor(); }
    // The state on the map at this moment, also in the middle of an edit. Needs the report open;
    // an unknown or deleted uid gives typ -1.
    Geometria Widok(int uid) const { return Odczytaj(Gis()->GetShape(uid)); }
    QWidget* Mapa() const { return okno_.MainGISViewer()->viewport(); }

    // The action as the user clicks it: nothing when it is off.
    bool Akcja(const char* nazwa)
    {
        // Returns whether the action was triggered, which lets callers tell "off" from "clicked".
        // The name is logged before the trigger, so questions and windows answered during the
        // command appear below it in the log. Pending events are then run, so that the caller
        // looks at the finished state.
        QAction* a = okno_.Akcja(nazwa);
        if (!a || !a->isVisible() || !a->isEnabled())
            return false;
        Notuj(nazwa);
        a->trigger();
        QApplication::processEvents();
        return true;
    }
    bool Wlaczona(const char* nazwa) const
    {
        QAction* a = okno_.Akcja(nazwa);
        return a && a->isVisible() && a->isEnabled();
    }

    bool Otworz()
    {
        okno_.OtworzPlik((folder_ / "sample.gvr").string());
        QApplication::processEvents();
        TWarstwaCollectionItem* w = Warstwa();
        if (!w || !Gis()) {
            // The fault is recorded first, then the report is closed again, so that the main
            // window, shared by the test's sequences, is not left with it open.
            Blad("the report opened without its layer " + warstwa_);
            Akcja("A_RaportZamknij");
            return false;
        }
        okno_.F_RaportyTree()->UstawAktualnaWarstwe(w);
        QApplication::processEvents();
        return true;
    }
    void Zamknij()
    {
        if (!Warstwa())
            return;
        // Has to be read before the close, as the layer is gone afterwards. It decides what is
        // expected: changes plus a yes mean a save, anything else must leave the files alone.
        const bool zmiany = Manager().WarstwaZmodyfikowana(Warstwa());
        Akcja("A_RaportZamknij");
        if (blad_)
            return;
        if (zmiany && odpowiedzZamkniecia_)
            Zapisano();
        else {
            // The user gave up the changes, or there were none, so the model goes back to the last
            // saved state.
            stan_ = zapisany_;
            // Nothing was written: the files are those of the last save.
            for (const char* r : {".shp", ".shx", ".dbf"})
                if (testsupport::ReadFile((folder_ / (plik_ + r)).string()) !=
                    testsupport::ReadFile((ostatniZapis_ / (plik_ + r)).string()))
                    Blad(plik_ + r + " changed without a save");
        }
        edytowany_ = -1;
    }

    // The files as they are now, kept as a save; its id.
    int ZapiszPliki(bool tylkoZrodlo)
    {
        // Copies the files into a folder of their own and records what each record in them should
        // be, taken from stan_ as it stands. The model must therefore be up to date before the
        // call and must not be renumbered until after it.
        const int id = zapisy_.nastepny++;
        ostatniZapis_ = zapisy_.dir.path() / ("z" + std::to_string(id));
        fs::create_directories(ostatniZapis_);
        // The .cpg file is optional; the copy takes it when it is there.
        for (const char* r : {".shp", ".shx", ".dbf", ".cpg"})
            if (fs::exists(folder_ / (plik_ + r)))
                fs::copy_file(folder_ / (plik_ + r), ostatniZapis_ / (plik_ + r));
        QJsonObject z{{"id", id}, {"dir", QString::fromStdString(ostatniZapis_.string())},
                      {"base", QString::fromStdString(plik_)}};
        // The files as opened hold nothing to judge; they are listed so that later saves can name
        // their records as origins.
        if (tylkoZrodlo)
            z["origin_only"] = true;
        else {
            QJsonArray rekordy;
            for (const auto& [uid, r] : stan_) {
                QJsonObject o;
                // A null origin marks a record made since the last save. The records go into the
                // list in uid order, which is the order expected in the file.
                o["origin"] = r.zrodlo ? QJsonValue(QJsonArray{r.zrodlo->first, r.zrodlo->second}) : QJsonValue();
                if (r.polaZ)
                    o["fields_of"] = QJsonArray{r.polaZ->first, r.polaZ->second};
                // A null geometry means "as in the origin". It is written out for a new record or
                // a changed shape, so a shape moved and then brought back exactly counts as
                // unchanged.
                o["geom"] = r.zrodlo && r.geom == r.wZrodle ? QJsonValue() : QJsonValue(GeometriaJson(r.geom));
                QJsonObject wpisane;
                for (const auto& [pole, tekst] : r.wpisane)
                    wpisane[QString::fromStdString(pole)] = QString::fromStdString(tekst);
                o["set"] = wpisane;
                rekordy.append(o);
            }
            z["records"] = rekordy;
        }
        zapisy_.lista.append(z);
        // The log up to this save, so a failure found at the end of the test shows the commands
        // that led to it and none that came later.
        zapisy_.opis[id] = Opis();
        return id;
    }
    // The records of a save as the map reads them, uids from 1.
    Stan Wczytaj(int id)
    {
        Stan s;
        int n = 0;
        // Deleted shapes are skipped and take no number, so the records count 1, 2, 3 without
        // gaps, as they do in the file.
        for (int uid = 1; uid <= Gis()->GetLastUid(); ++uid) {
            Rekord r;
            r.geom = r.wZrodle = Widok(uid);
            if (r.geom.typ < 0)
                continue;
            r.zrodlo = std::pair{id, ++n};
            s[n] = r;
        }
        return s;
    }
    // After a save: the files judged later, the records renumbered in
    // their order, and the map must show them so.
    void Zapisano()
    {
        // The files are registered before the renumbering, while the records still point to the
        // save they came from. Afterwards the records point to the new save: with uid 3 deleted,
        // records 1, 2 and 4 become 1, 2 and 3 with origins (id, 1) to (id, 3). Typed texts and
        // split origins are dropped, as the new files are now the source of the values.
        const int id = ZapiszPliki(false);
        Stan s;
        int n = 0;
        for (auto& [uid, r] : stan_) {
            Rekord nowy;
            nowy.geom = nowy.wZrodle = r.geom;
            nowy.zrodlo = std::pair{id, ++n};
            s[n] = nowy;
        }
        zapisany_ = stan_ = s;
        edytowany_ = -1;
    }
    // What the map shows against the model: every record's geometry, and
    // no other shape.
    void Porownaj(const std::string& kiedy)
    {
        // The count and the check by uid work together. If as many shapes live as the model has
        // records and each record's uid shows the right shape, there is no room for a stray one.
        int zywe = 0;
        for (TGIS_Shape* k = Gis()->FindFirst(GisMaxExtent()); k; k = Gis()->FindNext())
            if (!k->IsDeleted)
                ++zywe;
        if (zywe != static_cast<int>(stan_.size()))
            return Blad(kiedy + ": the map shows " + std::to_string(zywe) + " objects, the user should have " +
                        std::to_string(stan_.size()));
        // Compared in normalized form, so a ring the editor has turned or started elsewhere
        // passes, while a moved vertex does not. A record missing from the map reads as typ -1 and
        // fails here too.
        for (const auto& [uid, r] : stan_)
            if (Znormalizowana(Widok(uid)) != Znormalizowana(r.geom))
                return Blad(kiedy + ": object " + std::to_string(uid) + " is not as the user left it: " +
                            Tekst(Widok(uid)) + " where " + Tekst(r.geom));
    }

    // ---- the user's answers

    bool OdpowiedzNaPytanie(const std::string& t)
    {
        // The question is recognised by a phrase of its Polish text, so a change of wording in the
        // program ends up in the fault below. The three answers are members the commands set
        // before they click, since the question comes while the click is still running.
        Notuj("  asked: " + t);
        if (t.find("zapisać zmodyfikowaną warstwę") != std::string::npos)
            return odpowiedzZapisu_;
        if (t.find("została zmodyfikowana") != std::string::npos)
            return odpowiedzZamkniecia_;
        if (t.find("usunąć") != std::string::npos || t.find("połączyć") != std::string::npos ||
            t.find("podzielić") != std::string::npos)
            return odpowiedzTak_;
        Blad("an unexpected question: " + t);
        return false;
    }
    // The attribute editor, answered by the current command; any other
    // window is a fault.
    void OdpowiedzOknu()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // A click on objects lying over each other asks which of them.
        if (auto* lista = qobject_cast<TFListaObiektow*>(modal)) {
            // This window can come up after any click on the map, so it is answered by the dice
            // here and needs no answer prepared by the command.
            if (Szansa(70)) {
                Notuj("  object list: all, Ok");
                lista->A_ZaznaczAll()->trigger();
                lista->A_OK()->trigger();
            } else {
                Notuj("  object list: Anuluj");
                lista->A_Anuluj()->trigger();
            }
            return;
        }
        auto* okno = qobject_cast<TFEdycjaDanych*>(modal);
        if (!okno || !odpowiedzOkna_) {
            Blad(std::string("an unexpected window: ") + modal->metaObject()->className());
            modal->close();
            return;
        }
        // Taken out and cleared before it is called, so one prepared answer serves one window. A
        // second attribute editor from the same command finds none and is reported as unexpected.
        auto odpowiedz = std::move(odpowiedzOkna_);
        odpowiedzOkna_ = nullptr;
        odpowiedz(*okno);
        // A window still open would keep the command waiting for ever, so it is closed by force
        // after the fault is noted.
        if (okno->isVisible()) {
            Blad("the attribute editor stayed open");
            okno->reject();
        }
    }
    // Types a value into a field of the table and OK, or cancels; the
    // field and text typed, or nothing when cancelled.
    std::optional<std::pair<std::string, std::string>> Wpisz(TFEdycjaDanych& okno, bool nowy)
    {
        // Three outcomes: nothing when cancelled, an empty pair when OK was pressed without
        // typing, and field and text otherwise. Callers have to keep the first two apart, because
        // OK on a new object keeps it and Anuluj does not.
        if (Szansa(15)) {
            Notuj("  attribute editor: Anuluj");
            okno.A_Anuluj()->trigger();
            return std::nullopt;
        }
        // The rows the test may type into: not computed by the program, backed by a field of the
        // layer, and of a text or number type.
        std::vector<int> wiersze;
        const auto& w = okno.Model().Wiersze();
        for (int i = 0; i < static_cast<int>(w.size()); ++i)
            if (!w[i].Wyznaczane && Gis()->FindField(w[i].NazwaPola) >= 0 &&
                (w[i].Typ == gisFieldTypeString || w[i].Typ == gisFieldTypeNumber || w[i].Typ == gisFieldTypeFloat))
                wiersze.push_back(i);
        std::pair<std::string, std::string> wpis;
        // For a new object one time in five nothing is typed, which covers records that keep the
        // values they were created with.
        if (!wiersze.empty() && (!nowy || Szansa(80))) {
            const int i = wiersze[Los(0, static_cast<int>(wiersze.size()) - 1)];
            // Within the field's width, so that the editor takes it.
            const int szerokosc = w[i].Szerokosc > 0 ? std::min(w[i].Szerokosc, 6) : 6;
            std::string tekst = w[i].Typ == gisFieldTypeString ? "T" + std::to_string(Los(0, 99999))
                                                               : std::to_string(Los(1, 99999));
            // Cuts the text to the field and leaves room for the point and decimals of a number.
            // With a width of 10 and 2 decimals, szerokosc is 6 and 6 - 3 leaves 3 characters, so
            // "48213" becomes "482". In a text field 4 wide "T48213" becomes "T482".
            tekst.resize(std::min<std::size_t>(tekst.size(), szerokosc - (w[i].Miejsca > 0 ? w[i].Miejsca + 1 : 0)));
            wpis = {w[i].NazwaPola, tekst};
            Notuj("  attribute editor: " + wpis.first + " := " + tekst + ", Ok");
            if (!okno.Model().setData(okno.Model().index(i, TModelAtrybutow::KolumnaWartosc),
                                      QString::fromStdString(tekst)))
                Blad("the attribute editor refused " + tekst + " in " + wpis.first);
        } else
            Notuj("  attribute editor: Ok");
        okno.A_OK()->trigger();
        return wpis;
    }

    // ---- the commands

    void Krok()
    {
        // The rule every command has to keep: edytowany_ holds a uid exactly while the map is
        // editing. Checked before each step, so a breach is blamed on the step just logged.
        const bool edycja = Manager().EdycjaAktywna();
        if (edycja != (edytowany_ >= 0))
            return Blad(edycja ? "the map edits an object the user did not open"
                               : "editing ended without the user ending it");
        // Seventeen equally likely faces. Selecting and dragging have two each and share the last
        // one, because the other commands mostly need a selection or an open edit before they can
        // do anything.
        switch (Los(0, 16)) {
        case 0:
        case 1: return Zaznacz();
        case 2: return EdytujAtrybuty();
        case 3: return EdytujObiekt();
        case 4:
        case 5: return PrzesunWierzcholek();
        case 6: return Wstaw();
        case 7: return Usun();
        case 8: return Polacz();
        case 9: return CofnijLubPrzywroc(true);
        case 10: return CofnijLubPrzywroc(false);
        case 11: return CofnijWszystko();
        case 12: return ZakonczEdycje();
        case 13: return Zapisz();
        case 14: return ZamknijIOtworz();
        case 15: return Podziel();
        default: return Szansa(50) ? Zaznacz() : PrzesunWierzcholek();
        }
    }

    QPoint Piksel(double x, double y) const
    {
        const TPoint p = okno_.MainGISViewer()->MapToScreen(GisPoint(x, y));
        return {p.X, p.Y};
    }

    // A click of the point selection on an object's vertex, Ctrl adding.
    void Zaznacz()
    {
        if (edytowany_ >= 0 || stan_.empty())
            return;
        // The selection tool is clicked just when it is not on already; another command may have
        // left a drawing or splitting tool active.
        if (Manager().Operacja != 1 || okno_.MainGISViewer()->Mode() != gisSelect)
            Akcja("A_Zaznaczanie");
        if (!Manager().CzyTryb(gisSelect))
            return;
        auto it = std::next(stan_.begin(), Los(0, static_cast<int>(stan_.size()) - 1));
        const auto& czesc = it->second.geom.czesci;
        if (czesc.empty() || czesc[0].empty())
            return;
        // The point comes from the model, not from the map, and from the first part alone, which
        // is enough to hit the object.
        const auto [x, y] = czesc[0][Los(0, static_cast<int>(czesc[0].size()) - 1)];
        const QPoint p = Piksel(x, y);
        const bool ctrl = Szansa(35);
        Notuj(std::string(ctrl ? "ctrl+" : "") + "click at the vertex of object " + std::to_string(it->first));
        // What got selected is not checked, since objects may overlap or lie out of view. Commands
        // that need a selection read it from the map manager instead.
        QTest::mouseClick(Mapa(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier, p);
        QApplication::processEvents();
    }

    void EdytujAtrybuty()
    {
        if (!Wlaczona("A_EdytujAtrybuty") || Manager().LiczbaZaznaczonych() == 0)
            return;
        // The first selected object is the one the typed value is credited to in the model.
        const int uid = Manager().Zaznaczenie.Get(0);
        std::optional<std::pair<std::string, std::string>> wpis;
        // The lambda refers to local variables, so it has to be cleared before this method
        // returns.
        odpowiedzOkna_ = [&](TFEdycjaDanych& okno) { wpis = Wpisz(okno, false); };
        const std::size_t krokow = Edytor().UndoList().size();
        Akcja("A_EdytujAtrybuty");
        odpowiedzOkna_ = nullptr;
        // If the attribute editor added or removed undo steps, the test's list of shapes no longer
        // matches the editor's step by step. From then on undo and redo are still clicked but not
        // compared.
        if (edytowany_ >= 0 && Edytor().UndoList().size() != krokow)
            historiaZnana_ = false, Notuj("  the attribute editor left " + std::to_string(Edytor().UndoList().size()) +
                                          " undo steps where there were " + std::to_string(krokow));
        // Editing values must leave the geometry alone, also when the object is open for shape
        // editing at that time.
        if (edytowany_ >= 0 && historiaZnana_ && Widok(edytowany_) != historia_[pozycja_])
            return Blad("editing the attributes changed the edited shape: " +
                        Roznica(Widok(edytowany_), historia_[pozycja_]));
        if (wpis && !wpis->first.empty() && stan_.count(uid))
            stan_[uid].wpisane[wpis->first] = wpis->second;
    }

    void RozpocznijHistorie(int uid)
    {
        // While historiaZnana_ holds, historia_[pozycja_] is the shape the map shows, entries
        // before it can be undone to and entries after it redone to. The starting shape is entry
        // 0, so at position 0 there is nothing to undo.
        edytowany_ = uid;
        historia_ = {Widok(uid)};
        pozycja_ = 0;
        historiaZnana_ = true;
    }

    void EdytujObiekt()
    {
        if (!Akcja("A_EdytujObiekt") || !Manager().EdycjaAktywna())
            return;
        // The uid is taken from the editor, not from the selection, so the check below also
        // catches the wrong object being opened.
        const int uid = Edytor().GetUid();
        if (!stan_.count(uid))
            return Blad("editing an object the user does not have: " + std::to_string(uid));
        if (Widok(uid) != stan_[uid].geom)
            return Blad("the object opened for editing is not as the user left it");
        RozpocznijHistorie(uid);
    }

    // A gesture of the editor on the edited part: a vertex dragged (Ctrl
    // keeps it from inserting), or a click on or beside a vertex, which
    // selects, deletes or adds one. The history follows the editor's undo
    // list: one step more is the shape the map shows now.
    void PrzesunWierzcholek()
    {
        if (edytowany_ < 0 || !Edytor().Editing() || !Edytor().Shape())
            return;
        const TGIS_Shape* s = Edytor().Shape();
        const int czesc = Edytor().EditedPart();
        if (czesc < 0 || czesc >= s->GetNumParts() || s->GetPartSize(czesc) == 0)
            return;
        // Vertices are numbered from 1 here and in the log, while GetPoint counts from 0.
        const int n = Los(1, s->GetPartSize(czesc));
        const TGIS_Point v = s->GetPoint(czesc, n - 1);
        const QPoint p0 = Piksel(v.X, v.Y);
        // Up to 14 pixels each way. The offset may be tiny or zero, so some drags and "beside"
        // clicks land on the vertex itself.
        const QPoint p1 = p0 + QPoint(Los(-14, 14), Los(-14, 14));
        const std::size_t przed = Edytor().UndoList().size();
        const Geometria g0 = Widok(edytowany_);
        const int rodzaj = Los(0, 3);
        const Qt::KeyboardModifiers ctrl = rodzaj == 1 ? Qt::ControlModifier : Qt::NoModifier;
        const char* opisy[] = {"drag", "ctrl+drag", "click beside", "click on"};
        Notuj(std::string(opisy[rodzaj]) + " vertex " + std::to_string(n) + " of object " +
               std::to_string(edytowany_));
        if (rodzaj <= 1) {
            QTest::mousePress(Mapa(), Qt::LeftButton, ctrl, p0);
            // A stop halfway makes the drag a real movement of several events and not one jump.
            QTest::mouseMove(Mapa(), (p0 + p1) / 2);
            QTest::mouseMove(Mapa(), p1);
            QTest::mouseRelease(Mapa(), Qt::LeftButton, ctrl, p1);
        } else
            QTest::mouseClick(Mapa(), Qt::LeftButton, Qt::NoModifier, rodzaj == 2 ? p1 : p0);
        QApplication::processEvents();
        if (!Edytor().Editing() || Edytor().GetUid() != edytowany_)
            return Blad("a gesture of the editor ended the editing");
        const std::size_t po = Edytor().UndoList().size();
        const Geometria g = Widok(edytowany_);
        Notuj("  " + std::to_string(g0.czesci.empty() ? 0 : g0.czesci[czesc].size()) + " -> " +
              std::to_string(g.czesci.empty() ? 0 : g.czesci[czesc].size()) + " vertices, " +
              std::to_string(po - przed) + " undo steps");
        // A new step cuts off whatever could have been redone. With 4 shapes and position 1, the
        // list is cut to 2, the new shape becomes entry 2 and the position moves to 2.
        if (po == przed + 1 && historiaZnana_) {
            historia_.resize(pozycja_ + 1);
            historia_.push_back(g);
            ++pozycja_;
        } else if (po != przed || g != g0)
            historiaZnana_ = false;
    }

    void CofnijLubPrzywroc(bool cofnij)
    {
        if (edytowany_ < 0)
            return;
        const char* nazwa = cofnij ? "A_Cofnij" : "A_Przywroc";
        if (!historiaZnana_) {
            Akcja(nazwa);
            return;
        }
        // Undo needs an earlier entry, redo a later one. With 3 shapes and position 2, undo is
        // possible and redo is not.
        const bool moze = cofnij ? pozycja_ > 0 : pozycja_ + 1 < historia_.size();
        if (!Akcja(nazwa)) {
            // An action that is off is a fault just when both the test's history and the map
            // manager say the step is there.
            if (moze && Manager().EdycjaAktywna() && (cofnij ? Manager().MoznaCofnac() : Manager().MoznaPrzywrocic()))
                Blad(std::string(nazwa) + " is off while the editor can do it");
            return;
        }
        // The action was on and ran although the history has no entry that way, so there is no
        // shape to compare with.
        if (!moze)
            return Blad(std::string(nazwa) + " with nothing the user did to take back");
        pozycja_ = cofnij ? pozycja_ - 1 : pozycja_ + 1;
        if (Widok(edytowany_) != historia_[pozycja_])
            Blad(std::string(nazwa) + " did not bring back the object's former shape: " +
                 Roznica(Widok(edytowany_), historia_[pozycja_]));
    }

    void ZakonczEdycje()
    {
        if (edytowany_ < 0)
            return;
        const int uid = edytowany_;
        if (!Akcja("A_ZakonczEdycje"))
            return;
        // While an edit runs, the record in stan_ keeps the shape from before it. The result is
        // taken over here, from the map and not from the history, because ending the edit may
        // itself alter the shape.
        edytowany_ = -1;
        if (stan_.count(uid))
            stan_[uid].geom = Widok(uid);
    }

    // Whatever object the editor let go of keeps the shape the map shows.
    void PuscEdytowany()
    {
        if (edytowany_ >= 0 && stan_.count(edytowany_))
            stan_[edytowany_].geom = Widok(edytowany_);
        edytowany_ = -1;
    }
    // The edited object as ending the edit leaves it, which a save does
    // first: the editor mends what the user's gestures left, a ring that
    // crosses itself parted at the crossing.
    Geometria PoZakonczeniuEdycji(int uid)
    {
        const TGIS_Shape* s = Gis()->GetShape(uid);
        if (!s)
            return {};
        // The mending is done on a copy, so that the expected result is known without touching the
        // shape under edit.
        const std::unique_ptr<TGIS_Shape> kopia = s->CreateCopy();
        TGIS_Topology().FixShape(kopia.get(), false);
        return Odczytaj(kopia.get());
    }

    void Wstaw()
    {
        const int typ = Gis()->GetDefaultShapeType();
        const char* narzedzie = nullptr;
        // The tool follows the layer's type. For other types narzedzie stays null and the command
        // does nothing.
        if (typ == gisShapeTypePoint)
            narzedzie = "A_WstawPunkt";
        else if (typ == gisShapeTypePolygon) {
            const char* wielokaty[] = {"A_WstawProstokat", "A_WstawKolo", "A_WstawWielokat"};
            narzedzie = wielokaty[Los(0, 2)];
        }
        if (!narzedzie)
            return;
        QAction* a = okno_.Akcja(narzedzie);
        // The button shows whether its tool is on: down, the user draws at once.
        const int ksztalt = typ == gisShapeTypePoint ? 2 : narzedzie == std::string("A_WstawProstokat") ? 3
                                                       : narzedzie == std::string("A_WstawKolo")        ? 4
                                                                                                        : 5;
        // The button's state is checked against the mode, the operation and the shape number
        // together, as another tool may share some of them.
        const bool wlaczone = Manager().CzyTryb(gisEdit) && Manager().Operacja == 3 &&
                              Manager().TrybZaznaczania == ksztalt;
        if (a->isChecked() != wlaczone)
            return Blad(std::string(narzedzie) + (wlaczone ? " is up while its tool is on" : " is down while its tool is off"));
        // A button already down is left alone and the drawing starts at once; a click is made just
        // when it is up.
        if (!a->isChecked() && !Akcja(narzedzie))
            return;
        if (!a->isChecked())
            return Blad(std::string(narzedzie) + " stayed up when clicked");
        const QRect r = Mapa()->rect().adjusted(60, 60, -60, -60);
        const QPoint p1(Los(r.left(), r.right()), Los(r.top(), r.bottom()));
        // At least 15 pixels on each axis, in any of the four directions, so the drag spans an
        // area whichever tool draws it.
        const QPoint p2 = p1 + QPoint(Los(15, 80) * (Szansa(50) ? 1 : -1), Los(15, 80) * (Szansa(50) ? 1 : -1));
        std::optional<std::pair<std::string, std::string>> wpis;
        // Tells an editor that was shown and cancelled from one that never appeared; wpis is empty
        // in both cases.
        bool pokazane = false;
        odpowiedzOkna_ = [&](TFEdycjaDanych& okno) {
            pokazane = true;
            wpis = Wpisz(okno, true);
        };
        const int poprzedni = edytowany_;
        Notuj(std::string("  draw with ") + narzedzie);
        if (typ == gisShapeTypePoint)
            QTest::mouseClick(Mapa(), Qt::LeftButton, Qt::NoModifier, p1);
        else {
            QTest::mousePress(Mapa(), Qt::LeftButton, Qt::NoModifier, p1);
            QTest::mouseMove(Mapa(), (p1 + p2) / 2);
            QTest::mouseMove(Mapa(), p2);
            QTest::mouseRelease(Mapa(), Qt::LeftButton, Qt::NoModifier, p2);
        }
        QApplication::processEvents();
        odpowiedzOkna_ = nullptr;
        if (!pokazane)
            return Blad("drawing a new object showed no attribute editor");
        // Drawing may start while another object is being edited. If the editor has since moved on
        // from it, that object keeps the shape it had reached and goes back into the model before
        // the new one is looked at.
        if (poprzedni >= 0 && Edytor().GetUid() != poprzedni) {
            edytowany_ = poprzedni;
            PuscEdytowany();
        }
        // A cancelled object must leave no record. The editor may still hold the earlier object,
        // in which case edytowany_ stays as it is.
        if (!wpis) {
            if (Manager().EdycjaAktywna() && Edytor().GetUid() != poprzedni)
                Blad("a cancelled new object is still edited");
            if (!Manager().EdycjaAktywna())
                edytowany_ = -1;
            return;
        }
        if (!Manager().EdycjaAktywna())
            return Blad("the new object is not edited");
        const int uid = Edytor().GetUid();
        if (stan_.count(uid))
            return Blad("the new object took the uid of another: " + std::to_string(uid));
        // No origin and no source of values: the record counts as new, with its drawn geometry and
        // at most one typed text. It is open for editing straight away, hence the new history
        // below.
        Rekord nowy;
        nowy.geom = Widok(uid);
        Notuj("  new object " + std::to_string(uid) + ": " + Tekst(nowy.geom));
        if (!wpis->first.empty())
            nowy.wpisane[wpis->first] = wpis->second;
        stan_[uid] = nowy;
        RozpocznijHistorie(uid);
    }

    void Usun()
    {
        // Copied before the click, because the uids are needed after the command has run and the
        // program may have changed its selection by then.
        const TIntList zaznaczone = Manager().Zaznaczenie;
        odpowiedzTak_ = Szansa(85);
        // When the answer was no, the model stays untouched, and later comparisons show whether
        // the map did too.
        if (!Akcja("A_UsunObiekt") || !odpowiedzTak_)
            return;
        for (int i = 0; i < zaznaczone.GetCount(); ++i) {
            const int uid = zaznaczone.Get(i);
            if (Widok(uid).typ >= 0)
                return Blad("a deleted object is still on the map: " + std::to_string(uid));
            stan_.erase(uid);
            if (uid == edytowany_)
                edytowany_ = -1;
        }
    }

    void Polacz()
    {
        if (edytowany_ >= 0 || Manager().LiczbaZaznaczonych() < 2 || Gis()->GetDefaultShapeType() != gisShapeTypePolygon)
            return;
        // The selection before the command names the objects to disappear, the one after it the
        // merged result. The results enter the model as new records without origin or typed texts.
        const TIntList przed = Manager().Zaznaczenie;
        odpowiedzTak_ = Szansa(85);
        if (!Akcja("A_PolaczObiekty") || !odpowiedzTak_)
            return;
        const TIntList po = Manager().Zaznaczenie;
        for (int i = 0; i < przed.GetCount(); ++i) {
            stan_.erase(przed.Get(i));
            if (Widok(przed.Get(i)).typ >= 0)
                return Blad("a merged object is still on the map: " + std::to_string(przed.Get(i)));
        }
        for (int i = 0; i < po.GetCount(); ++i) {
            Rekord nowy;
            nowy.geom = Widok(po.Get(i));
            stan_[po.Get(i)] = nowy;
        }
    }

    // The split tool on the one selected object: a line clicked across it,
    // from beside its box through a point inside to the other side, ended
    // by a double click. The pieces replace the object as new records with
    // its values; a line that misses leaves it whole.
    void Podziel()
    {
        if (edytowany_ >= 0 || Manager().LiczbaZaznaczonych() != 1)
            return;
        const int uid = Manager().Zaznaczenie.Get(0);
        if (!stan_.count(uid))
            return Blad("the selected object is not the user's: " + std::to_string(uid));
        QAction* a = okno_.Akcja("A_PodzielObiekt");
        const bool wlaczone =
            Manager().CzyTryb(gisSelect) && Manager().Operacja == 4 && Manager().TrybZaznaczania == 5;
        if (a->isChecked() != wlaczone)
            return Blad(std::string("A_PodzielObiekt is ") + (wlaczone ? "up while its tool is on" : "down while its tool is off"));
        if (!a->isChecked() && (!Akcja("A_PodzielObiekt") || !a->isChecked()))
            return;
        const TGIS_Extent e = Gis()->GetShape(uid)->GetExtent();
        const QRect mapa = Mapa()->rect().adjusted(2, 2, -2, -2);
        // Screen y grows downwards, so the upper left corner comes from XMin and YMax. Cutting the
        // box to the visible map keeps the clicks on it; an object wholly out of view gives an
        // empty box and the command is skipped.
        const QRect pudelko = QRect(Piksel(e.XMin, e.YMax), Piksel(e.XMax, e.YMin)).normalized() & mapa;
        if (pudelko.isEmpty())
            return;
        const auto wPudelku = [&] {
            return QPoint(Los(pudelko.left(), pudelko.right()), Los(pudelko.top(), pudelko.bottom()));
        };
        const QPoint srodek = wPudelku();
        QPoint p1, p3;
        if (Szansa(50)) {
            // The ends lie 3 to 30 pixels outside the box, but not beyond the map. With the box
            // starting at 10 and a throw of 25 the point would be at -15, and it is held at the
            // map's left edge.
            p1 = {std::max(mapa.left(), pudelko.left() - Los(3, 30)), wPudelku().y()};
            p3 = {std::min(mapa.right(), pudelko.right() + Los(3, 30)), wPudelku().y()};
        } else {
            p1 = {wPudelku().x(), std::max(mapa.top(), pudelko.top() - Los(3, 30))};
            p3 = {wPudelku().x(), std::min(mapa.bottom(), pudelko.bottom() + Los(3, 30))};
        }
        odpowiedzTak_ = Szansa(85);
        Notuj("  split line (" + std::to_string(p1.x()) + " " + std::to_string(p1.y()) + ", " +
              std::to_string(srodek.x()) + " " + std::to_string(srodek.y()) + ", " + std::to_string(p3.x()) + " " +
              std::to_string(p3.y()) + "), double click");
        for (const QPoint& p : {p1, srodek, p3}) {
            QTest::mousePress(Mapa(), Qt::LeftButton, Qt::NoModifier, p);
            QTest::mouseRelease(Mapa(), Qt::LeftButton, Qt::NoModifier, p);
        }
        // The double click is sent in the order a mouse produces it after the last single click:
        // press, double click, release, on the same point.
        QTest::mousePress(Mapa(), Qt::LeftButton, Qt::NoModifier, p3);
        QTest::mouseDClick(Mapa(), Qt::LeftButton, Qt::NoModifier, p3);
        QTest::mouseRelease(Mapa(), Qt::LeftButton, Qt::NoModifier, p3);
        QApplication::processEvents();
        // Whether the old uid still lives decides the outcome. A line may miss the object even
        // when the answer was yes, so an object left whole is no fault as long as its shape is
        // unchanged.
        const bool caly = Widok(uid).typ >= 0;
        if (!odpowiedzTak_ || caly) {
            if (caly && Widok(uid) != stan_[uid].geom)
                Blad("a split that left the object whole changed it");
            Notuj(caly ? "  left whole" : "  not split");
            return;
        }
        // The pieces are found through the selection, which the split is expected to leave on
        // them.
        const TIntList kawalki = Manager().Zaznaczenie;
        if (kawalki.GetCount() < 1)
            return Blad("the split object is gone without its pieces");
        const Rekord dawny = stan_[uid];
        stan_.erase(uid);
        for (int i = 0; i < kawalki.GetCount(); ++i) {
            const int k = kawalki.Get(i);
            if (stan_.count(k))
                return Blad("a piece of the split took the uid of another: " + std::to_string(k));
            Rekord nowy;
            nowy.geom = Widok(k);
            nowy.wpisane = dawny.wpisane;
            // A piece split again has no origin of its own and passes on the one it inherited:
            // pieces of record 7 of save 3 refer to (3, 7), and so do the pieces of those pieces.
            // Texts typed before the split go along in wpisane.
            nowy.polaZ = dawny.zrodlo ? dawny.zrodlo : dawny.polaZ;
            Notuj("  piece " + std::to_string(k) + ": " + Tekst(nowy.geom));
            stan_[k] = nowy;
        }
    }

    void CofnijWszystko()
    {
        if (!Akcja("A_CofnijWszystko"))
            return;
        // The whole model goes back at once, uids included, so deleted objects must return under
        // their old numbers and new ones must be gone. An edit in progress ends with it.
        stan_ = zapisany_;
        edytowany_ = -1;
        Porownaj("after Cofnij wszystkie zmiany");
    }

    void Zapisz()
    {
        odpowiedzZapisu_ = Szansa(85);
        // The object being edited as the map shows it before the save,
        // which numbers the records again.
        const int e = edytowany_;
        // Worked out before the click, because after the save the same uid may belong to another
        // record.
        const Geometria g = e >= 0 ? PoZakonczeniuEdycji(e) : Geometria{};
        // After a no, the edit goes on and edytowany_ keeps its value, as the check at the start
        // of the next step demands.
        if (!Akcja("A_ZapiszZmiany") || !odpowiedzZapisu_)
            return;
        if (e >= 0 && stan_.count(e))
            stan_[e].geom = g;
        edytowany_ = -1;
        if (Manager().EdycjaAktywna())
            return Blad("the map still edits after the save");
        // Zapisano renumbers the model from 1, so the comparison after it also tests that the map
        // gave its shapes the new numbers.
        Zapisano();
        Porownaj("after the save");
    }

    void ZamknijIOtworz()
    {
        odpowiedzZamkniecia_ = Szansa(50);
        // Done before the close, while the shape can still be read. If the answer is no, Zamknij
        // replaces the model with the last saved state and this value is dropped.
        if (edytowany_ >= 0 && stan_.count(edytowany_))
            stan_[edytowany_].geom = PoZakonczeniuEdycji(edytowany_);
        edytowany_ = -1;
        Zamknij();
        if (blad_ || !Otworz())
            return;
        // Either way the model is numbered 1, 2, 3 in file order by now, which is how the map
        // numbers the shapes it has just read.
        Porownaj("after closing and opening the report again");
    }

    TMainForm& okno_;
    Odpowiedzi& ui_;
    Zapisy& zapisy_;
    // The one source of chance in a sequence, started from the seed.
    std::mt19937 los_;
    unsigned seed_;
    // folder_ holds the files the program works on, ostatniZapis_ the untouched copy made at the
    // last save, against which closing without saving is compared.
    fs::path folder_, ostatniZapis_;
    std::string warstwa_, plik_;
    std::vector<std::string> log_;
    bool blad_ = false;
    QTimer straznik_;
    // Set by a command just before its click and emptied after it. While empty, an attribute
    // editor that appears is a fault.
    std::function<void(TFEdycjaDanych&)> odpowiedzOkna_;
    bool odpowiedzZapisu_ = true, odpowiedzZamkniecia_ = true, odpowiedzTak_ = true;
    // stan_ follows each command; zapisany_ changes just when files are read for the first time or
    // saved.
    Stan stan_, zapisany_;
    int edytowany_ = -1;
    std::vector<Geometria> historia_;
    std::size_t pozycja_ = 0;
    bool historiaZnana_ = true;
};

class EditingSequences : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
    }
    void TearDown() override { SetProgramFolder(""); }

    // The sample's report and shapefiles, the map files rewritten by
    // ogr2ogr when asked.
    fs::path Dane(bool ogr)
    {
        const fs::path cel = dir_.path() / "dane";
        fs::create_directories(cel);
        // The notes and scripts lying beside the samples are left out.
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".md" && r != ".py")
                fs::copy_file(plik.path(), cel / plik.path().filename());
        if (ogr)
            for (const char* nazwa : {"kraje", "miasta", "polaczenia"}) {
                const fs::path tmp = dir_.path() / "ogr";
                fs::create_directories(tmp);
                std::string err;
                const std::string shp = (tmp / (std::string(nazwa) + ".shp")).string();
                // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a
                // value and this function has to return a path.
                EXPECT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + testsupport::ShellQuote(shp) + " " +
                                               testsupport::ShellQuote((cel / (std::string(nazwa) + ".shp")).string()),
                                           nullptr, &err),
                          0)
                    << err;
                for (const char* r : {".shp", ".shx", ".dbf", ".cpg"}) {
                    const fs::path z = tmp / (std::string(nazwa) + r);
                    // Written to a folder apart and then copied over the original, as ogr2ogr
                    // reads from the one while it writes the other.
                    if (fs::exists(z))
                        fs::copy_file(z, cel / z.filename(), fs::copy_options::overwrite_existing);
                }
            }
        return cel;
    }

    uitest::UstawieniaTestowe ustawienia_;
    Odpowiedzi ui_;
    testsupport::TempDir dir_;
};

TEST_P(EditingSequences, EverySaveWritesTheRecordsTheUserHas)
{
    const int blok = GetParam();
    // Odd blocks work on the files rewritten by ogr2ogr, even ones on the files as they come, so
    // six of the twelve tests run on each kind.
    const fs::path dane = Dane(blok % 2 == 1);
    // Declared outside the inner block: the main window is closed and destroyed before the
    // judging, while the kept files have to last until the end of the test.
    Zapisy zapisy;
    {
        const std::unique_ptr<TMainForm> glowne = uitest::OknoGlowne();
        TMainForm& okno = *glowne;
        // EDITING_SEQUENCE_SEED=N runs that one sequence, as a failure names it.
        const char* jeden = std::getenv("EDITING_SEQUENCE_SEED");
        // Block 3 runs seeds 3000 to 3019. With EDITING_SEQUENCE_SEED=3007 the division by 1000
        // gives 3, so block 3 runs that one sequence, on the same kind of files as before, and the
        // other blocks run none.
        for (int i = 0; i < kSekwencji; ++i) {
            unsigned seed = static_cast<unsigned>(blok * 1000 + i);
            if (jeden && (i > 0 || std::stoi(jeden) / 1000 != blok))
                break;
            if (jeden)
                seed = static_cast<unsigned>(std::stoul(jeden));
            Sekwencja s(okno, ui_, zapisy, dane, seed);
            s.Uruchom();
        }
    }
    const std::string model = zapisy.dir.file("model.json");
    testsupport::WriteFile(model, QJsonDocument(QJsonObject{{"saves", zapisy.lista}}).toJson().toStdString());
    std::string out, err;
    // A non-zero exit means the checker itself failed. The faults it finds come on its standard
    // output, one JSON object to a line with the save's id and the reason.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " +
                                   testsupport::ShellQuote(
                                       testsupport::SourcePath("tests/shell/fixtures/editing_sequences_check.py")) +
                                   " " + testsupport::ShellQuote(model),
                               &out, &err),
              0)
        << err;
    std::istringstream linie(out);
    // Grouped by save, so a save with several wrong records makes one failure and its log of
    // commands is printed once.
    std::map<int, std::vector<std::string>> bledy;
    for (std::string linia; std::getline(linie, linia);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(linia)).object();
        bledy[o["save"].toInt()].push_back(o["why"].toString().toStdString());
    }
    for (const auto& [id, lista] : bledy) {
        std::string tekst;
        for (const std::string& b : lista)
            tekst += "\n  " + b;
        ADD_FAILURE() << "save " << id << " wrote what the user does not have:" << tekst << "\nafter "
                      << zapisy.opis[id];
    }
}

// The range leaves out its end, so the blocks are 0 to 11, which makes 12 times 20, or 240
// sequences.
INSTANTIATE_TEST_SUITE_P(Seeds, EditingSequences, ::testing::Range(0, 12));

} // namespace
