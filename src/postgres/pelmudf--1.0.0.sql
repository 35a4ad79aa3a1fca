-- pelmudf: the PelmUdf functions, with the names Firebird databases call them by
-- (PostgreSQL folds PL_SOUNDEX to pl_soundex, so queries move unchanged).
--
-- Every function is STRICT (NULL gives NULL, where Firebird gives '' and 0) and PARALLEL SAFE
-- (no state between calls, so parallel workers and remote servers may run it), and IMMUTABLE
-- (the same value always gives the same answer, so it can serve an expression index), but for
-- the date codes of a timestamptz: its date depends on the session's time zone, so they are
-- STABLE.

\echo Use "CREATE EXTENSION pelmudf" to load this file. \quit

-- The phonetic key of a text: four characters per distinct word key, '' when none.
CREATE FUNCTION pl_soundex(text) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_soundex' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- 1 when a sixteen-digit card number has a correct Luhn check digit, else 0.
CREATE FUNCTION validacartao(text) RETURNS integer
    AS 'MODULE_PATHNAME', 'validacartao' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- 1 when a nine-character CELESC number has a correct modulus-11 check digit, else 0.
CREATE FUNCTION validacelesc(text) RETURNS integer
    AS 'MODULE_PATHNAME', 'validacelesc' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- A year-month-day text as day, month, four-digit year: '2007-05-24' gives '24052007'.
CREATE FUNCTION pl_codedate(text) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- As pl_codedate with a two-digit year: '2007-05-24' gives '240507'.
CREATE FUNCTION pl_codedate2(text) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate2' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The date codes of a date or timestamp: the code of its ISO text ('2007-05-24'), whatever
-- the session's DateStyle, where date::text follows it ('24/05/2007' under 'SQL, DMY'). A
-- quoted literal still takes the text form.
CREATE FUNCTION pl_codedate(date) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate_date' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION pl_codedate2(date) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate2_date' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION pl_codedate(timestamp) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate_timestamp' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION pl_codedate2(timestamp) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate2_timestamp' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- A timestamptz by its date in the session's time zone (TimeZone).
CREATE FUNCTION pl_codedate(timestamptz) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate_timestamptz' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION pl_codedate2(timestamptz) RETURNS text
    AS 'MODULE_PATHNAME', 'pl_codedate2_timestamptz' LANGUAGE C STABLE STRICT PARALLEL SAFE;

-- An SQL_ASCII database hands the functions its bytes as Windows-1252 text, so a name stored
-- there as UTF-8 keys as its bytes, unlike in any other host.
DO $$
BEGIN
    IF current_setting('server_encoding') = 'SQL_ASCII' THEN
        RAISE WARNING 'pelmudf: database "%" has encoding SQL_ASCII: its text is read byte by byte as Windows-1252, so a name stored as UTF-8 keys differently from every other host (Munoz with an n-tilde gives M200, not M520)', current_database()
            USING HINT = 'Keep the data in a database created with ENCODING ''UTF8'' (or ''WIN1252'', where the bytes are Windows-1252).';
    END IF;
END
$$;
