/*
 * Converts between the forms in which values are held and the text that stands for them: numbers,
 * colours, GUIDs, digests and images. The functions share no state and can be called in any order.
 * Bad input is reported in different ways: the number conversion returns false, the hexadecimal
 * colour parser raises EConvertError, and the image functions return an empty string.
 */
#include "model/base/text_conversions.h"

#include "kernel/gdi.h"
#include "model/base/picture.h"
#include "platform/errors.h"
#include "platform/number_format.h"

#include <QUuid>

#include <nettle/md5.h>

#include <cstdio>

bool WariantNaLiczbe(const Variant& wartosc, double& liczba)
{
    if (wartosc.IsNumeric()) {
        liczba = wartosc.AsDouble();
        return true;
    }
    // A value that has no text form raises in VarToStr; the caller sees that as false, like text
    // that is no number.
    std::string text;
    try {
        text = VarToStr(wartosc);
    } catch (const Exception&) {
        return false;
    }
    return TryParseFloat(text, '.', liczba) || TryParseFloat(text, ',', liczba);
}

std::string KolorNaHTML(TColor kolor)
{
    const TColor rgb = GisColorToRGB(kolor);
    char text[8];
    // Red sits in the lowest byte, so 0x0080FF becomes "#FF8000". The buffer holds exactly '#',
    // six digits and the terminating zero.
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return text;
}

namespace {

int CyfraHex(char c, std::string_view tekst)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw EConvertError("'" + std::string(tekst) + "' is not a valid hexadecimal colour");
}

} // namespace

TColor TekstHexNaKolor(std::string_view tekst)
{
    // Characters after the sixth are ignored. A leading '#' is not skipped: it is read as a digit
    // and raises.
    if (tekst.size() < 6)
        throw EConvertError("'" + std::string(tekst) + "' is not a valid hexadecimal colour");
    TColor bytes[3];
    // The first pair lands in the low byte: "FF8000" gives 255, 128 and 0, hence 0x0080FF.
    for (int i = 0; i < 3; ++i)
        bytes[i] = TColor(CyfraHex(tekst[size_t(2 * i)], tekst) * 16 + CyfraHex(tekst[size_t(2 * i + 1)], tekst));
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
}

void UsunPolskieZnaki(std::string& tekst)
{
    static const struct {
        std::string_view from;
        char to;
    } kLetters[] = {
        {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'},
        {"Ą", 'A'}, {"Ć", 'C'}, {"Ę", 'E'}, {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ź", 'Z'}, {"Ż", 'Z'},
    };
    std::string out;
    out.reserve(tekst.size());
    for (size_t i = 0; i < tekst.size();) {
        bool replaced = false;
        // Bytes below 0x80 are plain ASCII in UTF-8 and need no search. Other characters that
        // match no letter are copied byte by byte, so they pass through unchanged.
        if (static_cast<unsigned char>(tekst[i]) >= 0x80) {
            for (const auto& l : kLetters) {
                if (std::string_view(tekst).substr(i, l.from.size()) == l.from) {
                    out += l.to;
                    i += l.from.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += tekst[i++];
    }
    tekst = std::move(out);
}

std::string NowyGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString(); }

std::string SkrotMD5Tekstu(std::string_view bajty)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bajty.size(), reinterpret_cast<const uint8_t*>(bajty.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The high half of the byte goes first: 0x3F is written as "3F".
    for (uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string BitmapaJakoTekst(const QImage& obraz)
{
    if (obraz.isNull() || obraz.width() <= 0 || obraz.height() <= 0)
        return {};
    TPicture picture;
    picture.SetBitmap(obraz);
    return picture.SaveToBmp();
}

std::string ObrazZListyJakoTekst(const std::vector<QImage>& lista, int indeks)
{
    // An index outside the list, such as -1 for no picture, gives an empty text.
    if (indeks < 0 || indeks >= int(lista.size()))
        return {};
    return BitmapaJakoTekst(lista[size_t(indeks)]);
}
