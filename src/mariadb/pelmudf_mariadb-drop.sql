-- Removes PelmUdf's functions from MariaDB (and MySQL). Drop the triggers that keep key columns
-- first: a trigger that calls a dropped function fails every write to its table.
DROP FUNCTION IF EXISTS pl_soundex;
DROP FUNCTION IF EXISTS validacartao;
DROP FUNCTION IF EXISTS validacelesc;
DROP FUNCTION IF EXISTS validacpf;
DROP FUNCTION IF EXISTS validacnpj;
DROP FUNCTION IF EXISTS pl_codedate;
DROP FUNCTION IF EXISTS pl_codedate2;
DROP FUNCTION IF EXISTS pl_version;
