/*
 * Keeps texts, lists and window placements in one QSettings object. Paths pass through Klucz on
 * both reading and writing, so different spellings of a path meet at the same key. Numbers are
 * stored as text too, and the readers check the type or parse the text before using it. A list or
 * a placement takes a group of keys below its path.
 */
#include "ui_base/settings_store.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

TMagazynUstawien::TMagazynUstawien() : ustawienia_(std::make_unique<QSettings>("Ostrivo", "GEVRA")) {}

QString TMagazynUstawien::Klucz(const std::string& sciezka)
{
    QString klucz = QString::fromStdString(sciezka);
    klucz.replace('\\', '/');
    // Skipping empty parts drops leading, trailing and doubled separators: "\A\\B\" gives "A/B".
    const QStringList czesci = klucz.split('/', Qt::SkipEmptyParts);
    return czesci.join('/');
}

std::string TMagazynUstawien::CzytajTekst(const std::string& sciezka, const std::string& domyslny) const
{
    const QVariant wartosc = ustawienia_->value(Klucz(sciezka));
    // A stored empty text is returned as it is; the default replaces only a missing value or one
    // of another type.
    if (!wartosc.isValid() || wartosc.typeId() != QMetaType::QString)
        return domyslny;
    return wartosc.toString().toStdString();
}

void TMagazynUstawien::ZapiszTekst(const std::string& sciezka, const std::string& wartosc)
{
    ustawienia_->setValue(Klucz(sciezka), QString::fromStdString(wartosc));
}

std::vector<std::string> TMagazynUstawien::CzytajListe(const std::string& sciezka, const std::string& nazwaElementu,
                                                       int najwiecej) const
{
    const QString grupa = Klucz(sciezka);
    bool liczba = false;
    const int ile = ustawienia_->value(grupa + "/Count").toString().toInt(&liczba);
    std::vector<std::string> lista;
    if (!liczba)
        return lista;
    // A count from the file bounds nothing: at most `najwiecej` places are
    // looked at.
    for (int i = 0; i < std::min(ile, najwiecej); ++i) {
        // Missing and empty items leave no gap: with Count 3 and no item 1, the result holds items
        // 0 and 2.
        const QVariant element =
            ustawienia_->value(grupa + "/" + QString::fromStdString(nazwaElementu) + QString::number(i));
        if (element.typeId() == QMetaType::QString && !element.toString().isEmpty())
            lista.push_back(element.toString().toStdString());
    }
    return lista;
}

void TMagazynUstawien::ZapiszListe(const std::string& sciezka, const std::string& nazwaElementu,
                                   const std::vector<std::string>& lista)
{
    const QString grupa = Klucz(sciezka);
    // Clears the old items first, or a list cut from five items to two would leave items 2 to 4
    // behind. Everything else below the path goes too, and the path must not be empty, since
    // removing an empty key clears the whole store.
    ustawienia_->remove(grupa);
    ustawienia_->setValue(grupa + "/Count", QString::number(lista.size()));
    for (std::size_t i = 0; i < lista.size(); ++i)
        ustawienia_->setValue(grupa + "/" + QString::fromStdString(nazwaElementu) + QString::number(i),
                              QString::fromStdString(lista[i]));
}

void TMagazynUstawien::ZapiszPolozenie(const std::string& sciezka, const QWidget& okno)
{
    // geometry() leaves out the window frame and so matches the setGeometry call that restores it.
    const QRect r = okno.geometry();
    const QString grupa = Klucz(sciezka);
    ustawienia_->setValue(grupa + "/Left", QString::number(r.x()));
    ustawienia_->setValue(grupa + "/Top", QString::number(r.y()));
    ustawienia_->setValue(grupa + "/Width", QString::number(r.width()));
    ustawienia_->setValue(grupa + "/Height", QString::number(r.height()));
}

bool TMagazynUstawien::PrzywrocPolozenie(const std::string& sciezka, QWidget& okno) const
{
    const QString grupa = Klucz(sciezka);
    int v[4];
    const char* const klucze[] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = ustawienia_->value(grupa + "/" + klucze[i]).toString().toInt(&ok);
        // One missing or unreadable number rejects the whole placement; the window is touched only
        // after all the tests pass.
        if (!ok)
            return false;
    }
    const QRect r(v[0], v[1], v[2], v[3]);
    if (r.width() < 20 || r.height() < 20 || r.width() > 10000 || r.height() > 10000)
        return false;
    // Any overlap with a screen's available area is enough. A window saved at x = 2000 on a second
    // screen is refused once only a screen spanning 0 to 1919 remains.
    bool widoczne = false;
    for (const QScreen* ekran : QGuiApplication::screens())
        widoczne = widoczne || ekran->availableGeometry().intersects(r);
    if (!widoczne)
        return false;
    okno.setGeometry(r);
    return true;
}
