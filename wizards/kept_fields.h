#pragma once
// What a source's field lists held before a page read them again from the
// source: the user's settings of each field (its display name, where it is
// written back, whether hints show it), the derived fields, and of a text
// file's columns which are loaded and under what display name. Reading
// again must not lose what the user defined for fields that are still
// there.
#include <memory>

class TPoleZrodlaDanychCollection;
class TPolaPlikZrodlaDanychCollection;

class TZachowanePola {
public:
    // Keeps a deep copy of the lists (the columns may be none).
    explicit TZachowanePola(const TPoleZrodlaDanychCollection& pola,
                            const TPolaPlikZrodlaDanychCollection* kolumny = nullptr);
    ~TZachowanePola();
    TZachowanePola(const TZachowanePola&) = delete;
    TZachowanePola& operator=(const TZachowanePola&) = delete;

    // Gives every field read again that was there before (its name compared
    // without regard to case) its settings back, the display name only when
    // `aliasy`, and appends a copy of every derived field whose name no
    // field has now.
    void Przywroc(TPoleZrodlaDanychCollection& pola, bool aliasy) const;
    // Gives every column that was there before its display name and its
    // load flag back.
    void PrzywrocKolumny(TPolaPlikZrodlaDanychCollection& kolumny) const;
    // Puts the lists back exactly as they were kept (after a read that
    // failed half way).
    void Odtworz(TPoleZrodlaDanychCollection& pola, TPolaPlikZrodlaDanychCollection* kolumny) const;

private:
    std::unique_ptr<TPoleZrodlaDanychCollection> pola_;
    std::unique_ptr<TPolaPlikZrodlaDanychCollection> kolumny_;
};

// Puts the lists back exactly as kept when it goes out of scope before
// Zatwierdz: a read of the fields that raises or fails half way leaves the
// source as it was.
class TOdtworzeniePol {
public:
    TOdtworzeniePol(const TZachowanePola& zachowane, TPoleZrodlaDanychCollection& pola,
                    TPolaPlikZrodlaDanychCollection* kolumny = nullptr)
        : zachowane_(zachowane), pola_(pola), kolumny_(kolumny)
    {
    }
    ~TOdtworzeniePol()
    {
        if (!zatwierdzone_)
            zachowane_.Odtworz(pola_, kolumny_);
    }
    TOdtworzeniePol(const TOdtworzeniePol&) = delete;
    TOdtworzeniePol& operator=(const TOdtworzeniePol&) = delete;

    // The read succeeded: what it gave stays.
    void Zatwierdz() { zatwierdzone_ = true; }

private:
    const TZachowanePola& zachowane_;
    TPoleZrodlaDanychCollection& pola_;
    TPolaPlikZrodlaDanychCollection* kolumny_;
    bool zatwierdzone_ = false;
};
