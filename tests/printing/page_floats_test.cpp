// Tables after a floating picture, laid out as a browser lays them out: a
// table that does not fit beside the float goes below it, one of free width
// is narrowed to the room beside it where its words still fit. Judged by
// where the laid-out frames stand on a 642-px page (A4 between 2-cm margins).
#include "printing/page_floats.h"

#include "support/ui/ui_test_app.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kStrona = 642;

// A page of a floating 300 x 200 picture (left or right) and what follows it.
struct TStrona {
    explicit TStrona(const std::string& tresc, const char* strona = "left")
    {
        QImage obraz(300, 200, QImage::Format_RGB32);
        obraz.fill(Qt::red);
        dokument.addResource(QTextDocument::ImageResource, QUrl("mapa"), obraz);
        dokument.setDocumentMargin(0);
        dokument.setHtml(
            QString::fromStdString(std::string("<p><img src=\"mapa\" width=\"300\" height=\"200\" align=\"") + strona +
                                   "\"/>Opis obok mapy</p>" + tresc));
        dokument.setPageSize(QSizeF(kStrona, 2000));
    }
    QRectF Ramka(int n)
    {
        const QList<QTextFrame*> ramki = dokument.rootFrame()->childFrames();
        return n < ramki.size() ? dokument.documentLayout()->frameBoundingRect(ramki[n]) : QRectF();
    }
    QTextTable* Tabela(int n) { return qobject_cast<QTextTable*>(dokument.rootFrame()->childFrames().value(n)); }

    QTextDocument dokument;
};

const std::string kZawijana = "<table border=\"1\" cellspacing=\"0\"><tr><td>Kolumna pierwsza z tekstem, który się "
                              "zawija</td><td>Kolumna druga z tekstem, który się zawija także</td></tr></table>";

enum class Gdzie { Obok, Pod };

struct TPrzypadek {
    const char* Nazwa;
    const char* Strona;
    std::string Tresc;
    Gdzie Tabela;
    bool Zwezona;
};

TEST(PageFloats, TablesGoBesideTheFloatOnlyWhereTheyFit)
{
    uitest::EnsureApp();
    const std::vector<TPrzypadek> przypadki{
        {"fixed 600 px", "left",
         "<table width=\"600\" border=\"1\"><tr><td>A</td><td>B</td><td>ostatnia kolumna</td></tr></table>", Gdzie::Pod,
         false},
        {"fixed 600 px, float right", "right", "<table width=\"600\" border=\"1\"><tr><td>A</td></tr></table>",
         Gdzie::Pod, false},
        {"100 %", "left", "<table width=\"100%\" border=\"1\"><tr><td>A</td></tr></table>", Gdzie::Pod, false},
        {"fixed 200 px fits", "left", "<table width=\"200\" border=\"1\"><tr><td>A</td></tr></table>", Gdzie::Obok,
         false},
        {"free width, wrapping words", "left", kZawijana, Gdzie::Obok, true},
        {"free width, wrapping words, float right", "right", kZawijana, Gdzie::Obok, true},
        {"free width, a word wider than the room", "left",
         "<table border=\"1\"><tr><td>Słowobezżadnejprzerwyktóreniezmieścisięobokmapy</td><td>"
         "Drugiesłowobezprzerwyrównieżdługie</td></tr></table>",
         Gdzie::Pod, false},
        {"free width, a 400-px picture", "left",
         "<table border=\"1\"><tr><td><img src=\"brak\" width=\"400\" height=\"10\"/></td></tr></table>", Gdzie::Pod,
         false},
    };
    for (const TPrzypadek& p : przypadki) {
        SCOPED_TRACE(p.Nazwa);
        TStrona s(p.Tresc, p.Strona);
        UlozTabeleObokPlywajacych(s.dokument);
        const QRectF mapa = s.Ramka(0), tabela = s.Ramka(1);
        ASSERT_TRUE(s.Tabela(1));
        EXPECT_EQ(mapa.size(), QSizeF(300, 200));
        // Never further right than on a page of its own, nor over the picture.
        QTextDocument sama;
        sama.setDocumentMargin(0);
        sama.setHtml(QString::fromStdString(p.Tresc));
        sama.setPageSize(QSizeF(kStrona, 2000));
        const QRectF wlasna = sama.documentLayout()->frameBoundingRect(sama.rootFrame()->childFrames().value(0));
        EXPECT_GE(tabela.left(), -0.5);
        EXPECT_LE(tabela.right(), std::max(kStrona, wlasna.right()) + 0.5);
        EXPECT_FALSE(tabela.intersects(mapa)) << tabela.x() << " " << tabela.y() << " " << tabela.width();
        if (p.Tabela == Gdzie::Pod)
            EXPECT_GE(tabela.top(), mapa.bottom());
        else
            EXPECT_LT(tabela.top(), mapa.bottom());
        EXPECT_EQ(s.Tabela(1)->format().width().type() == QTextLength::FixedLength && p.Zwezona, p.Zwezona);
        if (p.Zwezona) {
            EXPECT_NEAR(tabela.width(), kStrona - 300, 4);
        }
    }
}

// The words of the page's own paragraphs that Qt did not lay out whole on
// one line, and every word of them in order.
struct TSlowa {
    std::vector<QString> Zlamane, Wszystkie;
};

TSlowa SlowaAkapitow(QTextDocument& d)
{
    d.documentLayout()->documentSize();
    TSlowa wynik;
    static const QRegularExpression slowo("[a-z][a-z0-9]*x");
    for (QTextFrame::iterator it = d.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid())
            continue;
        const QTextLayout* l = b.layout();
        for (auto m = slowo.globalMatch(b.text()); m.hasNext();) {
            const QRegularExpressionMatch s = m.next();
            wynik.Wszystkie.push_back(s.captured(0));
            const QTextLine linia = l->lineForTextPosition(static_cast<int>(s.capturedStart()));
            if (!linia.isValid() || s.capturedEnd() > linia.textStart() + linia.textLength())
                wynik.Zlamane.push_back(s.captured(0));
        }
    }
    return wynik;
}

std::string Slowa(const char* litera, int od, int ile)
{
    std::string t;
    for (int i = od; i < od + ile; ++i)
        t += (t.empty() ? "" : " ") + std::string(litera) + std::to_string(i) + "x";
    return t;
}

TEST(PageFloats, WordsBesideFloatsThatLeaveTooLittleRoomGoBelowThemWhole)
{
    uitest::EnsureApp();
    // Floats of 612 px across a 642-px page leave a room of 30 px beside
    // them: a letter fits, a word does not, and Qt breaks it there a few
    // letters a line. (Where no letter fits it lays the line out below.)
    const std::string obok = "<p>" + Slowa("p", 1000, 30) + "</p>";
    struct TOdsuniecie {
        const char* Nazwa;
        std::string Tresc;
        bool Przesuniete;
    };
    const std::vector<TOdsuniecie> przypadki{
        {"the paragraph after floats on the left",
         "<p><img src=\"a\" width=\"306\" height=\"300\" align=\"left\"><img src=\"b\" width=\"306\" height=\"150\" "
         "align=\"left\">q999x</p>" +
             obok,
         true},
        {"the paragraph after floats on the right",
         "<p><img src=\"a\" width=\"306\" height=\"150\" align=\"right\"><img src=\"b\" width=\"306\" height=\"300\" "
         "align=\"right\">q999x</p>" +
             obok,
         true},
        // The float ending first leaves the room too narrow yet: the words
        // go below the second too.
        {"floats of three heights",
         "<p><img src=\"a\" width=\"286\" height=\"100\" align=\"left\"><img src=\"b\" width=\"286\" height=\"200\" "
         "align=\"left\"><img src=\"c\" width=\"40\" height=\"300\" align=\"left\">q999x</p>" +
             obok,
         true},
        // Its own floats stay at its top; its words go on below them.
        {"the floats' own paragraph",
         "<p><img src=\"a\" width=\"306\" height=\"200\" align=\"left\"><img src=\"b\" width=\"306\" height=\"120\" "
         "align=\"left\">" +
             Slowa("p", 1000, 30) + "</p>",
         true},
        {"a paragraph with a float of its own beside them",
         "<p><img src=\"a\" width=\"300\" height=\"200\" align=\"left\"><img src=\"b\" width=\"300\" height=\"120\" "
         "align=\"left\">q999x</p><p><img src=\"c\" width=\"12\" height=\"60\" align=\"left\">" +
             Slowa("p", 1000, 30) + "</p>",
         true},
        {"room enough beside the floats",
         "<p><img src=\"a\" width=\"200\" height=\"300\" align=\"left\"><img src=\"b\" width=\"200\" height=\"150\" "
         "align=\"left\">q999x</p>" +
             obok,
         false},
        // Wider than the page itself: Qt breaks it anywhere, as a browser
        // does, below the floats as on a page without any.
        {"a word wider than the page below a float",
         "<p><img src=\"a\" width=\"100\" height=\"20\" align=\"left\">q999x</p>" + obok + "<p>p1001x " +
             std::string(120, 'w') + "x p1002x</p>",
         false},
        {"a word wider than the page, no floats", "<p>p1001x " + std::string(120, 'w') + "x p1002x</p>" + obok,
         false},
    };
    for (const TOdsuniecie& p : przypadki) {
        SCOPED_TRACE(p.Nazwa);
        QTextDocument d;
        d.setDocumentMargin(0);
        d.setHtml(QString::fromStdString(p.Tresc));
        d.setPageSize(QSizeF(kStrona, 5000));
        // Qt's first layout puts a second float a line lower than any
        // layout after it.
        d.documentLayout()->documentSize();
        d.markContentsDirty(0, d.characterCount());
        const TSlowa przed = SlowaAkapitow(d);
        const int przesuniete = OdsunLinieOdPlywajacych(d);
        const TSlowa po = SlowaAkapitow(d);
        EXPECT_EQ(po.Wszystkie, przed.Wszystkie) << "no word lost, none twice";
        if (p.Przesuniete) {
            EXPECT_FALSE(przed.Zlamane.empty()) << "the page shows the fault";
            EXPECT_GT(przesuniete, 0);
            EXPECT_TRUE(po.Zlamane.empty()) << po.Zlamane.front().toStdString();
        } else {
            EXPECT_EQ(przesuniete, 0);
            EXPECT_EQ(po.Zlamane, przed.Zlamane);
        }
        // No line stands under a float: the words moved below them, not
        // over them.
        for (QTextFrame* f : d.rootFrame()->childFrames()) {
            const QRectF ramka = d.documentLayout()->frameBoundingRect(f);
            for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
                for (int i = 0; i < b.layout()->lineCount(); ++i) {
                    const QTextLine l = b.layout()->lineAt(i);
                    if (l.naturalTextWidth() <= 0)
                        continue;
                    const QRectF linia = QRectF(l.x(), l.y(), l.naturalTextWidth(), l.height())
                                             .translated(d.documentLayout()->blockBoundingRect(b).topLeft());
                    EXPECT_FALSE(linia.adjusted(0.5, 0.5, -0.5, -0.5).intersects(ramka))
                        << b.text().mid(l.textStart(), l.textLength()).toStdString();
                }
        }
    }
}

TEST(PageFloats, TablesFollowingOneThatWentBelowStayBelow)
{
    uitest::EnsureApp();
    TStrona s("<table width=\"600\" border=\"1\"><tr><td>A</td></tr></table>" + kZawijana);
    UlozTabeleObokPlywajacych(s.dokument);
    EXPECT_GE(s.Ramka(1).top(), s.Ramka(0).bottom());
    EXPECT_GE(s.Ramka(2).top(), s.Ramka(1).top());
    EXPECT_GE(s.Ramka(2).top(), s.Ramka(0).bottom());
    EXPECT_EQ(s.Tabela(2)->format().width().type(), QTextLength::VariableLength) << "not narrowed below the float";
}

TEST(PageFloats, AnotherWidthGivesANarrowedTableItsOwnWidthBack)
{
    uitest::EnsureApp();
    TStrona s(kZawijana);
    UlozTabeleObokPlywajacych(s.dokument);
    const QRectF waska = s.Ramka(1);
    ASSERT_NEAR(waska.width(), kStrona - 300, 4);
    // Wide enough for the table's own width beside the picture.
    s.dokument.setPageSize(QSizeF(1600, 2000));
    UlozTabeleObokPlywajacych(s.dokument);
    const QRectF szeroka = s.Ramka(1);
    EXPECT_EQ(s.Tabela(1)->format().width().type(), QTextLength::VariableLength);
    EXPECT_GT(szeroka.width(), waska.width() + 50);
    EXPECT_LT(szeroka.top(), s.Ramka(0).bottom());
    EXPECT_LT(szeroka.height(), waska.height()) << "its lines no longer wrap";
}

TEST(PageFloats, APageWithoutFloatsIsLeftAsItWas)
{
    uitest::EnsureApp();
    QTextDocument d;
    d.setHtml("<p><img src=\"x\" width=\"300\" height=\"200\" align=\"center\"/></p>"
              "<table width=\"900\" border=\"1\"><tr><td>A</td></tr></table>" +
              QString::fromStdString(kZawijana));
    d.setPageSize(QSizeF(kStrona, 2000));
    std::vector<QRectF> przed;
    for (QTextFrame* f : d.rootFrame()->childFrames())
        przed.push_back(d.documentLayout()->frameBoundingRect(f));
    const int rewizja = d.revision();
    UlozTabeleObokPlywajacych(d);
    std::vector<QRectF> po;
    for (QTextFrame* f : d.rootFrame()->childFrames())
        po.push_back(d.documentLayout()->frameBoundingRect(f));
    EXPECT_EQ(po, przed);
    EXPECT_EQ(d.revision(), rewizja);
}

} // namespace
