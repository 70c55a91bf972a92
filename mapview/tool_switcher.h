#pragma once
// The tool switcher: a small borderless window over the main window with
// the most used map tools as a row of picture tiles. The wheel moves the
// highlight; a click on a tile, or hiding the window, switches the map to
// the highlighted tool by pressing the tool's ribbon button down and
// running its command, once. The map manager makes the window once and
// shows it while the middle button is held over the main map.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "ui_base/base_forms.h"

class QAbstractButton;
class QFrame;
class QLabel;

// One tool: its index in the table of tools, the ribbon button that stands
// for it (not owned; none while the ribbon does not offer it), whether it
// has a tile, and the tile's panels (the window's).
struct TFunkcjaSkrotu {
    std::int32_t Indeks = 0;
    QAbstractButton* PrzyciskWstazki = nullptr;
    bool Pokazana = false;
    QFrame* PanelKafelka = nullptr;
    QFrame* PanelObrazka = nullptr;
    QLabel* Obrazek = nullptr;
};

class TF_ZmianaTrybu : public TGF_Form {
    Q_OBJECT
public:
    static constexpr int RozmiarKafelka = 78;
    static constexpr int RozmiarPaneluObrazka = 70;
    static constexpr int RozmiarObrazka = 64;
    // The tools in index order: the command each stands for (its ribbon
    // button is the large button of that command) and whether it has a
    // tile.
    struct TOpisFunkcji {
        const char* Akcja;
        bool Pokazana;
    };
    static const std::vector<TOpisFunkcji>& Funkcje();

    // The ribbon's button of a command, by the command's name; none when the
    // ribbon has no such button.
    using TSzukajPrzycisku = std::function<QAbstractButton*(const QString& akcja)>;

    explicit TF_ZmianaTrybu(QWidget* parent = nullptr);
    ~TF_ZmianaTrybu() override;

    // Binds the tools to the ribbon's buttons.
    void UstawPrzyciski(const TSzukajPrzycisku& szukaj);

    // The highlighted tile's position, -1 without tiles.
    int AktualnaPozycja() const { return pozycja_; }
    int LiczbaKafelkow() const { return static_cast<int>(pokazane_.size()); }
    // The tool on the tile at the position, none outside the tiles.
    TFunkcjaSkrotu* FunkcjaKafelka(int pozycja) const;
    TFunkcjaSkrotu* Funkcja(int indeks) const;

    // A click on a tile's picture, by the picture's tag (its tool's index).
    void cxImageClick(int tag);
    void FormMouseWheelUp();
    void FormMouseWheelDown();
    // Bevels of the tiles whose buttons are down, the highlight on the
    // current tile.
    void OdswiezKafelki();

protected:
    void FormShow() override;
    void FormHide();
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UtworzKafelki();
    // Presses the tool's button down and runs its command.
    void Wlacz(const TFunkcjaSkrotu& funkcja);
    void CentrujNaOknieGlownym();

    QFrame* panelFull_;
    // Every tool at its index, and the tiles' tools at their positions.
    std::vector<std::unique_ptr<TFunkcjaSkrotu>> funkcje_;
    std::vector<TFunkcjaSkrotu*> pokazane_;
    int pozycja_ = -1;
    // A click has run its tool; the hiding that follows runs nothing.
    bool poKliknieciu_ = false;
};
