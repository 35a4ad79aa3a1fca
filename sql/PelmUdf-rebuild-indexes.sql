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
 * statement as quoted identifiers.
 */

SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE INDEX_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
BEGIN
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
