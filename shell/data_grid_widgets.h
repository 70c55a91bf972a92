#pragma once
// The parts of the data window around its grid: the header that lets a
// column be dragged out of it, the group box above it that takes such a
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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int wcisnieta_ = -1;
    QPoint poczatek_;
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
