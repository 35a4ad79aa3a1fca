// The do-nothing function the PostgreSQL benchmark holds pl_soundex against (echo.so):
// echo(text) declared exactly as the extension declares pl_soundex (C, IMMUTABLE STRICT
// PARALLEL SAFE), reading its text as pl_soundex does and handing back a copy, as pl_soundex
// hands back its key.
extern "C" {
#include <postgres.h>
// postgres.h must come first.
#include <fmgr.h>
#include <utils/builtins.h>
#if PG_VERSION_NUM >= 160000
#include <varatt.h>
#endif

PG_MODULE_MAGIC;
PG_FUNCTION_INFO_V1(echo);

Datum echo(PG_FUNCTION_ARGS) {
    const text* argument = PG_GETARG_TEXT_PP(0);
    PG_RETURN_TEXT_P(cstring_to_text_with_len(VARDATA_ANY(argument),
                                              static_cast<int>(VARSIZE_ANY_EXHDR(argument))));
}
}
