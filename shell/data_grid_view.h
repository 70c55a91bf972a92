#pragma once
// The data window's grid view over its model of rows and groups. A group
// row spans the part of the row that is seen: its branch and its caption
// (column, value, count) stand at the left edge of the viewport whenever
// the tree's column is scrolled out of it. The groups keep their expanded
// state across the model's resets (a sort, a filter, footers switched on),
// found again by their columns and values. With no rows it shows the empty
// text.
#include <QString>
#include <QTreeView>

#include <functional>
#include <string>
#include <unordered_set>

class TDataGridModel;

class TSiatkaDanych : public QTreeView {
    Q_OBJECT
public:
    explicit TSiatkaDanych(QWidget* parent = nullptr);
    static constexpr const char* kPustyTekst = "<Brak danych do wyświetlenia>";
    // What the grid says while it has no rows (kPustyTekst unless set).
    void UstawPustyTekst(const QString& tekst);

    void setModel(QAbstractItemModel* model) override;
    // Where a group row's caption is drawn, in the viewport's coordinates;
    // empty for any other row.
    QRect ProstokatPodpisu(const QModelIndex& index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TDataGridModel* Model() const;
    // The rectangle of a group row's branches: where the tree's column
    // puts them, moved right as far as the viewport's left edge.
    QRect ProstokatGalezi(const QModelIndex& index) const;
    // Every group row, outermost first, those in closed groups too.
    void KazdaGrupa(const std::function<void(const QModelIndex&)>& dzialanie) const;
    void ZapamietajRozwiniete();
    void PrzywrocRozwiniete();

    std::unordered_set<std::string> rozwiniete_;
    QString pustyTekst_ = QString::fromUtf8(kPustyTekst);
};
