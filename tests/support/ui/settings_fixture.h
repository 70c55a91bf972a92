#pragma once
// The program's settings redirected to a fresh folder for one test, so that
// tests neither read nor leave anything in the user's own settings.
#include "support/test_support.h"

#include <QSettings>
#include <QString>

namespace uitest {

class UstawieniaTestowe {
public:
    UstawieniaTestowe()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.path().string()));
    }
    ~UstawieniaTestowe() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString()); }
    // The file the store writes.
    std::string Plik() const { return dir_.file("Ostrivo/GEVRA.conf"); }

private:
    testsupport::TempDir dir_;
};

} // namespace uitest
