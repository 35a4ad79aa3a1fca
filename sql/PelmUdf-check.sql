/*
 * PelmUdf: after a restore (gbak -c) or a move to another server, says whether what the
 * database needs of the module works there, and what to run where it does not:
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-check.sql localhost:/path/to/database.fdb
 *
 * It changes nothing. Each line CHECKED says ok, or what is wrong and what to do; where
 * something is wrong it ends with an error (PELMUDF_CHECK_FAILED, the count of problems), so
 * that isql -bail exits non-zero and a restore script that checks the exit code sees it:
 *   - the database is online (a Firebird 3 restore that failed leaves it in single-user
 *     shutdown; gfix -online normal);
 *   - the functions are declared from the module (PelmUdf, or the UDR module pelmudf_udr),
 *     and PL_SOUNDEX, under whatever name it is declared, loads and keys as it should: a
 *     server without the module fails here (UDR module not loaded, or module name or
 *     entrypoint could not be found), where a Firebird 4 or later restore that went on
 *     without the module leaves every INSERT into a keyed table failing;
 *   - every trigger that calls the functions is active, and every key column's trigger
 *     (PelmUdf-key-columns.sql names it in the column's comment) is there;
 *   - no index of a table keyed so is inactive (a restore that could not build one leaves it
 *     inactive: ALTER INDEX ... ACTIVE builds it; an index made inactive on purpose before the
 *     backup is listed too).
 * The Firebird guide (restoring onto another server) says what a restore without the modules
 * leaves on each version. On Firebird 6 each name is shown with its schema.
 */

SET LIST ON;

SET TERM ^ ;
EXECUTE BLOCK RETURNS (CHECKED VARCHAR(4000) CHARACTER SET UTF8) AS
    -- BEGIN Q, QS, S: written in by scripts/generate-migrations
    -- A name as a quoted identifier.
    DECLARE FUNCTION Q (NAME VARCHAR(63) CHARACTER SET UNICODE_FSS)
        RETURNS VARCHAR(130) CHARACTER SET UNICODE_FSS AS
    BEGIN
        RETURN '"' || REPLACE(TRIM(NAME), '"', '""') || '"';
    END
    -- A name as a quoted identifier after its schema's, where it has one: "APP"."CUSTOMER".
    DECLARE FUNCTION QS (SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS,
                         NAME VARCHAR(63) CHARACTER SET UNICODE_FSS)
        RETURNS VARCHAR(261) CHARACTER SET UNICODE_FSS AS
    BEGIN
        RETURN IIF(SCHEMA_NAME = '', '', '"' || REPLACE(TRIM(SCHEMA_NAME), '"', '""') || '".')
            || '"' || REPLACE(TRIM(NAME), '"', '""') || '"';
    END
    -- In a query, the column of a system table that holds a row's schema, on Firebird 6; the
    -- older system tables have no such column, and there every row is in the same, empty,
    -- schema.
    DECLARE FUNCTION S (COLUMN_NAME VARCHAR(63)) RETURNS VARCHAR(63) AS
    BEGIN
        RETURN IIF(CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                             POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1)
                        AS INTEGER) >= 6, COLUMN_NAME, '''''');
    END
    -- END Q, QS, S
    DECLARE MAJOR INTEGER;
    DECLARE PROBLEMS INTEGER = 0;
    DECLARE SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE SHOWN VARCHAR(130) CHARACTER SET UNICODE_FSS;
    DECLARE LEGACY INTEGER;
    DECLARE DECLARED INTEGER;
    DECLARE KEY_OF_JOSE VARCHAR(1024) CHARACTER SET NONE;
    DECLARE INACTIVE INTEGER;
    DECLARE NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE REASON VARCHAR(1000) CHARACTER SET UTF8;
BEGIN
    MAJOR = CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER);

    IF (EXISTS (SELECT 1 FROM MON$DATABASE WHERE MON$SHUTDOWN_MODE > 0)) THEN BEGIN
        PROBLEMS = PROBLEMS + 1;
        CHECKED = 'PROBLEM: the database is shut down (a restore that failed leaves it so): fix '
            || 'what follows, or restore again with the modules installed, then bring it online '
            || '(gfix -online normal)';
        SUSPEND;
    END

    -- The functions, found through the module they are declared from, whatever their names.
    SELECT COUNT(*) FROM RDB$FUNCTIONS F WHERE F.RDB$PACKAGE_NAME IS NULL
        AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
             OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
        INTO :DECLARED;
    IF (DECLARED = 0) THEN BEGIN
        PROBLEMS = PROBLEMS + 1;
        CHECKED = 'PROBLEM: no function is declared from the module here. After a restore on '
            || 'Firebird 3 without the modules installed, install them (the server''s UDF and '
            || 'plugins/udr folders, see the Firebird guide) and restore the backup again; '
            || 'in a database that never had them, declare them (PelmUdf-udr.sql)';
        SUSPEND;
    END
    FOR EXECUTE STATEMENT 'SELECT TRIM(' || S('RDB$SCHEMA_NAME') || '), TRIM(RDB$FUNCTION_NAME),
            IIF(RDB$ENGINE_NAME IS NULL, 1, 0)
        FROM RDB$FUNCTIONS WHERE RDB$PACKAGE_NAME IS NULL
          AND ((RDB$ENGINE_NAME IS NULL AND TRIM(RDB$MODULE_NAME) = ''PelmUdf''
                AND TRIM(RDB$ENTRYPOINT) = ''Pl_Soundex'')
               OR (RDB$ENGINE_NAME = ''UDR'' AND TRIM(RDB$ENTRYPOINT) = ''pelmudf_udr!pl_soundex''))
        ORDER BY 1, 2'
        INTO :SCHEMA_NAME, :NAME, :LEGACY
    DO BEGIN
        SHOWN = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || NAME;
        -- Firebird 6 runs no legacy UDF soundly: calling one may take the server down.
        IF (MAJOR >= 6 AND LEGACY = 1) THEN BEGIN
            PROBLEMS = PROBLEMS + 1;
            CHECKED = 'PROBLEM: ' || SHOWN || ' is declared in the legacy form, which Firebird '
                || RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') || ' does not run soundly: '
                || 'switch the database to the UDR form (PelmUdf-migrate-to-udr.sql)';
        END ELSE BEGIN
            KEY_OF_JOSE = NULL;
            BEGIN
                EXECUTE STATEMENT 'SELECT ' || QS(SCHEMA_NAME, NAME) || '(''JOSE'') FROM RDB$DATABASE'
                    INTO :KEY_OF_JOSE;
                WHEN ANY DO KEY_OF_JOSE = '(fails)';
            END
            IF (KEY_OF_JOSE = 'J200') THEN
                CHECKED = 'ok: ' || SHOWN || ' loads ('
                    || IIF(LEGACY = 1, CAST('legacy module PelmUdf' AS VARCHAR(30)),
                    'UDR module pelmudf_udr') || ') and keys JOSE as J200';
            ELSE BEGIN
                PROBLEMS = PROBLEMS + 1;
                CHECKED = 'PROBLEM: ' || SHOWN || '(''JOSE'') ' || IIF(KEY_OF_JOSE = '(fails)',
                    'fails: the ' || IIF(LEGACY = 1, CAST('legacy module PelmUdf' AS VARCHAR(30)),
                    'UDR module '
                    || 'pelmudf_udr') || ' does not load here. Install it where this server '
                    || 'looks, readable by the server''s user, and restart the server (see the '
                    || 'Firebird guide''s table of checks); until then every INSERT or UPDATE of '
                    || 'a keyed table fails',
                    'gives ' || COALESCE(KEY_OF_JOSE, 'NULL') || ', not J200: it is declared from '
                    || 'another module or with other parameters; declare it again (PelmUdf-udr.sql '
                    || 'or PelmUdf-udr-utf8.sql, then PelmUdf-rebuild-indexes.sql)');
            END
        END
        SUSPEND;
    END

    -- Each key column's trigger, by the name its comment gives.
    FOR EXECUTE STATEMENT 'SELECT TRIM(' || S('RF.RDB$SCHEMA_NAME') || '),
            TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), RF.RDB$DESCRIPTION
        FROM RDB$RELATION_FIELDS RF
        WHERE RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf key column, kept by the trigger ''
        ORDER BY 1, 2, 3'
        INTO :SCHEMA_NAME, :TABLE_NAME, :NAME, :NOTE
    DO BEGIN
        SHOWN = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || TABLE_NAME || '.' || NAME;
        NOTE = SUBSTRING(NOTE FROM CHAR_LENGTH('PelmUdf key column, kept by the trigger ') + 1);
        NOTE = SUBSTRING(NOTE FROM 1 FOR POSITION(', of the index computed by:' IN NOTE) - 1);
        EXECUTE STATEMENT ('SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :T
            AND RDB$RELATION_NAME = :R AND ' || S('RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (T := CAST(NOTE AS VARCHAR(63) CHARACTER SET UNICODE_FSS), R := TABLE_NAME,
             SCHEMA_NAME := SCHEMA_NAME)
            INTO :DECLARED;
        IF (DECLARED = 0) THEN BEGIN
            PROBLEMS = PROBLEMS + 1;
            CHECKED = 'PROBLEM: the key column ' || SHOWN || ' has lost its trigger ' || NOTE
                || ' (a Firebird 3 restore without the modules leaves it out): install the '
                || 'modules and restore the backup again';
            SUSPEND;
        END
    END

    -- Every trigger that calls the functions, active or not.
    FOR EXECUTE STATEMENT 'SELECT DISTINCT TRIM(' || S('T.RDB$SCHEMA_NAME') || '),
            TRIM(T.RDB$TRIGGER_NAME), COALESCE(T.RDB$TRIGGER_INACTIVE, 0)
        FROM RDB$TRIGGERS T
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME
            AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = ' || S('T.RDB$SCHEMA_NAME') || '
            AND D.RDB$DEPENDENT_TYPE = 2 AND D.RDB$DEPENDED_ON_TYPE = 15
        JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
            AND ' || S('F.RDB$SCHEMA_NAME') || ' = ' || S('D.RDB$DEPENDED_ON_SCHEMA_NAME') || '
            AND F.RDB$PACKAGE_NAME IS NULL
        WHERE (F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
           OR (F.RDB$ENGINE_NAME = ''UDR'' AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!'')
        ORDER BY 1, 2'
        INTO :SCHEMA_NAME, :NAME, :INACTIVE
    DO BEGIN
        SHOWN = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || NAME;
        IF (INACTIVE = 0) THEN
            CHECKED = 'ok: the trigger ' || SHOWN || ' is active';
        ELSE BEGIN
            PROBLEMS = PROBLEMS + 1;
            CHECKED = 'PROBLEM: the trigger ' || SHOWN || ' is inactive: rows stored meanwhile have '
                || 'no key; ALTER TRIGGER ' || QS(SCHEMA_NAME, NAME) || ' ACTIVE, then key them '
                || '(UPDATE the table SET the key column = NULL WHERE it IS NULL)';
        END
        SUSPEND;
    END

    -- The indexes of the tables whose keys the functions compute (those of key columns, of
    -- tables with a trigger calling the functions, and those computed by the functions), and
    -- every inactive one: a Firebird 3 restore without the modules leaves the triggers out,
    -- and nothing then tells a key column made by hand from another.
    FOR EXECUTE STATEMENT 'SELECT TRIM(' || S('I.RDB$SCHEMA_NAME') || '), TRIM(I.RDB$INDEX_NAME),
            TRIM(I.RDB$RELATION_NAME), COALESCE(I.RDB$INDEX_INACTIVE, 0)
        FROM RDB$INDICES I
        WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0
          AND NOT (I.RDB$INDEX_NAME STARTING WITH ''RDB$TEMP_DEPEND'')
          AND (COALESCE(I.RDB$INDEX_INACTIVE, 0) <> 0 OR EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF
                  WHERE RF.RDB$RELATION_NAME = I.RDB$RELATION_NAME
                    AND ' || S('RF.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
                    AND RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf key column, kept by the trigger '')
               OR EXISTS (SELECT 1 FROM RDB$TRIGGERS T
                  JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME
                      AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = ' || S('T.RDB$SCHEMA_NAME')
                      || ' AND D.RDB$DEPENDENT_TYPE = 2 AND D.RDB$DEPENDED_ON_TYPE = 15
                  JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
                      AND ' || S('F.RDB$SCHEMA_NAME') || ' = '
                      || S('D.RDB$DEPENDED_ON_SCHEMA_NAME') || ' AND F.RDB$PACKAGE_NAME IS NULL
                  WHERE T.RDB$RELATION_NAME = I.RDB$RELATION_NAME
                    AND ' || S('T.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
                    AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                         OR (F.RDB$ENGINE_NAME = ''UDR''
                             AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!'')))
               OR EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                  WHERE I.RDB$EXPRESSION_SOURCE IS NOT NULL AND F.RDB$PACKAGE_NAME IS NULL
                    AND I.RDB$EXPRESSION_SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)
                    AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                         OR (F.RDB$ENGINE_NAME = ''UDR''
                             AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))))
        ORDER BY 1, 3, 2'
        INTO :SCHEMA_NAME, :NAME, :TABLE_NAME, :INACTIVE
    DO BEGIN
        SHOWN = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || NAME;
        IF (INACTIVE = 0) THEN
            CHECKED = 'ok: the index ' || SHOWN || ' on ' || TABLE_NAME || ' is active';
        ELSE BEGIN
            PROBLEMS = PROBLEMS + 1;
            CHECKED = 'PROBLEM: the index ' || SHOWN || ' on ' || TABLE_NAME || ' is inactive '
                || '(a restore that could not build it leaves it so; searches scan the table): '
                || 'once the functions load, ALTER INDEX ' || QS(SCHEMA_NAME, NAME) || ' ACTIVE '
                || 'builds it (unless it was made inactive on purpose)';
        END
        SUSPEND;
    END

    IF (PROBLEMS > 0) THEN BEGIN
        -- An exception of its own, gone with the statement that fails: isql -bail exits 1.
        REASON = PROBLEMS || IIF(PROBLEMS = 1, CAST(' problem' AS VARCHAR(10)), ' problems')
            || ' found (the lines '
            || 'PROBLEM above): the database is not ready for the applications';
        EXECUTE STATEMENT 'CREATE EXCEPTION ' || IIF(MAJOR >= 6, 'PUBLIC.', '')
            || 'PELMUDF_CHECK_FAILED ''''';
        EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXCEPTION ' || IIF(MAJOR >= 6, 'PUBLIC.', '')
            || 'PELMUDF_CHECK_FAILED ''' || REASON || '''; END';
    END
    CHECKED = 'everything the database needs of the module works here';
    SUSPEND;
END^
SET TERM ; ^
ROLLBACK;
SET LIST OFF;
