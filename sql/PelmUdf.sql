/*
 * PelmUdf: declarations of the module's functions for Firebird.
 *
 * Run this script in each database that uses the functions:
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf.sql localhost:/path/to/database.fdb
 * It declares with DECLARE EXTERNAL FUNCTION, which fails on a second run (Function ... already
 * exists): to declare again, run PelmUdf-drop.sql first.
 * The module must sit in a directory that the server's UdfAccess setting allows (see README).
 * MODULE_NAME 'PelmUdf' finds PelmUdf.so on Linux and PelmUdf.dll on Windows.
 *
 * WARNING: the engine calls a legacy function exactly as its declaration says, and nothing in
 * the module can check it. A declaration that does not match the module (another argument or
 * result type, BY VALUE for a text) can crash the server or hand out its memory, whatever the
 * module does: a CSTRING result declared over ValidaCPF took a Firebird 3 server down, a BIGINT
 * BY VALUE one over Pl_Soundex gives a pointer. Only the declarations below match the module.
 * Prefer the UDR form (PelmUdf-udr-utf8.sql, PelmUdf-udr.sql), whose module refuses a wrong
 * declaration; keep UdfAccess = Restrict with the module's one folder; and grant no application
 * user CREATE FUNCTION (see the Firebird guide, What the legacy form cannot protect against).
 *
 * Every text argument and result is declared CHARACTER SET WIN1252: the functions work on
 * Windows-1252 bytes, and the declaration makes Firebird transliterate to them from whatever
 * character set the database or column uses (UTF8 included). Without it, José from a UTF8
 * database would reach the function as UTF-8 bytes and get a wrong key.
 *
 * Arguments are declared NULL: a NULL value reaches the function as a null pointer, which it
 * reads as the empty text. So NULL gives '' from the text functions and 0 from the validators.
 *
 * Results are the module's own storage; Firebird copies them, and nothing is declared FREE_IT.
 */


/* Not on Firebird 6: there a legacy function declares, then fails at prepare ("Data type
 * unknown", its new metadata cache: Firebird's tracker #9086), and an INTEGER BY VALUE result or
 * an index computed by one crashes the server. So on 6 the script stops here, before it declares
 * anything (SET BAIL ON: even when isql was not given -bail). Declare the UDR form there:
 * PelmUdf-udr-utf8.sql or PelmUdf-udr.sql (see the Firebird guide). */
SET BAIL ON;
SET TERM ^;
EXECUTE BLOCK AS
    DECLARE ENGINE VARCHAR(30);
    DECLARE REASON VARCHAR(120);
    DECLARE NUMBER INTEGER;
BEGIN
    ENGINE = RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION');
    IF (CAST(SUBSTRING(ENGINE FROM 1 FOR POSITION('.' IN ENGINE) - 1) AS INTEGER) >= 6) THEN
    BEGIN
        -- An exception of its own carries the reason, created here and gone with the statement
        -- that fails, in PUBLIC whatever the session's search path (none can be made in SYSTEM).
        BEGIN
            EXECUTE STATEMENT 'CREATE EXCEPTION PUBLIC.PELMUDF_LEGACY_REFUSED ''''';
            WHEN ANY DO
            BEGIN
                -- None can be made here (a user without the right): the error of a namespace
                -- RDB$SET_CONTEXT does not know quotes a shorter reason (a conversion error
                -- would quote a few dozen characters of it).
                REASON = 'PelmUdf: Firebird ' || ENGINE || ' runs no legacy UDF soundly, '
                    || 'nothing was declared: declare the UDR form';
                NUMBER = RDB$SET_CONTEXT(REASON, 'PELMUDF', '');
            END
        END
        EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXCEPTION PUBLIC.PELMUDF_LEGACY_REFUSED ''Firebird ' ||
            ENGINE || ' runs no legacy UDF soundly (declared, they fail with Data type unknown ' ||
            'or crash the server): nothing was declared. Declare the UDR form instead, ' ||
            'PelmUdf-udr-utf8.sql or PelmUdf-udr.sql (see the Firebird guide).''; END';
    END
END^
SET TERM ;^


/* PL_SOUNDEX
 * The phonetic key of a text, such as a full name: four characters (a letter and three digits)
 * per distinct word key, in the order the words come. Names that sound alike get equal keys,
 * so a key column can be indexed and searched instead of the spellings:
 *     SELECT NAME FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX('JOSE DA SYLVA')
 *
 * Sizes: up to 1024 characters in, which holds any name or address line. The result can never
 * exceed 1024 either: the function appends a space to the trimmed text, so n characters give at
 * most n + 1 to cut into words, and every word that yields a key takes at least four of them (a
 * word of three or more characters with its space). At most (n + 1) div 4 keys of four
 * characters is at most n + 1 characters, rounded down to a multiple of 4: 1024 for n = 1024.
 * A longer argument is refused by Firebird with a string truncation error.
 *
 * Indexes: these sizes are chosen so that no stored key changes. The 1024-character result is
 * 1024 bytes of index key: an index COMPUTED BY (PL_SOUNDEX(NAME)) fits pages of 8 KB and more
 * (Firebird 3's default); on 4 KB pages index CAST(PL_SOUNDEX(NAME) AS VARCHAR(n + 1)
 * CHARACTER SET WIN1252), n being the column's length, which every key of the column fits. A
 * smaller declared result would fit 4 KB pages but turn the keys of long texts into errors;
 * a larger argument would cost every call (the engine moves the declared size for each row)
 * and its keys would not fit an index either. So a column longer than 1024 characters is
 * indexed by PL_SOUNDEX(SUBSTRING(NAME FROM 1 FOR 1024)): a longer value would fail the INSERT.
 * NULL gives ''.
 */
DECLARE EXTERNAL FUNCTION PL_SOUNDEX
    CSTRING(1024) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(1024) CHARACTER SET WIN1252
    ENTRY_POINT 'Pl_Soundex' MODULE_NAME 'PelmUdf';


/* VALIDACARTAO
 * 1 when a sixteen-digit card number has a correct Luhn check digit, otherwise 0. Blanks
 * around the number are ignored; inner blanks or any other character give 0.
 * Sizes: up to 255 characters in, generous for any column holding a card number (the number
 * itself must be 16 digits once trimmed).
 * NULL gives 0.
 */
DECLARE EXTERNAL FUNCTION VALIDACARTAO
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'ValidaCartao' MODULE_NAME 'PelmUdf';


/* VALIDACELESC
 * 1 when a nine-character CELESC number (eight digits and a modulus-11 check digit) is
 * correct, otherwise 0. Blanks around the number are ignored.
 * Sizes: up to 255 characters in (the number itself must be 9 characters once trimmed).
 * NULL gives 0.
 */
DECLARE EXTERNAL FUNCTION VALIDACELESC
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'VALIDACELESC' MODULE_NAME 'PelmUdf';


/* VALIDACPF
 * 1 when a CPF, eleven digits or the mask NNN.NNN.NNN-NN (exactly that punctuation), has its
 * two modulus-11 check digits right, otherwise 0: '111.444.777-35' gives 1. Eleven equal
 * digits give 0. Blanks around the number are ignored.
 * Sizes: up to 255 characters in, as the other checks (the number itself is 11 or 14
 * characters once trimmed).
 * NULL gives 0.
 */
DECLARE EXTERNAL FUNCTION VALIDACPF
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'ValidaCPF' MODULE_NAME 'PelmUdf';


/* VALIDACNPJ
 * 1 when a CNPJ, twelve characters 0-9 or A-Z and two check digits, bare or in the mask
 * XX.XXX.XXX/XXXX-DD, has its two modulus-11 check digits right, otherwise 0: the
 * alphanumeric '12.ABC.345/01DE-35' and '11.222.333/0001-81' give 1. Lower-case letters,
 * fourteen equal characters and any other form give 0. Blanks around are ignored.
 * Sizes: up to 255 characters in (the number itself is 14 or 18 characters once trimmed).
 * NULL gives 0.
 */
DECLARE EXTERNAL FUNCTION VALIDACNPJ
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'ValidaCNPJ' MODULE_NAME 'PelmUdf';


/* PL_CODEDATE
 * A date written year-month-day, such as CAST(CURRENT_DATE AS VARCHAR(10)) gives it, as day,
 * month and four-digit year: '2007-05-24' gives '24052007'. The characters are cut from fixed
 * positions (day 9-10, month 6-7, year 1-4) and not checked; a time after the date is ignored.
 * Sizes: up to 64 characters in, room for a timestamp; the result has at most 8.
 * NULL gives ''.
 */
DECLARE EXTERNAL FUNCTION PL_CODEDATE
    CSTRING(64) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(8) CHARACTER SET WIN1252
    ENTRY_POINT 'Pl_CodeDate' MODULE_NAME 'PelmUdf';


/* PL_CODEDATE2
 * As PL_CODEDATE with a two-digit year: '2007-05-24' gives '240507'.
 * Sizes: up to 64 characters in; the result has at most 6.
 * NULL gives ''.
 */
DECLARE EXTERNAL FUNCTION PL_CODEDATE2
    CSTRING(64) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(6) CHARACTER SET WIN1252
    ENTRY_POINT 'Pl_CodeDate2' MODULE_NAME 'PelmUdf';


/* PL_VERSION
 * What this server's module is, with no argument: the library's version and the generation of
 * its key rules, as '1.1.0 keys-1'. Two servers whose answers end in the same keys-N give the
 * same keys, so a replica, a standby or a restored copy is checked in one query:
 *     SELECT PL_VERSION() FROM RDB$DATABASE
 * An error there ("module not found", "entry point not found") says the module is missing on
 * this server, or is older than this function; see "Replicas, clusters and shards" in the
 * Firebird guide.
 * Sizes: no argument; the result is ASCII, at most 32 characters.
 */
DECLARE EXTERNAL FUNCTION PL_VERSION
    RETURNS CSTRING(32) CHARACTER SET WIN1252
    ENTRY_POINT 'Pl_Version' MODULE_NAME 'PelmUdf';


/* Who may call them: every user, as every user may call the engine's own functions (UPPER,
 * SUBSTRING). Firebird 3 and later check EXECUTE on a declared function, in both forms, for
 * every user but its owner, also where a trigger calls it: without these, a user with only
 * SELECT and INSERT on a table keyed by a trigger could neither insert nor search (no
 * permission for EXECUTE access to FUNCTION PL_SOUNDEX). These functions only compute;
 * PL_DELFILE is never granted here. To narrow it, REVOKE EXECUTE ON FUNCTION ... FROM PUBLIC
 * and grant it to a role, or to the key columns' triggers (see the Firebird guide).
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


/* A NONE database holds its text as bytes, which these declarations read as Windows-1252: its
 * applications connect with the connection character set WIN1252 (isql -ch WIN1252,
 * lc_ctype=WIN1252, the driver's charset/encoding option), or NONE only when they send
 * Windows-1252 bytes themselves. An application connected with UTF8 (node-firebird's default,
 * the only mode of some drivers) stores its names as UTF-8 bytes, which then get wrong keys
 * without an error (Descalçarmo keys D246, not D242). So in a NONE database the script lists,
 * under WARNING, each attachment open now, this one included, whose connection character set
 * is another (it cannot see the applications that are not attached). Nothing is changed here.
 * What a database holds: see the Firebird guide ("A database without a character set"). */
SET TERM ^ ;
EXECUTE BLOCK RETURNS (WARNING VARCHAR(1000) CHARACTER SET UTF8) AS
BEGIN
    -- BEGIN none-connection-warning: written in by scripts/generate-migrations
    -- In a database without a character set, each attachment whose connection character set is
    -- neither WIN1252 nor NONE: its names are stored as bytes the functions do not read.
    IF (COALESCE((SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE), 'NONE') <> 'NONE') THEN
        EXIT;
    FOR SELECT 'attachment ' || A.MON$ATTACHMENT_ID
               || IIF(A.MON$ATTACHMENT_ID = CURRENT_CONNECTION, ' (this one', ' ('
                      || TRIM(COALESCE(A.MON$USER, '')) || IIF(COALESCE(A.MON$REMOTE_PROCESS, '') = '',
                      '', ', ' || TRIM(A.MON$REMOTE_PROCESS)))
               || ') connects with ' || TRIM(C.RDB$CHARACTER_SET_NAME) || ' to this database '
               || 'without a character set: the functions read its text as Windows-1252, so '
               || 'names an application stores over such a connection get wrong keys (connect '
               || 'with WIN1252, see the Firebird guide)'
        FROM MON$ATTACHMENTS A
        JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID
        WHERE COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
          AND TRIM(C.RDB$CHARACTER_SET_NAME) NOT IN ('WIN1252', 'NONE')
        ORDER BY A.MON$ATTACHMENT_ID
        INTO :WARNING
    DO
        SUSPEND;
    -- END none-connection-warning
END^
SET TERM ; ^
