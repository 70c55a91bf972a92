#pragma once
// Long work of a print page (its layout, printing, export) under the
// program's progress window: the window shows once the work has run about
// a second, and from then on every step asks whether the user pressed Esc,
// which stops the work with EPrzerwanoWydruk. The steps are called where
// the work loops; without a guard they do nothing.
#include "platform/errors.h"

#include <chrono>
#include <cstddef>

// The user stopped the work with Esc; the caller leaves everything as it
// was before the work began.
class EPrzerwanoWydruk : public Exception {
public:
    EPrzerwanoWydruk() : Exception("Przerwano na życzenie użytkownika.") {}
};

class TPostepWydruku {
public:
    // How long the work runs before the window shows.
    static constexpr std::chrono::milliseconds kZwloka{1000};

    explicit TPostepWydruku(int rodzaj, std::chrono::milliseconds zwloka = kZwloka);
    ~TPostepWydruku();
    TPostepWydruku(const TPostepWydruku&) = delete;
    TPostepWydruku& operator=(const TPostepWydruku&) = delete;

    // One step of the work: shows the window when its time has come (at
    // once with `zaraz`, before a step that keeps the program busy long in
    // one piece, which shows nothing new meanwhile), then raises
    // EPrzerwanoWydruk when the user pressed Esc.
    void Krok(bool zaraz = false);
    bool Pokazany() const { return pokazany_; }

    // The innermost guard of the running work; none outside one.
    static TPostepWydruku* Biezacy();

private:
    int rodzaj_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds zwloka_;
    bool pokazany_ = false;
    TPostepWydruku* poprzedni_;
};

// A step of the running work (see TPostepWydruku::Krok); nothing without one.
void KrokPostepuWydruku(bool zaraz = false);

// Whether Qt takes long enough over a page of this many bytes (reading it,
// laying it out, drawing it) that the progress window should show before.
bool DlugaStrona(std::size_t bajty);
