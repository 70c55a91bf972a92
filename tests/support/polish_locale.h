#pragma once
// Pins the program's locale to Polish (Poland) for as long as it lives and
// puts back the one before: what the program shows and takes as numbers and
// dates follows the locale, which the system would otherwise choose.
#include <QLocale>

namespace testsupport {

class PolskaLokalizacja {
public:
    PolskaLokalizacja() { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }
    ~PolskaLokalizacja() { QLocale::setDefault(dotad_); }
    PolskaLokalizacja(const PolskaLokalizacja&) = delete;
    PolskaLokalizacja& operator=(const PolskaLokalizacja&) = delete;

private:
    QLocale dotad_;
};

} // namespace testsupport
