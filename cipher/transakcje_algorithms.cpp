/*
 * Builds two text ciphers out of Nettle's SHA, AES-192, Blowfish and Base64 routines, next to a
 * plain XOR whose mask follows the byte position. On the key text path a request number gives an
 * AES key and initial vector, and the text goes through CFB-8 and then Base64. On the string path
 * the key text is hashed to a Blowfish key, and the text is padded, enciphered in ECB mode and
 * encoded. Deciphering runs each path backwards and returns nothing when a step finds malformed
 * data. No state is kept between calls, so both sides need only the same inputs.
 */
#include "cipher/transakcje_algorithms.h"

#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <cstring>
#include <string.h>

namespace transakcje {

namespace {

// Keys and cipher states do not outlive the call that made them.
template <typename T>
struct Wiped {
    // The wipe covers sizeof value, so T must hold its bytes inline. For a vector or string only
    // the handle would be cleared, not the heap buffer.
    T value{};
    Wiped() = default;
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { explicit_bzero(&value, sizeof value); }
};

// Uses explicit_bzero because a compiler may drop an ordinary memset on a buffer that is about to
// be freed. The length stays as it was.
void WipeBytes(Bytes& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
}

void WipeString(std::string& text)
{
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
}

Bytes Aes192Cfb8(const Aes192Key& key, const AesBlock& iv, const Bytes& data, bool encrypt)
{
    Wiped<aes192_ctx> ctx;
    // CFB runs the block cipher forwards in both directions, so deciphering needs the encryption
    // key schedule too.
    aes192_set_encrypt_key(&ctx.value, key.data());
    // Nettle advances the shift register in place; the copy keeps the caller's initial vector
    // unchanged.
    AesBlock register_ = iv;
    // CFB-8 works byte by byte, so the output is as long as the input and needs no padding: 9
    // bytes in, 9 bytes out.
    Bytes out(data.size());
    auto* cipher = reinterpret_cast<nettle_cipher_func*>(&aes192_encrypt);
    if (encrypt)
        cfb8_encrypt(&ctx.value, cipher, AES_BLOCK_SIZE, register_.data(), data.size(), out.data(), data.data());
    else
        cfb8_decrypt(&ctx.value, cipher, AES_BLOCK_SIZE, register_.data(), data.size(), out.data(), data.data());
    return out;
}

Bytes BlowfishEcb(const BlowfishKey& key, const Bytes& data, bool encrypt)
{
    Wiped<blowfish_ctx> ctx;
    // A weak key still enciphers correctly; the key is derived, not chosen,
    // so there is nothing to do about one but use it.
    (void)blowfish128_set_key(&ctx.value, key.data());
    Bytes out(data.size());
    // Nettle takes whole blocks only. Of 13 bytes, 8 would be ciphered and the last 5 left as
    // zeros in the output, hence the rule that callers pass a multiple of 8.
    const std::size_t whole = data.size() - data.size() % kBlowfishBlock;
    if (encrypt)
        blowfish_encrypt(&ctx.value, whole, out.data(), data.data());
    else
        blowfish_decrypt(&ctx.value, whole, out.data(), data.data());
    return out;
}

// The AES key and initial vector for the stored answer of a request number.
void KeyTextCipher(int32_t requestNumber, Aes192Key& key, AesBlock& iv)
{
    // The decimal text of the number is hashed, sign included, and not its four bytes, so byte
    // order plays no part.
    const auto digest = Sha1(std::to_string(requestNumber));
    // The digest has 20 bytes and the key 24; this sets the last four, which the copy does not
    // reach.
    key.fill(0);
    std::memcpy(key.data(), digest.data(), digest.size());
    // The initial vector is a zero block enciphered under the key, so it follows from the request
    // number and need not be stored with the answer.
    iv = Aes192EncryptBlock(key, AesBlock{});
}

} // namespace

// XOR undoes itself, so a second call with the same position and modulus restores the data. Each
// mask depends only on the byte's own position, so a file can be processed in pieces of any size.
void Scramble(uint8_t* data, std::size_t size, int64_t position, int32_t modulus)
{
    // From position -3 the first two dividends are -2 and -1, giving the masks 0xFE and 0xFF with
    // modulus 251; the second loop then starts at remainder 0.
    std::size_t i = 0;
    // Below zero the remainder follows the dividend's sign; no file position
    // is negative, so this path only keeps the arithmetic exact.
    for (; i < size && position + static_cast<int64_t>(i) + 1 < 0; ++i)
        data[i] ^= static_cast<uint8_t>((position + static_cast<int64_t>(i) + 1) % modulus);
    if (i == size)
        return;
    // From here on the dividend only grows: step the remainder instead of
    // dividing for every byte.
    int64_t remainder = (position + static_cast<int64_t>(i) + 1) % modulus;
    for (; i < size; ++i) {
        data[i] ^= static_cast<uint8_t>(remainder);
        // With modulus 251 the mask after 250 is 0. A modulus above 256 still counts up to its
        // full value, although only the low byte reaches the data.
        if (++remainder == modulus)
            remainder = 0;
    }
}

std::array<uint8_t, 20> Sha1(std::string_view data)
{
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    std::array<uint8_t, 20> digest{};
    sha1_digest(&ctx, digest.size(), digest.data());
    return digest;
}

std::array<uint8_t, 32> Sha256(std::string_view data)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    std::array<uint8_t, 32> digest{};
    sha256_digest(&ctx, digest.size(), digest.data());
    return digest;
}

AesBlock Aes192EncryptBlock(const Aes192Key& key, const AesBlock& block)
{
    Wiped<aes192_ctx> ctx;
    aes192_set_encrypt_key(&ctx.value, key.data());
    AesBlock out{};
    aes192_encrypt(&ctx.value, out.size(), out.data(), block.data());
    return out;
}

Bytes Aes192Cfb8Encrypt(const Aes192Key& key, const AesBlock& iv, const Bytes& data)
{
    return Aes192Cfb8(key, iv, data, true);
}

Bytes Aes192Cfb8Decrypt(const Aes192Key& key, const AesBlock& iv, const Bytes& data)
{
    return Aes192Cfb8(key, iv, data, false);
}

Bytes BlowfishEcbEncrypt(const BlowfishKey& key, const Bytes& data) { return BlowfishEcb(key, data, true); }

Bytes BlowfishEcbDecrypt(const BlowfishKey& key, const Bytes& data) { return BlowfishEcb(key, data, false); }

std::string Base64Encode(const Bytes& data)
{
    // Four characters for every three bytes begun: 9 bytes give 12 characters, 10 give 16. The raw
    // encoder adds no terminator, so the string is exactly filled.
    std::string text(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(text.data(), data.size(), data.data());
    return text;
}

std::optional<Bytes> Base64Decode(std::string_view text)
{
    if (text.size() % BASE64_TEXT_BLOCK_SIZE != 0)
        return std::nullopt;
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // The macro gives an upper bound. Twelve characters reserve 9 bytes, but with two padding
    // characters only 7 are written, so the buffer is cut to the written count afterwards.
    Bytes out(BASE64_DECODE_LENGTH(text.size()));
    std::size_t written = out.size();
    if (!base64_decode_update(&ctx, &written, out.data(), text.size(), text.data()) || !base64_decode_final(&ctx))
        return std::nullopt;
    out.resize(written);
    // The decoder skips white space and ignores stray low bits; only the one
    // canonical spelling of the bytes is a text that this library wrote.
    if (Base64Encode(out) != text)
        return std::nullopt;
    return out;
}

// CFB carries no check value: a wrong request number gives other bytes of the same length, not a
// failure. The caller owns the returned key text and its wiping.
std::optional<std::string> DecipherKeyText(std::string_view answer, int32_t requestNumber)
{
    auto cipherText = Base64Decode(answer);
    if (!cipherText)
        return std::nullopt;
    Wiped<Aes192Key> key;
    Wiped<AesBlock> iv;
    KeyTextCipher(requestNumber, key.value, iv.value);
    Bytes plain = Aes192Cfb8Decrypt(key.value, iv.value, *cipherText);
    std::string keyText(plain.begin(), plain.end());
    WipeBytes(plain);
    return keyText;
}

std::string EncipherKeyText(std::string_view keyText, int32_t requestNumber)
{
    Wiped<Aes192Key> key;
    Wiped<AesBlock> iv;
    KeyTextCipher(requestNumber, key.value, iv.value);
    return Base64Encode(Aes192Cfb8Encrypt(key.value, iv.value, Bytes(keyText.begin(), keyText.end())));
}

BlowfishKey StringCipherKey(std::string_view keyText)
{
    auto digest = Sha256(keyText);
    BlowfishKey key{};
    // Only the first 16 of the 32 digest bytes become the key.
    std::memcpy(key.data(), digest.data(), key.size());
    explicit_bzero(digest.data(), digest.size());
    return key;
}

Bytes PadLastBlock(std::string_view text)
{
    const std::size_t rest = text.size() % kBlowfishBlock;
    // One allocation, so that no unwiped copy of the text is left behind.
    Bytes blocks;
    // A last block is added even when the text fills its blocks: 13 bytes become 16, 16 become 24,
    // and an empty text becomes 8.
    blocks.reserve(text.size() - rest + kBlowfishBlock);
    blocks.assign(text.begin(), text.end());
    blocks.resize(text.size() - rest + kBlowfishBlock, 0);
    // The count is at most 7, so this byte never overwrites text.
    blocks.back() = static_cast<uint8_t>(rest);
    return blocks;
}

std::optional<std::string> UnpadLastBlock(const Bytes& blocks)
{
    if (blocks.empty() || blocks.size() % kBlowfishBlock != 0)
        return std::nullopt;
    const std::size_t rest = blocks.back();
    if (rest >= kBlowfishBlock)
        return std::nullopt;
    // The inverse of the padding size: 16 bytes with a count of 5 give 13. Bytes 13 and 14 must
    // then be zero, and byte 15 is the count itself.
    const std::size_t size = blocks.size() - kBlowfishBlock + rest;
    for (std::size_t i = size; i + 1 < blocks.size(); ++i) {
        if (blocks[i] != 0)
            return std::nullopt;
    }
    return std::string(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(size));
}

// There is no random part, so equal text and key text give an equal result. Text that is not UTF-8
// or holds a zero byte is enciphered here but refused by DecipherString.
std::string EncipherString(std::string_view text, std::string_view keyText)
{
    Wiped<BlowfishKey> key;
    key.value = StringCipherKey(keyText);
    Bytes plain = PadLastBlock(text);
    std::string result = Base64Encode(BlowfishEcbEncrypt(key.value, plain));
    WipeBytes(plain);
    return result;
}

std::optional<std::string> DecipherString(std::string_view base64, std::string_view keyText)
{
    auto cipherText = Base64Decode(base64);
    if (!cipherText || cipherText->empty() || cipherText->size() % kBlowfishBlock != 0)
        return std::nullopt;
    Wiped<BlowfishKey> key;
    key.value = StringCipherKey(keyText);
    Bytes plain = BlowfishEcbDecrypt(key.value, *cipherText);
    auto text = UnpadLastBlock(plain);
    WipeBytes(plain);
    // A wrong key text shows up, if at all, as bad padding or as bytes that fail this test.
    if (text && (text->find('\0') != std::string::npos || !IsUtf8(*text))) {
        WipeString(*text);
        return std::nullopt;
    }
    return text;
}

// Decodes each sequence to its code point, since the bit patterns alone would let overlong forms
// and surrogates through. An empty text passes.
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(text[i]);
        std::size_t extra = 0;
        uint32_t code = 0;
        // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused.
        uint32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Keeps the loop below from reading past the end when a sequence is cut short.
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 2, 130, 8364, which is U+20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace transakcje
