// The library as the program sees it: loaded with dlopen, every export
// looked up by name.
#include "cipher/transakcje.h"
#include "cipher/transakcje_algorithms.h"
#include "cipher/transakcje_constants.h"

#include "cipher_test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using ciphertest::FromHex;
using ciphertest::OpensslHex;
using ciphertest::ToHex;

namespace {

// Holds the loaded library and a typed pointer for each of its six exports. A failed load or
// lookup leaves null pointers, so Complete() has to be true before a test calls through them.
class Library {
public:
    Library()
    {
        // RTLD_NOW resolves undefined symbols at load, so a missing one fails here and not at some
        // later call. RTLD_LOCAL keeps the library's symbols out of the global scope; the exports
        // are reached through dlsym alone.
        handle_ = dlopen(GEVRA_TRANSAKCJE_PATH, RTLD_NOW | RTLD_LOCAL);
        // With glibc a null handle means RTLD_DEFAULT, so without this return the lookups would
        // search the whole program and could find names elsewhere.
        if (!handle_)
            return;
        inicjuj = Find<TInicjujProc>("Inicjuj");
        kodujBufor = Find<TKodujBuforProc>("KodujBufor");
        dekodujBufor = Find<TDekodujBuforProc>("DekodujBufor");
        getSygnatura = Find<TGetSygnaturaProc>("GetSygnatura");
        kodujString = Find<TKodujStringProc>("KodujString");
        dekodujString = Find<TDekodujStringProc>("DekodujString");
    }
    ~Library()
    {
        // After dlclose the six pointers no longer lead to mapped code, so nothing may call them
        // once this object is gone.
        if (handle_)
            dlclose(handle_);
    }
    bool Complete() const
    {
        return handle_ && inicjuj && kodujBufor && dekodujBufor && getSygnatura && kodujString && dekodujString;
    }
    void* handle() const { return handle_; }

    TInicjujProc inicjuj = nullptr;
    TKodujBuforProc kodujBufor = nullptr;
    TDekodujBuforProc dekodujBufor = nullptr;
    TGetSygnaturaProc getSygnatura = nullptr;
    TKodujStringProc kodujString = nullptr;
    TDekodujStringProc dekodujString = nullptr;

private:
    template <typename Proc>
    Proc Find(const char* name)
    {
        // dlsym gives null for a name that is not exported; the cast keeps it null, and Complete()
        // then reports the library as incomplete.
        return reinterpret_cast<Proc>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

// Sets or clears one setting for the life of the object.
class ScopedSetting {
public:
    // A null value clears the variable, while an empty string sets it to empty text. Only the
    // pointer to the name is kept, so the name must outlive the object.
    ScopedSetting(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before the environment changes, because setenv or unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Objects for the same name nest: each puts back what it found, and reverse destruction order
    // brings back the outermost value last.
    ~ScopedSetting()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // No value means the variable was not set at all, which the destructor must restore
    // differently from a variable set to empty text.
    std::optional<std::string> old_;
};

// The library hands over texts that the caller releases with free; delete would not match that
// allocation.
struct FreeText {
    void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

// The text is present only after a successful call that gave a non-null pointer. It is read as a C
// string, so it ends at the first zero byte.
struct StringResult {
    int32_t status;
    std::optional<std::string> text;
};

// The key text, told by openssl from the stored answer alone.
std::string KeyTextByOpenssl(const std::string& answer, int32_t number)
{
    // SHA-1 gives 20 bytes and AES-192 needs 24, so eight hex zeros add the missing four bytes.
    const std::string keyHex = ToHex(transakcje::Sha1(std::to_string(number))) + "00000000";
    // Thirty-two hex zeros are one 16-byte block. -nopad keeps the output at exactly those 16
    // bytes, the size of the initial vector.
    const std::string ivHex = OpensslHex(std::string(32, '0'), "enc -aes-192-ecb -nopad -K " + keyHex);
    const auto cipherText = transakcje::Base64Decode(answer);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a bad answer is recorded
    // here and value_or below goes on with no bytes.
    EXPECT_TRUE(cipherText) << answer;
    const auto plain = FromHex(OpensslHex(ToHex(cipherText.value_or(transakcje::Bytes{})),
                                          "enc -d -aes-192-cfb8 -K " + keyHex + " -iv " + ivHex));
    return std::string(plain.begin(), plain.end());
}

// Each test gets its own fixture, so the settings are cleared and the library is opened anew for
// every test. The helpers wrap the raw exports and check the rules that hold for each call.
class TransakcjeLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test calls a null
        // pointer. dlerror is asked only when the load itself failed.
        ASSERT_TRUE(lib.Complete()) << GEVRA_TRANSAKCJE_PATH << ": " << (lib.handle() ? "" : dlerror());
    }

    StringResult Koduj(const char* text, int32_t number) { return Call(lib.kodujString, text, number); }
    StringResult Dekoduj(const char* text, int32_t number) { return Call(lib.dekodujString, text, number); }

    // Works on its own copy, so the caller's bytes stay as they were. Given zero bytes, it returns
    // the XOR stream itself, which several tests compare directly.
    std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, int64_t position)
    {
        EXPECT_EQ(lib.kodujBufor(bytes.data(), static_cast<int32_t>(bytes.size()), position, ""), TRANSAKCJE_OK);
        return bytes;
    }

    static constexpr int32_t kNumber = kTransakcjeDefaultNumber;
    static constexpr int32_t kModulus = kTransakcjeDefaultModulus;
    // Tests start from the built-in values whatever the environment holds.
    ScopedSetting modulus{kTransakcjeModulusSetting, nullptr};
    ScopedSetting number{kTransakcjeNumberSetting, nullptr};
    ScopedSetting answer{kTransakcjeAnswerSetting, nullptr};
    // Declared after the settings, so it is loaded once they are cleared and unloaded before they
    // are restored.
    Library lib;

private:
    template <typename Proc>
    static StringResult Call(Proc proc, const char* text, int32_t number)
    {
        // Starts as a pointer that is neither null nor valid, so the null expected after a failure
        // proves that the library wrote it.
        char* raw = reinterpret_cast<char*>(0x1);
        StringResult result;
        result.status = proc(text, number, &raw);
        if (result.status == TRANSAKCJE_OK) {
            Text owned(raw);
            EXPECT_NE(raw, nullptr);
            // EXPECT_NE does not stop the function, and building a string from a null pointer is
            // undefined, so null is checked again.
            if (raw)
                result.text = raw;
        } else {
            EXPECT_EQ(raw, nullptr) << "a failed call must leave no text to free";
        }
        return result;
    }
};

// The standard fixes the sequence of mt19937, so one size and seed give the same bytes on each
// call. Tests rely on this when they build the same input twice.
std::vector<uint8_t> RandomBytes(std::size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    return bytes;
}

} // namespace

// The initialisation text changes nothing the library does: whatever it is
// given (the program's key, none, an empty or a long text), strings still
// come back through their cipher, buffers scramble alike and the signature
// stays.
TEST_F(TransakcjeLibrary, InicjujTakesAnyTextAndChangesNothing)
{
    // The results to compare with are taken before this test first calls inicjuj.
    const std::vector<uint8_t> scrambled = Scrambled(RandomBytes(300, 7), 4096);
    const auto signature = [this] {
        // The filler is not zero, so any byte the library left unwritten would show as 0xaa in the
        // text.
        std::string text(TRANSAKCJE_SYGNATURA_SIZE, '\xaa');
        EXPECT_EQ(lib.getSygnatura(kNumber, text.data()), 0);
        return text;
    };
    const std::string signed_ = signature();
    const std::string longText(100000, 'k');
    const char* const texts[] = {kTransakcjeDefaultInitKey, nullptr, "", longText.c_str()};
    for (const char* text : texts) {
        SCOPED_TRACE(text ? std::to_string(std::strlen(text)) + " characters" : std::string("no text"));
        lib.inicjuj(text ? this : nullptr, text);
        const StringResult coded = Koduj("hasło ąę", kNumber);
        ASSERT_EQ(coded.status, TRANSAKCJE_OK);
        ASSERT_TRUE(coded.text);
        const StringResult back = Dekoduj(coded.text->c_str(), kNumber);
        ASSERT_EQ(back.status, TRANSAKCJE_OK);
        EXPECT_EQ(back.text, std::optional<std::string>("hasło ąę"));
        EXPECT_EQ(Scrambled(RandomBytes(300, 7), 4096), scrambled);
        EXPECT_EQ(signature(), signed_);
    }
}

// Scrambling zero bytes exposes the stream, which is compared first with the formula and then with
// values worked out by hand.
TEST_F(TransakcjeLibrary, ScrambleCombinesEachByteWithItsPosition)
{
    // Byte i of a file is XORed with the low byte of (i + 1) mod M, the
    // remainder taking the dividend's sign, in 64 bits.
    auto expected = [](int64_t position, std::size_t size, int64_t modulus) {
        std::vector<uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((position + static_cast<int64_t>(i) + 1) % modulus);
        return bytes;
    };
    // With 700 bytes each, some runs cross 2^31, 2^32 and, from -600, zero, where a 32-bit count
    // or another remainder rule would show.
    const int64_t positions[] = {0, 1, 250, 251, 1000, 2147483640, 2147483647, 4294967290, 5000000000, -3, -600};
    for (int64_t position : positions)
        EXPECT_EQ(Scrambled(std::vector<uint8_t>(700), position), expected(position, 700, kModulus)) << position;

    const auto fromZero = Scrambled(std::vector<uint8_t>(4), 0);
    EXPECT_EQ(fromZero, (std::vector<uint8_t>{1, 2, 3, 4}));
    // The terms (-3 + i + 1) are -2, -1, 0, 1, 2; the low bytes of the negative ones are 0xfe and
    // 0xff.
    const auto negative = Scrambled(std::vector<uint8_t>(5), -3);
    EXPECT_EQ(negative, (std::vector<uint8_t>{0xfe, 0xff, 0, 1, 2}));
}

// XOR with the same stream twice gives the input back, so coding and decoding are the same
// operation as long as the position is the same.
TEST_F(TransakcjeLibrary, ScrambleIsItsOwnInverseAndWorksPiecewise)
{
    const auto file = RandomBytes(5000, 7);
    for (int64_t position : {int64_t{0}, int64_t{17}, int64_t{3000000000}}) {
        auto bytes = file;
        const auto size = static_cast<int32_t>(bytes.size());
        // This call passes null as its text and the later ones an empty string; the round trip
        // holds only if both give the same stream.
        ASSERT_EQ(lib.kodujBufor(bytes.data(), size, position, nullptr), TRANSAKCJE_OK);
        EXPECT_NE(bytes, file);
        auto twice = bytes;
        ASSERT_EQ(lib.kodujBufor(twice.data(), size, position, ""), TRANSAKCJE_OK);
        EXPECT_EQ(twice, file);
        auto decoded = bytes;
        ASSERT_EQ(lib.dekodujBufor(decoded.data(), size, position, ""), TRANSAKCJE_OK);
        EXPECT_EQ(decoded, file);

        // The same file in pieces of uneven size, each at its own position.
        auto pieces = file;
        std::mt19937 gen(11);
        for (std::size_t start = 0; start < pieces.size();) {
            // The length can be 0, which must succeed and change nothing; the loop then tries the
            // next length. The minimum cuts the last piece to what is left.
            const std::size_t length = std::min<std::size_t>(gen() % 600, pieces.size() - start);
            // A byte's mask depends on its place in the file, not in the buffer, so each piece
            // must be given the start position plus its own offset.
            ASSERT_EQ(lib.kodujBufor(pieces.data() + start, static_cast<int32_t>(length),
                                     position + static_cast<int64_t>(start), ""),
                      TRANSAKCJE_OK);
            start += length;
        }
        EXPECT_EQ(pieces, bytes) << position;
    }
}

TEST_F(TransakcjeLibrary, ScrambleRepeatsWithTheModulus)
{
    // Three full periods are taken from a positive start. The repetition would not hold across
    // zero, where the remainder changes sign.
    const auto stream = Scrambled(std::vector<uint8_t>(3 * kModulus), 12345);
    for (std::size_t i = 0; i + kModulus < stream.size(); ++i)
        ASSERT_EQ(stream[i], stream[i + kModulus]) << i;

    // The library is already loaded here, so the setting must take effect without a reload. Byte 6
    // gets 7 % 7 = 0 and byte 7 starts again at 1.
    ScopedSetting seven(kTransakcjeModulusSetting, "7");
    EXPECT_EQ(Scrambled(std::vector<uint8_t>(9), 0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 1, 2}));
    // A modulus above 256 wraps through the low byte.
    ScopedSetting large(kTransakcjeModulusSetting, "1000");
    // From position 255 the terms are 256, 257 and 258, all below 1000, and their low bytes are 0,
    // 1 and 2.
    EXPECT_EQ(Scrambled(std::vector<uint8_t>(3), 255), (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(TransakcjeLibrary, ScrambleRefusesWhatItCannotProcess)
{
    std::vector<uint8_t> bytes = {9, 8, 7};
    const auto original = bytes;
    for (auto proc : {lib.kodujBufor, lib.dekodujBufor}) {
        EXPECT_EQ(proc(nullptr, 3, 0, ""), TRANSAKCJE_BAD_ARGUMENT);
        // A null buffer is refused even for no bytes, while a real buffer with size 0 is accepted
        // below.
        EXPECT_EQ(proc(nullptr, 0, 0, ""), TRANSAKCJE_BAD_ARGUMENT);
        EXPECT_EQ(proc(bytes.data(), -1, 0, ""), TRANSAKCJE_BAD_ARGUMENT);
        EXPECT_EQ(proc(bytes.data(), std::numeric_limits<int32_t>::min(), 0, ""), TRANSAKCJE_BAD_ARGUMENT);
        // The last byte would need the term max - 2 + 2 + 1, one more than int64_t holds. Starting
        // at max - 3, as below, the last term is exactly max.
        EXPECT_EQ(proc(bytes.data(), 3, std::numeric_limits<int64_t>::max() - 2, ""), TRANSAKCJE_BAD_ARGUMENT);
        EXPECT_EQ(proc(bytes.data(), 0, 5, ""), TRANSAKCJE_OK);
        EXPECT_EQ(bytes, original);
    }
    // The last position that still exists is accepted.
    EXPECT_EQ(lib.kodujBufor(bytes.data(), 3, std::numeric_limits<int64_t>::max() - 3, ""), TRANSAKCJE_OK);
}

TEST_F(TransakcjeLibrary, GetSygnaturaGivesTheKeyTextOnlyForTheRequestNumber)
{
    auto destination = std::make_unique<char[]>(TRANSAKCJE_SYGNATURA_SIZE);
    // Filled with non-zero bytes, so the zeros checked after the key text must have been written
    // by the library.
    std::fill_n(destination.get(), TRANSAKCJE_SYGNATURA_SIZE, '\xaa');
    ASSERT_EQ(lib.getSygnatura(kNumber, destination.get()), 0);
    const std::string keyText = KeyTextByOpenssl(kTransakcjeDefaultAnswer, kNumber);
    EXPECT_EQ(keyText.size(), 9u);
    EXPECT_EQ(std::string(destination.get()), keyText);
    for (int i = static_cast<int>(keyText.size()); i < TRANSAKCJE_SYGNATURA_SIZE; ++i)
        ASSERT_EQ(destination[i], 0) << i;

    const int32_t others[] = {
        0, -1, 1, kNumber - 1, kNumber + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (int32_t other : others) {
        std::fill_n(destination.get(), TRANSAKCJE_SYGNATURA_SIZE, '\xaa');
        EXPECT_EQ(lib.getSygnatura(other, destination.get()), -1) << other;
        // A refused number still clears the whole destination, so a caller who ignores the result
        // reads an empty text and no old bytes.
        for (int i = 0; i < TRANSAKCJE_SYGNATURA_SIZE; ++i)
            ASSERT_EQ(destination[i], 0) << other << " at " << i;
    }
    EXPECT_EQ(lib.getSygnatura(kNumber, nullptr), -1);
}

TEST_F(TransakcjeLibrary, GetSygnaturaStaysWithinItsDestination)
{
    // The longest key text a stored answer can hold fills 255 bytes and the
    // terminating zero; a longer answer is an unusable setting. The
    // destination is exactly 256 bytes on the heap, so a write past it
    // stops the sanitizer.
    const std::string longest(255, 'k');
    // Both answers are enciphered under 42, the number set below; under another number they would
    // not decipher to these texts.
    const std::string answer255 = transakcje::EncipherKeyText(longest, 42);
    const std::string answer256 = transakcje::EncipherKeyText(longest + "k", 42);
    ScopedSetting numberSetting(kTransakcjeNumberSetting, "42");
    auto destination = std::make_unique<char[]>(TRANSAKCJE_SYGNATURA_SIZE);
    {
        ScopedSetting answerSetting(kTransakcjeAnswerSetting, answer255.c_str());
        ASSERT_EQ(lib.getSygnatura(42, destination.get()), 0);
        EXPECT_EQ(std::string(destination.get(), TRANSAKCJE_SYGNATURA_SIZE), longest + '\0');
    }
    {
        ScopedSetting answerSetting(kTransakcjeAnswerSetting, answer256.c_str());
        EXPECT_EQ(lib.getSygnatura(42, destination.get()), -1);
        EXPECT_EQ(std::string(destination.get(), TRANSAKCJE_SYGNATURA_SIZE), std::string(256, '\0'));
        // The same unusable answer is a plain -1 from getSygnatura, but the string routines tell
        // it apart as a settings error.
        EXPECT_EQ(Koduj("x", 42).status, TRANSAKCJE_BAD_SETTINGS);
    }
    {
        // A key text with a zero byte ends there, as the caller reads it.
        ScopedSetting answerSetting(kTransakcjeAnswerSetting,
                                    transakcje::EncipherKeyText(std::string("ab\0cd", 5), 42).c_str());
        ASSERT_EQ(lib.getSygnatura(42, destination.get()), 0);
        // The bytes after the embedded zero must not leak into the destination: "cd" is replaced
        // by zeros.
        EXPECT_EQ(std::string(destination.get(), 6), std::string("ab\0\0\0\0", 6));
        const auto encoded = Koduj("tekst", 42);
        ASSERT_EQ(encoded.status, TRANSAKCJE_OK);
        // The string cipher takes its key from the same shortened text, so both routines agree on
        // what the key text is.
        EXPECT_EQ(encoded.text, transakcje::EncipherString("tekst", "ab"));
    }
}

TEST_F(TransakcjeLibrary, StringsRoundTripUnderTheRequestNumber)
{
    const std::string texts[] = {
        "", "a", "haslo12", "haslo123", "haslo1234", "Zażółć gęślą jaźń 🗺", std::string(1000, 'x')};
    for (const auto& text : texts) {
        const auto encoded = Koduj(text.c_str(), kNumber);
        ASSERT_EQ(encoded.status, TRANSAKCJE_OK) << text;
        const std::string& base64 = *encoded.text;
        // The last block always carries a count, so a text of whole blocks gains another: 7 bytes
        // give 8, while 8 and 9 give 16. In Base64 those are 12 and 24 characters.
        const std::size_t cipherBytes = (text.size() / 8 + 1) * 8;
        EXPECT_EQ(base64.size(), (cipherBytes + 2) / 3 * 4) << text;
        EXPECT_EQ(base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(Koduj(text.c_str(), kNumber).text, base64) << "the same text, the same cipher text";
        const auto decoded = Dekoduj(base64.c_str(), kNumber);
        ASSERT_EQ(decoded.status, TRANSAKCJE_OK) << text;
        EXPECT_EQ(decoded.text, text);
    }
}

TEST_F(TransakcjeLibrary, StringCipherMatchesOpensslUnderTheKeyText)
{
    // Independent of the library: the key text from openssl, the Blowfish
    // key from SHA-256 of it, the blocks enciphered by openssl.
    auto expected = [](const std::string& text, const std::string& keyText) {
        // The first 32 of the 64 hex digits are 16 bytes, the length of the Blowfish key.
        const std::string keyHex = ToHex(transakcje::Sha256(keyText)).substr(0, 32);
        return transakcje::Base64Encode(
            FromHex(OpensslHex(ToHex(transakcje::PadLastBlock(text)), "enc -provider legacy -provider default "
                                                                      "-bf-ecb -nopad -K " +
                                                                          keyHex)));
    };
    const std::string keyText = KeyTextByOpenssl(kTransakcjeDefaultAnswer, kNumber);
    const std::string text = "tajne hasło";
    EXPECT_EQ(Koduj(text.c_str(), kNumber).text, expected(text, keyText));
    // Any other number enciphers under the key of the empty key text.
    EXPECT_EQ(Koduj(text.c_str(), 7).text, expected(text, ""));
}

TEST_F(TransakcjeLibrary, StringsNeedTheSameKeyBothWays)
{
    for (const char* text : {"", "haslo", "Zażółć gęślą jaźń", "0123456789abcdef"}) {
        const auto underRequest = Koduj(text, kNumber);
        ASSERT_EQ(underRequest.status, TRANSAKCJE_OK);
        for (int32_t other : {0, kNumber + 1, -kNumber}) {
            const auto wrong = Dekoduj(underRequest.text->c_str(), other);
            // A wrong key is noticed only because the deciphered bytes break the rules for the
            // last block or the text. The inputs are fixed, so the outcome is the same on every
            // run.
            EXPECT_EQ(wrong.status, TRANSAKCJE_BAD_DATA) << text << " / " << other;
        }
        const auto underOther = Koduj(text, 5);
        ASSERT_EQ(underOther.status, TRANSAKCJE_OK);
        EXPECT_NE(underOther.text, underRequest.text);
        EXPECT_EQ(Dekoduj(underOther.text->c_str(), kNumber).status, TRANSAKCJE_BAD_DATA) << text;
        // Every number but the request number shares the empty key text.
        EXPECT_EQ(Dekoduj(underOther.text->c_str(), 6).text, text);
    }
}

TEST_F(TransakcjeLibrary, DekodujStringRefusesMalformedText)
{
    const auto key = transakcje::StringCipherKey(KeyTextByOpenssl(kTransakcjeDefaultAnswer, kNumber));
    // Enciphers chosen blocks under the right key, so a refusal comes from the block contents and
    // not from the Base64 or the key.
    auto enciphered = [&key](const std::string& blocksHex) {
        return transakcje::Base64Encode(transakcje::BlowfishEcbEncrypt(key, FromHex(blocksHex)));
    };
    const std::string cases[] = {
        "",    // no block
        "abc", // not Base64
        "!!!!!!!!!!!!",
        "Zm9vYmFy", // six bytes: not a whole block
        transakcje::Base64Encode(transakcje::Bytes(12, 1)),
        enciphered("6162636465666708"),       // count 8
        enciphered("61626364656667ff"),       // count 255
        enciphered("6100000000000101"),       // filler not zero
        enciphered("6100620000000003"),       // a zero byte in the text
        enciphered("ff00000000000001"),       // not UTF-8
        enciphered("c500000000000001"),       // UTF-8 cut short
        enciphered("6162636465666768"),       // no last block with its count
        " " + enciphered("6100000000000001"), // white space
    };
    for (const auto& text : cases)
        EXPECT_EQ(Dekoduj(text.c_str(), kNumber).status, TRANSAKCJE_BAD_DATA) << text;
    // The same helper with a well-formed block is accepted, which shows that the refusals above
    // are not caused by the way the inputs are built.
    EXPECT_EQ(Dekoduj(enciphered("6100000000000001").c_str(), kNumber).text, "a");
}

TEST_F(TransakcjeLibrary, StringRoutinesRefuseBadArguments)
{
    EXPECT_EQ(Koduj(nullptr, kNumber).status, TRANSAKCJE_BAD_ARGUMENT);
    EXPECT_EQ(Dekoduj(nullptr, kNumber).status, TRANSAKCJE_BAD_ARGUMENT);
    EXPECT_EQ(lib.kodujString("a", kNumber, nullptr), TRANSAKCJE_BAD_ARGUMENT);
    EXPECT_EQ(lib.dekodujString("a", kNumber, nullptr), TRANSAKCJE_BAD_ARGUMENT);
    // A text that is not UTF-8 could not come back out: refuse it going in.
    EXPECT_EQ(Koduj("\xff\xfe", kNumber).status, TRANSAKCJE_BAD_ARGUMENT);
    // 0xe9 opens a three-byte sequence in UTF-8, and here the text ends before the other two
    // bytes.
    EXPECT_EQ(Koduj("caf\xe9", kNumber).status, TRANSAKCJE_BAD_ARGUMENT);
}

TEST_F(TransakcjeLibrary, DekodujStringSurvivesRandomInput)
{
    // Random cipher texts of whole blocks must be refused or give UTF-8;
    // the sanitizers watch every read.
    std::mt19937 gen(20261213);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        // Every fourth input has any length from 0 to 39 bytes; the others are one to five whole
        // blocks, so they get past the length check.
        const std::size_t size = (i % 4 == 0) ? gen() % 40 : 8 * (1 + gen() % 5);
        transakcje::Bytes bytes(size);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(gen());
        const std::string base64 = transakcje::Base64Encode(bytes);
        const auto result = Dekoduj(base64.c_str(), (i % 2) ? kNumber : 3);
        if (result.status == TRANSAKCJE_OK) {
            ++accepted;
            EXPECT_TRUE(transakcje::IsUtf8(*result.text));
        } else {
            EXPECT_EQ(result.status, TRANSAKCJE_BAD_DATA);
        }
    }
    // A last byte of 7 leaves no filler to check, so about one block in 256 passes, some 12 of
    // 3000, and the text must then also be UTF-8.
    EXPECT_LT(accepted, 30) << "random blocks should almost never pass as a cipher text";
}

TEST_F(TransakcjeLibrary, SettingsOverrideTheBuiltInValues)
{
    // Another installation: its own request number and stored answer.
    const int32_t otherNumber = -77;
    // The answer is enciphered under the number it belongs to, so the two settings have to be
    // changed together.
    const std::string otherAnswer = transakcje::EncipherKeyText("inny klucz", otherNumber);
    // Made before the settings change, to show that a text from one installation is refused in
    // another and readable again once the settings are back.
    const auto underDefault = Koduj("haslo", kNumber);
    ASSERT_EQ(underDefault.status, TRANSAKCJE_OK);
    {
        ScopedSetting numberSetting(kTransakcjeNumberSetting, "-77");
        ScopedSetting answerSetting(kTransakcjeAnswerSetting, otherAnswer.c_str());
        EXPECT_EQ(TransakcjeConstants().Number, otherNumber);
        char destination[TRANSAKCJE_SYGNATURA_SIZE];
        ASSERT_EQ(lib.getSygnatura(otherNumber, destination), 0);
        EXPECT_EQ(std::string(destination), "inny klucz");
        EXPECT_EQ(lib.getSygnatura(kNumber, destination), -1);
        const auto encoded = Koduj("haslo", otherNumber);
        ASSERT_EQ(encoded.status, TRANSAKCJE_OK);
        EXPECT_EQ(encoded.text, transakcje::EncipherString("haslo", "inny klucz"));
        EXPECT_EQ(Dekoduj(encoded.text->c_str(), otherNumber).text, "haslo");
        EXPECT_EQ(Dekoduj(underDefault.text->c_str(), otherNumber).status, TRANSAKCJE_BAD_DATA);
    }
    EXPECT_EQ(Dekoduj(underDefault.text->c_str(), kNumber).text, "haslo");
}

TEST_F(TransakcjeLibrary, UnusableSettingsStopEveryRoutine)
{
    // Covers zero, negative, non-numeric and empty values, trailing characters, and numbers too
    // big for 32 bits: 2147483648 is one past the largest.
    const std::pair<const char*, const char*> settings[] = {
        {kTransakcjeModulusSetting, "0"},          {kTransakcjeModulusSetting, "-5"},
        {kTransakcjeModulusSetting, "abc"},        {kTransakcjeModulusSetting, ""},
        {kTransakcjeModulusSetting, "2147483648"}, {kTransakcjeModulusSetting, "7 "},
        {kTransakcjeNumberSetting, "12x"},         {kTransakcjeNumberSetting, "99999999999"},
        {kTransakcjeAnswerSetting, "not base64"},  {kTransakcjeAnswerSetting, ""},
        {kTransakcjeAnswerSetting, "Zh=="},
    };
    for (const auto& [name, value] : settings) {
        // Lives for one round of the loop, so each bad value is tried alone with the other
        // settings at their built-in values.
        ScopedSetting setting(name, value);
        const std::string where = std::string(name) + "=" + value;
        std::vector<uint8_t> bytes(4, 0);
        const auto constants = TransakcjeConstants();
        // Stray bits in the answer only show when the library decodes it.
        if (std::string(value) != "Zh==") {
            EXPECT_FALSE(constants.Valid) << where;
            EXPECT_EQ(constants.InvalidSetting, name);
            // A bad number or answer stops the buffer routines too, although the XOR stream
            // depends only on the position and the modulus.
            EXPECT_EQ(lib.kodujBufor(bytes.data(), 4, 0, ""), TRANSAKCJE_BAD_SETTINGS) << where;
            EXPECT_EQ(lib.dekodujBufor(bytes.data(), 4, 0, ""), TRANSAKCJE_BAD_SETTINGS) << where;
            EXPECT_EQ(bytes, std::vector<uint8_t>(4, 0));
        }
        EXPECT_EQ(Koduj("haslo", kNumber).status, TRANSAKCJE_BAD_SETTINGS) << where;
        // This text is valid Base64 for eight zero bytes, one whole block, so the settings must be
        // reported before the data is judged.
        EXPECT_EQ(Dekoduj("AAAAAAAAAAA=", kNumber).status, TRANSAKCJE_BAD_SETTINGS) << where;
        char destination[TRANSAKCJE_SYGNATURA_SIZE];
        EXPECT_EQ(lib.getSygnatura(kNumber, destination), -1) << where;
    }
}
