#pragma once
// The exports of libTransakcje.so, looked up by name with dlsym.
//
// The library scrambles map files that are stored scrambled and enciphers
// the database passwords that report files keep. Its values (scramble
// modulus, request number, stored answer) come from transakcje_constants.h.
//
// Calling rules: texts go in and out as UTF-8 C strings; a text that the
// library returns was allocated with malloc and the caller frees it with
// free. No exception leaves the library: every routine but Inicjuj answers a
// status, which the program turns into its own message.
//
// What each routine computes:
//
// KodujBufor / DekodujBufor (buffer b, length n, file position p): each
//   byte is XORed with the low byte of (p + i + 1) mod M, the remainder
//   taking the dividend's sign, computed in 64 bits. The two routines are
//   one operation, its own inverse; since a byte's value depends only on
//   its position, a file can be processed in pieces at their positions.
//
// GetSygnatura (number, 256-byte destination): when the number is the
//   request number, the stored answer is Base64-decoded and deciphered with
//   AES-192 in CFB-8 mode into the key text of the string cipher, copied to
//   the destination with a terminating zero. The AES key is the SHA-1
//   digest of the number's decimal text followed by four zero bytes; the
//   initial vector is the all-zero block enciphered under that key.
//
// KodujString / DekodujString (text, number): Blowfish in ECB mode with a
//   128-bit key, the first 16 bytes of SHA-256 of the key text that
//   GetSygnatura(number) gives (the empty text for any other number). The
//   text's bytes go in 8-byte blocks; a last block is always added that
//   holds the remaining 0 to 7 bytes, zero filler, and the count of those
//   bytes in its final byte. The cipher text is written in Base64 with the
//   standard alphabet and '=' padding (RFC 4648), without line breaks.
//   DekodujString refuses anything that does not decode to such blocks with
//   zero filler and a UTF-8 text without zero bytes, which also turns away
//   a wrong key in all but a negligible share of cases.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRANSAKCJE_EXPORT __attribute__((visibility("default")))

// The destination of GetSygnatura: 255 bytes of text and a zero.
#define TRANSAKCJE_SYGNATURA_SIZE 256

// The library's own text for a failed buffer routine.
#define TRANSAKCJE_BUFFER_ERROR_TEXT "Błąd w kodowaniu"

enum TTransakcjeStatus {
    TRANSAKCJE_OK = 0,
    // A null pointer, a negative length, a position whose buffer would run
    // past the largest file position, or a text that is not UTF-8.
    TRANSAKCJE_BAD_ARGUMENT = 1,
    // Not a text that KodujString produced under this number's key.
    TRANSAKCJE_BAD_DATA = 2,
    TRANSAKCJE_NO_MEMORY = 3,
    // A setting of transakcje_constants.h holds an unusable value.
    TRANSAKCJE_BAD_SETTINGS = 4
};

typedef void (*TInicjujProc)(void* caller, const char* text);
typedef int32_t (*TKodujBuforProc)(void* buffer, int32_t length, int64_t position, const char* key);
typedef int32_t (*TDekodujBuforProc)(void* buffer, int32_t length, int64_t position, const char* key);
typedef int32_t (*TGetSygnaturaProc)(int32_t number, char* destination);
typedef int32_t (*TKodujStringProc)(const char* text, int32_t number, char** result);
typedef int32_t (*TDekodujStringProc)(const char* base64, int32_t number, char** result);

// Keeps a copy of the text until the library is unloaded; the caller
// argument is not used.
TRANSAKCJE_EXPORT void Inicjuj(void* caller, const char* text);
// The key argument is not used and may be null.
TRANSAKCJE_EXPORT int32_t KodujBufor(void* buffer, int32_t length, int64_t position, const char* key);
TRANSAKCJE_EXPORT int32_t DekodujBufor(void* buffer, int32_t length, int64_t position, const char* key);
// 0 and the key text for the request number; -1 and 256 zero bytes for any
// other number (and -1 without writing when the destination is null).
TRANSAKCJE_EXPORT int32_t GetSygnatura(int32_t number, char* destination);
// *result is set to null first, and to a malloc'd text on TRANSAKCJE_OK.
TRANSAKCJE_EXPORT int32_t KodujString(const char* text, int32_t number, char** result);
TRANSAKCJE_EXPORT int32_t DekodujString(const char* base64, int32_t number, char** result);

#ifdef __cplusplus
}
#endif
