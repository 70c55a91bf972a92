#include "printing/page_floats.h"

#include "printing/frame_bounds.h"
#include "printing/page_breaks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace {

// Marks a table whose width was set here to fit it beside a float: at
// another width its own free width comes back first.
constexpr int kZwezonaTabela = QTextFormat::UserProperty + 0x651;

// Relayouts until the tables stand still; two suffice unless the width
// changed, when a stale size can move a table once more.
constexpr int kProbyUkladu = 4;

// How many times the lines beside floats are moved down: each time below
// the float that ends first beside them, so a run of floats on one side
// takes one for each.
constexpr int kProbyOdsuniecia = 16;

struct TMiejsce {
    double Lewo, Prawo;
    bool ObokPlywajacej;
};

// The room across the root frame over the band [y, y + wysokosc), less the
// floats in that band.
TMiejsce MiejsceWPasie(QTextDocument& d, double y, double wysokosc, const std::vector<QTextFrame*>& plywajace)
{
    QAbstractTextDocumentLayout* uklad = d.documentLayout();
    const QTextFrameFormat f = d.rootFrame()->frameFormat();
    const double brzeg = f.border() + f.padding();
    const double szerokosc = d.textWidth() >= 0 ? d.textWidth() : uklad->documentSize().width();
    TMiejsce m{f.leftMargin() + brzeg, szerokosc - f.rightMargin() - brzeg, false};
    for (QTextFrame* p : plywajace) {
        const QRectF r = ProstokatRamki(d, p);
        if (r.bottom() <= y || r.top() >= y + std::max(wysokosc, 1.0))
            continue;
        m.ObokPlywajacej = true;
        if (p->frameFormat().position() == QTextFrameFormat::FloatLeft)
            m.Lewo = std::max(m.Lewo, r.right());
        else
            m.Prawo = std::min(m.Prawo, r.left());
    }
    return m;
}

// Whether line `i` of the block ends inside a word: Qt breaks a word
// anywhere when it does not fit the line's width.
bool LamieSlowo(const QTextBlock& b, int i)
{
    const QTextLayout* l = b.layout();
    if (!l || i + 1 >= l->lineCount())
        return false;
    const QString tekst = b.text();
    const int koniec = l->lineAt(i).textStart() + l->lineAt(i).textLength();
    if (koniec <= 0 || koniec >= tekst.size())
        return false;
    const QChar przed = tekst.at(koniec - 1), po = tekst.at(koniec);
    auto slowo = [](QChar z) { return !z.isSpace() && z != QChar::ObjectReplacementCharacter; };
    return slowo(przed) && przed != '-' && slowo(po);
}

// Whether a line in some cell ends inside a word, where a browser would
// keep the table wider.
bool LamieSlowa(const QTextTable& t)
{
    for (int w = 0; w < t.rows(); ++w)
        for (int k = 0; k < t.columns(); ++k) {
            const QTextTableCell c = t.cellAt(w, k);
            if (c.row() != w || c.column() != k)
                continue;
            for (QTextBlock b = c.firstCursorPosition().block(); b.isValid() && b.position() < c.lastPosition();
                 b = b.next())
                for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i)
                    if (LamieSlowo(b, i))
                        return true;
        }
    return false;
}

void PrzywrocSzerokosc(QTextTable& t)
{
    QTextTableFormat f = t.format();
    f.clearProperty(QTextFormat::FrameWidth);
    f.clearProperty(kZwezonaTabela);
    t.setFormat(f);
}

} // namespace

void UlozTabeleObokPlywajacych(QTextDocument& dokument)
{
    QAbstractTextDocumentLayout* uklad = dokument.documentLayout();
    std::vector<QTextFrame*> plywajace;
    std::vector<QTextTable*> tabele;
    for (QTextFrame* f : dokument.rootFrame()->childFrames()) {
        if (f->frameFormat().position() != QTextFrameFormat::InFlow)
            plywajace.push_back(f);
        else if (auto* t = qobject_cast<QTextTable*>(f); t && !plywajace.empty())
            tabele.push_back(t);
    }
    for (QTextTable* t : tabele)
        if (t->format().hasProperty(kZwezonaTabela))
            PrzywrocSzerokosc(*t);
    if (tabele.empty())
        return;
    // From the first float's own character: Qt places anew only the floats
    // whose character the range holds, and lays the others out against
    // the places they had (a group of floats on one side beside its own
    // old places), so that the page would stand otherwise than Qt lays it
    // out afresh, and than it stands after the sheet ends move lines.
    const int od = plywajace.front()->firstPosition() - 1;
    auto rozloz = [&] {
        for (int proba = 0; proba < kProbyUkladu; ++proba) {
            std::vector<QRectF> przed;
            przed.reserve(tabele.size());
            for (QTextTable* t : tabele)
                przed.push_back(ProstokatRamki(dokument, t));
            dokument.markContentsDirty(od, dokument.characterCount() - od);
            bool stoja = true;
            for (size_t i = 0; i < tabele.size() && stoja; ++i)
                stoja = ProstokatRamki(dokument, tabele[i]) == przed[i];
            if (stoja)
                return;
        }
    };
    rozloz();
    auto obok = [&](const QRectF& r) { return MiejsceWPasie(dokument, r.top(), r.height(), plywajace).ObokPlywajacej; };
    for (QTextTable* t : tabele) {
        const QRectF r = ProstokatRamki(dokument, t);
        if (t->format().width().type() != QTextLength::VariableLength || obok(r))
            continue;
        // Where the table would start had it not gone below a float.
        const double y = uklad->blockBoundingRect(dokument.findBlock(t->firstPosition() - 1)).bottom();
        const TMiejsce m = MiejsceWPasie(dokument, y, r.height(), plywajace);
        if (!m.ObokPlywajacej || m.Prawo - m.Lewo < 1)
            continue;
        QTextTableFormat f = t->format();
        f.setProperty(kZwezonaTabela, true);
        double szerokosc = m.Prawo - m.Lewo;
        QRectF n;
        for (int proba = 0; proba < 2; ++proba) {
            f.setWidth(QTextLength(QTextLength::FixedLength, szerokosc));
            t->setFormat(f);
            rozloz();
            n = ProstokatRamki(dokument, t);
            // The width leaves the table's margins out: take off what still
            // runs past the room.
            if (!obok(n) || n.right() <= m.Prawo + 0.5)
                break;
            szerokosc -= n.right() - m.Prawo;
        }
        if (!obok(n) || n.right() > m.Prawo + 0.5 || n.left() < m.Lewo - 0.5 || LamieSlowa(*t)) {
            PrzywrocSzerokosc(*t);
            rozloz();
        }
    }
}

int OdsunLinieOdPlywajacych(QTextDocument& dokument)
{
    QTextFrame* korzen = dokument.rootFrame();
    std::vector<QTextFrame*> plywajace;
    for (QTextFrame* f : korzen->childFrames())
        if (f->frameFormat().position() != QTextFrameFormat::InFlow)
            plywajace.push_back(f);
    if (plywajace.empty())
        return 0;
    QAbstractTextDocumentLayout* uklad = dokument.documentLayout();
    int przesuniete = 0;
    for (int proba = 0; proba < kProbyOdsuniecia; ++proba) {
        uklad->documentSize();
        std::vector<QRectF> ramki;
        for (QTextFrame* f : plywajace)
            ramki.push_back(ProstokatRamki(dokument, f));
        std::vector<TPrzesuniecie> przesuniecia;
        std::vector<int> podzialy;
        // The page's own paragraphs: a cell's lines are its column's, which
        // a float does not narrow.
        for (QTextFrame::iterator it = korzen->begin(); !it.atEnd(); ++it) {
            const QTextBlock b = it.currentBlock();
            const QTextLayout* l = b.isValid() ? b.layout() : nullptr;
            if (!l)
                continue;
            const double y = uklad->blockBoundingRect(b).top();
            for (int i = 0; i < l->lineCount(); ++i) {
                if (!LamieSlowo(b, i))
                    continue;
                const QRectF r = l->lineAt(i).rect().translated(0, y);
                // Below the float beside the line that ends first: the
                // next one beside it may leave the room yet.
                double ponizej = 0;
                for (const QRectF& f : ramki)
                    if (f.top() < r.bottom() - 0.5 && f.bottom() > r.top() + 0.5)
                        ponizej = ponizej > 0 ? std::min(ponizej, f.bottom() - r.top()) : f.bottom() - r.top();
                // Beside no float the word is wider than the page: Qt
                // breaks it anywhere, as a browser does.
                if (ponizej <= 0)
                    continue;
                // The floats anchored before the line's text stay where
                // they are: a first line that holds them is split first
                // after them, and moved once it begins a paragraph.
                const int poczatek = l->lineAt(i).textStart();
                int tekst = poczatek;
                while (tekst < b.length() - 1 && b.text().at(tekst) == QChar::ObjectReplacementCharacter)
                    ++tekst;
                if (i == 0 && tekst > 0)
                    podzialy.push_back(b.position() + tekst);
                else
                    przesuniecia.push_back({b.position(), i, ponizej});
                break;
            }
        }
        if (przesuniecia.empty() && podzialy.empty())
            break;
        if (!podzialy.empty()) {
            // Alone: a split moves the blocks after it, and the lines to
            // move are found again on the split page.
            // From the end, so that the positions before each split stand.
            QTextCursor c(&dokument);
            c.beginEditBlock();
            for (auto p = podzialy.rbegin(); p != podzialy.rend(); ++p)
                PodzielAkapit(dokument, c, *p, 0);
            c.endEditBlock();
        } else {
            przesuniete += static_cast<int>(przesuniecia.size());
            Przesun(dokument, przesuniecia);
        }
        // As in UlozTabeleObokPlywajacych: every float placed anew.
        const int od = plywajace.front()->firstPosition() - 1;
        dokument.markContentsDirty(od, dokument.characterCount() - od);
    }
    return przesuniete;
}
