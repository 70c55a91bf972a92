#pragma once
// The About window: the program's name, its version and the modification
// time of the program file that is running.
#include "ui_base/base_forms.h"

class QLabel;

class TF_About : public TGF_Info {
    Q_OBJECT
public:
    explicit TF_About(QWidget* parent = nullptr);

    QLabel* L_WersjaProduktu() const { return wersja_; }
    QLabel* L_DataModyfikacjiProduktu() const { return data_; }

private:
    QLabel* wersja_;
    QLabel* data_;
};
