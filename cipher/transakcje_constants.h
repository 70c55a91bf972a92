#pragma once
// Values that the program and libTransakcje.so must hold alike: files
// scrambled and passwords enciphered under one set cannot be read under
// another. Both deliverables include this header and resolve the values
// through TransakcjeConstants(), so an installation that overrides one of
// them in its environment changes it for both sides at once.
//
// Settings (environment variables; unset means the built-in default):
//   GEVRA_TRANSAKCJE_MODULUS     scramble modulus, 1 .. 2147483647
//   GEVRA_TRANSAKCJE_NUMBER      request number, a 32-bit signed integer
//   GEVRA_TRANSAKCJE_ANSWER      stored answer: Base64 of the enciphered key
//                                text (at most 255 bytes once decoded)
//   GEVRA_TRANSAKCJE_INIT_KEY    the text the program hands to Inicjuj
//
// This header is self-contained: the library links nothing of the project.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

inline constexpr int32_t kTransakcjeDefaultModulus = 251;
inline constexpr int32_t kTransakcjeDefaultNumber = 1342390004;
inline constexpr const char* kTransakcjeDefaultAnswer = "25Dp1kQswt7i";
inline constexpr const char* kTransakcjeDefaultInitKey = "4f0d02730a9e9";

inline constexpr const char* kTransakcjeModulusSetting = "GEVRA_TRANSAKCJE_MODULUS";
inline constexpr const char* kTransakcjeNumberSetting = "GEVRA_TRANSAKCJE_NUMBER";
inline constexpr const char* kTransakcjeAnswerSetting = "GEVRA_TRANSAKCJE_ANSWER";
inline constexpr const char* kTransakcjeInitKeySetting = "GEVRA_TRANSAKCJE_INIT_KEY";

struct TTransakcjeConstants {
    int32_t Modulus = kTransakcjeDefaultModulus;
    int32_t Number = kTransakcjeDefaultNumber;
    std::string Answer = kTransakcjeDefaultAnswer;
    std::string InitKey = kTransakcjeDefaultInitKey;
    // False when a setting is present but unusable; the first such setting
    // is named in InvalidSetting. Nothing may be scrambled or enciphered
    // then: a silent fall-back to the default would write data that the
    // configured installation cannot read back.
    bool Valid = true;
    std::string InvalidSetting;
};

namespace transakcje_detail {

inline bool ParseInt32(std::string_view text, int32_t& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

inline bool IsBase64Text(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!letter || padding > 0) {
            return false;
        }
    }
    return padding <= 2 && text.size() / 4 * 3 - padding <= 255;
}

} // namespace transakcje_detail

// Read on every call, so a changed environment is seen at once.
inline TTransakcjeConstants TransakcjeConstants()
{
    TTransakcjeConstants result;
    auto invalid = [&result](const char* name) {
        if (result.Valid) {
            result.Valid = false;
            result.InvalidSetting = name;
        }
    };
    if (const char* text = std::getenv(kTransakcjeModulusSetting)) {
        int32_t value = 0;
        if (transakcje_detail::ParseInt32(text, value) && value > 0)
            result.Modulus = value;
        else
            invalid(kTransakcjeModulusSetting);
    }
    if (const char* text = std::getenv(kTransakcjeNumberSetting)) {
        int32_t value = 0;
        if (transakcje_detail::ParseInt32(text, value))
            result.Number = value;
        else
            invalid(kTransakcjeNumberSetting);
    }
    if (const char* text = std::getenv(kTransakcjeAnswerSetting)) {
        if (transakcje_detail::IsBase64Text(text))
            result.Answer = text;
        else
            invalid(kTransakcjeAnswerSetting);
    }
    if (const char* text = std::getenv(kTransakcjeInitKeySetting))
        result.InitKey = text;
    return result;
}
