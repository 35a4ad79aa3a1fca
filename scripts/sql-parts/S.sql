-- In a query, the column of a system table that holds a row's schema, on Firebird 6; the
-- older system tables have no such column, and there every row is in the same, empty,
-- schema.
DECLARE FUNCTION S (COLUMN_NAME VARCHAR(63)) RETURNS VARCHAR(63) AS
BEGIN
    RETURN IIF(CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                         POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1)
                    AS INTEGER) >= 6, COLUMN_NAME, '''''');
END
