/*
 * Builds the About window once, in its constructor: a picture painted in code on the left, and on
 * the right a short description above the version and modification time of the running program.
 * The widgets go into the panel that the base form supplies. The two value labels are kept as
 * members because they are created empty and filled at the end, from the path of the program file.
 * A modification time that cannot be read is shown as a question mark, so the window still opens.
 */
#include "shell/about_window.h"

#include "model/base/file_routines.h"
#include "platform/errors.h"
#include "platform/program_folder.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The picture beside the information: the program's name on a map-blue
// gradient, drawn here so that the window needs no picture file.
QPixmap Obrazek(QSize rozmiar)
{
    // A new pixmap holds undefined pixels, so the gradient has to cover the whole rectangle before
    // anything else is drawn.
    QPixmap pixmap(rozmiar);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, 0, rozmiar.height());
    g.setColorAt(0, QColor(31, 59, 115));
    g.setColorAt(1, QColor(94, 146, 219));
    p.fillRect(pixmap.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // Slanted lines, each climbing 25 pixels to the right. For a height of 280 they start at 30,
    // 70 and so on to 270, and the first ends at 5, still inside the picture.
    for (int y = 30; y < rozmiar.height(); y += 40)
        p.drawLine(0, y, rozmiar.width(), y - 25);
    QFont f("Arial");
    f.setBold(true);
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::white);
    // Cutting a third off the bottom lifts the centred name: with a height of 280 the rectangle
    // keeps 187 rows, so the text sits around row 93 instead of 140.
    p.drawText(pixmap.rect().adjusted(0, 0, 0, -rozmiar.height() / 3), Qt::AlignCenter, "GEVRA");
    return pixmap;
}

} // namespace

TF_About::TF_About(QWidget* parent) : TGF_Info(parent)
{
    setWindowTitle("O programie GEVRA");
    // Only the system menu: no minimise, no maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont("Arial", font().pointSize()));

    auto* obszar = new QHBoxLayout(PanelGen2());
    auto* obraz = new QLabel(PanelGen2());
    obraz->setObjectName("Image_About");
    obraz->setPixmap(Obrazek(QSize(160, 280)));
    obraz->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    obszar->addWidget(obraz);

    // Has no parent until addLayout below hands it to obszar, which owns it from then on.
    auto* informacje = new QVBoxLayout;
    auto* opis = new QLabel(PanelGen2());
    opis->setObjectName("RtfLabel_Opis");
    opis->setTextFormat(Qt::RichText);
    opis->setWordWrap(true);
    opis->setText("<p><b>GEVRA</b></p>"
                  "<p>System informacji geograficznej do analiz tematycznych i biznesowych: raporty warstw "
                  "map, pola wyliczane, mapy tematyczne, wykresy, rankingi i strefy dojazdu.</p>");
    informacje->addWidget(opis, 1);

    auto* panelWersji = new QFrame(PanelGen2());
    panelWersji->setObjectName("Panel_Wersja");
    auto* siatka = new QGridLayout(panelWersji);
    siatka->addWidget(new QLabel("Wersja aplikacji:", panelWersji), 0, 0);
    wersja_ = new QLabel(panelWersji);
    wersja_->setObjectName("L_WersjaProduktu");
    siatka->addWidget(wersja_, 0, 1);
    siatka->addWidget(new QLabel("Data modyfikacji:", panelWersji), 1, 0);
    data_ = new QLabel(panelWersji);
    data_->setObjectName("L_DataModyfikacjiProduktu");
    siatka->addWidget(data_, 1, 1);
    siatka->setColumnStretch(1, 1);
    informacje->addWidget(panelWersji);
    obszar->addLayout(informacje, 1);

    // The program file that runs now, wherever it was moved or renamed.
    const std::string program = ProgramPath();
    wersja_->setText(QString::fromStdString(PobierzWersjeModulu(program)));
    try {
        data_->setText(QString::fromStdString(DataModyfikacjiPliku(program)));
    } catch (const Exception&) {
        // A program file removed while it runs has no time to show.
        data_->setText("?");
    }
    resize(521, 359);
}
