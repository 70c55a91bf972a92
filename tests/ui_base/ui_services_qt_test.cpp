/*
 * Checks the Qt side of the user interface: message boxes, the field checks of dialogs, file
 * dialog filters, the wait cursor and the polling done during a wait. Message boxes are built and
 * inspected but not executed, so no test blocks on a user. The field checks report through a
 * FakeUiServices that collects their texts, while the cursor and wait tests use a real
 * QtUiServices. Tests that create widgets call App() first, because Qt needs a QApplication before
 * the first widget, and the cursor test has to unregister its services before they go out of
 * scope.
 */
#include "shell/program_entry.h"
#include "ui_base/dialog_checks.h"
#include "ui_base/ui_services_qt.h"

#include "support/fake_ui_services.h"
#include "support/ui/ui_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTranslator>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

void App() { uitest::EnsureApp(); }

} // namespace

// Builds one box per kind of message and compares its parts without showing it. The question's
// text holds tags on purpose: with Qt::PlainText the user sees "<b>p</b>" literally instead of a
// bold p.
TEST(QtUiServicesTest, ConfiguredBoxOfEachKind)
{
    App();
    // An error gets the Warning icon and a warning the Information icon, one step milder than
    // their kinds suggest. A question defaults to No, so pressing Enter at once does not agree to
    // anything.
    const struct {
        TKomunikat komunikat;
        QString title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QStringList texts; // of the buttons, in Polish
    } cases[] = {
        {UtworzKomunikat(TRodzajKomunikatu::Blad, "b"),
         "Błąd",
         QMessageBox::Warning,
         QMessageBox::Ok,
         QMessageBox::Ok,
         {"OK"}},
        {UtworzKomunikat(TRodzajKomunikatu::Ostrzezenie, "o"),
         "Ostrzeżenie",
         QMessageBox::Information,
         QMessageBox::Ok,
         QMessageBox::Ok,
         {"OK"}},
        {UtworzKomunikat(TRodzajKomunikatu::Informacja, "i"),
         "Informacja",
         QMessageBox::Information,
         QMessageBox::Ok,
         QMessageBox::Ok,
         {"OK"}},
        {UtworzKomunikat(TRodzajKomunikatu::Pytanie, "<b>p</b>", "Pytanie ?"),
         "Pytanie ?",
         QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No,
         {"Tak", "Nie"}},
    };
    for (const auto& c : cases) {
        auto box = UtworzOknoKomunikatu(c.komunikat);
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), QString::fromStdString(c.komunikat.Tekst)); // shown unchanged
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        ASSERT_NE(box->defaultButton(), nullptr);
        // defaultButton() gives a button object; standardButton() maps it back to the enum value
        // that the table holds.
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
        EXPECT_FALSE(box->isVisible());
        QStringList texts;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        // Qt orders the buttons by the platform's layout, so both lists are sorted before they are
        // compared.
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        // No Qt translation is loaded here, so "Tak" and "Nie" have to come from the box builder
        // itself. The labels are compared with any '&' mnemonic left in.
        EXPECT_EQ(texts, expected) << c.title.toStdString();
    }
}

// A list of many fields is taller than the screen: it scrolls inside a box
// that fits the screen, with its button on it. A short text is left alone.
TEST(QtUiServicesTest, ALongTextScrollsInABoxThatFitsTheScreen)
{
    App();
    std::string dlugi;
    for (int i = 1; i <= 36; ++i)
        dlugi += "W zródle danych warstwy W znaleziono co najmniej jedno nowe pole: POLE" + std::to_string(i) +
                 ". Zostało one wczytane i może zostać użyte w raporcie.\n\r";
    // The available geometry leaves out panels and docks, which the box must not cover either.
    const QRect ekran = QGuiApplication::primaryScreen()->availableGeometry();
    // Both lengths go through the same checks; the scroll area is the one thing that must differ.
    for (const bool dlugiTekst : {true, false}) {
        auto box = UtworzOknoKomunikatu(UtworzKomunikat(TRodzajKomunikatu::Informacja, dlugiTekst ? dlugi : "krótki"));
        box->show();
        // The layout and the frame have their final sizes only after the show events have been
        // handled, so the geometry is read after this call.
        QApplication::processEvents();
        EXPECT_EQ(box->findChild<QScrollArea*>() != nullptr, dlugiTekst);
        EXPECT_LE(box->frameGeometry().height(), ekran.height()) << dlugiTekst;
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        // isVisible() is also true for a button laid out beyond the edge of its box. Its rectangle
        // is therefore mapped to box coordinates and must lie wholly inside.
        const QRect przycisk(ok->mapTo(box.get(), QPoint(0, 0)), ok->size());
        EXPECT_TRUE(box->rect().contains(przycisk)) << dlugiTekst;
        EXPECT_TRUE(ok->isVisible());
        // Each "\n\r" pair is one line break.
        EXPECT_EQ(box->text(), QString::fromStdString(dlugiTekst ? dlugi : "krótki").replace("\n\r", "\n"));
        box->hide();
    }
}

// The program breaks its lines with "\r", alone or beside "\n": each break
// is one line of the box, never sentences run together nor an empty line
// for a pair.
TEST(QtUiServicesTest, EveryKindOfLineBreakBreaksTheLineOnce)
{
    App();
    // A pair counts as one break in either order, "\r\n" or "\n\r", while the same character twice
    // is two breaks. So "a\r\rb" keeps an empty line, and "\r\n\r\n" is read from the left as two
    // pairs, which also gives one empty line.
    const struct {
        std::string tekst;
        QString pokazany;
    } przypadki[] = {
        {"Rekord został zmieniony.\rThe row was changed.\rCzy odczytać?",
         "Rekord został zmieniony.\nThe row was changed.\nCzy odczytać?"},
        {"a\r\nb\n\rc\nd", "a\nb\nc\nd"},
        {"a\r\rb\r\n\r\nc", "a\n\nb\n\nc"},
        {"bez podziału", "bez podziału"},
    };
    for (const auto& p : przypadki) {
        auto box = UtworzOknoKomunikatu(UtworzKomunikat(TRodzajKomunikatu::Pytanie, p.tekst));
        EXPECT_EQ(box->text(), p.pokazany);
        box->show();
        QApplication::processEvents();
        // The label lays the text out in as many lines as it has breaks.
        auto* etykieta = box->findChild<QLabel*>("qt_msgbox_label");
        // The label is found by the object name Qt gives it inside QMessageBox; the lines below
        // dereference it.
        ASSERT_NE(etykieta, nullptr);
        const int linia = etykieta->fontMetrics().lineSpacing();
        // The line count is the breaks plus one: two breaks in the first text make three lines.
        // With a line spacing of 16 the label must then be at least 46 and less than 64 high, so a
        // lost or an extra line is noticed.
        const int linii = static_cast<int>(p.pokazany.count(u'\n')) + 1;
        EXPECT_GE(etykieta->sizeHint().height(), linii * linia - 2) << p.tekst;
        EXPECT_LT(etykieta->sizeHint().height(), (linii + 1) * linia) << p.tekst;
        box->hide();
    }
}

// Qt's own dialogs and buttons speak Polish once its translation is loaded
// (the program loads it at start).
TEST(QtUiServicesTest, QtsOwnTextsAreTranslatedToPolish)
{
    App();
    // Made before the translation is loaded, to show that the Polish texts further down come from
    // the translator.
    QMessageBox przed;
    przed.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Close);
    EXPECT_EQ(przed.button(QMessageBox::Cancel)->text(), "Cancel");
    {
        // The block limits the translator's life: a QTranslator removes itself from the
        // application when destroyed, which the last check of the test relies on.
        const std::unique_ptr<QTranslator> tlumaczenie = ZaladujTlumaczenieQt();
        ASSERT_NE(tlumaczenie, nullptr) << "qt6-translations-l10n is not installed";
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Close | QMessageBox::Yes |
                               QMessageBox::No | QMessageBox::Discard);
        QStringList texts;
        // Qt's own labels may carry '&' mnemonics that depend on the translation, so they are
        // dropped before the comparison.
        for (QAbstractButton* b : box.buttons())
            texts << b->text().remove('&');
        texts.sort();
        EXPECT_EQ(texts, QStringList({"Anuluj", "Nie", "Odrzuć", "Tak", "Zachowaj", "Zamknij"}));
    }
    // Gone with its owner: the texts are Qt's own again.
    QMessageBox po;
    po.setStandardButtons(QMessageBox::Cancel);
    EXPECT_EQ(po.button(QMessageBox::Cancel)->text(), "Cancel");
}

// TZmianaKursora takes no argument and reaches the services through the pointer set with
// SetUiServices, so they are registered before it is created.
TEST(QtUiServicesTest, OverrideCursorIsSetAndRestored)
{
    App();
    QtUiServices ui;
    SetUiServices(&ui);
    EXPECT_EQ(ui.AktualnyKursor(), crDefault);
    {
        // Works by scope: the constructor sets the hourglass and the end of the block takes it
        // away.
        TZmianaKursora hourglass;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_EQ(ui.AktualnyKursor(), crHourGlass);
    }
    // Null means that Qt's stack of override cursors is empty, so the cursor was popped as often
    // as it was pushed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ui.MoznaDrukowac());
    // The services live on this test's stack; a pointer left registered would dangle for the tests
    // that follow.
    SetUiServices(nullptr);
}

TEST(QtUiServicesTest, ControlChecksFocusAndReportTheRow)
{
    App();
    FakeUiServices ui;
    QLineEdit edit;
    // The caption is passed with its colon, as on the form; the message expected at the end has it
    // removed.
    EXPECT_FALSE(SprawdzPoleTekstowe("Nazwa pola:", &edit));
    edit.setText("x");
    EXPECT_TRUE(SprawdzPoleTekstowe("Nazwa pola:", &edit));
    QComboBox combo;
    EXPECT_FALSE(SprawdzPoleListy("Typ:", &combo));

    // The first tab is current at the start. A failed check of a memo on the second tab must bring
    // that tab forward, or the user could not see the field to fill in.
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs.addTab(first, "a");
    tabs.addTab(second, "b");
    auto* memo = new QPlainTextEdit(second);
    EXPECT_FALSE(SprawdzPoleMemoNaZakladce("Formuła:", memo, second));
    EXPECT_EQ(tabs.currentWidget(), second);
    memo->setPlainText("1+1");
    EXPECT_TRUE(SprawdzPoleMemo("Formuła:", memo));

    // Column 0 holds "5", "5", "0" and column 1 has a tick in row 1 alone. The search for a ticked
    // row therefore gives 1, and the check for non-zero values stops at row 2.
    QStandardItemModel table(3, 2);
    table.setHorizontalHeaderLabels({"Nazwa", "Wczytaj"});
    for (int r = 0; r < 3; ++r) {
        auto* item = new QStandardItem;
        item->setCheckable(true);
        item->setCheckState(r == 1 ? Qt::Checked : Qt::Unchecked);
        table.setItem(r, 1, item);
        table.setItem(r, 0, new QStandardItem(r == 2 ? "0" : "5"));
    }
    int row = -1;
    EXPECT_TRUE(SprawdzWybranePola("Wczytaj", &table, &row));
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(SprawdzKolumneNiezerowa("Nazwa", &table, &row));
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(SprawdzPolaZPliku(&table));
    QStandardItemModel empty;
    EXPECT_FALSE(SprawdzZdefiniowanePola(&empty));

    // Five checks above fail and each leaves one text, in the order of the calls; the checks that
    // pass add none.
    EXPECT_EQ(ui.Teksty(), (std::vector<std::string>{
                               "Wartość pola \"Nazwa pola\" nie może być pusta!",
                               "Wartość pola \"Typ\" nie może być pusta!",
                               "Wartość pola \"Formuła\" nie może być pusta!",
                               "Wartość pola w kolumnie \"Nazwa\" nie może być pusta lub zerowa.",
                               "Żadne pole nie zostało zdefiniowane. Proszę dodać odpowiednie pola, które znajduj "
                               "się w pliku.",
                           }));
}

TEST(QtUiServicesTest, SaveDialogFiltersInQtForm)
{
    // The original form alternates description and masks, separated by '|'. Qt wants the masks in
    // brackets, split by spaces, and the entries joined by ";;". A description that already ends
    // with its mask, as in the first case, does not get it twice.
    const struct {
        const char* original;
        const char* qt;
    } cases[] = {
        {"Raport GEVRA (*.gvr)|*.gvr", "Raport GEVRA (*.gvr)"},
        {"Obrazy|*.png;*.jpg|Wszystkie|*", "Obrazy (*.png *.jpg);;Wszystkie (*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FiltrDialogu(c.original).toStdString(), c.qt) << c.original;
}

// While the program waits for a database, Esc stops the wait and the
// user's other input does not reach the windows; painting goes on.
TEST(QtUiServicesTest, AWaitStopsOnEscAndTakesNoOtherInput)
{
    App();
    QtUiServices ui;
    QLineEdit edit;
    edit.show();
    int clicks = 0;
    QPushButton button("x");
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.show();

    // Posted events wait in the queue, which takes ownership of them, until something processes
    // it. Here that is the PrzerwanieZadane() call below, so the letter and the click are pending
    // when the wait polls.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    // Without Esc the answer is no, and the pending letter and click must not have reached their
    // widgets.
    EXPECT_FALSE(ui.PrzerwanieZadane());
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(clicks, 0);

    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(ui.PrzerwanieZadane());
    EXPECT_FALSE(ui.PrzerwanieZadane()); // asked once, answered once
}
