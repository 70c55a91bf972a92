#pragma once
// A small animated window that tells the user a long operation runs: a
// picture of loading, drawing or computing, looping for an operation of
// unknown length or stepped by its progress. It has no text and no buttons
// and cannot stop the operation.
#include "ui_base/base_forms.h"
#include "model/base/ui_services.h"
#include "ui_base/ui_services_qt.h"

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QMovie;

class TF_Progress : public TGF_Form {
    Q_OBJECT
public:
    // The kinds of pictures: even kinds loop, odd kinds step.
    enum TRodzaj : int {
        LadowanieNieskonczone,
        LadowanieSkonczone,
        RysowanieNieskonczone,
        RysowanieSkonczone,
        ObliczanieNieskonczone,
        ObliczanieSkonczone,
    };
    static constexpr int kLiczbaRodzajow = 6;

    explicit TF_Progress(QWidget* parent = nullptr);
    ~TF_Progress() override;

    // Shows the picture of the kind at its first frame (a kind outside 0..5
    // shows the looping loading picture); with klepsydra the hourglass shows
    // until Zakoncz. Called again while shown, it switches the picture.
    void Rozpocznij(int rodzaj, int maksimum, bool klepsydra);
    // The stepped picture's frame for the position: round(pozycja /
    // maksimum * 20), 0 when maksimum is 0, kept within the picture.
    void UstawPozycje(int pozycja);
    // Puts the cursor back, hides the window and stops the animation.
    void Zakoncz();

    int Rodzaj() const { return rodzaj_; }
    int Maksimum() const { return maksimum_; }
    QMovie* Animacja(int rodzaj) const;
    QLabel* Obraz(int rodzaj) const;
    // The frame that UstawPozycje shows for a position.
    static int KlatkaDlaPozycji(int pozycja, int maksimum);

private:
    void Przetworz();

    std::array<QLabel*, kLiczbaRodzajow> obrazy_{};
    std::array<QMovie*, kLiczbaRodzajow> animacje_{};
    int rodzaj_ = 0;
    int maksimum_ = 0;
    // The cursor saved by the first start that asked for the hourglass.
    std::optional<TZmianaKursora> klepsydra_;
};

// The program's user interface: the Qt boxes, and the model's progress
// shown in one progress window made at its first use.
class TUslugiProgramu : public QtUiServices {
public:
    TUslugiProgramu();
    ~TUslugiProgramu() override;
    void RozpocznijPostep(int rodzaj, int maksimum) override;
    void UstawPostep(int pozycja) override;
    void ZakonczPostep() override;
    // None until the first progress.
    TF_Progress* OknoPostepu() const { return okno_.get(); }

private:
    std::unique_ptr<TF_Progress> okno_;
};
