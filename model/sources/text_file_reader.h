#pragma once
// Readers of delimited and fixed-width text files by line number, many times
// and in any order, without loading the file: opening indexes where each
// line starts and how long it is, and a line is read when it is asked for.
// Texts come out as UTF-8: a file with a UTF-8 byte-order mark, or whose
// bytes are all valid UTF-8, is taken as UTF-8, any other as the system code
// page, decided once while the index is built. Nothing is ever written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStringList;

void* AlokujBlokIndeksu(size_t bajty);
void ZwolnijBlokIndeksu(void* p) noexcept;

// Allocates large blocks on transparent huge pages where the system allows
// it: a line index of tens of megabytes is otherwise filled one 4 KiB page
// fault at a time, which cost more than reading the file (0.6 s of 0.7 s
// for the index of a 200 MB file on the build machine).
template <class T>
struct TAlokatorIndeksu {
    using value_type = T;
    TAlokatorIndeksu() = default;
    template <class U>
    TAlokatorIndeksu(const TAlokatorIndeksu<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AlokujBlokIndeksu(n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { ZwolnijBlokIndeksu(p); }
    template <class U>
    bool operator==(const TAlokatorIndeksu<U>&) const noexcept
    {
        return true;
    }
};

class TPlikTekstowy {
public:
    // Open modes as the stored numbers: the access in the low two bits, the
    // sharing in the next nibble, and the create mode with all bits set.
    static constexpr uint16_t kTrybOdczytu = 0x0000;
    static constexpr uint16_t kTrybZapisu = 0x0001;
    static constexpr uint16_t kTrybOdczytuZapisu = 0x0002;
    static constexpr uint16_t kWspoldzielenie = 0x0040;
    static constexpr uint16_t kTrybTworzenia = 0xFFFF;
    // What the data sources use: read only, sharing allowed.
    static constexpr uint16_t kTrybOdczytuWspolnego = kTrybOdczytu | kWspoldzielenie;
    // The mode of a closed reader.
    static constexpr uint16_t kTrybZamkniety = kTrybOdczytuZapisu | kWspoldzielenie;

    TPlikTekstowy();
    virtual ~TPlikTekstowy();
    TPlikTekstowy(const TPlikTekstowy&) = delete;
    TPlikTekstowy& operator=(const TPlikTekstowy&) = delete;

    // The piece size of indexing and of the read-ahead block.
    void UstawRozmiarBufora(int32_t rozmiar);
    int32_t RozmiarBufora() const { return rozmiarBufora_; }

    // Opens and indexes the file. Reopening the same file with the same mode
    // keeps the index while the file's size and modification time are those
    // it was built from. Raises std::runtime_error with "Błąd otwarcia pliku
    // ..." naming the file, the mode and why in words on failure, and
    // leaves the reader closed.
    bool Otworz(const std::string& nazwaPliku, uint16_t tryb);
    void Zamknij();
    bool Otwarty() const { return fd_ >= 0; }
    const std::string& NazwaPliku() const { return nazwa_; }
    uint16_t Tryb() const { return tryb_; }
    // Whether the file was read as UTF-8 (else as the system code page).
    bool Utf8() const { return utf8_; }

    int64_t LiczbaLinii() const { return poczatki_.empty() ? 0 : int64_t(poczatki_.size()) - 1; }
    // The line's text (1-based); empty for a number out of range or a closed
    // reader.
    const std::string& PobierzLinie(int64_t linia);
    // Up to `ile` characters of the line's text from the 0-based character
    // `start`; empty when either is negative or start is past the end.
    std::string PobierzFragment(int64_t linia, int32_t start, int32_t ile);

    // How many times the file was indexed, for telling a kept index from a
    // rebuilt one.
    int LiczbaIndeksowan() const { return indeksowania_; }
    // A file with more lines than this is refused; record numbers are 32-bit.
    void UstawLimitLinii(int64_t limit) { limitLinii_ = limit; }

protected:
    // The cached line is read anew (-1: the file is closed or indexed
    // again); the CSV reader drops its split fields unless they are of
    // that line and rest on the file's bytes, which stay where they are.
    virtual void LiniaZmieniona(int64_t /*linia*/) {}
    int64_t LiniaWBuforze() const { return liniaWBuforze_; }
    // The line's bytes as they are in the file (carriage returns included),
    // valid until another line is read; empty for a number out of range.
    std::string_view SurowaLinia(int64_t linia)
    {
        // A walk in order finds nearly every line in the read-ahead block.
        if (linia >= 1 && linia <= LiczbaLinii()) {
            const int64_t start = poczatki_[size_t(linia - 1)];
            const int64_t end = poczatki_[size_t(linia)] - 1; // the line feed
            if (start >= blokStart_ && end <= blokStart_ + int64_t(blok_.size()))
                return std::string_view(blok_.data() + (start - blokStart_), size_t(end - start));
        }
        return SurowaLiniaZPliku(linia);
    }
    // Whether some line has a carriage return before other bytes of it,
    // which most files have not; found while the index is built.
    bool CRWLinii() const { return crWLinii_; }
    // The bytes decoded to UTF-8 (unless the file is UTF-8) without carriage
    // returns, written at `cel`, which has room for 3 bytes per byte and one
    // more; answers the count written.
    size_t Dekoduj(std::string_view bajty, char* cel) const;

private:
    void Indeksuj();
    std::string_view SurowaLiniaZPliku(int64_t linia);
    void Przepisz(std::string_view bajty, std::string& cel) const;

    std::string nazwa_;
    uint16_t tryb_ = kTrybZamkniety;
    int fd_ = -1;
    int32_t rozmiarBufora_ = 1024;
    // Where each line starts, and after the last one where a line after it
    // would start (one past its line feed): 8 bytes a line, the length
    // following from the next start.
    std::vector<int64_t, TAlokatorIndeksu<int64_t>> poczatki_;
    bool utf8_ = false;
    bool crWLinii_ = false;
    int64_t rozmiarPliku_ = -1;
    int64_t czasModyfikacji_ = 0; // nanoseconds
    int indeksowania_ = 0;
    int64_t limitLinii_ = 2147483647;

    // The read-ahead block, so that walking lines in order costs no system
    // call per line.
    std::string blok_;
    int64_t blokStart_ = 0;

    std::string tekstLinii_;
    int64_t liniaWBuforze_ = -1;
};

// Delimited text: a line is cut into fields at the separator; a field that
// begins with the text qualifier keeps separators up to the next qualifier.
class TPlikCSV : public TPlikTekstowy {
public:
    TPlikCSV() = default;

    void UstawSeparator(char separator);
    void UstawKwalifikator(char kwalifikator);
    char Separator() const { return separator_; }
    char Kwalifikator() const { return kwalifikator_; }

    // The field at the 1-based byte position of the line, which is left just
    // after the field's separator; false at the end of the line.
    bool NastepnePole(std::string_view linia, int32_t& pozycja, std::string& pole) const;
    int32_t LiczbaPol(int64_t linia) { return int32_t(Pola(linia)); }
    // The fields of line 1, appended to the list.
    void NazwyPol(TStringList& lista);
    // The 1-based field of the line; empty when the line has fewer. The
    // text stays valid until another line is read.
    std::string_view PobierzPole(int64_t linia, int32_t pole)
    {
        // Reading the fields of a record one after another finds them here.
        if (linia == polaLinii_ && pole >= 1 && size_t(pole) <= pola_.size()) {
            const size_t i = size_t(pole) - 1;
            return gotowe_[i] ? pola_[i] : DekodujPole(i);
        }
        return PobierzPoleWolno(linia, pole);
    }

    // Lines are cut into fields as they are in the file and a field is
    // decoded when it is read (the fast way, the default), or decoded whole
    // and then cut (the plain way). Both give the same fields; lines whose
    // bytes could cut otherwise (a carriage return inside, a separator or
    // qualifier past ASCII) always go the plain way.
    void UstawSzybkiPodzial(bool szybko);

protected:
    void LiniaZmieniona(int64_t linia) override
    {
        if (linia != polaLinii_ || !polaSurowe_)
            polaLinii_ = -1;
    }

private:
    // The fields of the line as LiczbaPol counts them (the empty last field
    // of a line that ends with the separator included); kept with the line,
    // so a record's fields read one after another split it once.
    size_t Pola(int64_t linia);
    void Podziel(std::string_view linia, std::vector<std::string_view>& pola) const;
    // Podziel over the file's bytes in one pass, marking the fields that
    // need no decoding as final.
    void PodzielSurowa(std::string_view linia);
    std::string_view PobierzPoleWolno(int64_t linia, int32_t pole);
    // Decodes a field still of the file's bytes into dekodowane_.
    std::string_view DekodujPole(size_t i);
    bool Wytnij(std::string_view linia, size_t od, std::string_view& pole, int32_t& pozycja) const;

    char separator_ = ';';
    char kwalifikator_ = '\0';
    bool szybko_ = true;
    std::vector<std::string_view> pola_;
    // Whether each field of pola_ is final, else still the file's bytes.
    std::vector<uint8_t> gotowe_;
    int64_t polaLinii_ = -1;
    bool polaSurowe_ = false; // cut from the file's bytes (the fast way)
    // The decoded fields of the line, side by side; it never moves while
    // the line is current.
    std::vector<char> dekodowane_;
    size_t zajete_ = 0;
};

// Fixed-width text: columns are cut out of a line by character position.
class TPlikTXT : public TPlikTekstowy {
public:
    TPlikTXT() = default;
};
