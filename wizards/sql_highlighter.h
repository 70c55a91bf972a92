#pragma once
// Colours the SQL of a query memo: keywords, quoted texts, numbers and
// comments ("--" to the end of the line, "/*" to "*/" across lines).
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TPodswietlanieSQL : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TPodswietlanieSQL(QTextDocument* dokument);

    const QTextCharFormat& FormatSlowa() const { return slowo_; }
    const QTextCharFormat& FormatTekstu() const { return tekst_; }
    const QTextCharFormat& FormatLiczby() const { return liczba_; }
    const QTextCharFormat& FormatKomentarza() const { return komentarz_; }

protected:
    void highlightBlock(const QString& tekst) override;

private:
    QTextCharFormat slowo_;
    QTextCharFormat tekst_;
    QTextCharFormat liczba_;
    QTextCharFormat komentarz_;
};
