#pragma once
// The computations behind the exports of libTransakcje.so, free of the C
// boundary so that they can be checked against published test vectors.
// transakcje.h says what each export computes with them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transakcje {

using Bytes = std::vector<uint8_t>;
using Aes192Key = std::array<uint8_t, 24>;
using AesBlock = std::array<uint8_t, 16>;
using BlowfishKey = std::array<uint8_t, 16>;

inline constexpr std::size_t kBlowfishBlock = 8;

// XORs data[i] with the low byte of (position + i + 1) mod modulus. The
// caller guarantees modulus > 0 and that position + size does not overflow.
void Scramble(uint8_t* data, std::size_t size, int64_t position, int32_t modulus);

std::array<uint8_t, 20> Sha1(std::string_view data);
std::array<uint8_t, 32> Sha256(std::string_view data);

AesBlock Aes192EncryptBlock(const Aes192Key& key, const AesBlock& block);
Bytes Aes192Cfb8Encrypt(const Aes192Key& key, const AesBlock& iv, const Bytes& data);
Bytes Aes192Cfb8Decrypt(const Aes192Key& key, const AesBlock& iv, const Bytes& data);

// ECB over whole blocks; the size must be a multiple of kBlowfishBlock.
Bytes BlowfishEcbEncrypt(const BlowfishKey& key, const Bytes& data);
Bytes BlowfishEcbDecrypt(const BlowfishKey& key, const Bytes& data);

// RFC 4648, standard alphabet, '=' padding, no line breaks.
std::string Base64Encode(const Bytes& data);
// Only the canonical encoding of some bytes is accepted: no white space, no
// missing or extra padding, no stray bits in the last character.
std::optional<Bytes> Base64Decode(std::string_view text);

// The key text of the string cipher from the stored answer, for the given
// request number; nothing when the answer is not Base64.
std::optional<std::string> DecipherKeyText(std::string_view answer, int32_t requestNumber);
// The inverse, to make a stored answer for a chosen key text.
std::string EncipherKeyText(std::string_view keyText, int32_t requestNumber);

BlowfishKey StringCipherKey(std::string_view keyText);

// Whole blocks of the text's bytes and a last block carrying the remaining
// 0 to 7 bytes, zero filler and their count in its final byte.
Bytes PadLastBlock(std::string_view text);
// The inverse; nothing unless the size is a positive multiple of the block,
// the count is at most 7 and the filler is zero.
std::optional<std::string> UnpadLastBlock(const Bytes& blocks);

std::string EncipherString(std::string_view text, std::string_view keyText);
// Nothing when the text is not what EncipherString makes under this key
// text, or does not decipher to UTF-8 without zero bytes.
std::optional<std::string> DecipherString(std::string_view base64, std::string_view keyText);

bool IsUtf8(std::string_view text);

} // namespace transakcje
