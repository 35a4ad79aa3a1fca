-- pelmudf 1.0: the PelmUdf functions, with the names Firebird databases call them by
-- (PostgreSQL folds PL_SOUNDEX to pl_soundex, so queries move unchanged).
--
-- Every function is IMMUTABLE (the same text always gives the same answer, so it can serve an
-- expression index), STRICT (NULL gives NULL, where Firebird gives '' and 0) and PARALLEL SAFE
-- (no state between calls, so parallel workers and distributed nodes may run it).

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
