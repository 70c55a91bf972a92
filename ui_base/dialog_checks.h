#pragma once
// The checks that dialogs and wizards run on their controls, over the
// model's checks of model/base/value_checks.h: the messages are the model's, the focus
// and the field table's current row are the controls'.
#include <string>

class QAbstractItemModel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

bool SprawdzPoleTekstowe(const std::string& etykieta, QLineEdit* edycja);
// A line edit with a button (the original's button edit).
bool SprawdzPolePrzycisku(const std::string& etykieta, QLineEdit* edycja);
bool SprawdzPoleMemo(const std::string& etykieta, QPlainTextEdit* memo);
// The tab page is made the current page of its tab widget before the focus.
bool SprawdzPoleMemoNaZakladce(const std::string& etykieta, QPlainTextEdit* memo, QWidget* zakladka);
bool SprawdzPoleListy(const std::string& etykieta, QComboBox* lista);

// Field tables: the column is found by its horizontal header text; its
// values are the check state where the model gives one, else the edit
// value. `wiersz` gets the row the table stays on.
bool SprawdzWybranePola(const std::string& nazwaKolumny, const QAbstractItemModel* tabela, int* wiersz = nullptr);
bool SprawdzPolaZPliku(const QAbstractItemModel* tabela);
bool SprawdzZdefiniowanePola(const QAbstractItemModel* tabela);
bool SprawdzKolumneNiezerowa(const std::string& nazwaKolumny, const QAbstractItemModel* tabela, int* wiersz = nullptr);
