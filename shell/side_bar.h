#pragma once
// A side bar of collapsible panels in the Outlook manner: a column of
// captioned headers on a white ground, of which at most one is open at a
// time; the open panel's area takes the height the headers leave, and the
// bar scrolls when the headers alone do not fit. What a panel's area holds
// is its owner's: the bar only tells when the area has been laid out, so
// that the owner can fit its control into it.
#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

class QToolButton;
class QVBoxLayout;

class TPozycjaPaska : public QWidget {
    Q_OBJECT
public:
    TPozycjaPaska(const QString& naglowek, QWidget* rodzic);

    QString Naglowek() const;
    QToolButton* PrzyciskNaglowka() const { return przycisk_; }
    // The area under the header; its children are placed by the owner.
    QWidget* Obszar() const { return obszar_; }
    // The control placed in the area (not resized by the bar).
    QWidget* Kontrolka() const { return kontrolka_; }
    void UstawKontrolke(QWidget* kontrolka);
    // Called with the item and its area's rectangle each time the area has
    // been laid out or shown.
    std::function<void(TPozycjaPaska& pozycja, const QRect& obszar)> PoRysowaniu;

protected:
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

private:
    QToolButton* przycisk_;
    QWidget* obszar_;
    QWidget* kontrolka_ = nullptr;
};

class TPasekBoczny : public QScrollArea {
    Q_OBJECT
public:
    explicit TPasekBoczny(QWidget* rodzic = nullptr);

    TPozycjaPaska* Dodaj(const QString& naglowek);
    void Wyczysc();
    int Liczba() const { return static_cast<int>(pozycje_.size()); }
    TPozycjaPaska* Pozycja(int i) const { return pozycje_[static_cast<std::size_t>(i)]; }
    // The open panel's index, -1 when none is open.
    int Otwarta() const { return otwarta_; }
    // The width of a panel's area: the bar's, less its borders.
    int SzerokoscObszaru() const;
    // Opens the panel (closing the one open); -1 closes them all.
    void Otworz(int indeks);

private:
    QWidget* wnetrze_;
    QVBoxLayout* uklad_;
    std::vector<TPozycjaPaska*> pozycje_;
    int otwarta_ = -1;
};
