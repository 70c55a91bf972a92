#pragma once
// A small animated window that tells the user a long operation runs: a
// picture of loading, drawing or computing, looping for an operation of
// unknown length or stepped by its progress. It has no buttons; while the
// operation listens for Esc it says so, and it hears Esc itself, also
// over a modal window. It steps aside while a message box is shown.
#include "ui_base/base_forms.h"
#include "model/base/ui_services.h"
#include "ui_base/ui_services_qt.h"

#include <QElapsedTimer>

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
    // Called whenever the running operation asks whether Esc was pressed:
    // the window says that Esc stops the wait, and a looping picture moves
    // on by the time gone, since the wait's polling lets no timer run.
    void Nasluchuje();
    // Hidden while a message box is shown (true), shown again once the
    // last box has closed when the operation still runs (false).
    void Ustap(bool ustap);

    bool Trwa() const { return trwa_; }

    int Rodzaj() const { return rodzaj_; }
    int Maksimum() const { return maksimum_; }
    QMovie* Animacja(int rodzaj) const;
    QLabel* Obraz(int rodzaj) const;
    QLabel* Wskazowka() const { return wskazowka_; }
    // The frame that UstawPozycje shows for a position.
    static int KlatkaDlaPozycji(int pozycja, int maksimum);

private:
    void Przetworz();
    // Shown over the window the user works in, as a window of its own that
    // a modal window does not block: Esc pressed in it must be heard.
    void PokazNadOknemModalnym();

    std::array<QLabel*, kLiczbaRodzajow> obrazy_{};
    std::array<QMovie*, kLiczbaRodzajow> animacje_{};
    int rodzaj_ = 0;
    int maksimum_ = 0;
    QLabel* wskazowka_ = nullptr;
    bool trwa_ = false;
    int ustapienia_ = 0;
    QElapsedTimer czas_;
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
    bool PrzerwanieZadane() override;
    // None until the first progress.
    TF_Progress* OknoPostepu() const { return okno_.get(); }

protected:
    void UstapKomunikatowi(bool ustap) override;

private:
    std::unique_ptr<TF_Progress> okno_;
    // Boxes shown now, each with the window aside.
    int ustapienia_ = 0;
};
