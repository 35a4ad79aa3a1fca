-- PelmUdf's functions in MariaDB (and MySQL): run once per server, by a user with the INSERT
-- privilege on mysql.func, after pelmudf_mariadb.so is in the server's plugin_dir
-- (SELECT @@plugin_dir). Loadable functions belong to the server, not to a database; they are
-- kept in mysql.func and loaded again at every start.
--
-- Every function but pl_version() takes one text and gives NULL for NULL. Text that is valid UTF-8 is read as
-- UTF-8, any other as latin1 (Windows-1252); CONVERT(x USING utf8mb4) around the argument
-- makes that certain. No file deletion is declared: a statement cannot remove files.

-- The phonetic key of a text: 'José da Silva' gives 'J200S410'. A string of at most the
-- argument's length plus one; a trigger keeps it in an indexed column (see docs/mariadb.md).
CREATE FUNCTION IF NOT EXISTS pl_soundex RETURNS STRING SONAME 'pelmudf_mariadb.so';

-- 1 when a sixteen-digit card number passes the Luhn check, else 0. The number as text: an
-- integer argument is refused.
CREATE FUNCTION IF NOT EXISTS validacartao RETURNS INTEGER SONAME 'pelmudf_mariadb.so';

-- 1 when a nine-character CELESC number has its modulus 11 check digit, else 0.
CREATE FUNCTION IF NOT EXISTS validacelesc RETURNS INTEGER SONAME 'pelmudf_mariadb.so';

-- 1 when a CPF (11 digits, or NNN.NNN.NNN-NN) has its two modulus-11 check digits, else 0:
-- '111.444.777-35' gives 1. As text: an integer argument is refused (it lost leading zeros).
CREATE FUNCTION IF NOT EXISTS validacpf RETURNS INTEGER SONAME 'pelmudf_mariadb.so';

-- 1 when a CNPJ (12 characters 0-9 or A-Z and two check digits, bare or XX.XXX.XXX/XXXX-DD)
-- has its two modulus-11 check digits, else 0: '12.ABC.345/01DE-35' gives 1; lower case 0.
CREATE FUNCTION IF NOT EXISTS validacnpj RETURNS INTEGER SONAME 'pelmudf_mariadb.so';

-- A year-month-day date as day, month and four-digit year: '2007-05-24' gives '24052007'.
-- A DATE value works too, as its text.
CREATE FUNCTION IF NOT EXISTS pl_codedate RETURNS STRING SONAME 'pelmudf_mariadb.so';

-- The same with a two-digit year: '2007-05-24' gives '240507'.
CREATE FUNCTION IF NOT EXISTS pl_codedate2 RETURNS STRING SONAME 'pelmudf_mariadb.so';

-- What this server's module is, with no argument: the library's version and the generation of
-- its key rules, '1.1.0 keys-1'. Servers whose answers end in the same keys-N give the same
-- keys: SELECT pl_version(); on each node of a cluster, each replica and each Spider backend.
CREATE FUNCTION IF NOT EXISTS pl_version RETURNS STRING SONAME 'pelmudf_mariadb.so';
