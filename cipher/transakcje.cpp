#include "cipher/transakcje.h"

#include "cipher/transakcje_algorithms.h"
#include "cipher/transakcje_constants.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string.h>

namespace {

// Kept for the caller's sake only: no routine reads it. The static's
// destructor empties it when the library is unloaded.
std::mutex initTextMutex;
std::string initText;

enum class KeyTextLookup { Found, OtherNumber, BadSettings };

KeyTextLookup LookUpKeyText(int32_t number, std::string& keyText)
{
    keyText.clear();
    const TTransakcjeConstants constants = TransakcjeConstants();
    if (!constants.Valid)
        return KeyTextLookup::BadSettings;
    if (number != constants.Number)
        return KeyTextLookup::OtherNumber;
    auto text = transakcje::DecipherKeyText(constants.Answer, constants.Number);
    if (!text)
        return KeyTextLookup::BadSettings;
    // The key text ends at its first zero byte, as it does in the caller's
    // 256-byte copy.
    keyText.assign(text->c_str(), std::min(std::strlen(text->c_str()), std::size_t{TRANSAKCJE_SYGNATURA_SIZE - 1}));
    explicit_bzero(text->data(), text->size());
    return KeyTextLookup::Found;
}

// The caller owns the copy and frees it with free().
int32_t ReturnText(const std::string& text, char** result)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        return TRANSAKCJE_NO_MEMORY;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *result = copy;
    return TRANSAKCJE_OK;
}

struct WipedText {
    std::string value;
    ~WipedText()
    {
        if (!value.empty())
            explicit_bzero(value.data(), value.size());
    }
};

int32_t ScrambleBuffer(void* buffer, int32_t length, int64_t position)
{
    if (!buffer || length < 0)
        return TRANSAKCJE_BAD_ARGUMENT;
    // The last byte is combined with position + length, which must exist.
    if (position > std::numeric_limits<int64_t>::max() - length)
        return TRANSAKCJE_BAD_ARGUMENT;
    const TTransakcjeConstants constants = TransakcjeConstants();
    if (!constants.Valid)
        return TRANSAKCJE_BAD_SETTINGS;
    transakcje::Scramble(static_cast<uint8_t*>(buffer), static_cast<std::size_t>(length), position, constants.Modulus);
    return TRANSAKCJE_OK;
}

// Both string routines run under the key of the number's key text; any
// other number than the request number gives the key of the empty text.
template <typename Transform>
int32_t TransformString(const char* text, int32_t number, char** result, Transform transform)
{
    if (!result)
        return TRANSAKCJE_BAD_ARGUMENT;
    *result = nullptr;
    if (!text)
        return TRANSAKCJE_BAD_ARGUMENT;
    try {
        WipedText keyText;
        if (LookUpKeyText(number, keyText.value) == KeyTextLookup::BadSettings)
            return TRANSAKCJE_BAD_SETTINGS;
        WipedText output;
        const int32_t status = transform(std::string_view(text), keyText.value, output.value);
        if (status != TRANSAKCJE_OK)
            return status;
        return ReturnText(output.value, result);
    } catch (const std::bad_alloc&) {
        return TRANSAKCJE_NO_MEMORY;
    } catch (...) {
        return TRANSAKCJE_BAD_DATA;
    }
}

} // namespace

extern "C" {

void Inicjuj(void* /*caller*/, const char* text)
{
    try {
        std::lock_guard lock(initTextMutex);
        initText = text ? text : "";
    } catch (...) {
        // Nothing depends on the text, so a failed copy changes nothing.
    }
}

int32_t KodujBufor(void* buffer, int32_t length, int64_t position, const char* /*key*/)
{
    return ScrambleBuffer(buffer, length, position);
}

int32_t DekodujBufor(void* buffer, int32_t length, int64_t position, const char* /*key*/)
{
    return ScrambleBuffer(buffer, length, position);
}

int32_t GetSygnatura(int32_t number, char* destination)
{
    if (!destination)
        return -1;
    std::memset(destination, 0, TRANSAKCJE_SYGNATURA_SIZE);
    try {
        WipedText keyText;
        if (LookUpKeyText(number, keyText.value) != KeyTextLookup::Found)
            return -1;
        std::memcpy(destination, keyText.value.data(), keyText.value.size());
        return 0;
    } catch (...) {
        std::memset(destination, 0, TRANSAKCJE_SYGNATURA_SIZE);
        return -1;
    }
}

int32_t KodujString(const char* text, int32_t number, char** result)
{
    return TransformString(text, number, result,
                           [](std::string_view plain, const std::string& keyText, std::string& out) {
                               if (!transakcje::IsUtf8(plain))
                                   return int32_t{TRANSAKCJE_BAD_ARGUMENT};
                               out = transakcje::EncipherString(plain, keyText);
                               return int32_t{TRANSAKCJE_OK};
                           });
}

int32_t DekodujString(const char* base64, int32_t number, char** result)
{
    return TransformString(base64, number, result,
                           [](std::string_view cipherText, const std::string& keyText, std::string& out) {
                               auto plain = transakcje::DecipherString(cipherText, keyText);
                               if (!plain)
                                   return int32_t{TRANSAKCJE_BAD_DATA};
                               out = std::move(*plain);
                               return int32_t{TRANSAKCJE_OK};
                           });
}

} // extern "C"
