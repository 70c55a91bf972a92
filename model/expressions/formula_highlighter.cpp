/*
 * Colours formula text in a Qt document, one block at a time, by the kinds the formula tokenizer
 * gives. The base class formats each token and passes the tokenizer's range on through the block
 * state, which lets a comment run over several blocks. The derived class also paints a given set
 * of field names like reserved words, matching them through case-folded keys. It does so in two
 * steps: token by token through the overridden TokenAttribute, then in a second pass for names
 * that the tokenizer splits.
 */
#include "model/expressions/formula_highlighter.h"

#include "platform/text.h"

#include <QColor>
#include <QFont>

namespace {

QTextCharFormat Atrybut(const char* name, bool bold, bool italic, const QColor& colour)
{
    QTextCharFormat f;
    f.setProperty(QTextFormat::UserProperty, QString::fromLatin1(name));
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    // A default QColor() is invalid, so those formats set no foreground and the text keeps its
    // ordinary colour.
    if (colour.isValid())
        f.setForeground(colour);
    return f;
}

// The text as the case-blind comparison sees it: ASCII lower case, else
// the same per-character folding that Qt's case-insensitive compare uses.
std::string KluczNazwy(std::string_view tekst)
{
    if (IsAscii(tekst))
        return AsciiLower(tekst);
    // Stored names and looked-up text must both go through this function, or their keys would not
    // meet.
    const QByteArray b = QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size())).toCaseFolded().toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

TSynHighlighterGEVRA::TSynHighlighterGEVRA(QTextDocument* document)
    : QSyntaxHighlighter(document), CommentAttri(Atrybut("Comment", false, true, QColor(0x80, 0x80, 0x80))),
      IdentifierAttri(Atrybut("Identifier", true, false, QColor(0xFF, 0, 0))),
      KeyAttri(Atrybut("Reserved Word", true, false, QColor(0, 0, 0xFF))),
      MiscellaneousAttri(Atrybut("Miscellaneous", false, false, QColor())),
      SpaceAttri(Atrybut("Space", false, false, QColor())),
      StringAttri(Atrybut("String", false, false, QColor(0, 0x80, 0)))
{
}

const QTextCharFormat* TSynHighlighterGEVRA::DefaultAttribute(int index) const
{
    // These are plain positions, not token kinds; MiscellaneousAttri has none and any other index
    // gives nullptr.
    switch (index) {
    case 0: return &CommentAttri;
    case 1: return &IdentifierAttri;
    case 2: return &KeyAttri;
    case 3: return &StringAttri;
    case 4: return &SpaceAttri;
    default: return nullptr;
    }
}

const QTextCharFormat* TSynHighlighterGEVRA::AtrybutRodzaju(int rodzaj) const
{
    switch (rodzaj) {
    case tkKomentarz: return &CommentAttri;
    case tkIdentyfikator: return &IdentifierAttri;
    case tkSlowoKluczowe: return &KeyAttri;
    case tkOdstep: return &SpaceAttri;
    case tkNapis: return &StringAttri;
    case tkInny: return &MiscellaneousAttri;
    default: return nullptr;
    }
}

const QTextCharFormat* TSynHighlighterGEVRA::TokenAttribute(const TTokenizerFormuly& tokenizer) const
{
    return AtrybutRodzaju(tokenizer.GetCurrentTokenKind());
}

void TSynHighlighterGEVRA::highlightBlock(const QString& text)
{
    // The tokenizer works on UTF-8: map its byte offsets to the block's
    // UTF-16 positions.
    // A line of ASCII, the usual case, maps every offset to itself.
    const QByteArray utf8 = text.toUtf8();
    // Every character outside ASCII takes more UTF-8 bytes than UTF-16 units, so equal sizes mean
    // pure ASCII.
    const bool ascii = utf8.size() == text.size();
    std::vector<int> position;
    if (!ascii) {
        position.assign(size_t(utf8.size()) + 1, 0);
        int unit = 0;
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            // A continuation byte maps to the position after its character: for "ąb" the bytes 0,
            // 1, 2 map to 0, 1, 1 and the end to 2.
            position[size_t(i)] = unit;
            const auto c = static_cast<unsigned char>(utf8[i]);
            if ((c & 0xC0) != 0x80)
                unit += c >= 0xF0 ? 2 : 1; // a character past U+FFFF takes two units
        }
        // The extra entry serves a token that ends with the line, whose end offset equals the byte
        // count.
        position[size_t(utf8.size())] = unit;
    }
    const auto pozycja = [&](size_t bajt) { return ascii ? int(bajt) : position[bajt]; };

    TTokenizerFormuly tokenizer;
    // Qt reports -1 for the block before the first one and for a block with no state yet; both
    // start in the normal range.
    tokenizer.SetCurrentRange(previousBlockState() < 0 ? zfNormalny : previousBlockState());
    for (tokenizer.StartLine(std::string_view(utf8.constData(), size_t(utf8.size()))); !tokenizer.AtLineEnd();
         tokenizer.NextToken()) {
        const QTextCharFormat* format = TokenAttribute(tokenizer);
        if (!format)
            continue;
        const size_t from = tokenizer.TokenPosition();
        const size_t to = from + tokenizer.TokenText().size();
        setFormat(pozycja(from), pozycja(to) - pozycja(from), *format);
    }
    // Qt goes on to the next block when this value changes, so opening or closing a comment
    // recolours the lines below.
    setCurrentBlockState(tokenizer.CurrentRange());
}

void TSynHighlighterGEVRADynamic::UstawPola(std::vector<std::string> nazwy)
{
    pola_ = std::move(nazwy);
    klucze_.clear();
    for (const std::string& nazwa : pola_)
        klucze_.insert(KluczNazwy(nazwa));
    // Comes after the keys are rebuilt, since it runs highlightBlock over the document, which
    // reads them.
    rehighlight();
}

const QTextCharFormat* TSynHighlighterGEVRADynamic::TokenAttribute(const TTokenizerFormuly& tokenizer) const
{
    // A comment, a string or blanks never name a field.
    const int rodzaj = tokenizer.GetCurrentTokenKind();
    if (rodzaj != tkKomentarz && rodzaj != tkNapis && rodzaj != tkOdstep && JestPolem(tokenizer.TokenText()))
        return &KeyAttri;
    return TSynHighlighterGEVRA::TokenAttribute(tokenizer);
}

void TSynHighlighterGEVRADynamic::highlightBlock(const QString& text)
{
    // The base pass goes first: it stores the block state, and the formats set below replace its
    // own.
    TSynHighlighterGEVRA::highlightBlock(text);
    if (klucze_.empty())
        return;
    const QByteArray utf8 = text.toUtf8();
    const std::string_view linia(utf8.constData(), size_t(utf8.size()));
    const auto slowo = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    TTokenizerFormuly tokenizer;
    // The second pass must start in the same range as the first, or text inside a continued
    // comment could be taken for a name.
    tokenizer.SetCurrentRange(previousBlockState() < 0 ? zfNormalny : previousBlockState());
    for (tokenizer.StartLine(linia); !tokenizer.AtLineEnd(); tokenizer.NextToken()) {
        const int rodzaj = tokenizer.GetCurrentTokenKind();
        const size_t od = tokenizer.TokenPosition();
        // A token with a word character right before it lies inside a longer run and cannot start
        // a name.
        if ((rodzaj != tkIdentyfikator && rodzaj != tkSlowoKluczowe) || (od > 0 && slowo(linia[od - 1])))
            continue;
        size_t doKonca = od;
        while (doKonca < linia.size() && slowo(linia[doKonca]))
            ++doKonca;
        // A token that fills its whole run was already judged by TokenAttribute. If "cena2" comes
        // as "cena" and "2", the run is 5 bytes against the token's 4, so the whole run is looked
        // up.
        if (doKonca == od + tokenizer.TokenText().size() || !JestPolem(linia.substr(od, doKonca - od)))
            continue;
        // The run is ASCII, so its UTF-16 length is its byte length.
        const int poczatek = QString::fromUtf8(utf8.constData(), qsizetype(od)).size();
        setFormat(poczatek, int(doKonca - od), KeyAttri);
    }
}

bool TSynHighlighterGEVRADynamic::JestPolem(std::string_view tekst) const
{
    return !klucze_.empty() && klucze_.count(KluczNazwy(tekst)) != 0;
}
