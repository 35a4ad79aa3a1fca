/*
 * PelmUdf: moves a database from the UDR form (PelmUdf-udr.sql, PelmUdf-udr-utf8.sql) back to
 * the legacy one (PelmUdf.sql) in one step, or stops having changed nothing:
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-migrate-to-legacy.sql localhost:/path/to/database.fdb
 *
 * DECLARE EXTERNAL FUNCTION cannot replace a function in place, so the functions are dropped
 * and declared again, and what calls them goes and comes back around them, in one statement
 * and one transaction (a failure at any point leaves the database as it was):
 *   - every trigger of the database's own that calls them (the key columns' triggers of
 *     PelmUdf-key-columns.sql) keeps its name, table, kind and position, and comes back from
 *     its own source; with keys kept in columns by triggers, nothing else changes: no index
 *     is built again and the keys stay where they are;
 *   - every view that calls them is dropped and created again from its own source, with its
 *     column names and the grants others held on it (it comes back owned by the user who runs
 *     the script);
 *   - every index computed by them is dropped and created again with the same name, kind
 *     (UNIQUE, DESCENDING) and keys, and a second transaction writes back what each depends
 *     on. On Firebird 5, which was seen to keep other attachments failing after that (index
 *     unexpectedly deleted), the script stops instead: turn them into key columns first
 *     (PelmUdf-key-columns.sql);
 *   - every grant of EXECUTE on them (to a user, PUBLIC, a role, a trigger, a view...,
 *     with its grant option) is given again, which DROP FUNCTION takes away; a function
 *     declared where none of its name was gets EXECUTE for PUBLIC, as PelmUdf.sql gives it.
 * As PelmUdf-migrate-to-udr.sql, it refuses while another attachment holds a statement,
 * prepared or running, and on Firebird 5 while another attachment is open unless its statement cache is
 * off (see why there). It works on Firebird 3, 4 and 5. On Firebird 6, which runs no legacy UDF
 * soundly, it stops before anything, naming the version: the database keeps the UDR form.
 *
 * First it checks. The legacy form hands the functions Windows-1252 text, and Firebird refuses
 * a character Windows-1252 lacks (Cannot transliterate character between character sets),
 * which the UDR form for UTF8 databases keys. So every stored text that such a trigger, index,
 * computed column or view column takes from a column (of a character set other than NONE,
 * OCTETS and WIN1252) is read, and if any has no Windows-1252 form the script stops with
 * PELMUDF_STOPPED_NOTHING_CHANGED naming each table, column and how many rows. It also stops,
 * naming them, where something it cannot recreate calls the functions: a procedure, a check
 * constraint or a trigger without its source, a table's computed column, another function or
 * a package, anything that uses a view it would drop, or a function declared from the module
 * under a name PelmUdf.sql does not declare. Change or drop those first.
 *
 * The functions and what uses them are found through the module they are declared from (the
 * UDR module 'pelmudf_udr', or 'PelmUdf'), whatever their SQL names; PL_DELFILE is not
 * touched. The declarations are those of PelmUdf.sql, written in by scripts/generate-migrations.
 * A database that declares none of the functions gets them. The legacy module must sit where
 * UdfAccess allows (see PelmUdf.sql); the load check after the switch tells it:
 *     SELECT PL_SOUNDEX('JOSE') FROM RDB$DATABASE;    -- J200
 *
 * On Firebird 3, run it while no application is running statements (attached and idle is
 * fine): a 3.0 server was seen to die at a switch's COMMIT while another attachment prepared
 * and ran, again and again, a search calling PL_SOUNDEX, and the script's checks, which refuse
 * while they see another attachment's statement, cannot see one begun after them (see the
 * Firebird guide).
 *
 * Names read from the system tables enter each statement as quoted identifiers, their quotes
 * doubled, and stored sources as they are: a name cannot change what a statement does.
 */

SET TERM ^ ;
EXECUTE BLOCK AS
    -- BEGIN RUN_ALL, STOP_NOTHING_CHANGED: written in by scripts/generate-migrations
    -- Runs each statement of a list, each as its length, ':' and its text.
    DECLARE PROCEDURE RUN_ALL (LIST BLOB SUB_TYPE TEXT CHARACTER SET UTF8) AS
        DECLARE AT_CHAR INTEGER = 1;
        DECLARE COLON INTEGER;
        DECLARE LENGTH_OF INTEGER;
    BEGIN
        WHILE (AT_CHAR <= CHAR_LENGTH(LIST)) DO BEGIN
            COLON = POSITION(':', LIST, AT_CHAR);
            LENGTH_OF = CAST(SUBSTRING(LIST FROM AT_CHAR FOR COLON - AT_CHAR) AS INTEGER);
            EXECUTE STATEMENT SUBSTRING(LIST FROM COLON + 1 FOR LENGTH_OF);
            AT_CHAR = COLON + 1 + LENGTH_OF;
        END
    END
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
    -- END RUN_ALL, STOP_NOTHING_CHANGED
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMN_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE KIND VARCHAR(40);
    DECLARE FLAGS INTEGER;
    DECLARE TEXT_VALUE VARCHAR(8191) CHARACTER SET UTF8;
    DECLARE WINDOWS_VALUE VARCHAR(8191) CHARACTER SET WIN1252;
    DECLARE ROWS_LACKING INTEGER;
    DECLARE REFUSAL VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE HOLDER_ID BIGINT;
    DECLARE HOLDER_USER VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE HOLDER_PROCESS VARCHAR(255) CHARACTER SET UNICODE_FSS;
    DECLARE HELD INTEGER;
    DECLARE RUNNING INTEGER;
    DECLARE VERSION VARCHAR(30);
    DECLARE MAJOR INTEGER;
    DECLARE CACHE_SIZE VARCHAR(255);
    DECLARE SOURCE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE STATEMENT_TEXT BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    -- The statements that bring the dependents back, each as its length, ':' and its text.
    DECLARE TO_RECREATE BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    -- The declarations of PelmUdf.sql, and the names they declare.
    DECLARE DECLARATIONS BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    DECLARE DECLARED VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE GRANTEE VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE GRANTEE_TYPE INTEGER;
    DECLARE GRANT_OPTION INTEGER;
    -- The grants the functions get once declared, each as its length, ':' and its text.
    DECLARE GRANTS BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
BEGIN
    -- Firebird 6 declares the legacy functions, then fails at prepare on them (Data type
    -- unknown: its new metadata cache, Firebird's tracker #9086), and an INTEGER BY VALUE result
    -- or an index computed by one crashes the server: there the UDR form is the only one.
    VERSION = RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION');
    MAJOR = CAST(SUBSTRING(VERSION FROM 1 FOR POSITION('.' IN VERSION) - 1) AS INTEGER);
    IF (MAJOR >= 6) THEN
        EXECUTE PROCEDURE STOP_NOTHING_CHANGED('Firebird ' || VERSION || ' runs no legacy UDF '
            || 'soundly (declared, they fail with Data type unknown or crash the server): '
            || 'nothing was changed; keep the UDR form, or declare it with '
            || 'PelmUdf-migrate-to-udr.sql');

    -- BEGIN the declarations of PelmUdf.sql, written by scripts/generate-migrations
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION PL_SOUNDEX
    CSTRING(1024) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(1024) CHARACTER SET WIN1252
    ENTRY_POINT ''Pl_Soundex'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_SOUNDEX|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION VALIDACARTAO
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT ''ValidaCartao'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACARTAO|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION VALIDACELESC
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT ''VALIDACELESC'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACELESC|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION VALIDACPF
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT ''ValidaCPF'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACPF|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION VALIDACNPJ
    CSTRING(255) CHARACTER SET WIN1252 NULL
    RETURNS INTEGER BY VALUE
    ENTRY_POINT ''ValidaCNPJ'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACNPJ|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION PL_CODEDATE
    CSTRING(64) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(8) CHARACTER SET WIN1252
    ENTRY_POINT ''Pl_CodeDate'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_CODEDATE|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION PL_CODEDATE2
    CSTRING(64) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(6) CHARACTER SET WIN1252
    ENTRY_POINT ''Pl_CodeDate2'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_CODEDATE2|';
    STATEMENT_TEXT = 'DECLARE EXTERNAL FUNCTION PL_VERSION
    RETURNS CSTRING(32) CHARACTER SET WIN1252
    ENTRY_POINT ''Pl_Version'' MODULE_NAME ''PelmUdf''';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_VERSION|';
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION PL_SOUNDEX TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION VALIDACARTAO TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACARTAO'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION VALIDACELESC TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACELESC'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION VALIDACPF TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACPF'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION VALIDACNPJ TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACNPJ'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION PL_CODEDATE TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_CODEDATE'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION PL_CODEDATE2 TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_CODEDATE2'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION PL_VERSION TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_VERSION'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    -- END the declarations

    -- A function declared from the module under a name of its own would be dropped and not
    -- declared again.
    FOR SELECT TRIM(F.RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS F
        WHERE F.RDB$PACKAGE_NAME IS NULL
          AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
          AND POSITION('|' || TRIM(F.RDB$FUNCTION_NAME) || '|' IN :DECLARED) = 0
        INTO :NAME
    DO
        REFUSAL = REFUSAL || '; the function ' || NAME || ' is declared from the module under '
            || 'a name PelmUdf.sql does not declare: drop it, or declare it again yourself';

    -- What calls the functions and cannot be recreated here.
    FOR SELECT DISTINCT TRIM(D.RDB$DEPENDENT_NAME),
               CASE D.RDB$DEPENDENT_TYPE WHEN 2 THEN 'trigger without source, or check constraint'
                   WHEN 3 THEN 'computed column' WHEN 5 THEN 'procedure'
                   WHEN 15 THEN 'function' WHEN 18 THEN 'package' WHEN 19 THEN 'package body'
                   ELSE 'object of kind ' || D.RDB$DEPENDENT_TYPE END,
               (SELECT FIRST 1 TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME)
                FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME)
        FROM RDB$DEPENDENCIES D
        WHERE D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                  WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
                    AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
                    AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                         OR (F.RDB$ENGINE_NAME = 'UDR'
                             AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
          AND D.RDB$DEPENDENT_TYPE NOT IN (1, 6)
          -- a trigger of the database's own comes back from its source
          AND NOT (D.RDB$DEPENDENT_TYPE = 2 AND EXISTS (SELECT 1 FROM RDB$TRIGGERS T
              WHERE T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME
                AND COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND T.RDB$TRIGGER_SOURCE IS NOT NULL))
          -- a view's computed column and check option go and come back with the view
          AND NOT (D.RDB$DEPENDENT_TYPE = 2 AND EXISTS (SELECT 1 FROM RDB$TRIGGERS T
              WHERE T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME AND T.RDB$SYSTEM_FLAG = 5))
          AND NOT (D.RDB$DEPENDENT_TYPE = 3 AND EXISTS (
              SELECT 1 FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R
                  ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
              WHERE RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME AND R.RDB$VIEW_BLR IS NOT NULL))
        INTO :NAME, :KIND, :COLUMN_NAME
    DO
        REFUSAL = REFUSAL || '; ' || KIND || ' ' || COALESCE(COLUMN_NAME, NAME)
            || ' calls the functions';

    -- What uses a view that would be dropped.
    FOR SELECT DISTINCT TRIM(U.RDB$DEPENDENT_NAME), TRIM(U.RDB$DEPENDED_ON_NAME)
        FROM RDB$DEPENDENCIES U
        JOIN RDB$RELATIONS V ON V.RDB$RELATION_NAME = U.RDB$DEPENDED_ON_NAME
        WHERE U.RDB$DEPENDED_ON_TYPE = 0 AND V.RDB$VIEW_BLR IS NOT NULL
          AND U.RDB$DEPENDENT_NAME <> U.RDB$DEPENDED_ON_NAME
          AND EXISTS (
              SELECT 1 FROM RDB$DEPENDENCIES D
              LEFT JOIN RDB$RELATION_FIELDS RF ON RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME
                  AND D.RDB$DEPENDENT_TYPE = 3
              WHERE D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                      WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
                        AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
                        AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                             OR (F.RDB$ENGINE_NAME = 'UDR'
                                 AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
                AND V.RDB$RELATION_NAME = CASE D.RDB$DEPENDENT_TYPE
                    WHEN 1 THEN D.RDB$DEPENDENT_NAME WHEN 3 THEN RF.RDB$RELATION_NAME END)
        INTO :NAME, :TABLE_NAME
    DO
        REFUSAL = REFUSAL || '; ' || NAME || ' uses the view ' || TABLE_NAME;

    -- Every stored text an index, computed column or view hands the functions: the columns
    -- each depends on, of a character set the legacy form must transliterate.
    FOR SELECT DISTINCT TRIM(F.RDB$DEPENDED_ON_NAME), TRIM(F.RDB$FIELD_NAME)
        FROM RDB$DEPENDENCIES D
        JOIN RDB$DEPENDENCIES F ON F.RDB$DEPENDENT_NAME = D.RDB$DEPENDENT_NAME
            AND F.RDB$DEPENDENT_TYPE = D.RDB$DEPENDENT_TYPE AND F.RDB$DEPENDED_ON_TYPE = 0
        JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = F.RDB$DEPENDED_ON_NAME
            AND RF.RDB$FIELD_NAME = F.RDB$FIELD_NAME
        JOIN RDB$FIELDS FD ON FD.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
        WHERE D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                  WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
                    AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
                    AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                         OR (F.RDB$ENGINE_NAME = 'UDR'
                             AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
          AND D.RDB$DEPENDENT_TYPE IN (1, 2, 3, 6)
          AND FD.RDB$FIELD_TYPE IN (14, 37) AND COALESCE(FD.RDB$CHARACTER_SET_ID, 0) NOT IN (0, 1, 53)
        ORDER BY 1, 2
        INTO :TABLE_NAME, :COLUMN_NAME
    DO BEGIN
        ROWS_LACKING = 0;
        FOR EXECUTE STATEMENT 'SELECT "' || REPLACE(COLUMN_NAME, '"', '""') || '" FROM "'
                || REPLACE(TABLE_NAME, '"', '""') || '"'
            INTO :TEXT_VALUE
        DO BEGIN
            WINDOWS_VALUE = TEXT_VALUE;
            WHEN GDSCODE ARITH_EXCEPT, GDSCODE TRANSLITERATION_FAILED DO ROWS_LACKING = ROWS_LACKING + 1;
        END
        IF (ROWS_LACKING > 0) THEN
            REFUSAL = REFUSAL || '; table ' || TABLE_NAME || ', column ' || COLUMN_NAME || ': '
                || ROWS_LACKING || ' rows with no Windows-1252 form';
    END

    -- Firebird 5 was seen to keep other attachments failing (index unexpectedly deleted) after
    -- an index was built again under its own name in one transaction, and to refuse that
    -- commit now and then (there is no index in table ... with id 0): key columns need no
    -- index built again.
    IF (MAJOR = 5) THEN
        FOR SELECT DISTINCT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I
            JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
            WHERE D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                      WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
                        AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
                        AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                             OR (F.RDB$ENGINE_NAME = 'UDR'
                                 AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
            INTO :NAME
        DO
            REFUSAL = REFUSAL || '; index ' || NAME || ' is computed by the functions: Firebird '
                || VERSION || ' was seen to keep other attachments failing (index unexpectedly '
                || 'deleted) after such an index was built again, as the switch must: turn it '
                || 'into a key column first (PelmUdf-key-columns.sql)';

    -- BEGIN other-attachments-refusals: written in by scripts/generate-migrations
    -- A statement another attachment prepared before the switch and runs after it (an INSERT,
    -- an UPDATE, a search that does not go through the index) was seen to kill Firebird 3 and
    -- 4 once an index computed by the functions had been built again, and statements running
    -- through a switch on Firebird 3 were seen to spin in the engine for minutes and never
    -- return. The switch cannot wait for those, so it goes only while no other attachment holds a
    -- statement, prepared or running.
    FOR SELECT A.MON$ATTACHMENT_ID, TRIM(COALESCE(A.MON$USER, '')),
               TRIM(COALESCE(A.MON$REMOTE_PROCESS, '')), COUNT(*),
               COUNT(NULLIF(S.MON$STATE, 0))  -- 1 running, 2 stalled between fetches
        FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID
        WHERE S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
        GROUP BY 1, 2, 3
        INTO :HOLDER_ID, :HOLDER_USER, :HOLDER_PROCESS, :HELD, :RUNNING
    DO
        REFUSAL = REFUSAL || '; attachment ' || HOLDER_ID || ' (' || HOLDER_USER
            || IIF(HOLDER_PROCESS = '', '', ', ' || HOLDER_PROCESS) || ') holds ' || HELD
            || ' prepared statements, ' || RUNNING || ' of them running';
    -- Firebird 5 keeps the statements an attachment compiled in a cache of its own
    -- (MaxStatementCacheSize), and was seen to go on running them as they were after the
    -- functions were declared again (Cursor is not open) until the attachment reconnected: on
    -- Firebird 5 the switch goes only with no other attachment, unless there is no such cache.
    IF (MAJOR >= 5) THEN BEGIN
        BEGIN
            EXECUTE STATEMENT 'SELECT MAX(TRIM(RDB$CONFIG_VALUE)) FROM RDB$CONFIG '
                || 'WHERE RDB$CONFIG_NAME = ''MaxStatementCacheSize''' INTO :CACHE_SIZE;
            WHEN ANY DO CACHE_SIZE = NULL;
        END
        IF (COALESCE(CACHE_SIZE, '-') <> '0') THEN
            FOR SELECT A.MON$ATTACHMENT_ID, TRIM(COALESCE(A.MON$USER, '')),
                       TRIM(COALESCE(A.MON$REMOTE_PROCESS, ''))
                FROM MON$ATTACHMENTS A
                WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION
                  AND COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
                INTO :HOLDER_ID, :HOLDER_USER, :HOLDER_PROCESS
            DO
                REFUSAL = REFUSAL || '; attachment ' || HOLDER_ID || ' (' || HOLDER_USER
                    || IIF(HOLDER_PROCESS = '', '', ', ' || HOLDER_PROCESS) || ') is open: '
                    || 'Firebird ' || VERSION || ' keeps the statements it compiled over the old '
                    || 'declarations in its statement cache, and would go on running them; run '
                    || 'this with no other attachment, or with MaxStatementCacheSize = 0 for the '
                    || 'database';
    END
    -- END other-attachments-refusals
    IF (REFUSAL <> '') THEN
        EXECUTE PROCEDURE STOP_NOTHING_CHANGED(SUBSTRING(REFUSAL FROM 3));

    -- DROP FUNCTION takes the grants on a function with it, and DROP VIEW those given to the
    -- view: each grant on a function declared again under its name is read here, before
    -- anything is dropped, and given again at the end (the owner's come with the declaration),
    -- so that the users, roles, triggers and views that could call it still can, and no one else.
    FOR SELECT TRIM(F.RDB$FUNCTION_NAME), TRIM(P.RDB$USER), P.RDB$USER_TYPE,
               COALESCE(P.RDB$GRANT_OPTION, 0)
        FROM RDB$FUNCTIONS F
        JOIN RDB$USER_PRIVILEGES P ON P.RDB$RELATION_NAME = F.RDB$FUNCTION_NAME
            AND P.RDB$OBJECT_TYPE = 15 AND P.RDB$PRIVILEGE = 'X'
        WHERE F.RDB$PACKAGE_NAME IS NULL
          AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
          AND POSITION('|' || TRIM(F.RDB$FUNCTION_NAME) || '|' IN :DECLARED) > 0
          AND NOT (P.RDB$USER_TYPE = 8 AND P.RDB$USER = F.RDB$OWNER_NAME)
        INTO :NAME, :GRANTEE, :GRANTEE_TYPE, :GRANT_OPTION
    DO BEGIN
        STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION "' || REPLACE(NAME, '"', '""') || '" TO '
            || IIF(GRANTEE_TYPE = 8 AND GRANTEE = 'PUBLIC', 'PUBLIC',
                   DECODE(GRANTEE_TYPE, 1, 'VIEW ', 2, 'TRIGGER ', 5, 'PROCEDURE ',
                          13, 'ROLE ', 15, 'FUNCTION ', 18, 'PACKAGE ', 'USER ')
                   || '"' || REPLACE(GRANTEE, '"', '""') || '"')
            || IIF(GRANT_OPTION = 1, ' WITH GRANT OPTION', '');
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    END

    -- The views that call the functions: their sources, column names and others' grants.
    FOR SELECT DISTINCT TRIM(R.RDB$RELATION_NAME), R.RDB$VIEW_SOURCE
        FROM RDB$RELATIONS R
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
            WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
              AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
              AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                   OR (F.RDB$ENGINE_NAME = 'UDR'
                       AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
        LEFT JOIN RDB$RELATION_FIELDS RF ON RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME
            AND D.RDB$DEPENDENT_TYPE = 3
        WHERE R.RDB$VIEW_BLR IS NOT NULL AND R.RDB$RELATION_NAME = CASE D.RDB$DEPENDENT_TYPE
            WHEN 1 THEN D.RDB$DEPENDENT_NAME WHEN 3 THEN RF.RDB$RELATION_NAME END
        INTO :NAME, :SOURCE
    DO BEGIN
        STATEMENT_TEXT = '';
        FOR SELECT '"' || REPLACE(TRIM(RDB$FIELD_NAME), '"', '""') || '"'
            FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :NAME
            ORDER BY RDB$FIELD_POSITION
            INTO :COLUMN_NAME
        DO
            STATEMENT_TEXT = STATEMENT_TEXT || IIF(STATEMENT_TEXT = '', '', ', ') || COLUMN_NAME;
        STATEMENT_TEXT = 'CREATE VIEW "' || REPLACE(NAME, '"', '""') || '" (' || STATEMENT_TEXT
            || ') AS ' || SOURCE;
        TO_RECREATE = TO_RECREATE || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
        FOR SELECT 'GRANT ' || DECODE(TRIM(P.RDB$PRIVILEGE), 'S', 'SELECT', 'I', 'INSERT',
                       'U', 'UPDATE', 'D', 'DELETE', 'R', 'REFERENCES')
                   || COALESCE(' ("' || REPLACE(TRIM(P.RDB$FIELD_NAME), '"', '""') || '")', '')
                   || ' ON "' || REPLACE(:NAME, '"', '""') || '" TO '
                   || DECODE(P.RDB$USER_TYPE, 13, 'ROLE ', 1, 'VIEW ', 2, 'TRIGGER ',
                       5, 'PROCEDURE ', 15, 'FUNCTION ', 18, 'PACKAGE ', '')
                   || '"' || REPLACE(TRIM(P.RDB$USER), '"', '""') || '"'
                   || IIF(P.RDB$GRANT_OPTION = 1, ' WITH GRANT OPTION', '')
            FROM RDB$USER_PRIVILEGES P
            WHERE P.RDB$RELATION_NAME = :NAME AND P.RDB$OBJECT_TYPE = 0
              AND P.RDB$USER <> CURRENT_USER AND TRIM(P.RDB$PRIVILEGE) IN ('S', 'I', 'U', 'D', 'R')
            INTO :STATEMENT_TEXT
        DO
            TO_RECREATE = TO_RECREATE || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
        EXECUTE STATEMENT 'DROP VIEW "' || REPLACE(NAME, '"', '""') || '"';
    END

    -- The indexes computed by the functions.
    FOR SELECT DISTINCT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME),
               I.RDB$EXPRESSION_SOURCE,
               IIF(I.RDB$UNIQUE_FLAG = 1, 1, 0) + IIF(I.RDB$INDEX_TYPE = 1, 2, 0)
               + IIF(I.RDB$INDEX_INACTIVE = 1, 4, 0)
        FROM RDB$INDICES I
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
        WHERE D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                  WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
                    AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
                    AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                         OR (F.RDB$ENGINE_NAME = 'UDR'
                             AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
        INTO :NAME, :TABLE_NAME, :SOURCE, :FLAGS
    DO BEGIN
        STATEMENT_TEXT = 'CREATE ' || IIF(BIN_AND(FLAGS, 1) = 1, 'UNIQUE ', '')
            || IIF(BIN_AND(FLAGS, 2) = 2, 'DESCENDING ', '') || 'INDEX "'
            || REPLACE(NAME, '"', '""') || '" ON "' || REPLACE(TABLE_NAME, '"', '""')
            || '" COMPUTED BY ' || SOURCE;
        TO_RECREATE = TO_RECREATE || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
        IF (BIN_AND(FLAGS, 4) = 4) THEN BEGIN
            STATEMENT_TEXT = 'ALTER INDEX "' || REPLACE(NAME, '"', '""') || '" INACTIVE';
            TO_RECREATE = TO_RECREATE || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
        END
        EXECUTE STATEMENT 'DROP INDEX "' || REPLACE(NAME, '"', '""') || '"';
    END

    -- The triggers that call the functions (the key columns' among them) go to an empty body
    -- while the functions are declared again, and come back from their own source.
    FOR SELECT DISTINCT TRIM(T.RDB$TRIGGER_NAME), T.RDB$TRIGGER_SOURCE
        FROM RDB$TRIGGERS T
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME
            AND D.RDB$DEPENDENT_TYPE = 2
        WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND T.RDB$TRIGGER_SOURCE IS NOT NULL
          AND D.RDB$DEPENDED_ON_TYPE = 15 AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
              WHERE F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME AND F.RDB$PACKAGE_NAME IS NULL
                AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
                AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                     OR (F.RDB$ENGINE_NAME = 'UDR'
                         AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
        INTO :NAME, :SOURCE
    DO BEGIN
        EXECUTE STATEMENT 'ALTER TRIGGER "' || REPLACE(NAME, '"', '""') || '" AS BEGIN END';
        STATEMENT_TEXT = 'ALTER TRIGGER "' || REPLACE(NAME, '"', '""') || '" ' || SOURCE;
        TO_RECREATE = TO_RECREATE || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    END

    FOR SELECT TRIM(F.RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS F
        WHERE F.RDB$PACKAGE_NAME IS NULL
          AND TRIM(F.RDB$ENTRYPOINT) NOT IN ('Pl_DelFile', 'pelmudf_udr!pl_delfile')
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
        INTO :NAME
    DO
        EXECUTE STATEMENT 'DROP FUNCTION "' || REPLACE(NAME, '"', '""') || '"';

    EXECUTE PROCEDURE RUN_ALL(DECLARATIONS);
    EXECUTE PROCEDURE RUN_ALL(TO_RECREATE);
    -- Last: a grant may name what the statements before bring back (a view).
    EXECUTE PROCEDURE RUN_ALL(GRANTS);
END^
SET TERM ; ^
COMMIT;

/* Building an index again under its own name in one transaction leaves it without the records
 * of what it depends on, which keep its functions from being dropped under it and let the
 * scripts find it; activating it in a transaction of its own writes them again. Where that
 * fails, the index still serves; it is listed here, and ALTER INDEX ... ACTIVE later, or
 * running this script again, writes them. */
SET TERM ^ ;
EXECUTE BLOCK RETURNS (INDEX_WITHOUT_DEPENDENCIES VARCHAR(63) CHARACTER SET UNICODE_FSS) AS
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
BEGIN
    FOR SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I
        WHERE I.RDB$EXPRESSION_BLR IS NOT NULL AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
          AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D
                          WHERE D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
                            AND D.RDB$DEPENDENT_TYPE = 6)
          AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
              WHERE F.RDB$PACKAGE_NAME IS NULL
                AND I.RDB$EXPRESSION_SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)
                AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                     OR (F.RDB$ENGINE_NAME = 'UDR'
                         AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))
        INTO :NAME
    DO BEGIN
        EXECUTE STATEMENT 'ALTER INDEX "' || REPLACE(NAME, '"', '""') || '" ACTIVE';
        WHEN ANY DO BEGIN
            INDEX_WITHOUT_DEPENDENCIES = NAME;
            SUSPEND;
        END
    END
END^
SET TERM ; ^
COMMIT;
