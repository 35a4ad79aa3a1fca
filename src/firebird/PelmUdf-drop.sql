/*
 * PelmUdf: removes the functions that the declaration scripts declare, in either form: the
 * legacy one (PelmUdf.sql, PelmUdf-delfile.sql) and the UDR one (PelmUdf-udr.sql,
 * PelmUdf-udr-utf8.sql, PelmUdf-udr-delfile.sql).
 *     isql-fb -bail -q -i PelmUdf-drop.sql localhost:/path/to/database.fdb
 *
 * First remove what uses the functions: Firebird refuses to drop a function while an index
 * computed by it, a view, a procedure, a trigger or a computed column calls it (-there are 1
 * dependencies), and with -bail the script stops there. So the script lists them first, each
 * by its own name (a view's or table's column as TABLE.COLUMN), with its kind in words and
 * how to remove it. The same query lists them at any time.
 *
 * The functions are those declared from the module, whatever their SQL names: legacy ones with
 * MODULE_NAME 'PelmUdf', UDR ones with an EXTERNAL NAME in 'pelmudf_udr'. So the script needs
 * no change when the module gains a function, and one that is not declared is skipped: it can
 * run in any database, and again. On Firebird 6 that holds for every schema: the functions are
 * found, listed and dropped as SCHEMA.NAME, and so is what uses them.
 */

SELECT DISTINCT
    CAST(COALESCE(TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME),
                  TRIM(D.RDB$DEPENDENT_NAME)) AS VARCHAR(127)) AS USED_BY,
    CAST(CASE D.RDB$DEPENDENT_TYPE
        WHEN 6 THEN 'index (DROP INDEX)'
        WHEN 1 THEN 'view (DROP VIEW)'
        WHEN 3 THEN IIF(R.RDB$VIEW_BLR IS NULL, 'computed column (ALTER TABLE ... DROP)',
                        'view column (DROP VIEW ' || TRIM(RF.RDB$RELATION_NAME) || ')')
        WHEN 5 THEN 'procedure (DROP PROCEDURE)'
        WHEN 2 THEN IIF(T.RDB$SYSTEM_FLAG = 5,
                        'check option of view ' || TRIM(T.RDB$RELATION_NAME) || ' (DROP VIEW)',
                        'trigger or check constraint on ' || TRIM(T.RDB$RELATION_NAME))
        WHEN 15 THEN 'function (DROP FUNCTION)'
        WHEN 18 THEN 'package (DROP PACKAGE)'
        WHEN 19 THEN 'package body (DROP PACKAGE BODY)'
        ELSE 'object of kind ' || D.RDB$DEPENDENT_TYPE END AS VARCHAR(127)) AS KIND,
    CAST(TRIM(D.RDB$DEPENDED_ON_NAME) AS VARCHAR(63)) AS FUNCTION_USED
FROM RDB$DEPENDENCIES D
LEFT JOIN RDB$RELATION_FIELDS RF ON D.RDB$DEPENDENT_TYPE = 3
    AND RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME
LEFT JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
LEFT JOIN RDB$TRIGGERS T ON D.RDB$DEPENDENT_TYPE = 2
    AND T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME
JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
WHERE D.RDB$DEPENDED_ON_TYPE = 15
  AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
       OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
  -- Firebird 6 is listed by the block below, with each name's schema
  AND CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) < 6;

/* The same list on Firebird 6, each name as SCHEMA.NAME: the same names in two schemas are two
 * lines. Its system tables have the schema columns that older ones lack, so the query is
 * prepared only there. What Firebird 6 leaves of a computed index dropped while it was active
 * (a row RDB$TEMP_DEPEND_..., which keeps its dependency on the function and cannot be dropped)
 * is named by its table, with the way out. */
SET TERM ^ ;
EXECUTE BLOCK RETURNS (USED_BY VARCHAR(191) CHARACTER SET UTF8, KIND VARCHAR(160) CHARACTER SET UTF8,
                       FUNCTION_USED VARCHAR(127) CHARACTER SET UTF8) AS
BEGIN
    IF (CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                  POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 6)
    THEN
        FOR EXECUTE STATEMENT '
SELECT DISTINCT
    CASE WHEN D.RDB$DEPENDENT_NAME STARTING WITH ''RDB$TEMP_DEPEND''
         THEN TRIM(TD.RDB$DEPENDED_ON_SCHEMA_NAME) || ''.'' || TRIM(TD.RDB$DEPENDED_ON_NAME)
         ELSE COALESCE(TRIM(RF.RDB$SCHEMA_NAME) || ''.'' || TRIM(RF.RDB$RELATION_NAME) || ''.''
                           || TRIM(RF.RDB$FIELD_NAME),
                       TRIM(D.RDB$DEPENDENT_SCHEMA_NAME) || ''.'' || TRIM(D.RDB$DEPENDENT_NAME)) END,
    CASE WHEN D.RDB$DEPENDENT_NAME STARTING WITH ''RDB$TEMP_DEPEND''
        THEN ''what Firebird 6 keeps of an index computed on this table, dropped while active: ''
             || ''only a gbak backup and restore removes it''
    ELSE CASE D.RDB$DEPENDENT_TYPE
        WHEN 6 THEN ''index (DROP INDEX)''
        WHEN 1 THEN ''view (DROP VIEW)''
        WHEN 3 THEN IIF(R.RDB$VIEW_BLR IS NULL, ''computed column (ALTER TABLE ... DROP)'',
                        ''view column (DROP VIEW '' || TRIM(RF.RDB$SCHEMA_NAME) || ''.''
                        || TRIM(RF.RDB$RELATION_NAME) || '')'')
        WHEN 5 THEN ''procedure (DROP PROCEDURE)''
        WHEN 2 THEN IIF(T.RDB$SYSTEM_FLAG = 5,
                        ''check option of view '' || TRIM(T.RDB$SCHEMA_NAME) || ''.''
                        || TRIM(T.RDB$RELATION_NAME) || '' (DROP VIEW)'',
                        ''trigger or check constraint on '' || TRIM(T.RDB$SCHEMA_NAME) || ''.''
                        || TRIM(T.RDB$RELATION_NAME))
        WHEN 15 THEN ''function (DROP FUNCTION)''
        WHEN 18 THEN ''package (DROP PACKAGE)''
        WHEN 19 THEN ''package body (DROP PACKAGE BODY)''
        ELSE ''object of kind '' || D.RDB$DEPENDENT_TYPE END END,
    TRIM(D.RDB$DEPENDED_ON_SCHEMA_NAME) || ''.'' || TRIM(D.RDB$DEPENDED_ON_NAME)
FROM RDB$DEPENDENCIES D
LEFT JOIN RDB$RELATION_FIELDS RF ON D.RDB$DEPENDENT_TYPE = 3
    AND RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME
    AND RF.RDB$FIELD_SOURCE_SCHEMA_NAME = D.RDB$DEPENDENT_SCHEMA_NAME
LEFT JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
    AND R.RDB$SCHEMA_NAME = RF.RDB$SCHEMA_NAME
LEFT JOIN RDB$TRIGGERS T ON D.RDB$DEPENDENT_TYPE = 2
    AND T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME AND T.RDB$SCHEMA_NAME = D.RDB$DEPENDENT_SCHEMA_NAME
LEFT JOIN RDB$DEPENDENCIES TD ON D.RDB$DEPENDENT_NAME STARTING WITH ''RDB$TEMP_DEPEND''
    AND TD.RDB$DEPENDENT_NAME = D.RDB$DEPENDENT_NAME
    AND TD.RDB$DEPENDENT_SCHEMA_NAME = D.RDB$DEPENDENT_SCHEMA_NAME AND TD.RDB$DEPENDED_ON_TYPE = 0
JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
    AND F.RDB$SCHEMA_NAME = D.RDB$DEPENDED_ON_SCHEMA_NAME AND F.RDB$PACKAGE_NAME IS NULL
WHERE D.RDB$DEPENDED_ON_TYPE = 15
  AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
       OR (F.RDB$ENGINE_NAME = ''UDR'' AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))'
            INTO :USED_BY, :KIND, :FUNCTION_USED
        DO
            SUSPEND;
END^
SET TERM ; ^

SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED VARCHAR(260) CHARACTER SET UTF8;
BEGIN
    -- Firebird 6: every schema's functions, each dropped by its schema and name.
    IF (CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                  POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 6)
    THEN BEGIN
        FOR EXECUTE STATEMENT
            'SELECT ''"'' || REPLACE(TRIM(F.RDB$SCHEMA_NAME), ''"'', ''""'') || ''"."''
                 || REPLACE(TRIM(F.RDB$FUNCTION_NAME), ''"'', ''""'') || ''"''
             FROM RDB$FUNCTIONS F
             WHERE F.RDB$PACKAGE_NAME IS NULL
               AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                    OR (F.RDB$ENGINE_NAME = ''UDR''
                        AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))'
            INTO :QUALIFIED
        DO
            EXECUTE STATEMENT 'DROP FUNCTION ' || QUALIFIED;
        EXIT;
    END
    FOR SELECT TRIM(F.RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS F
        WHERE F.RDB$PACKAGE_NAME IS NULL
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
        INTO :NAME
    DO
        EXECUTE STATEMENT 'DROP FUNCTION "' || REPLACE(NAME, '"', '""') || '"';
END^
SET TERM ; ^
COMMIT;
