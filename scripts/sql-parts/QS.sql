-- A name as a quoted identifier after its schema's, where it has one: "APP"."CUSTOMER".
DECLARE FUNCTION QS (SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS,
                     NAME VARCHAR(63) CHARACTER SET UNICODE_FSS)
    RETURNS VARCHAR(261) CHARACTER SET UNICODE_FSS AS
BEGIN
    RETURN IIF(SCHEMA_NAME = '', '', '"' || REPLACE(TRIM(SCHEMA_NAME), '"', '""') || '".')
        || '"' || REPLACE(TRIM(NAME), '"', '""') || '"';
END
