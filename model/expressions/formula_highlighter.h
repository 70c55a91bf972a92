#pragma once
// Syntax highlighting of formulas in the formula editors: the formula
// tokenizer cuts each block (line) into tokens, each kind shows its own
// format, and a comment that runs on carries over to the next block in the
// block state (the tokenizer's range). Works on any QTextDocument, so on a
// QPlainTextEdit or QTextEdit alike.
#include "model/expressions/formula_tokenizer.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TSynHighlighterGEVRA : public QSyntaxHighlighter {
public:
    explicit TSynHighlighterGEVRA(QTextDocument* document = nullptr);

    // The looks of the token kinds; each carries its attribute name in
    // QTextFormat::UserProperty.
    QTextCharFormat CommentAttri;
    QTextCharFormat IdentifierAttri;
    QTextCharFormat KeyAttri;
    QTextCharFormat MiscellaneousAttri;
    QTextCharFormat SpaceAttri;
    QTextCharFormat StringAttri;

    // 0 comment, 1 identifier, 2 keyword, 3 string, 4 blanks; none else.
    const QTextCharFormat* DefaultAttribute(int index) const;
    // The format of a token of the kind (none for the end of a line).
    const QTextCharFormat* AtrybutRodzaju(int rodzaj) const;

protected:
    void highlightBlock(const QString& text) override;
    virtual const QTextCharFormat* TokenAttribute(const TTokenizerFormuly& tokenizer) const;
};

// Also shows the names of the layer's fields like keywords.
class TSynHighlighterGEVRADynamic : public TSynHighlighterGEVRA {
public:
    explicit TSynHighlighterGEVRADynamic(QTextDocument* document = nullptr) : TSynHighlighterGEVRA(document) {}

    // The field names (compared without regard to case); highlights again.
    void UstawPola(std::vector<std::string> nazwy);
    const std::vector<std::string>& Pola() const { return pola_; }
    // Whether the text names one of the fields, by the case-blind rule of
    // Utf8SameText; one look-up whatever the number of fields.
    bool JestPolem(std::string_view tekst) const;

protected:
    const QTextCharFormat* TokenAttribute(const TTokenizerFormuly& tokenizer) const override;
    // A field name with digits (BIR74) is no single token: digits are no
    // identifier characters. An identifier followed by letters, digits and
    // "_" that together name a field shows whole as that field.
    void highlightBlock(const QString& text) override;

private:
    std::vector<std::string> pola_;
    // The names with their case folded, so that every token of every line
    // costs one look-up and not a pass over the fields.
    std::unordered_set<std::string> klucze_;
};
