#pragma once
// Characters of a font kept ready for drawing: advances, the pixels Qt draws
// for each character and the pixels of its outline stroked with a halo pen.
//
// A map draws thousands of short labels in one or two fonts. Laying out,
// hinting and stroking the glyph outlines of every label again costs far more
// than the few distinct characters they are made of, so each character is
// rendered once for each fraction of a pixel it can start at, and labels are
// put together from those pixels. That is only the same picture where text is
// drawn character by character: a character qualifies when Qt draws it as one
// glyph advancing a whole number of 64ths of a pixel, and a pair of
// characters when Qt draws the pair as the two characters side by side (no
// kerning, ligature or other font fallback between them), checked by drawing
// the pair once. Kerning between two characters is measured with the pair and
// moves the second character as it moves it in Qt's text.
#include <QFont>
#include <QPen>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Coverage (0..255) of one character's pixels, placed relative to the whole
// pixel of the pen position on the baseline.
struct TGIS_GlyphMask {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Coverage;
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

class TGIS_GlyphFont {
public:
    explicit TGIS_GlyphFont(const QFont& font);
    TGIS_GlyphFont(const TGIS_GlyphFont&) = delete;
    TGIS_GlyphFont& operator=(const TGIS_GlyphFont&) = delete;

    const QFont& Font() const { return font_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return height_; }

    // Advance of the character alone in whole pixels, as QFontMetrics rounds it.
    int Advance(char32_t c);
    // The advance by which text moves on after the character, in 64ths of a
    // pixel (only for simple characters).
    int Advance64(char32_t c);
    // Whether the character is drawn in text exactly as alone, so that its
    // cached pixels may stand for it.
    bool Simple(char32_t c);
    // Whether a followed by b is drawn as a alone and b alone after a's
    // advance moved by kerning (64ths of a pixel, set when True).
    bool Pair(char32_t a, char32_t b, int& kerning);
    // The pixels of the character drawn alone with the pen position that many
    // 64ths of a pixel (0..63) right of a whole pixel.
    const TGIS_GlyphMask& Fill(char32_t c, int fraction);
    // The pixels of the character's outline stroked with the pen (its colour
    // ignored), placed as Fill: what a stroked text path covers for it.
    const TGIS_GlyphMask& Halo(char32_t c, int fraction, const QPen& pen);

private:
    struct Glyph {
        int Advance = 0, Advance64 = 0;
        bool Simple = false;
        std::unordered_map<std::uint64_t, TGIS_GlyphMask> Masks; // by fraction and pen
        // The masks in use: fills by fraction, halos of the last pen by fraction.
        std::array<const TGIS_GlyphMask*, 64> Fills{};
        std::array<const TGIS_GlyphMask*, 64> Halos{};
        std::uint64_t HalosPen = 0;
    };
    Glyph& glyph(char32_t c);
    Glyph& lookUp(char32_t c);
    const TGIS_GlyphMask& mask(Glyph& g, char32_t c, int fraction, std::uint64_t pen, const QPen* qpen);
    // The key of the halos of a pen: its place among the pens met so far,
    // told apart by all that changes a stroke's pixels (width with its
    // fraction, dash pattern, caps, joins), not by its colour.
    std::uint64_t outlineKey(const QPen& pen);
    // The pair's kerning, or kNotSimple.
    std::int16_t pair(char32_t a, char32_t b);
    static constexpr std::int16_t kUnknown = INT16_MIN, kNotSimple = INT16_MIN + 1;

    // Characters of the first blocks (Latin, Greek, Cyrillic) are found by
    // index; labels are made of them and look them up by the thousand.
    static constexpr char32_t kDirect = 0x500;
    static constexpr char32_t kDirectPairs = 0x100;

    QFont font_;
    int ascent_ = 0, descent_ = 0, height_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_; // nodes stay put, so direct_ may point into it
    std::vector<Glyph*> direct_;
    std::vector<std::int16_t> directPairs_; // kerning, kNotSimple or kUnknown
    std::unordered_map<std::uint64_t, std::int16_t> pairs_;
    std::vector<QPen> outlines_; // black, in the order met
    QPen lastOutline_;           // as given, with lastOutlineKey_ its key
    std::uint64_t lastOutlineKey_ = 0;
};

// The glyph font of a font, shared by every drawing context of the thread.
std::shared_ptr<TGIS_GlyphFont> GisGlyphFont(const QFont& font);
