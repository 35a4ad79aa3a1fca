/*
 * PelmUdf: declarations of the module's functions as Firebird UDR functions, for UTF8
 * databases. For databases without a character set (NONE) or in WIN1252 use PelmUdf-udr.sql:
 * a column of no character set that holds Windows-1252 bytes is not valid UTF-8, and Firebird
 * refuses it on the way to a UTF8 parameter (Malformed string).
 *
 * Run this script in each database that uses the functions; it can be run again, and over the
 * legacy declarations of PelmUdf.sql it turns them into these in place (but see
 * PelmUdf-migrate-to-udr.sql, which also compiles again the triggers that call them):
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-udr-utf8.sql localhost:/path/to/database.fdb
 * The module libpelmudf_udr.so must sit in the folder the UDR engine loads from (plugins/udr
 * of the Firebird installation, set by its plugins.conf).
 *
 * WARNING: with an index computed by a UDR function, every released Firebird dies when its
 * garbage collector thread removes a deleted or updated row of that table. Before creating
 * one, set GCPolicy = cooperative for the database (see the Firebird guide). At its end the
 * script lists, under WARNING, each index computed by the functions that the database's
 * setting does not make safe, with the way out (PelmUdf-key-columns.sql).
 *
 * The answers are those of the legacy declarations for every input, so a database moved from
 * one form to the other keeps every stored key: the same sizes, NULL gives '' from the text
 * functions and 0 from the validators, and a text ends at its first NUL character.
 *
 * Text is declared CHARACTER SET UTF8 and converted by the module itself, not by Firebird:
 * a character that Windows-1252 has gives the key it gives through the legacy declarations;
 * a Latin letter that it lacks counts as its base letter (Ł as L, ę as e, ő as o, ș as s) and
 * any other character as '?'. So every text gets a key, where a declaration in WIN1252 makes
 * Firebird refuse a name such as Łukasz Wałęsa (Cannot transliterate character between
 * character sets), and with it every INSERT into a table indexed by the key. Sizes are in
 * characters, as declared; each character gives one byte to the functions.
 *
 * Results stay CHARACTER SET WIN1252, the bytes the functions give, as in the legacy
 * declarations: a key compares the same in both forms, and goes byte for byte into a key
 * column of CHARACTER SET WIN1252, one byte a character (as UTF8, the 1024-character result
 * would take up to 4096 bytes), which a UTF8 connection reads back as the key itself.
 *
 * The functions keep no state and give the same answer for the same text: DETERMINISTIC.
 */


/* PL_SOUNDEX
 * The phonetic key of a text, such as a full name: four characters (a letter and three digits)
 * per distinct word key, in the order the words come:
 *     SELECT NAME FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX('JOSE DA SYLVA')
 * Sizes: up to 1024 characters in; the result can never exceed 1024, since every word that
 * yields a key takes at least four characters of the text with its space (see PelmUdf.sql).
 * A longer argument is refused by Firebird with a string truncation error.
 *
 * Key columns: these sizes are chosen so that no stored key changes. The key goes into a column
 * set by a trigger, with an ordinary index on it (see the Firebird guide); a text of n
 * characters gives a key of at most n + 1, so NAME VARCHAR(n) is keyed in NAME_KEY
 * VARCHAR(n + 1) CHARACTER SET WIN1252, the result's own character set, which holds every key
 * (not only A to Z and digits: after a dropped H, Ana Höfelmann gives A500ö145), one byte a
 * character, n + 1 bytes of index key: 101 for NAME VARCHAR(100), which fits any page size.
 * The largest, VARCHAR(1024) (the column that PelmUdf-key-columns.sql gives an index computed
 * by PL_SOUNDEX(NAME)),
 * fits pages of 8 KB and more (Firebird 3's default). A smaller declared result would turn the
 * keys of long texts into errors; a larger argument would cost every call (the engine moves the
 * declared size for each row) and its keys would not fit an index either. So a column longer
 * than 1024 characters is keyed by PL_SOUNDEX(SUBSTRING(NAME FROM 1 FOR 1024)): a longer value
 * would fail the INSERT.
 * NULL gives ''.
 */
CREATE OR ALTER FUNCTION PL_SOUNDEX (TEXT VARCHAR(1024) CHARACTER SET UTF8)
    RETURNS VARCHAR(1024) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;


/* VALIDACARTAO
 * 1 when a sixteen-digit card number has a correct Luhn check digit, otherwise 0. Blanks
 * around the number are ignored; inner blanks or any other character give 0.
 * Sizes: up to 255 characters in. NULL gives 0.
 */
CREATE OR ALTER FUNCTION VALIDACARTAO (NUM VARCHAR(255) CHARACTER SET UTF8)
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!validacartao' ENGINE UDR;


/* VALIDACELESC
 * 1 when a nine-character CELESC number (eight digits and a modulus-11 check digit) is
 * correct, otherwise 0. Blanks around the number are ignored.
 * Sizes: up to 255 characters in. NULL gives 0.
 */
CREATE OR ALTER FUNCTION VALIDACELESC (NUM VARCHAR(255) CHARACTER SET UTF8)
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!validacelesc' ENGINE UDR;


/* VALIDACPF
 * 1 when a CPF, eleven digits or the mask NNN.NNN.NNN-NN (exactly that punctuation), has its
 * two modulus-11 check digits right, otherwise 0: '111.444.777-35' gives 1. Eleven equal
 * digits give 0. Blanks around the number are ignored.
 * Sizes: up to 255 characters in. NULL gives 0.
 */
CREATE OR ALTER FUNCTION VALIDACPF (NUM VARCHAR(255) CHARACTER SET UTF8)
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!validacpf' ENGINE UDR;


/* VALIDACNPJ
 * 1 when a CNPJ, twelve characters 0-9 or A-Z and two check digits, bare or in the mask
 * XX.XXX.XXX/XXXX-DD, has its two modulus-11 check digits right, otherwise 0: the
 * alphanumeric '12.ABC.345/01DE-35' and '11.222.333/0001-81' give 1. Lower-case letters,
 * fourteen equal characters and any other form give 0. Blanks around are ignored.
 * Sizes: up to 255 characters in. NULL gives 0.
 */
CREATE OR ALTER FUNCTION VALIDACNPJ (NUM VARCHAR(255) CHARACTER SET UTF8)
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!validacnpj' ENGINE UDR;


/* PL_CODEDATE
 * A date written year-month-day as day, month and four-digit year: '2007-05-24' gives
 * '24052007'. Fixed positions (day 9-10, month 6-7, year 1-4), not checked.
 * Sizes: up to 64 characters in, room for a timestamp; the result has at most 8.
 * NULL gives ''.
 */
CREATE OR ALTER FUNCTION PL_CODEDATE (D VARCHAR(64) CHARACTER SET UTF8)
    RETURNS VARCHAR(8) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!pl_codedate' ENGINE UDR;


/* PL_CODEDATE2
 * As PL_CODEDATE with a two-digit year: '2007-05-24' gives '240507'.
 * Sizes: up to 64 characters in; the result has at most 6. NULL gives ''.
 */
CREATE OR ALTER FUNCTION PL_CODEDATE2 (D VARCHAR(64) CHARACTER SET UTF8)
    RETURNS VARCHAR(6) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!pl_codedate2' ENGINE UDR;


/* PL_VERSION
 * What this server's module is, with no argument: the library's version and the generation of
 * its key rules, as '1.1.0 keys-1'. Two servers whose answers end in the same keys-N give the
 * same keys, so a replica, a standby or a restored copy is checked in one query:
 *     SELECT PL_VERSION() FROM RDB$DATABASE
 * An error there ("module not found", "entry point not found") says the module is missing on
 * this server; see "Replicas, clusters and shards" in the Firebird guide.
 * Sizes: no argument; the result is ASCII, at most 32 characters. The same answer for as long
 * as the module is loaded: DETERMINISTIC.
 */
CREATE OR ALTER FUNCTION PL_VERSION
    RETURNS VARCHAR(32) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME 'pelmudf_udr!pl_version' ENGINE UDR;


/* Who may call them: every user, as every user may call the engine's own functions (UPPER,
 * SUBSTRING). Firebird 3 and later check EXECUTE on a declared function, in both forms, for
 * every user but its owner, also where a trigger calls it: without these, a user with only
 * SELECT and INSERT on a table keyed by a trigger could neither insert nor search (no
 * permission for EXECUTE access to FUNCTION PL_SOUNDEX). These functions only compute;
 * PL_DELFILE is never granted here. To narrow it, REVOKE EXECUTE ON FUNCTION ... FROM PUBLIC
 * and grant it to a role, or to the key columns' triggers (see the Firebird guide). Running
 * the script again grants to PUBLIC again.
 */
GRANT EXECUTE ON FUNCTION PL_SOUNDEX TO PUBLIC;
GRANT EXECUTE ON FUNCTION VALIDACARTAO TO PUBLIC;
GRANT EXECUTE ON FUNCTION VALIDACELESC TO PUBLIC;
GRANT EXECUTE ON FUNCTION VALIDACPF TO PUBLIC;
GRANT EXECUTE ON FUNCTION VALIDACNPJ TO PUBLIC;
GRANT EXECUTE ON FUNCTION PL_CODEDATE TO PUBLIC;
GRANT EXECUTE ON FUNCTION PL_CODEDATE2 TO PUBLIC;
GRANT EXECUTE ON FUNCTION PL_VERSION TO PUBLIC;

COMMIT;

/* Indexes computed by the functions, each named with the way out, unless the database collects
 * its garbage cooperatively (GCPolicy read from RDB$CONFIG on Firebird 4 and later, where the
 * user may read it; on Firebird 3 stated by the DBA as PelmUdf-migrate-to-udr.sql says). Nothing
 * is changed here. */
SET TERM ^ ;
EXECUTE BLOCK RETURNS (WARNING VARCHAR(1000) CHARACTER SET UTF8) AS
    DECLARE GC_POLICY VARCHAR(255);
BEGIN
    IF (CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
            POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 4) THEN BEGIN
        EXECUTE STATEMENT 'SELECT MAX(TRIM(RDB$CONFIG_VALUE)) FROM RDB$CONFIG '
            || 'WHERE RDB$CONFIG_NAME = ''GCPolicy''' INTO :GC_POLICY;
        WHEN ANY DO GC_POLICY = NULL;
    END
    IF (LOWER(COALESCE(GC_POLICY, '')) = 'cooperative'
        OR (GC_POLICY IS NULL AND RDB$GET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE') = 'yes')) THEN
        EXIT;
    FOR SELECT DISTINCT 'index ' || TRIM(I.RDB$INDEX_NAME) || ' on ' || TRIM(I.RDB$RELATION_NAME)
               || ' is computed by a UDR function: the garbage collector kills the server on '
               || 'it, turn it into a key column (PelmUdf-key-columns.sql), or set GCPolicy = '
               || 'cooperative for this database (see the Firebird guide)'
        FROM RDB$INDICES I
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
            AND D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
        JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
            AND F.RDB$PACKAGE_NAME IS NULL
        WHERE F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'
        INTO :WARNING
    DO
        SUSPEND;
END^
SET TERM ; ^
