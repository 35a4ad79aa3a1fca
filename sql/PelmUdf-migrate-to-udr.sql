/*
 * PelmUdf: moves a database to the UDR form in one step: it declares the functions as UDR
 * functions and compiles again, from their own source, the triggers that call them (the key
 * columns' triggers of PelmUdf-key-columns.sql), in one statement and one transaction. The
 * declarations are those of PelmUdf-udr-utf8.sql in a database whose default character set is
 * UTF8, and those of PelmUdf-udr.sql in any other (NONE, WIN1252), written in by
 * scripts/generate-migrations: see their comments for sizes, NULL handling and character sets.
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-migrate-to-udr.sql localhost:/path/to/database.fdb
 *
 * With keys kept in columns by triggers, nothing else changes: no index is built again, the
 * keys stay where they are, and searches keep their indexes. The switch runs as one piece
 * whatever the client's DDL autocommit, and a failure there leaves the database as it was.
 * It works over the legacy declarations (PelmUdf.sql), over the UDR ones and in a database
 * that declares none, on Firebird 3, 4, 5 and 6, and it can run again. The grants on the
 * functions stay as they were (CREATE OR ALTER keeps them); a function declared where none of
 * its name was gets EXECUTE for PUBLIC, as the UDR scripts give it. PL_DELFILE is not
 * touched: declare it with PelmUdf-udr-delfile.sql where it is wanted. The way back is
 * PelmUdf-migrate-to-legacy.sql (not on Firebird 6).
 *
 * On Firebird 6, which runs no legacy UDF soundly, this is how a database restored from an
 * older version with the legacy declarations is moved on: the functions are declared in PUBLIC
 * (where the restore put them), whatever the session's search path. Before the backup, on the
 * older version, turn the indexes computed by the functions into key columns or make them
 * inactive (ALTER INDEX ... INACTIVE): 6 restoring the backup builds every active index, and
 * building one computed by a legacy function crashes it. An inactive one stays inactive here.
 *
 * It stops, having changed nothing (PELMUDF_STOPPED_NOTHING_CHANGED, naming each):
 *   - where an index is computed by the functions: after the switch, the garbage collector
 *     thread of every released Firebird kills the server when it meets such an index of the
 *     UDR form (see the Firebird guide). Turn those indexes into key columns first
 *     (PelmUdf-key-columns.sql), and run this again. Or, for a database whose garbage is
 *     collected cooperatively (GCPolicy = cooperative for it in databases.conf, and the
 *     server restarted), keep them: on Firebird 4 and later the script reads the setting from
 *     RDB$CONFIG, which SYSDBA and the database's owner may read; on Firebird 3, or for a
 *     user who may not read it, say it before running the script, in the same isql session:
 *         SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE', 'yes')
 *         FROM RDB$DATABASE;
 *     Each index is then dropped and created again in the same transaction (Firebird 3 keeps
 *     attachments from using an index computed by a function declared again until it is
 *     built again: PLAN ... NATURAL, silently); on Firebird 6 each is built again in place
 *     (ALTER INDEX ... ACTIVE); on Firebird 5, whose other attachments were seen to fail after
 *     that (index unexpectedly deleted), it stops all the same;
 *   - on Firebird 5 and 6, while another attachment is open, unless RDB$CONFIG shows
 *     MaxStatementCacheSize = 0 (set it for the database in databases.conf to switch with the
 *     applications at work): an attachment's statement cache was seen to go on running a
 *     search compiled over the old declarations, failing (Cursor is not open) until it
 *     reconnected;
 *   - while another attachment holds a statement, prepared (a statement cache or a connection
 *     pool holds them) or running: after a switch from the legacy declarations, a statement
 *     prepared before it was seen to kill Firebird 3 and 4 once an index computed by the
 *     functions had been built again, and statements running through a switch on Firebird 3
 *     were seen to spin in the engine for minutes. Let the applications reconnect, or drain
 *     their pools, and run it again (the Firebird guide says how to find and end statements
 *     left stuck by a switch run under load anyway).
 *
 * On Firebird 3, run it while no application is running statements (attached and idle is
 * fine): a 3.0 server was seen to die at a switch's COMMIT while another attachment prepared
 * and ran, again and again, a search calling PL_SOUNDEX, and the script's checks, which refuse
 * while they see another attachment's statement, cannot see one begun after them (see the
 * Firebird guide).
 *
 * Names read from the system tables enter each statement as quoted identifiers, their quotes
 * doubled (on Firebird 6 with their schemas, "APP"."CUSTOMER_NAME_KEY"), and stored
 * sources as they are: a name cannot change what a statement does. The functions and what
 * uses them are found through the module they are declared from
 * ('PelmUdf', or the UDR module 'pelmudf_udr'), whatever their SQL names.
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
    DECLARE SOURCE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE FLAGS INTEGER;
    DECLARE STATEMENT_TEXT BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    -- The declarations, and what to run after them.
    DECLARE DECLARATIONS BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    DECLARE DECLARED VARCHAR(8000) CHARACTER SET UTF8 = '';
    -- The grants the functions get once declared, each as its length, ':' and its text.
    DECLARE GRANTS BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    DECLARE TO_RUN BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    DECLARE CHARSET VARCHAR(7);
    DECLARE VERSION VARCHAR(30);
    DECLARE MAJOR INTEGER;
    DECLARE GC_POLICY VARCHAR(255);
    DECLARE COOPERATIVE INTEGER = 0;
    DECLARE COMPUTED VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE REFUSAL VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE HOLDER_ID BIGINT;
    DECLARE HOLDER_USER VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE HOLDER_PROCESS VARCHAR(255) CHARACTER SET UNICODE_FSS;
    DECLARE HELD INTEGER;
    DECLARE RUNNING INTEGER;
    DECLARE CACHE_SIZE VARCHAR(255);
    DECLARE QUALIFIED VARCHAR(260) CHARACTER SET UTF8;
    DECLARE QUALIFIED_TABLE VARCHAR(260) CHARACTER SET UTF8;
    DECLARE QUOTED_INDEX VARCHAR(260) CHARACTER SET UTF8;
    DECLARE BUILT_IN_PLACE BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    -- Where the declarations go: on Firebird 6 the schema PUBLIC, where the declaration scripts
    -- put them and a database restored from an older version has them, whatever the session's
    -- search path.
    DECLARE IN_SCHEMA VARCHAR(10) = '';
BEGIN
    VERSION = RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION');
    MAJOR = CAST(SUBSTRING(VERSION FROM 1 FOR POSITION('.' IN VERSION) - 1) AS INTEGER);
    IF (MAJOR >= 6) THEN
        IN_SCHEMA = 'PUBLIC.';

    -- An index computed by the functions becomes one computed by a UDR, which kills the server
    -- when the garbage collector thread meets it (see the Firebird guide), unless the database
    -- collects its garbage cooperatively. Firebird 4 and later tell their setting to whoever
    -- may read RDB$CONFIG; otherwise the DBA says it (see the header).
    IF (MAJOR >= 4) THEN BEGIN
        EXECUTE STATEMENT 'SELECT MAX(TRIM(RDB$CONFIG_VALUE)) FROM RDB$CONFIG '
            || 'WHERE RDB$CONFIG_NAME = ''GCPolicy''' INTO :GC_POLICY;
        WHEN ANY DO GC_POLICY = NULL;
    END
    IF (GC_POLICY IS NOT NULL) THEN
        COOPERATIVE = IIF(LOWER(GC_POLICY) = 'cooperative', 1, 0);
    ELSE IF (RDB$GET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE') = 'yes') THEN
        COOPERATIVE = 1;
    -- (On Firebird 6 each index by its schema, and what builds the active ones again, where the
    -- switch keeps them (see below); what 6 leaves of an index dropped while active is no index
    -- at all.)
    IF (MAJOR >= 6) THEN
        FOR EXECUTE STATEMENT
            'SELECT DISTINCT TRIM(I.RDB$SCHEMA_NAME) || ''.'' || TRIM(I.RDB$INDEX_NAME),
                    TRIM(I.RDB$SCHEMA_NAME) || ''.'' || TRIM(I.RDB$RELATION_NAME),
                    ''"'' || REPLACE(TRIM(I.RDB$SCHEMA_NAME), ''"'', ''""'') || ''"."''
                        || REPLACE(TRIM(I.RDB$INDEX_NAME), ''"'', ''""'') || ''"'',
                    COALESCE(I.RDB$INDEX_INACTIVE, 0)
             FROM RDB$INDICES I
             JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
                 AND D.RDB$DEPENDENT_SCHEMA_NAME = I.RDB$SCHEMA_NAME
                 AND D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
             JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
                 AND F.RDB$SCHEMA_NAME = D.RDB$DEPENDED_ON_SCHEMA_NAME
                 AND F.RDB$PACKAGE_NAME IS NULL
             WHERE NOT (I.RDB$INDEX_NAME STARTING WITH ''RDB$TEMP_DEPEND'')
               AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                    OR (F.RDB$ENGINE_NAME = ''UDR''
                        AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))'
            INTO :QUALIFIED, :QUALIFIED_TABLE, :QUOTED_INDEX, :FLAGS
        DO BEGIN
            COMPUTED = COMPUTED || '; index ' || QUALIFIED || ' on ' || QUALIFIED_TABLE
                || ' is computed by the functions';
            IF (FLAGS = 0) THEN BEGIN
                STATEMENT_TEXT = 'ALTER INDEX ' || QUOTED_INDEX || ' ACTIVE';
                BUILT_IN_PLACE = BUILT_IN_PLACE || CHAR_LENGTH(STATEMENT_TEXT) || ':'
                    || STATEMENT_TEXT;
            END
        END
    ELSE FOR SELECT DISTINCT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME)
        FROM RDB$INDICES I
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
            AND D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
        JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
            AND F.RDB$PACKAGE_NAME IS NULL
        WHERE (F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
           OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')
        INTO :NAME, :TABLE_NAME
    DO
        COMPUTED = COMPUTED || '; index ' || NAME || ' on ' || TABLE_NAME
            || ' is computed by the functions';
    IF (COMPUTED <> '' AND COOPERATIVE = 0) THEN
        REFUSAL = REFUSAL || COMPUTED || '; turn those indexes into key columns first '
            || '(PelmUdf-key-columns.sql), or set GCPolicy = cooperative for this database and '
            || 'say so (see the script''s header)';
    -- Firebird 5 was seen to keep other attachments failing (index unexpectedly deleted) after
    -- an index was built again under its own name in one transaction, which a computed index
    -- needs here: key columns need no index built again.
    ELSE IF (COMPUTED <> '' AND MAJOR = 5) THEN
        REFUSAL = REFUSAL || COMPUTED || '; Firebird ' || VERSION || ' was seen to keep other '
            || 'attachments failing (index unexpectedly deleted) after such an index was built '
            || 'again, as the switch must: turn those indexes into key columns first '
            || '(PelmUdf-key-columns.sql)';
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

    -- The parameters' character set, as PelmUdf-udr-utf8.sql or PelmUdf-udr.sql declare it.
    SELECT IIF(TRIM(RDB$CHARACTER_SET_NAME) IN ('UTF8', 'UNICODE_FSS'), 'UTF8', 'WIN1252')
        FROM RDB$DATABASE INTO :CHARSET;

    -- The triggers that call the functions (the key columns' among them) are compiled again
    -- over the new declarations, from their own source. On Firebird 6 each by its schema and
    -- name, so that a trigger of the same name in another schema keeps its own source (the
    -- query reads the schema columns that older system tables lack).
    IF (MAJOR >= 6) THEN
        FOR EXECUTE STATEMENT
            'SELECT DISTINCT ''"'' || REPLACE(TRIM(T.RDB$SCHEMA_NAME), ''"'', ''""'') || ''"."''
                 || REPLACE(TRIM(T.RDB$TRIGGER_NAME), ''"'', ''""'') || ''"'', T.RDB$TRIGGER_SOURCE
             FROM RDB$TRIGGERS T
             JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME
                 AND D.RDB$DEPENDENT_SCHEMA_NAME = T.RDB$SCHEMA_NAME
                 AND D.RDB$DEPENDENT_TYPE = 2 AND D.RDB$DEPENDED_ON_TYPE = 15
             JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
                 AND F.RDB$SCHEMA_NAME = D.RDB$DEPENDED_ON_SCHEMA_NAME
                 AND F.RDB$PACKAGE_NAME IS NULL
             WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND T.RDB$TRIGGER_SOURCE IS NOT NULL
               AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                    OR (F.RDB$ENGINE_NAME = ''UDR''
                        AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))'
            INTO :QUALIFIED, :SOURCE
        DO BEGIN
            STATEMENT_TEXT = 'ALTER TRIGGER ' || QUALIFIED || ' ' || SOURCE;
            TO_RUN = TO_RUN || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
        END
    ELSE FOR SELECT DISTINCT TRIM(T.RDB$TRIGGER_NAME), T.RDB$TRIGGER_SOURCE
        FROM RDB$TRIGGERS T
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME
            AND D.RDB$DEPENDENT_TYPE = 2 AND D.RDB$DEPENDED_ON_TYPE = 15
        JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
            AND F.RDB$PACKAGE_NAME IS NULL
        WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND T.RDB$TRIGGER_SOURCE IS NOT NULL
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
        INTO :NAME, :SOURCE
    DO BEGIN
        STATEMENT_TEXT = 'ALTER TRIGGER "' || REPLACE(NAME, '"', '""') || '" ' || SOURCE;
        TO_RUN = TO_RUN || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    END

    -- Where the database collects its garbage cooperatively, an index computed by the
    -- functions stays: Firebird 3 keeps an attachment from using it after the functions are
    -- declared again (its searches fall to full scans, PLAN ... NATURAL, silently) until it is
    -- built again, so each is dropped and created again, in this same transaction. Firebird 6
    -- was seen to keep other attachments, and this one, from using an index created again so
    -- (full scans for a while after the commit), and leaves a row behind that keeps depending on
    -- the functions (RDB$TEMP_DEPEND...) for each index dropped while active: there each is
    -- built again in place, in its own schema (ALTER INDEX ... ACTIVE), which keeps it in use.
    IF (MAJOR >= 6) THEN
        TO_RUN = TO_RUN || BUILT_IN_PLACE;
    ELSE FOR SELECT DISTINCT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME),
               I.RDB$EXPRESSION_SOURCE,
               IIF(I.RDB$UNIQUE_FLAG = 1, 1, 0) + IIF(I.RDB$INDEX_TYPE = 1, 2, 0)
        FROM RDB$INDICES I
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
            AND D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
        JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
            AND F.RDB$PACKAGE_NAME IS NULL
        WHERE COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
          AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
               OR (F.RDB$ENGINE_NAME = 'UDR' AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
        INTO :NAME, :TABLE_NAME, :SOURCE, :FLAGS
    DO BEGIN
        STATEMENT_TEXT = 'DROP INDEX "' || REPLACE(NAME, '"', '""') || '"';
        TO_RUN = TO_RUN || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
        STATEMENT_TEXT = 'CREATE ' || IIF(BIN_AND(FLAGS, 1) = 1, 'UNIQUE ', '')
            || IIF(BIN_AND(FLAGS, 2) = 2, 'DESCENDING ', '') || 'INDEX "'
            || REPLACE(NAME, '"', '""') || '" ON "' || REPLACE(TABLE_NAME, '"', '""')
            || '" COMPUTED BY ' || SOURCE;
        TO_RUN = TO_RUN || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    END

    -- BEGIN the declarations of PelmUdf-udr.sql, written by scripts/generate-migrations
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'PL_SOUNDEX (TEXT VARCHAR(1024) CHARACTER SET ' || CHARSET || ')
    RETURNS VARCHAR(1024) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!pl_soundex'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_SOUNDEX|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'VALIDACARTAO (NUM VARCHAR(255) CHARACTER SET ' || CHARSET || ')
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!validacartao'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACARTAO|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'VALIDACELESC (NUM VARCHAR(255) CHARACTER SET ' || CHARSET || ')
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!validacelesc'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACELESC|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'VALIDACPF (NUM VARCHAR(255) CHARACTER SET ' || CHARSET || ')
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!validacpf'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACPF|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'VALIDACNPJ (NUM VARCHAR(255) CHARACTER SET ' || CHARSET || ')
    RETURNS INTEGER DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!validacnpj'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|VALIDACNPJ|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'PL_CODEDATE (D VARCHAR(64) CHARACTER SET ' || CHARSET || ')
    RETURNS VARCHAR(8) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!pl_codedate'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_CODEDATE|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'PL_CODEDATE2 (D VARCHAR(64) CHARACTER SET ' || CHARSET || ')
    RETURNS VARCHAR(6) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!pl_codedate2'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_CODEDATE2|';
    STATEMENT_TEXT = 'CREATE OR ALTER FUNCTION ' || IN_SCHEMA || 'PL_VERSION
    RETURNS VARCHAR(32) CHARACTER SET WIN1252 DETERMINISTIC
    EXTERNAL NAME ''pelmudf_udr!pl_version'' ENGINE UDR';
    DECLARATIONS = DECLARATIONS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    DECLARED = DECLARED || '|PL_VERSION|';
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'PL_SOUNDEX TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'VALIDACARTAO TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACARTAO'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'VALIDACELESC TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACELESC'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'VALIDACPF TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACPF'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'VALIDACNPJ TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'VALIDACNPJ'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'PL_CODEDATE TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_CODEDATE'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'PL_CODEDATE2 TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_CODEDATE2'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    STATEMENT_TEXT = 'GRANT EXECUTE ON FUNCTION ' || IN_SCHEMA || 'PL_VERSION TO PUBLIC';
    IF (NOT EXISTS (SELECT 1 FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_VERSION'
            AND RDB$PACKAGE_NAME IS NULL)) THEN
        GRANTS = GRANTS || CHAR_LENGTH(STATEMENT_TEXT) || ':' || STATEMENT_TEXT;
    -- END the declarations
    EXECUTE PROCEDURE RUN_ALL(DECLARATIONS);
    EXECUTE PROCEDURE RUN_ALL(TO_RUN);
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
EXECUTE BLOCK RETURNS (INDEX_WITHOUT_DEPENDENCIES VARCHAR(260) CHARACTER SET UTF8) AS
BEGIN
    -- Firebird 6: each index by its schema and name (the query reads the schema columns that
    -- older system tables lack).
    IF (CAST(LEFT(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'),
                  POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 6)
    THEN
        FOR EXECUTE STATEMENT
            'SELECT ''"'' || REPLACE(TRIM(I.RDB$SCHEMA_NAME), ''"'', ''""'') || ''"."''
                 || REPLACE(TRIM(I.RDB$INDEX_NAME), ''"'', ''""'') || ''"''
             FROM RDB$INDICES I
             WHERE I.RDB$EXPRESSION_BLR IS NOT NULL AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
               AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D
                               WHERE D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
                                 AND D.RDB$DEPENDENT_SCHEMA_NAME = I.RDB$SCHEMA_NAME
                                 AND D.RDB$DEPENDENT_TYPE = 6)
               AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                   WHERE F.RDB$PACKAGE_NAME IS NULL
                     AND I.RDB$EXPRESSION_SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)
                     AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                          OR (F.RDB$ENGINE_NAME = ''UDR''
                              AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!'')))'
            INTO :INDEX_WITHOUT_DEPENDENCIES
        DO BEGIN
            EXECUTE STATEMENT 'ALTER INDEX ' || INDEX_WITHOUT_DEPENDENCIES || ' ACTIVE';
            WHEN ANY DO
                SUSPEND;
        END
    ELSE FOR SELECT '"' || REPLACE(TRIM(I.RDB$INDEX_NAME), '"', '""') || '"' FROM RDB$INDICES I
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
        INTO :INDEX_WITHOUT_DEPENDENCIES
    DO BEGIN
        EXECUTE STATEMENT 'ALTER INDEX ' || INDEX_WITHOUT_DEPENDENCIES || ' ACTIVE';
        WHEN ANY DO
            SUSPEND;
    END
END^
SET TERM ; ^
COMMIT;
