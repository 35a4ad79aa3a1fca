/*
 * PelmUdf: user-defined functions for database hosts.
 *
 * The module (PelmUdf.so on Linux, PelmUdf.dll on Windows) exports the C functions below. Each
 * but Pl_Version takes one NUL-terminated Windows-1252 text; a null pointer counts as the empty
 * text. A returned
 * text belongs to the module: never free it. A computed one stays readable until the same thread
 * calls into the module again; calls on other threads never touch it. No call ever fails towards
 * the host: a bad or unusable argument gives the empty text, 0 or "0".
 *
 *   const char* key = Pl_Soundex("Jos\xE9 da Silva");   // "J200S410"
 *   int32_t ok = ValidaCartao("1234567812345670");      // 1
 *
 * The same holds on every platform and width: the 32-bit and the 64-bit Windows DLL and the
 * Linux module. Each export but Pl_Version takes one pointer (4 or 8 bytes with the width) and returns a
 * pointer or a 32-bit int32_t, which Firebird's INTEGER BY VALUE is on both widths; nothing
 * depends on the size of long or of a pointer. On 32-bit Windows the calling convention is
 * __cdecl with undecorated names; 64-bit Windows has a single convention, which __cdecl names.
 */
#ifndef PELMUDF_H
#define PELMUDF_H

#include <stdint.h>

#if defined(_WIN32)
#define PELMUDF_CALL __cdecl
#define PELMUDF_API
#elif defined(__GNUC__)
#define PELMUDF_CALL
#define PELMUDF_API __attribute__((visibility("default")))
#else
#define PELMUDF_CALL
#define PELMUDF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Deletes the file named by path (surrounding blanks trimmed) when it lies under a folder the
 * machine's administrator listed (/etc/pelmudf/delfile-folders; on Windows the registry value
 * HKLM\SOFTWARE\PelmUdf\DelFileFolders): "1" when deleted, otherwise "0", always "0" without
 * a list. */
PELMUDF_API const char* PELMUDF_CALL Pl_DelFile(const char* path);

/* The phonetic key of a text: four characters per distinct word key, or the empty text. */
PELMUDF_API const char* PELMUDF_CALL Pl_Soundex(const char* text);

/* A year-month-day date as day, month and two-digit year: "2007-05-24" gives "240507". */
PELMUDF_API const char* PELMUDF_CALL Pl_CodeDate2(const char* date);

/* A year-month-day date as day, month and four-digit year: "2007-05-24" gives "24052007". */
PELMUDF_API const char* PELMUDF_CALL Pl_CodeDate(const char* date);

/* 1 when the nine-character CELESC number has a correct modulus-11 check digit, else 0. */
PELMUDF_API int32_t PELMUDF_CALL VALIDACELESC(const char* number);

/* 1 when the sixteen-digit card number has a correct Luhn check digit, else 0. */
PELMUDF_API int32_t PELMUDF_CALL ValidaCartao(const char* number);

/* 1 when the CPF (11 digits, or NNN.NNN.NNN-NN) has correct modulus-11 check digits, else 0. */
PELMUDF_API int32_t PELMUDF_CALL ValidaCPF(const char* number);

/* 1 when the CNPJ (12 characters 0-9 or A-Z and 2 check digits, or XX.XXX.XXX/XXXX-DD) has
   correct modulus-11 check digits, else 0: "12.ABC.345/01DE-35" gives 1. */
PELMUDF_API int32_t PELMUDF_CALL ValidaCNPJ(const char* number);

/* What this module is, with no argument: the library's version and the generation of its key
 * rules, "1.1.0 keys-1". Two modules with the same "keys-N" give the same keys. The text is the
 * module's own and stays readable until the thread calls in again, like any computed text. */
PELMUDF_API const char* PELMUDF_CALL Pl_Version(void);

#ifdef __cplusplus
}
#endif

#endif /* PELMUDF_H */
