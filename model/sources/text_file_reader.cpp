#include "model/sources/text_file_reader.h"

#include "model/base/file_routines.h"
#include "model/base/string_list.h"
#include "platform/codec.h"

#include <fcntl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Checks UTF-8 a piece at a time, so a sequence may straddle two pieces.
class TWalidatorUtf8 {
public:
    bool Poprawny() const { return ok_; }
    // At the end of the file no sequence may be left open.
    bool Zakonczony() const { return ok_ && need_ == 0; }

    void Dodaj(const unsigned char* p, size_t n)
    {
        size_t i = 0;
        while (ok_ && i < n) {
            if (need_ == 0) {
                // Plain ASCII runs are the common case: eight bytes a step.
                while (i + 8 <= n) {
                    uint64_t w;
                    std::memcpy(&w, p + i, 8);
                    if (w & 0x8080808080808080ull)
                        break;
                    i += 8;
                }
                if (i >= n)
                    break;
                const unsigned char c = p[i++];
                if (c < 0x80)
                    continue;
                lo_ = 0x80;
                hi_ = 0xBF;
                if (c >= 0xC2 && c <= 0xDF)
                    need_ = 1;
                else if (c >= 0xE0 && c <= 0xEF) {
                    need_ = 2;
                    if (c == 0xE0)
                        lo_ = 0xA0; // no overlong forms
                    else if (c == 0xED)
                        hi_ = 0x9F; // no surrogates
                } else if (c >= 0xF0 && c <= 0xF4) {
                    need_ = 3;
                    if (c == 0xF0)
                        lo_ = 0x90;
                    else if (c == 0xF4)
                        hi_ = 0x8F; // nothing past U+10FFFF
                } else
                    ok_ = false;
            } else {
                const unsigned char c = p[i++];
                if (c < lo_ || c > hi_) {
                    ok_ = false;
                    break;
                }
                lo_ = 0x80;
                hi_ = 0xBF;
                --need_;
            }
        }
    }

private:
    bool ok_ = true;
    int need_ = 0;
    unsigned char lo_ = 0x80;
    unsigned char hi_ = 0xBF;
};

// What each byte of a file becomes in UTF-8: up to three bytes, and none
// for a carriage return, which no line's text keeps.
struct TTablicaDekodowania {
    uint32_t bajty[256];
    uint8_t dlugosc[256];
};

TTablicaDekodowania ZbudujTablice(bool utf8)
{
    TTablicaDekodowania t{};
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        // A UTF-8 file's bytes stay as they are; the system code page's
        // upper half is decoded once here instead of one iconv call a line.
        const std::string text =
            b < 0x80 || utf8 ? std::string(1, byte) : DecodeCodePage(std::string_view(&byte, 1), kCodePageSystem);
        t.dlugosc[b] = b == '\r' ? 0 : uint8_t(std::min<size_t>(text.size(), 4));
        std::memcpy(&t.bajty[b], text.data(), t.dlugosc[b]);
    }
    return t;
}

const TTablicaDekodowania& TablicaDekodowania(bool utf8)
{
    static const TTablicaDekodowania codePage = ZbudujTablice(false);
    static const TTablicaDekodowania unchanged = ZbudujTablice(true);
    return utf8 ? unchanged : codePage;
}

// Calls `found` with the offset of each `znak` in p[0..n), in order. Sixty-
// four bytes are compared at a step, which beats a memchr call per line of
// some tens of bytes.
template <class Found>
void ZnajdzZnaki(const char* p, size_t n, char znak, Found&& found)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(znak);
    const auto mask16 = [&](size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))));
    };
    for (; i + 64 <= n; i += 64) {
        uint64_t mask = mask16(i) | mask16(i + 16) << 16 | mask16(i + 32) << 32 | mask16(i + 48) << 48;
        while (mask) {
            found(i + size_t(__builtin_ctzll(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (p[i] == znak)
            found(i);
}

// The open mode in the user's words, not as the stored number.
std::string OpisTrybu(uint16_t tryb)
{
    if (tryb == TPlikTekstowy::kTrybTworzenia)
        return "do utworzenia";
    switch (tryb & 3) {
    case TPlikTekstowy::kTrybOdczytu: return "do odczytu";
    case TPlikTekstowy::kTrybZapisu: return "do zapisu";
    default: return "do odczytu i zapisu";
    }
}

[[noreturn]] void BladOtwarcia(const std::string& nazwa, uint16_t tryb, const std::string& powod)
{
    std::string text = "Błąd otwarcia pliku \"" + nazwa + "\" " + OpisTrybu(tryb) + ".";
    if (!powod.empty())
        text += "\n" + powod;
    throw std::runtime_error(text);
}

// Reads up to `n` bytes at `offset`, retrying short reads; answers the
// count read (fewer at the end of the file).
size_t CzytajOd(int fd, char* cel, size_t n, int64_t offset)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, cel + done, n - done, off_t(offset + int64_t(done)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += size_t(r);
    }
    return done;
}

bool StanPliku(const std::string& nazwa, int64_t& rozmiar, int64_t& czas)
{
    struct stat st {};
    if (::stat(nazwa.c_str(), &st) != 0)
        return false;
    rozmiar = int64_t(st.st_size);
    czas = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Number of UTF-8 characters, and the byte offset of a character.
size_t Znaki(std::string_view s)
{
    size_t n = 0;
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

size_t BajtZnaku(std::string_view s, size_t znak)
{
    size_t i = 0;
    for (; i < s.size() && znak > 0; ++i)
        if (i + 1 >= s.size() || (static_cast<unsigned char>(s[i + 1]) & 0xC0) != 0x80)
            --znak;
    return std::min(i, s.size());
}

} // namespace

void* AlokujBlokIndeksu(size_t bajty)
{
    constexpr size_t huge = size_t(2) << 20;
    void* p = nullptr;
    if (bajty >= 2 * huge) {
        p = std::aligned_alloc(huge, (bajty + huge - 1) / huge * huge);
        if (p)
            ::madvise(p, (bajty + huge - 1) / huge * huge, MADV_HUGEPAGE);
    } else
        p = std::malloc(bajty ? bajty : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void ZwolnijBlokIndeksu(void* p) noexcept { std::free(p); }

TPlikTekstowy::TPlikTekstowy() = default;

TPlikTekstowy::~TPlikTekstowy() { Zamknij(); }

void TPlikTekstowy::UstawRozmiarBufora(int32_t rozmiar)
{
    rozmiarBufora_ = std::max<int32_t>(rozmiar, 1);
    blok_.clear();
    blok_.shrink_to_fit();
}

void TPlikTekstowy::Zamknij()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    nazwa_.clear();
    tryb_ = kTrybZamkniety;
    poczatki_.clear();
    poczatki_.shrink_to_fit();
    blok_.clear();
    rozmiarPliku_ = -1;
    tekstLinii_.clear();
    liniaWBuforze_ = -1;
    LiniaZmieniona(-1);
}

bool TPlikTekstowy::Otworz(const std::string& nazwaPliku, uint16_t tryb)
{
    if (fd_ >= 0 && nazwaPliku == nazwa_ && tryb == tryb_) {
        int64_t size = 0, time = 0;
        if (StanPliku(nazwaPliku, size, time) && size == rozmiarPliku_ && time == czasModyfikacji_)
            return true;
    }
    Zamknij();
    struct stat st {};
    const bool exists = ::stat(nazwaPliku.c_str(), &st) == 0;
    if (tryb == kTrybTworzenia && exists)
        BladOtwarcia(nazwaPliku, tryb, "Plik już istnieje.");
    if (tryb != kTrybTworzenia && !exists)
        BladOtwarcia(nazwaPliku, tryb, PrzyczynaSystemowa(errno));
    if (exists && S_ISDIR(st.st_mode))
        BladOtwarcia(nazwaPliku, tryb, "To jest folder.");
    int flags = O_CLOEXEC;
    if (tryb == kTrybTworzenia)
        flags |= O_RDWR | O_CREAT | O_EXCL;
    else
        flags |= (tryb & 3) == kTrybOdczytu ? O_RDONLY : O_RDWR;
    const int fd = ::open(nazwaPliku.c_str(), flags, 0644);
    if (fd < 0)
        BladOtwarcia(nazwaPliku, tryb, PrzyczynaSystemowa(errno));
    fd_ = fd;
    nazwa_ = nazwaPliku;
    tryb_ = tryb;
    try {
        Indeksuj();
    } catch (const std::exception& e) {
        Zamknij();
        BladOtwarcia(nazwaPliku, tryb, e.what());
    }
    return true;
}

void TPlikTekstowy::Indeksuj()
{
    ++indeksowania_;
    poczatki_.clear();
    blok_.clear();
    tekstLinii_.clear();
    liniaWBuforze_ = -1;
    LiniaZmieniona(-1);

    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw std::runtime_error(std::strerror(errno));
    rozmiarPliku_ = int64_t(st.st_size);
    czasModyfikacji_ = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;

    std::vector<char> piece(size_t(std::max<int32_t>(rozmiarBufora_, 4)));
    TWalidatorUtf8 utf8;
    int64_t offset = 0;
    int64_t lineStart = 0;
    bool content = false; // a byte other than CR since lineStart
    bool first = true;
    bool bom = false;
    bool reserved = false;
    bool crNaKoncu = false; // the piece before ended with a carriage return
    crWLinii_ = false;
    const auto append = [&] {
        if (int64_t(poczatki_.size()) >= limitLinii_)
            throw std::runtime_error("Plik ma więcej linii niż " + std::to_string(limitLinii_) + ".");
        poczatki_.push_back(lineStart);
    };
    for (;;) {
        const size_t n = CzytajOd(fd_, piece.data(), piece.size(), offset);
        if (n == 0)
            break;
        const char* p = piece.data();
        size_t from = 0;
        if (first) {
            first = false;
            if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
                bom = true;
                from = 3;
                lineStart = 3;
            }
        }
        if (!bom && utf8.Poprawny())
            utf8.Dodaj(reinterpret_cast<const unsigned char*>(p + from), n - from);
        if (!crWLinii_) {
            // A carriage return followed by anything but another one or the
            // line feed: only then must a line be looked through for one.
            if (crNaKoncu && p[from] != '\r' && p[from] != '\n')
                crWLinii_ = true;
            ZnajdzZnaki(p + from, n - from, '\r', [&](size_t at) {
                const size_t next = from + at + 1;
                crWLinii_ = crWLinii_ || (next < n && p[next] != '\r' && p[next] != '\n');
            });
            crNaKoncu = p[n - 1] == '\r';
        }
        size_t afterLast = from;
        ZnajdzZnaki(p + from, n - from, '\n', [&](size_t at) {
            append();
            lineStart = offset + int64_t(from + at) + 1;
            afterLast = from + at + 1;
            content = false;
        });
        for (size_t k = afterLast; k < n && !content; ++k)
            content = p[k] != '\r';
        offset += int64_t(n);
        if (!reserved && !poczatki_.empty() && offset < rozmiarPliku_) {
            reserved = true;
            // Sized from the lines of the first piece, so a large file's
            // index is not copied over and over while it grows.
            const double perLine = double(offset) / double(poczatki_.size());
            poczatki_.reserve(size_t(double(rozmiarPliku_) / perLine * 1.1) + 16);
        }
        if (n < piece.size())
            break;
    }
    if (content) {
        append();
        lineStart = offset + 1; // past the end, as if a line feed followed
    }
    if (!poczatki_.empty())
        poczatki_.push_back(lineStart);
    utf8_ = bom || utf8.Zakonczony();
    rozmiarPliku_ = std::max(rozmiarPliku_, offset);
}

std::string_view TPlikTekstowy::SurowaLiniaZPliku(int64_t linia)
{
    if (fd_ < 0 || linia < 1 || linia > LiczbaLinii())
        return {};
    const int64_t start = poczatki_[size_t(linia - 1)];
    const int64_t end = poczatki_[size_t(linia)] - 1; // the line feed
    if (start < blokStart_ || end > blokStart_ + int64_t(blok_.size())) {
        const size_t want = size_t(std::max<int64_t>(rozmiarBufora_, end - start));
        blok_.resize(want);
        blok_.resize(CzytajOd(fd_, blok_.data(), want, start));
        blokStart_ = start;
    }
    // A file that shrank since it was indexed gives what is still there.
    const int64_t from = std::clamp<int64_t>(start - blokStart_, 0, int64_t(blok_.size()));
    const int64_t to = std::clamp<int64_t>(end - blokStart_, from, int64_t(blok_.size()));
    return std::string_view(blok_.data() + from, size_t(to - from));
}

// Eight bytes at a step: a step without carriage returns (nor, in a code
// page, bytes past ASCII) is copied whole, any other goes byte by byte
// through the table, without a branch on what each byte is. Per byte
// branches cost twice the instructions on Polish text.
size_t TPlikTekstowy::Dekoduj(std::string_view bajty, char* cel) const
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t decoded = utf8_ ? 0 : highs;
    const TTablicaDekodowania& table = TablicaDekodowania(utf8_);
    const size_t n = bajty.size();
    const auto* in = reinterpret_cast<const unsigned char*>(bajty.data());
    char* out = cel;
    const auto put = [&](unsigned char c) {
        // Four bytes written, fewer kept: the caller's room of three bytes
        // a byte and one more holds them.
        std::memcpy(out, &table.bajty[c], 4);
        out += table.dlugosc[c];
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        const uint64_t cr = w ^ (ones * '\r');
        if (((((cr - ones) & ~cr) | (w & decoded)) & highs) == 0) {
            std::memcpy(out, &w, 8);
            out += 8;
            continue;
        }
        for (size_t k = 0; k < 8; ++k)
            put(in[i + k]);
    }
    for (; i < n; ++i)
        put(in[i]);
    return size_t(out - cel);
}

void TPlikTekstowy::Przepisz(std::string_view bajty, std::string& cel) const
{
    cel.resize(3 * bajty.size() + 1);
    cel.resize(Dekoduj(bajty, cel.data()));
}

const std::string& TPlikTekstowy::PobierzLinie(int64_t linia)
{
    if (linia == liniaWBuforze_ && !tekstLinii_.empty())
        return tekstLinii_;
    liniaWBuforze_ = -1;
    tekstLinii_.clear();
    LiniaZmieniona(linia);
    if (fd_ < 0 || linia < 1 || linia > LiczbaLinii())
        return tekstLinii_;
    Przepisz(SurowaLinia(linia), tekstLinii_);
    liniaWBuforze_ = linia;
    return tekstLinii_;
}

std::string TPlikTekstowy::PobierzFragment(int64_t linia, int32_t start, int32_t ile)
{
    if (start < 0 || ile <= 0)
        return {};
    const std::string& text = PobierzLinie(linia);
    if (size_t(start) >= Znaki(text))
        return {};
    const size_t from = BajtZnaku(text, size_t(start));
    const std::string_view rest = std::string_view(text).substr(from);
    return std::string(rest.substr(0, BajtZnaku(rest, size_t(ile))));
}

// ---------------------------------------------------------------- CSV

void TPlikCSV::UstawSeparator(char separator)
{
    separator_ = separator;
    polaLinii_ = -1;
}

void TPlikCSV::UstawKwalifikator(char kwalifikator)
{
    kwalifikator_ = kwalifikator;
    polaLinii_ = -1;
}

bool TPlikCSV::NastepnePole(std::string_view linia, int32_t& pozycja, std::string& pole) const
{
    pole.clear();
    if (pozycja < 1 || linia.empty() || size_t(pozycja) > linia.size())
        return false;
    std::string_view field;
    if (!Wytnij(linia, size_t(pozycja) - 1, field, pozycja))
        return false;
    pole.assign(field);
    return true;
}

// The field that starts at the 0-based byte `from`, cleaned of its quotes,
// and the 1-based position after its separator. Only a qualifier that opens
// the field quotes; the first qualifier after it closes quoting for good,
// so the field then runs to the next separator.
bool TPlikCSV::Wytnij(std::string_view linia, size_t from, std::string_view& pole, int32_t& pozycja) const
{
    if (from >= linia.size())
        return false;
    const bool qualified = kwalifikator_ != '\0';
    size_t searchFrom = from;
    if (linia[from] != separator_ && qualified && linia[from] == kwalifikator_) {
        const size_t close = linia.find(kwalifikator_, from + 1);
        if (close == std::string_view::npos)
            searchFrom = linia.size();
        else
            searchFrom = close + 1;
    }
    const size_t sep = linia.find(separator_, searchFrom);
    const size_t end = sep == std::string_view::npos ? linia.size() : sep;
    pozycja = int32_t(std::min(end + 1, linia.size()) + 1);
    pole = linia.substr(from, end - from);
    if (qualified && !pole.empty() && pole.front() == kwalifikator_) {
        if (pole.size() >= 2 && pole.back() == kwalifikator_)
            pole = pole.substr(1, pole.size() - 2);
        else if (pole.find(kwalifikator_, 1) == std::string_view::npos)
            pole.remove_prefix(1);
    }
    return true;
}

void TPlikCSV::Podziel(std::string_view linia, std::vector<std::string_view>& pola) const
{
    // Views into the cached line: splitting copies nothing.
    pola.clear();
    if (linia.empty())
        return;
    std::string_view field;
    int32_t pos = 1;
    while (size_t(pos) <= linia.size() && Wytnij(linia, size_t(pos) - 1, field, pos))
        pola.push_back(field);
    // A line that ends with the separator has an empty last field, unless
    // that separator was taken into the last field (an unclosed quote).
    if (linia.back() == separator_ && !(!pola.empty() && !pola.back().empty() && pola.back().back() == separator_))
        pola.emplace_back();
}

void TPlikCSV::UstawSzybkiPodzial(bool szybko)
{
    szybko_ = szybko;
    polaLinii_ = -1;
}

size_t TPlikCSV::Pola(int64_t linia)
{
    if (polaLinii_ == linia)
        return pola_.size();
    polaLinii_ = -1;
    std::string_view raw = SurowaLinia(linia);
    while (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    // The file's bytes cut as the decoded text would be: separators and
    // qualifiers are ASCII, which no code page or UTF-8 sequence holds
    // inside a letter, and only a carriage return inside the line would
    // drop out between them.
    const bool ascii = static_cast<unsigned char>(separator_) < 0x80 &&
                       static_cast<unsigned char>(kwalifikator_) < 0x80 && separator_ != '\r' && kwalifikator_ != '\r';
    if (szybko_ && ascii && (!CRWLinii() || raw.find('\r') == std::string_view::npos)) {
        PodzielSurowa(raw);
        if (dekodowane_.size() < 3 * raw.size() + 1)
            dekodowane_.resize(3 * raw.size() + 1);
        zajete_ = 0;
        polaSurowe_ = true;
    } else {
        Podziel(PobierzLinie(linia), pola_);
        gotowe_.assign(pola_.size(), 1);
        polaSurowe_ = false;
    }
    polaLinii_ = linia;
    return pola_.size();
}

void TPlikCSV::NazwyPol(TStringList& lista)
{
    const size_t n = Pola(1);
    for (size_t i = 0; i < n; ++i)
        lista.Add(std::string(PobierzPole(1, int32_t(i + 1))));
}

void TPlikCSV::PodzielSurowa(std::string_view linia)
{
    // Podziel's rules, byte by byte: fields are a few bytes long, shorter
    // than a memchr call pays for, and one pass also tells which fields
    // hold bytes past ASCII. UTF-8 files need no decoding at all; a code
    // page's fields with such bytes are decoded when read.
    const char* p = linia.data();
    const size_t n = linia.size();
    const char separator = separator_;
    const char qualifier = kwalifikator_;
    const unsigned char plainMask = Utf8() ? 0 : 0x80;
    pola_.clear();
    gotowe_.clear();
    size_t from = 0;
    while (from < n) {
        unsigned char bits = 0;
        size_t end = from;
        if (qualifier != '\0' && p[from] == qualifier && p[from] != separator) {
            // Quoted: separators count again after the next qualifier.
            for (++end; end < n && p[end] != qualifier; ++end)
                bits |= static_cast<unsigned char>(p[end]);
            if (end < n)
                ++end;
        }
        for (; end < n && p[end] != separator; ++end)
            bits |= static_cast<unsigned char>(p[end]);
        std::string_view field(p + from, end - from);
        if (qualifier != '\0' && !field.empty() && field.front() == qualifier) {
            if (field.size() >= 2 && field.back() == qualifier)
                field = field.substr(1, field.size() - 2);
            else if (field.find(qualifier, 1) == std::string_view::npos)
                field.remove_prefix(1);
        }
        pola_.push_back(field);
        gotowe_.push_back((bits & plainMask) == 0);
        from = end + 1;
    }
    // As Podziel: a line that ends with the separator has an empty last
    // field, unless that separator was taken into an unclosed quote.
    if (n > 0 && p[n - 1] == separator &&
        !(!pola_.empty() && !pola_.back().empty() && pola_.back().back() == separator)) {
        pola_.emplace_back();
        gotowe_.push_back(1);
    }
}

std::string_view TPlikCSV::PobierzPoleWolno(int64_t linia, int32_t pole)
{
    const size_t n = Pola(linia);
    if (pole < 1 || size_t(pole) > n)
        return {};
    const size_t i = size_t(pole) - 1;
    return gotowe_[i] ? pola_[i] : DekodujPole(i);
}

std::string_view TPlikCSV::DekodujPole(size_t i)
{
    // A field of the file's bytes with letters of the code page.
    gotowe_[i] = 1;
    char* at = dekodowane_.data() + zajete_;
    const size_t written = Dekoduj(pola_[i], at);
    pola_[i] = std::string_view(at, written);
    zajete_ += written;
    return pola_[i];
}
