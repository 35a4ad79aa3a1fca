/*
 * PelmUdf: rebuilds every active index whose expression calls one of the module's functions.
 *     isql-fb -bail -q -i PelmUdf-rebuild-indexes.sql localhost:/path/to/database.fdb
 *
 * To switch a database between the legacy and the UDR declarations, do not use it: use
 * PelmUdf-migrate-to-udr.sql (or -utf8) and PelmUdf-migrate-to-legacy.sql, which switch and
 * build the indexes again in one step. After a switch from the legacy declarations, a rebuild
 * in place kills Firebird 3 (seen on 3.0.11) when another attachment runs a statement it had
 * prepared before the switch.
 *
 * It is for declaring the UDR form again over the UDR form (PelmUdf-udr.sql over itself):
 * Firebird 3 keeps the attachment that declared a function again from using an index computed
 * by it until the index is rebuilt; its searches fall to full scans (PLAN ... NATURAL),
 * silently. Rebuilding the index, which here is ALTER INDEX ... ACTIVE on an index that is
 * already active, ends that for every attachment. Inactive indexes are left as they are; the
 * keys do not change, so nothing else needs to.
 *
 * The indexes are found in RDB$DEPENDENCIES (an index on an expression, type 6, depending on a
 * function, type 15) over the functions declared from the module (MODULE_NAME 'PelmUdf', or an
 * EXTERNAL NAME in 'pelmudf_udr'), whatever their SQL names; the indexes' names go into the
 * statement as quoted identifiers, on Firebird 6 with their schemas ("APP"."CUSTOMER_KEY").
 */

SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE INDEX_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED VARCHAR(260) CHARACTER SET UTF8;
BEGIN
    -- Firebird 6: every schema's indexes, each by its schema and name; an index of the same name
    -- in another schema is another index. The query reads the schema columns that the system
    -- tables of older versions lack, so it is prepared only there.
    IF (CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                  POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 6)
    THEN BEGIN
        FOR EXECUTE STATEMENT
            'SELECT DISTINCT ''"'' || REPLACE(TRIM(I.RDB$SCHEMA_NAME), ''"'', ''""'') || ''"."''
                 || REPLACE(TRIM(I.RDB$INDEX_NAME), ''"'', ''""'') || ''"''
             FROM RDB$DEPENDENCIES D
             JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = D.RDB$DEPENDENT_NAME
                 AND I.RDB$SCHEMA_NAME = D.RDB$DEPENDENT_SCHEMA_NAME
             JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
                 AND F.RDB$SCHEMA_NAME = D.RDB$DEPENDED_ON_SCHEMA_NAME
                 AND F.RDB$PACKAGE_NAME IS NULL
             WHERE D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
               AND NOT (I.RDB$INDEX_NAME STARTING WITH ''RDB$TEMP_DEPEND'')
               AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                    OR (F.RDB$ENGINE_NAME = ''UDR''
                        AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))
               AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0'
            INTO :QUALIFIED
        DO
            EXECUTE STATEMENT 'ALTER INDEX ' || QUALIFIED || ' ACTIVE';
        EXIT;
    END
    FOR SELECT DISTINCT TRIM(D.RDB$DEPENDENT_NAME)
        FROM RDB$DEPENDENCIES D
        JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = D.RDB$DEPENDENT_NAME
        JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
            AND F.RDB$PACKAGE_NAME IS NULL
        WHERE D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
          AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
        INTO :INDEX_NAME
    DO
        EXECUTE STATEMENT 'ALTER INDEX "' || REPLACE(INDEX_NAME, '"', '""') || '" ACTIVE';
END^
SET TERM ; ^
COMMIT;
