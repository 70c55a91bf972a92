#pragma once
// A colour swatch of the wizards' pages and the seam through which a double
// click on it opens the shell's colour dialog. Colours stay $00BBGGRR
// values as the model stores them; only the painting converts them, so a
// colour with high bits (a system colour) comes back unchanged.
#include <QFrame>

#include <cstdint>
#include <functional>

// Shows the colour dialog on `kolor`; true after OK, with the chosen colour
// in `kolor`.
using TWyborKoloru = std::function<bool(std::uint32_t& kolor)>;

// The shell registers its dialog at start; null unregisters.
void UstawWyborKoloru(TWyborKoloru wybor);
// False, and the colour as it was, without a registered dialog.
bool WybierzKolor(std::uint32_t& kolor);

class TProbkaKoloru : public QFrame {
    Q_OBJECT
public:
    explicit TProbkaKoloru(QWidget* parent = nullptr);

    std::uint32_t Kolor() const { return kolor_; }
    void UstawKolor(std::uint32_t kolor);
    // A double click opens the colour dialog, and OK takes its colour.
    void SetWybieralna(bool wybieralna) { wybieralna_ = wybieralna; }

signals:
    void ZmianaKoloru(std::uint32_t kolor);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::uint32_t kolor_ = 0;
    bool wybieralna_ = false;
};
