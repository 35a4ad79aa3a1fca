-- PelmUdf's functions in MariaDB: run once per server, by a user with the INSERT and SELECT
-- privileges on mysql.func, after pelmudf_mariadb.so is in the server's plugin_dir
-- (SELECT @@plugin_dir). Loadable functions belong to the server, not to a database; they are
-- kept in mysql.func and loaded again at every start. (MySQL has the same CREATE FUNCTION
-- statements below but not the check that comes first.)
--
-- Every function but pl_version() takes one text and gives NULL for NULL. Text that is valid
-- UTF-8 is read as UTF-8, any other as latin1 (Windows-1252); CONVERT(x USING utf8mb4) around
-- the argument makes that certain. No file deletion is declared: a statement cannot remove
-- files.

-- First, a server whose mysql.func lists the functions but that cannot call them is refused,
-- naming them: CREATE FUNCTION IF NOT EXISTS would pass over them, and every call and every
-- trigger that keys a row would go on failing. The server had no module when it started, or it
-- is a Galera node that lacked the module when another node's CREATE FUNCTION replicated to
-- it (the node stays in the cluster with the rows but without the functions). The way out is
-- the module in @@plugin_dir and a restart of this server: the server loads mysql.func's
-- functions only when it starts. A function that answers, or refuses the call with no argument
-- made here, is loaded.
EXECUTE IMMEDIATE 'BEGIN NOT ATOMIC
    DECLARE done INT DEFAULT 0;
    DECLARE listed_name VARCHAR(64);
    DECLARE unloaded VARCHAR(500) DEFAULT '''';
    DECLARE listed CURSOR FOR
        SELECT name FROM mysql.func WHERE dl = ''pelmudf_mariadb.so'' ORDER BY name;
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
    OPEN listed;
    listing: LOOP
        FETCH listed INTO listed_name;
        IF done THEN
            LEAVE listing;
        END IF;
        BEGIN
            -- 1305: no such function; 1046: none, and no database to look for a stored one in
            DECLARE CONTINUE HANDLER FOR 1305, 1046
                SET unloaded = CONCAT(unloaded, '' '', listed_name);
            DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
            EXECUTE IMMEDIATE CONCAT(''DO '', listed_name, ''()'');
        END;
    END LOOP;
    CLOSE listed;
    IF unloaded <> '''' THEN
        SET unloaded = CONCAT(
            ''PelmUdf: mysql.func lists functions this server cannot call:'', unloaded,
            ''. With pelmudf_mariadb.so in @@plugin_dir, restart this server (on Galera: '',
            ''this node), then run this script again.'');
        SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = unloaded;
    END IF;
END';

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
