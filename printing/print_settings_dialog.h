#pragma once
// The dialog that asks for the title and the description the main map's own
// print puts on the page, before the print preview opens.
#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;

class TFDrukowanieUstawienia : public QDialog {
    Q_OBJECT
public:
    explicit TFDrukowanieUstawienia(QWidget* parent = nullptr);

    QLineEdit* ETytul() const { return tytul_; }
    QLineEdit* EOpis() const { return opis_; }
    QAction* A_Ok() const { return ok_; }
    QAction* A_Anuluj() const { return anuluj_; }
    QPushButton* B_Ok() const { return przyciskOk_; }
    QPushButton* B_Anuluj() const { return przyciskAnuluj_; }

public slots:
    // Closing the window by its frame or Esc cancels it.
    void reject() override;

private:
    QLineEdit* tytul_;
    QLineEdit* opis_;
    QAction* ok_;
    QAction* anuluj_;
    QPushButton* przyciskOk_;
    QPushButton* przyciskAnuluj_;
};
