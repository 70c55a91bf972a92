#include "printing/page_floats.h"

#include "printing/frame_bounds.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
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

// Whether a line in some cell ends inside a word: Qt breaks anywhere when
// a word does not fit, where a browser would keep the table wider.
bool LamieSlowa(const QTextTable& t)
{
    for (int w = 0; w < t.rows(); ++w)
        for (int k = 0; k < t.columns(); ++k) {
            const QTextTableCell c = t.cellAt(w, k);
            if (c.row() != w || c.column() != k)
                continue;
            for (QTextBlock b = c.firstCursorPosition().block(); b.isValid() && b.position() < c.lastPosition();
                 b = b.next()) {
                const QTextLayout* l = b.layout();
                const QString tekst = b.text();
                for (int i = 0; l && i + 1 < l->lineCount(); ++i) {
                    const int koniec = l->lineAt(i).textStart() + l->lineAt(i).textLength();
                    if (koniec <= 0 || koniec >= tekst.size())
                        continue;
                    const QChar przed = tekst.at(koniec - 1), po = tekst.at(koniec);
                    auto slowo = [](QChar z) { return !z.isSpace() && z != QChar::ObjectReplacementCharacter; };
                    if (slowo(przed) && przed != '-' && slowo(po))
                        return true;
                }
            }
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
    const int od = plywajace.front()->firstPosition();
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
