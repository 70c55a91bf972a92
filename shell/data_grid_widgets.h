#pragma once
// The parts of the data window around its grid: the header that lets a
// column be dragged out of it and offers each column's filter list from a
// button at its right edge, the group box above it that takes such a
// column and groups by it, and the footer strip under it that shows the
// main footer's summaries below their columns.
#include <QHeaderView>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class TDataGridModel;

// The drag's payload: the column's index in the model, as text.
inline constexpr const char* kMimeKolumnySiatki = "application/x-gevra-grid-column";

class TNaglowekSiatki : public QHeaderView {
    Q_OBJECT
public:
    explicit TNaglowekSiatki(QWidget* parent = nullptr);

    // The column's filter button in the header's viewport; empty while the
    // section is hidden or too narrow to hold it.
    QRect PrzyciskFiltru(int kolumna) const;
    // The columns that the filter names: their buttons stand out.
    void UstawFiltrowane(std::vector<int> kolumny);
    bool Filtrowana(int kolumna) const;

signals:
    // A press on the column's filter button.
    void ListaFiltru(int kolumna);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The column whose filter button is at the point, or -1.
    int KolumnaPrzycisku(const QPoint& p) const;
    QRect PrzyciskWSekcji(const QRect& sekcja) const;

    int wcisnieta_ = -1;
    QPoint poczatek_;
    // A press went to a filter button: its release and double click are
    // not the section's.
    bool naPrzycisku_ = false;
    std::vector<int> filtrowane_;
};

class TPoleGrupowania : public QWidget {
    Q_OBJECT
public:
    explicit TPoleGrupowania(QWidget* parent = nullptr);
    // Shows the grouped columns by their captions, or the hint for none.
    void Pokaz(const std::vector<int>& kolumny, const std::vector<QString>& podpisy);
    // The button of the i-th grouped column (a click takes it out).
    QToolButton* Przycisk(int i) const;
    QLabel* Podpowiedz() const { return podpowiedz_; }

signals:
    // A column dropped here joins the grouping at the end.
    void Dodaj(int kolumna);
    void Usun(int kolumna);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QHBoxLayout* uklad_;
    QLabel* podpowiedz_;
    std::vector<QToolButton*> przyciski_;
};

// Follows the header's sections: each visible column's footer text sits
// below it.
class TStopkaSiatki : public QWidget {
    Q_OBJECT
public:
    TStopkaSiatki(QHeaderView* naglowek, TDataGridModel* model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The width a column needs to show its footer text whole; 0 without one.
    int SzerokoscTekstu(int kolumna) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHeaderView* naglowek_;
    TDataGridModel* model_;
};
