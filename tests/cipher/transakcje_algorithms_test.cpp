#include "cipher/transakcje_algorithms.h"

#include "cipher_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace transakcje;
using ciphertest::FromHex;
using ciphertest::OpensslHex;
using ciphertest::ToHex;

namespace {

template <std::size_t N>
std::array<uint8_t, N> ArrayFromHex(const std::string& hex)
{
    const auto bytes = FromHex(hex);
    std::array<uint8_t, N> out{};
    EXPECT_EQ(bytes.size(), N) << hex;
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

} // namespace

TEST(TransakcjeAlgorithms, HashesMatchPublishedDigests)
{
    // FIPS 180 examples.
    EXPECT_EQ(ToHex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ToHex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(ToHex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ToHex(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(TransakcjeAlgorithms, Aes192Cfb8MatchesNistVector)
{
    // SP 800-38A, F.3.9 and F.3.10 (CFB8-AES192).
    const auto key = ArrayFromHex<24>("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
    const auto iv = ArrayFromHex<16>("000102030405060708090a0b0c0d0e0f");
    const std::string plainHex = "6bc1bee22e409f96e93d7e117393172aae2d";
    const std::string cipherHex = "cda2521ef0a905ca44cd057cbf0d47a0678a";
    EXPECT_EQ(ToHex(Aes192Cfb8Encrypt(key, iv, FromHex(plainHex))), cipherHex);
    EXPECT_EQ(ToHex(Aes192Cfb8Decrypt(key, iv, FromHex(cipherHex))), plainHex);
    // openssl agrees on a longer text with another key and vector.
    const auto key2 = ArrayFromHex<24>("000102030405060708090a0b0c0d0e0f1011121314151617");
    const auto iv2 = ArrayFromHex<16>("f0e0d0c0b0a090807060504030201000");
    const std::string text = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021";
    EXPECT_EQ(ToHex(Aes192Cfb8Encrypt(key2, iv2, FromHex(text))),
              OpensslHex(text, "enc -aes-192-cfb8 -K " + ToHex(key2) + " -iv " + ToHex(iv2)));
    EXPECT_EQ(ToHex(Aes192EncryptBlock(key2, AesBlock{})),
              OpensslHex(std::string(32, '0'), "enc -aes-192-ecb -nopad -K " + ToHex(key2)));
}

TEST(TransakcjeAlgorithms, BlowfishMatchesEricYoungVectors)
{
    // Eight-byte keys of the ECB table; a key repeated to 16 bytes gives the
    // same schedule, since the schedule cycles through the key bytes.
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    for (const auto& c : cases) {
        const auto key = ArrayFromHex<16>(std::string(c.key) + c.key);
        EXPECT_EQ(ToHex(BlowfishEcbEncrypt(key, FromHex(c.plain))), c.cipher) << c.key;
        EXPECT_EQ(ToHex(BlowfishEcbDecrypt(key, FromHex(c.cipher))), c.plain) << c.key;
    }
    // The 16-byte entry of the variable key length table.
    const auto key = ArrayFromHex<16>("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    EXPECT_EQ(ToHex(BlowfishEcbEncrypt(key, FromHex("fedcba9876543210"))), "93142887ee3be15c");
    // Several blocks in ECB against openssl.
    const std::string text = "00112233445566778899aabbccddeeff0123456789abcdef";
    EXPECT_EQ(ToHex(BlowfishEcbEncrypt(key, FromHex(text))),
              OpensslHex(text, "enc -provider legacy -provider default -bf-ecb -nopad -K " + ToHex(key)));
}

TEST(TransakcjeAlgorithms, Base64FollowsRfc4648)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        const Bytes bytes(plain, plain + std::strlen(plain));
        EXPECT_EQ(Base64Encode(bytes), encoded);
        auto decoded = Base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, bytes);
    }
    const Bytes high = {0xfb, 0xff, 0xbf, 0x00, 0x3e};
    EXPECT_EQ(Base64Encode(high), "+/+/AD4=");
}

TEST(TransakcjeAlgorithms, Base64RejectsAllButCanonicalText)
{
    const char* bad[] = {
        "Zg=",       // not whole quadruples
        "Zh==",      // stray bits in the last character
        "Zm9=",      // the same with one padding character
        "Zm9v\nYmE", // white space that a lenient decoder skips
        "Zm 9",      // the same, at the length of one quadruple
        "Zg==Zg==",  // data after the padding
        "Zm9-",      // the URL alphabet
        "====",      "Z===", "Zm9v\xc3\xa9",
    };
    for (const char* text : bad)
        EXPECT_FALSE(Base64Decode(text)) << text;
}

TEST(TransakcjeAlgorithms, KeyTextCipherMatchesOpenssl)
{
    // The AES key is SHA-1 of the number's decimal text padded with zeros;
    // the initial vector is the zero block enciphered under it.
    const int32_t number = -123456789;
    const std::string keyHex = ToHex(Sha1("-123456789")) + "00000000";
    const std::string ivHex = OpensslHex(std::string(32, '0'), "enc -aes-192-ecb -nopad -K " + keyHex);
    const std::string keyText = "Key text!";
    const std::string expected = OpensslHex(ToHex(keyText), "enc -aes-192-cfb8 -K " + keyHex + " -iv " + ivHex);
    const std::string answer = EncipherKeyText(keyText, number);
    auto decoded = Base64Decode(answer);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(ToHex(*decoded), expected);
    EXPECT_EQ(answer.size(), 12u);
    EXPECT_EQ(DecipherKeyText(answer, number), keyText);
    EXPECT_NE(DecipherKeyText(answer, number + 1), keyText);
    EXPECT_FALSE(DecipherKeyText("not base64", number));
}

TEST(TransakcjeAlgorithms, LastBlockCarriesTheCountOfItsBytes)
{
    struct Case {
        std::string text;
        std::string blocksHex;
    };
    const Case cases[] = {
        {"", "0000000000000000"},
        {"a", "6100000000000001"},
        {"abcdefg", "61626364656667"
                    "07"},
        {"abcdefgh", "6162636465666768"
                     "0000000000000000"},
        {"abcdefghi", "6162636465666768"
                      "6900000000000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(PadLastBlock(c.text)), c.blocksHex) << c.text;
        EXPECT_EQ(UnpadLastBlock(FromHex(c.blocksHex)), c.text) << c.text;
    }
    const char* bad[] = {
        "",                 // no block at all
        "61626364656667",   // not a whole block
        "6162636465666708", // count 8 would reach past the block
        "61626364656667ff", // count far past the block
        "6100000000000101", // filler not zero
        "6162636465666768", // count 0x68 far past the block
        "610000000000000a", // count 10 past the block
    };
    for (const char* hex : bad)
        EXPECT_FALSE(UnpadLastBlock(FromHex(hex))) << hex;
}

TEST(TransakcjeAlgorithms, StringCipherMatchesOpensslBlowfish)
{
    const std::string keyText = "klucz";
    const std::string keyHex = ToHex(Sha256(keyText)).substr(0, 32);
    EXPECT_EQ(ToHex(StringCipherKey(keyText)), keyHex);
    for (const std::string text : {"", "haslo", "Zażółć gęślą jaźń"}) {
        const std::string cipherHex =
            OpensslHex(ToHex(PadLastBlock(text)), "enc -provider legacy -provider default -bf-ecb -nopad -K " + keyHex);
        const std::string base64 = EncipherString(text, keyText);
        EXPECT_EQ(Base64Encode(FromHex(cipherHex)), base64) << text;
        EXPECT_EQ(DecipherString(base64, keyText), text);
        EXPECT_FALSE(DecipherString(base64, "klucz2")) << text;
    }
}

TEST(TransakcjeAlgorithms, Utf8Check)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"ascii", true},
        {"\xc5\xbc\xc3\xb3\xc5\x82w", true}, // żółw
        {"\xf0\x9f\x97\xba", true},          // U+1F5FA
        {"\xc5", false},                     // cut short
        {"\xc0\xaf", false},                 // overlong
        {"\xed\xa0\x80", false},             // surrogate
        {"\xf4\x90\x80\x80", false},         // past U+10FFFF
        {"\xff", false},
        {"a\x80", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsUtf8(text), valid) << ToHex(std::string(text));
}
