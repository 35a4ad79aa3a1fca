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
