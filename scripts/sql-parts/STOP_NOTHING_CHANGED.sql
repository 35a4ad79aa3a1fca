-- Stops the script, having changed nothing, with the reason: an exception of its own,
-- created here and gone with the statement that fails. On Firebird 6 it is made in PUBLIC,
-- whatever the session's search path (none can be made in SYSTEM); where none can be made
-- at all (a user without the right), the error of a namespace RDB$SET_CONTEXT does not know
-- quotes the reason whole (a conversion error quotes a few dozen characters).
DECLARE PROCEDURE STOP_NOTHING_CHANGED (REASON VARCHAR(8000) CHARACTER SET UTF8) AS
    DECLARE EXCEPTION_NAME VARCHAR(60);
    DECLARE NUMBER INTEGER;
BEGIN
    EXCEPTION_NAME = IIF(CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 6,
        'PUBLIC.', '') || 'PELMUDF_STOPPED_NOTHING_CHANGED';
    BEGIN
        EXECUTE STATEMENT 'CREATE EXCEPTION ' || EXCEPTION_NAME || ' ''''';
        WHEN ANY DO
            NUMBER = RDB$SET_CONTEXT('PELMUDF_STOPPED_NOTHING_CHANGED: ' || LEFT(REASON, 900),
                'PELMUDF', '');
    END
    EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXCEPTION ' || EXCEPTION_NAME || ' '''
        || REPLACE(LEFT(REASON, 1000), '''', '''''') || '''; END';
END
