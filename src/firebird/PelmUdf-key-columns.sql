/*
 * PelmUdf: turns every index computed by one of the module's functions into a key column kept
 * by a trigger, with an ordinary index on it, in either form (legacy or UDR):
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-key-columns.sql localhost:/path/to/database.fdb
 *
 * Why: an index computed by a UDR function kills the whole server when Firebird's garbage
 * collector thread meets an old version of a row of its table (every released Firebird, with
 * the default GCPolicy; see the Firebird guide). A key column kept by a trigger and an ordinary
 * index on it hold the same keys and are safe in both forms; in the legacy form it also lets a
 * later switch to the UDR form go without building any index again.
 *
 * For each such index, say CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME)):
 *   - the column NAME_KEY (<COLUMN>_KEY, or <INDEX>_KEY where the expression reads several
 *     columns or none; NAME_KEY2, NAME_KEY3... where the name is taken), typed as the
 *     expression's result (text as CHARACTER SET WIN1252, of the result's declared size in
 *     characters: 1024 for PL_SOUNDEX, the cast's size for CAST(PL_SOUNDEX(NAME) AS
 *     VARCHAR(101) ...)), so that it holds every key the function gives, one byte a character,
 *     and a UTF8 connection reads each back as the function's own (a key is not always ASCII:
 *     Ana Höfelmann gives A500ö145, and every character of a key is one Windows-1252 has);
 *   - the trigger CUSTOMER_NAME_KEY, BEFORE INSERT OR UPDATE at POSITION 32767 (after the
 *     table's other BEFORE triggers, so it keys the values that are stored), which sets
 *     NAME_KEY from the index's own expression;
 *   - the existing rows are keyed in batches, each committed on its own, while the computed
 *     index goes on serving searches (on Firebird 6 it is made inactive first: see below);
 *   - then, in one short transaction, the computed index is dropped and an ordinary index takes
 *     its name, UNIQUE, DESCENDING and INACTIVE as they were:
 *     CREATE INDEX CUSTOMER_KEY ON CUSTOMER (NAME_KEY).
 * Searches then go WHERE NAME_KEY = PL_SOUNDEX(:name); a search that still compares
 * PL_SOUNDEX(NAME) finds the same rows without an index. Every step is printed (CHANGED, then
 * KEYED once per batch). The indexes are found through what they depend on, the functions
 * through the module they are declared from ('PelmUdf', or the UDR module 'pelmudf_udr'),
 * whatever their SQL names.
 *
 * On Firebird 6, with SQL schemas, each index is converted in its table's schema: the column,
 * the trigger (its name free in that schema, where trigger names are the schema's own) and the
 * ordinary index go there, and the table is printed as APP.CUSTOMER. The expression names what
 * it named in the index: Firebird compiles the trigger with that schema first, as it did the
 * index, and the batches run with it first too (in APP, PL_SOUNDEX is APP's function, and
 * PUBLIC's is PUBLIC.PL_SOUNDEX).
 *
 * Run it again at any time: where nothing is left to convert it changes nothing, and a run
 * that was stopped (the connection lost during the batches) goes on where it stopped, since
 * each key column carries, as its comment, the index it replaces:
 *     SELECT RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$DESCRIPTION FROM RDB$RELATION_FIELDS
 *     WHERE RDB$DESCRIPTION STARTING WITH 'PelmUdf key column';
 *
 * Before running it, where an index to convert is computed by the UDR functions, in this order:
 *   1. Set GCPolicy = cooperative for the database in databases.conf (the Firebird guide shows
 *      the entry) and restart the server: until the conversion's last step the computed index
 *      is still there, kept up through every update, and the garbage collector thread that
 *      meets an old version of a row of its table kills the server. Firebird 4 and later show
 *      the setting to SYSDBA and the database's owner (RDB$CONFIG), and the script reads it
 *      there; on Firebird 3, or for a user who may not read it, say that it is set, in the
 *      isql session that runs the script:
 *          SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE', 'yes')
 *          FROM RDB$DATABASE;
 *      Without it the script stops, having changed nothing, naming the setting and the
 *      restart. The legacy form's computed indexes need none of this, and neither does
 *      Firebird 6 (the index is made inactive before any row is touched).
 *   2. Run the script (with the applications at work or not: below).
 *   3. Once it has printed every index in place of the computed one, a second run says "no
 *      index computed by the functions is left to convert": the setting may go again (out of
 *      databases.conf, and the server restarted), unless another index computed by a UDR
 *      function is left.
 *
 * On a live database, with other attachments at work:
 *   - The first transaction (columns, triggers, comments; on Firebird 6 the computed indexes
 *     made inactive) takes no lock on the rows. From its commit on, every row inserted or
 *     updated gets its key from the trigger. An attachment opened before it never sees the new
 *     columns (Column unknown NAME_KEY, for as long as it lives): applications reconnect to use
 *     them.
 *   - The batches update each existing row that has no key yet once (the key column set,
 *     nothing else), 10,000 rows to a transaction of their own, READ COMMITTED: each row is
 *     locked only until its batch commits. The table's other UPDATE triggers run for those rows
 *     too (an audit trigger logs them). A batch that meets a row an application holds (changed,
 *     not yet committed) waits a second at most, then goes again a row at a time and leaves
 *     that row to the next batch ("held by other transactions"): the application's own change
 *     keys it. A row an application deletes under a batch (Firebird 3 then fails the batch with
 *     cannot update erased record) needs no key: the batch goes again a row at a time and
 *     passes over it. The batches end when no row lacks its key. An application's transaction that
 *     changes a row a batch has changed since it began fails as any such transaction does
 *     (update conflicts with concurrent update): a few in a run, retried as any conflict is.
 *     Set the batch size before running the script:
 *         SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_BATCH_ROWS', 50000) FROM RDB$DATABASE;
 *     and watch it from another attachment:
 *         SELECT MON$VARIABLE_VALUE FROM MON$CONTEXT_VARIABLES
 *         WHERE MON$VARIABLE_NAME = 'PELMUDF_KEY_COLUMNS';
 *     or by the rows still without a key: SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS NULL.
 *   - Searches by PL_SOUNDEX(NAME) go through the computed index until the last step, and find
 *     every row, keyed or not: keep the applications' searches as they are until the script
 *     has finished, then move them to WHERE NAME_KEY = PL_SOUNDEX(:name).
 *   - The last step, one transaction to an index: the computed index dropped and the ordinary
 *     one built at its commit, which holds off the table's other changes while it builds (about
 *     a second for 100,000 rows). An attachment that keeps a statement over the table prepared
 *     (a statement cache, a connection pool) holds the drop back, and while it waits, new
 *     statements over the table wait too: so each try waits a second at most, and after ten the
 *     script stops (PELMUDF_NOT_FINISHED, naming the attachments), every row keyed and the
 *     computed index still serving searches. Let the applications reconnect or drain their
 *     pools, and run it again.
 * With the UDR form on Firebird 6, the computed index is no longer kept before any row is
 * touched, so the batches give the garbage collector nothing that calls the functions.
 *
 * Firebird 6 keeps a row of an index dropped while active (RDB$TEMP_DEPEND_<table>_<id>, with
 * RDB$INDEX_INACTIVE = 4) that holds the index's dependency on the function for good: the
 * function can never be dropped (PelmUdf-drop.sql lists it). An index made inactive by a
 * transaction that has committed is dropped without a trace. So there the first transaction
 * makes each computed index inactive (searches no longer use it, changes no longer keep it),
 * and the last part drops it as it builds the ordinary index, one index to a transaction:
 * dropped in a transaction of its own, an inactive computed index leaves that engine unable to
 * change the table's rows until it is restarted (Definition of index expression is not found),
 * and two of a table in one transaction fail (update conflicts with concurrent update). That
 * transaction was seen to wait DeadlockTimeout (10 seconds by default) for an index, then go
 * on. Firebird 6 runs no legacy UDF soundly, so there the script stops, having changed
 * nothing, while indexes are computed by the legacy form: switch the database to the UDR form
 * first (PelmUdf-migrate-to-udr.sql).
 *
 * It works the same on Firebird 3, 4, 5 and 6, embedded or on a server, but for one thing:
 * Firebird 5 and later keep each attachment's compiled statements in a cache
 * (MaxStatementCacheSize, on by default), and an INSERT it had compiled before the trigger
 * existed was seen to go on storing rows without their keys. So there, where there is
 * something to convert, the script stops having changed nothing
 * (PELMUDF_STOPPED_NOTHING_CHANGED, naming each attachment) while another attachment is open,
 * unless RDB$CONFIG shows MaxStatementCacheSize = 0 (set it for the database in databases.conf
 * to convert with the applications at work). On Firebird 6 it stops so while another
 * attachment is open whatever the cache: there an application's INSERT into the table, and the
 * batches here, were seen to fail once the key column was added (Expression evaluation error
 * for index ... Statement format outdated).
 *
 * The way back to a computed index, for a DBA who wants it (only in the legacy form, or with
 * GCPolicy = cooperative for that database: see the Firebird guide): the column's comment
 * gives the old index's name, its kind and, from its fourth line on, its expression.
 *     DROP INDEX CUSTOMER_KEY;
 *     DROP TRIGGER CUSTOMER_NAME_KEY;
 *     ALTER TABLE CUSTOMER DROP NAME_KEY;
 *     COMMIT;
 *     CREATE INDEX CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME));
 *     COMMIT;
 *
 * Names read from the system tables enter each statement as quoted identifiers, their quotes
 * doubled, and stored expressions as they are: a name cannot change what a statement does.
 */

SET LIST ON;

SET TERM ^ ;
EXECUTE BLOCK RETURNS (CHANGED VARCHAR(4000) CHARACTER SET UTF8) AS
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
    -- BASE, or BASE with a number, cut to the longest name the engine takes, that no column of
    -- TABLE_NAME (KIND 'C'), no trigger ('T') or no index ('I') of the schema has (SCHEMA_COLUMN
    -- is S('RDB$SCHEMA_NAME')).
    DECLARE FUNCTION FREE_NAME (KIND CHAR(1), SCHEMA_COLUMN VARCHAR(63),
                                SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS,
                                TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS,
                                BASE VARCHAR(130) CHARACTER SET UNICODE_FSS, LONGEST INTEGER)
        RETURNS VARCHAR(63) CHARACTER SET UNICODE_FSS AS
        DECLARE CANDIDATE VARCHAR(130) CHARACTER SET UNICODE_FSS;
        DECLARE N INTEGER = 1;
        DECLARE TAKEN INTEGER = 1;
    BEGIN
        CANDIDATE = LEFT(BASE, LONGEST);
        WHILE (TAKEN = 1) DO BEGIN
            EXECUTE STATEMENT ('SELECT IIF(EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                    WHERE :KIND = ''C'' AND RDB$RELATION_NAME = :TABLE_NAME
                      AND RDB$FIELD_NAME = :CANDIDATE AND ' || SCHEMA_COLUMN || ' = :SCHEMA_NAME)
                OR EXISTS (SELECT 1 FROM RDB$TRIGGERS WHERE :KIND = ''T''
                    AND RDB$TRIGGER_NAME = :CANDIDATE AND ' || SCHEMA_COLUMN || ' = :SCHEMA_NAME)
                OR EXISTS (SELECT 1 FROM RDB$INDICES WHERE :KIND = ''I''
                    AND RDB$INDEX_NAME = :CANDIDATE AND ' || SCHEMA_COLUMN || ' = :SCHEMA_NAME),
                1, 0) FROM RDB$DATABASE')
                (KIND := KIND, TABLE_NAME := TABLE_NAME, CANDIDATE := CANDIDATE,
                 SCHEMA_NAME := SCHEMA_NAME)
                INTO :TAKEN;
            IF (TAKEN = 1) THEN BEGIN
                N = N + 1;
                CANDIDATE = LEFT(BASE, LONGEST - CHAR_LENGTH(N)) || N;
            END
        END
        RETURN CANDIDATE;
    END
    -- BEGIN STOP_NOTHING_CHANGED: written in by scripts/generate-migrations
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
    -- END STOP_NOTHING_CHANGED
    DECLARE LONGEST INTEGER;
    DECLARE SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE INDEX_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED_TABLE VARCHAR(261) CHARACTER SET UNICODE_FSS;
    DECLARE SHOWN_TABLE VARCHAR(130) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMN_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE KEY_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TRIGGER_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE GRANTED_SCHEMA VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE GRANTED_FUNCTION VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMNS_READ INTEGER;
    DECLARE READ_COLUMN VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMNS_NAMED INTEGER;
    DECLARE NAMED_COLUMN VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE DEPENDENCIES INTEGER;
    DECLARE CALLS_THEM INTEGER;
    DECLARE SOURCE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE KIND VARCHAR(40);
    DECLARE FIELD_TYPE INTEGER;
    DECLARE FIELD_LENGTH INTEGER;
    DECLARE FIELD_SCALE INTEGER;
    DECLARE FIELD_CHARACTERS INTEGER;
    DECLARE FIELD_CHARSET INTEGER;
    DECLARE KEY_TYPE VARCHAR(40);
    DECLARE DECLARATIONS BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE ASSIGNMENTS BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE CONVERTED INTEGER = 0;
    DECLARE MAJOR INTEGER;
    DECLARE CACHE_SIZE VARCHAR(255);
    DECLARE ATTACHMENTS VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE REFUSAL VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE GC_POLICY VARCHAR(255);
BEGIN
    MAJOR = CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER);
    LONGEST = IIF(MAJOR >= 4, 63, 31);

    -- Firebird 6 runs no legacy UDF soundly: a trigger or a batch calling one fails (Data type
    -- unknown) or takes the server down. A database brought there in the legacy form is
    -- switched to the UDR form first, and converted then.
    IF (MAJOR >= 6 AND EXISTS (SELECT 1 FROM RDB$INDICES I
            WHERE I.RDB$EXPRESSION_SOURCE IS NOT NULL
              AND NOT (I.RDB$INDEX_NAME STARTING WITH 'RDB$TEMP_DEPEND')
              AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                WHERE F.RDB$PACKAGE_NAME IS NULL AND F.RDB$ENGINE_NAME IS NULL
                  AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf'
                  AND I.RDB$EXPRESSION_SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)))) THEN
        REFUSAL = '; Firebird ' || RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') || ' runs no '
            || 'legacy UDF soundly (a trigger calling one fails with Data type unknown or crashes '
            || 'the server), and the functions here are in the legacy form: switch the database '
            || 'to the UDR form first (PelmUdf-migrate-to-udr.sql), then run this';

    -- Firebird 5 keeps the statements an attachment compiled in a cache of its own
    -- (MaxStatementCacheSize), and was seen to go on running them as they were: an INSERT
    -- compiled before the trigger existed stored rows without their keys. So, where there is
    -- something to convert, the conversion waits for the other attachments to go, unless the
    -- database has no such cache.
    IF (MAJOR >= 5 AND EXISTS (SELECT 1 FROM RDB$INDICES I
            WHERE I.RDB$EXPRESSION_SOURCE IS NOT NULL AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                WHERE F.RDB$PACKAGE_NAME IS NULL
                  AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                       OR (F.RDB$ENGINE_NAME = 'UDR'
                           AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'))
                  AND I.RDB$EXPRESSION_SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)))) THEN BEGIN
        BEGIN
            EXECUTE STATEMENT 'SELECT MAX(TRIM(RDB$CONFIG_VALUE)) FROM RDB$CONFIG '
                || 'WHERE RDB$CONFIG_NAME = ''MaxStatementCacheSize''' INTO :CACHE_SIZE;
            WHEN ANY DO CACHE_SIZE = NULL;
        END
        -- Firebird 6, cache or not, was seen to fail evaluating the table's index expressions
        -- once the key column is added while another attachment uses the table, in that
        -- attachment's changes and in the batches here (Statement format outdated).
        IF (MAJOR >= 6 OR COALESCE(CACHE_SIZE, '-') <> '0') THEN
            FOR SELECT '; attachment ' || A.MON$ATTACHMENT_ID || ' (' || TRIM(COALESCE(A.MON$USER, ''))
                       || IIF(COALESCE(A.MON$REMOTE_PROCESS, '') = '', '',
                              ', ' || TRIM(A.MON$REMOTE_PROCESS)) || ') is open'
                FROM MON$ATTACHMENTS A
                WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION
                  AND COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
                INTO :CHANGED
            DO
                ATTACHMENTS = ATTACHMENTS || CHANGED;
        IF (ATTACHMENTS <> '' AND MAJOR >= 6) THEN
            REFUSAL = REFUSAL || ATTACHMENTS || '; on Firebird ' || MAJOR || ' the changes of '
                || 'other attachments to the table, and the batches here, were seen to fail once '
                || 'the key column is added (Expression evaluation error for index ... Statement '
                || 'format outdated): run this with no other attachment';
        ELSE IF (ATTACHMENTS <> '') THEN
            REFUSAL = REFUSAL || ATTACHMENTS || '; on Firebird ' || MAJOR || ' its statement '
                || 'cache would go on running statements compiled before the change (rows stored '
                || 'without keys): run this with no other attachment, or with '
                || 'MaxStatementCacheSize = 0 for the database';
    END

    -- Before Firebird 6 each computed index keeps serving searches, and is kept up, until its
    -- key column's index replaces it at the end; meanwhile every row the batches or the
    -- applications update leaves an old version, and the garbage collector thread that meets
    -- one of an index computed by a UDR function kills the server. So an active one of those
    -- is converted only where the garbage is collected cooperatively: Firebird 4 and later
    -- tell their setting to whoever may read RDB$CONFIG; otherwise the DBA says it.
    IF (MAJOR < 6 AND EXISTS (SELECT 1 FROM RDB$INDICES I
            WHERE I.RDB$EXPRESSION_SOURCE IS NOT NULL AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
              AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF
                  WHERE RF.RDB$RELATION_NAME = I.RDB$RELATION_NAME
                    AND RF.RDB$DESCRIPTION STARTING WITH 'PelmUdf key column, kept by the trigger '
                    AND RF.RDB$DESCRIPTION CONTAINING ', of the index computed by:' || ASCII_CHAR(10)
                        || TRIM(I.RDB$INDEX_NAME) || ASCII_CHAR(10))
              AND EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                WHERE F.RDB$PACKAGE_NAME IS NULL AND F.RDB$ENGINE_NAME = 'UDR'
                  AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'
                  AND I.RDB$EXPRESSION_SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)))) THEN BEGIN
        IF (MAJOR >= 4) THEN BEGIN
            EXECUTE STATEMENT 'SELECT MAX(TRIM(RDB$CONFIG_VALUE)) FROM RDB$CONFIG '
                || 'WHERE RDB$CONFIG_NAME = ''GCPolicy''' INTO :GC_POLICY;
            WHEN ANY DO GC_POLICY = NULL;
        END
        IF (GC_POLICY IS NOT NULL AND LOWER(GC_POLICY) <> 'cooperative') THEN
            REFUSAL = REFUSAL || '; the database''s GCPolicy is ' || GC_POLICY || ': while the '
                || 'indexes computed by the UDR functions serve searches, as they do here until '
                || 'the key columns are indexed, the garbage collector thread kills the server '
                || 'when it meets an updated or deleted row of their tables; set GCPolicy = '
                || 'cooperative for this database in databases.conf, restart the server, and run '
                || 'this again';
        ELSE IF (GC_POLICY IS NULL
                 AND RDB$GET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE') IS DISTINCT FROM 'yes') THEN
            REFUSAL = REFUSAL || '; while the indexes computed by the UDR functions serve '
                || 'searches, as they do here until the key columns are indexed, the garbage '
                || 'collector thread kills the server when it meets an updated or deleted row of '
                || 'their tables, unless GCPolicy = cooperative for this database: set it in '
                || 'databases.conf, restart the server, then say so in the isql session that runs '
                || 'this (SELECT RDB$SET_CONTEXT(''USER_SESSION'', ''PELMUDF_GC_COOPERATIVE'', '
                || '''yes'') FROM RDB$DATABASE;)';
    END
    IF (REFUSAL <> '') THEN
        EXECUTE PROCEDURE STOP_NOTHING_CHANGED(SUBSTRING(REFUSAL FROM 3));

    -- A view left by a run whose connection was lost while it looked at an expression.
    FOR EXECUTE STATEMENT 'SELECT TRIM(' || S('RDB$SCHEMA_NAME') || ') FROM RDB$RELATIONS '
            || 'WHERE RDB$RELATION_NAME = ''PELMUDF$PROBE'''
        INTO :SCHEMA_NAME
    DO
        IN AUTONOMOUS TRANSACTION DO
            EXECUTE STATEMENT 'DROP VIEW ' || QS(SCHEMA_NAME, 'PELMUDF$PROBE');

    -- Every index computed by a function declared from the module, in either form: those
    -- that depend on one, and those Firebird keeps no dependencies for (before 6, an inactive
    -- index has none); but what Firebird 6 leaves of an index dropped while active (no index at
    -- all), and an index a key column already replaces (made inactive by a run that stopped
    -- before it could drop it). Each with its schema on Firebird 6, where the same names in
    -- another schema are other objects.
    FOR EXECUTE STATEMENT
        'SELECT TRIM(' || S('I.RDB$SCHEMA_NAME') || '), TRIM(I.RDB$INDEX_NAME),
                TRIM(I.RDB$RELATION_NAME), I.RDB$EXPRESSION_SOURCE,
                TRIM(IIF(I.RDB$UNIQUE_FLAG = 1, ''unique '', '''')
                     || IIF(I.RDB$INDEX_TYPE = 1, ''descending '', '''')
                     || IIF(I.RDB$INDEX_INACTIVE = 1, ''inactive'', ''''))
         FROM RDB$INDICES I
         WHERE I.RDB$EXPRESSION_SOURCE IS NOT NULL
           AND NOT (I.RDB$INDEX_NAME STARTING WITH ''RDB$TEMP_DEPEND'')
           AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF
               WHERE RF.RDB$RELATION_NAME = I.RDB$RELATION_NAME
                 AND ' || S('RF.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
                 AND RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf key column, kept by the trigger ''
                 AND RF.RDB$DESCRIPTION CONTAINING '', of the index computed by:'' || ASCII_CHAR(10)
                     || TRIM(I.RDB$INDEX_NAME) || ASCII_CHAR(10))
           AND (EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D
                   JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
                       AND ' || S('F.RDB$SCHEMA_NAME') || ' = '
                       || S('D.RDB$DEPENDED_ON_SCHEMA_NAME') || '
                       AND F.RDB$PACKAGE_NAME IS NULL
                   WHERE D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
                     AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME')
                     || ' AND D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
                     AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                          OR (F.RDB$ENGINE_NAME = ''UDR''
                              AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!'')))
                OR NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D
                   WHERE D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
                     AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME')
                     || ' AND D.RDB$DEPENDENT_TYPE = 6))
         ORDER BY 1, 3, 2'
        INTO :SCHEMA_NAME, :INDEX_NAME, :TABLE_NAME, :SOURCE, :KIND
    DO BEGIN
        QUALIFIED_TABLE = QS(SCHEMA_NAME, TABLE_NAME);
        SHOWN_TABLE = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || TABLE_NAME;
        -- A view over the expression, for a moment, gives the key's type as Firebird derives
        -- it. In the table's schema: there the expression names what it names in the index.
        -- Each step commits on its own: Firebird 6 leaves the dependencies of a view's column
        -- behind when the view goes in the transaction that made it.
        IN AUTONOMOUS TRANSACTION DO
            EXECUTE STATEMENT 'CREATE VIEW ' || QS(SCHEMA_NAME, 'PELMUDF$PROBE')
                || ' (K) AS SELECT ' || SOURCE || ' FROM ' || QUALIFIED_TABLE;
        IN AUTONOMOUS TRANSACTION DO
            EXECUTE STATEMENT ('SELECT F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH,
                    COALESCE(F.RDB$FIELD_SCALE, 0),
                    COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), F.RDB$CHARACTER_SET_ID
                FROM RDB$RELATION_FIELDS RF
                JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
                    AND ' || S('F.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$FIELD_SOURCE_SCHEMA_NAME')
                || ' WHERE RF.RDB$RELATION_NAME = ''PELMUDF$PROBE''
                  AND ' || S('RF.RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME')
                (SCHEMA_NAME := SCHEMA_NAME)
                INTO :FIELD_TYPE, :FIELD_LENGTH, :FIELD_SCALE, :FIELD_CHARACTERS, :FIELD_CHARSET;
        IN AUTONOMOUS TRANSACTION DO
            EXECUTE STATEMENT 'DROP VIEW ' || QS(SCHEMA_NAME, 'PELMUDF$PROBE');
        -- An index without dependencies is computed by the functions when its expression
        -- names one of them.
        EXECUTE STATEMENT ('SELECT COUNT(*) FROM RDB$DEPENDENCIES D
            WHERE D.RDB$DEPENDENT_NAME = :INDEX_NAME AND D.RDB$DEPENDENT_TYPE = 6
              AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (INDEX_NAME := INDEX_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :DEPENDENCIES;
        CALLS_THEM = 0;
        IF (DEPENDENCIES > 0
            OR EXISTS (SELECT 1 FROM RDB$FUNCTIONS F
                WHERE F.RDB$PACKAGE_NAME IS NULL AND :SOURCE CONTAINING TRIM(F.RDB$FUNCTION_NAME)
                  AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = 'PelmUdf')
                       OR (F.RDB$ENGINE_NAME = 'UDR'
                           AND F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!')))) THEN
            CALLS_THEM = 1;
        -- The columns the expression reads (those it names) become the trigger's
        -- variables of the same names and types, so that it keys them exactly as the index
        -- did. The key column is named after the one column the index depends on (or, without
        -- dependencies, the one it names), where there is one.
        COLUMNS_READ = 0;
        COLUMNS_NAMED = 0;
        DECLARATIONS = '';
        ASSIGNMENTS = '';
        FOR EXECUTE STATEMENT ('SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF
            WHERE RF.RDB$RELATION_NAME = :TABLE_NAME
              AND ' || S('RF.RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME
            ORDER BY RF.RDB$FIELD_POSITION')
            (TABLE_NAME := TABLE_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :COLUMN_NAME
        DO
            IF (IIF(COLUMN_NAME SIMILAR TO '[A-Z][A-Z0-9_$]*',
                    -- a plain name, as a word of its own in any case
                    ' ' || UPPER(CAST(SOURCE AS VARCHAR(8000) CHARACTER SET UTF8)) || ' '
                        SIMILAR TO '%[^A-Z0-9_$]' || REPLACE(COLUMN_NAME, '_', '\_')
                        || '[^A-Z0-9_$]%' ESCAPE '\',
                    SOURCE CONTAINING Q(COLUMN_NAME))) THEN BEGIN
                COLUMNS_NAMED = COLUMNS_NAMED + 1;
                NAMED_COLUMN = COLUMN_NAME;
                DECLARATIONS = DECLARATIONS || '    DECLARE ' || Q(COLUMN_NAME)
                    || ' TYPE OF COLUMN ' || QUALIFIED_TABLE || '.' || Q(COLUMN_NAME) || ';'
                    || ASCII_CHAR(10);
                ASSIGNMENTS = ASSIGNMENTS || '    ' || Q(COLUMN_NAME) || ' = NEW.' || Q(COLUMN_NAME)
                    || ';' || ASCII_CHAR(10);
            END
        FOR EXECUTE STATEMENT ('SELECT DISTINCT TRIM(D.RDB$FIELD_NAME) FROM RDB$DEPENDENCIES D
            WHERE D.RDB$DEPENDENT_NAME = :INDEX_NAME AND D.RDB$DEPENDENT_TYPE = 6
              AND D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$FIELD_NAME IS NOT NULL
              AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (INDEX_NAME := INDEX_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :COLUMN_NAME
        DO BEGIN
            COLUMNS_READ = COLUMNS_READ + 1;
            READ_COLUMN = COLUMN_NAME;
        END
        IF (COLUMNS_READ = 0 AND COLUMNS_NAMED = 1) THEN BEGIN
            COLUMNS_READ = 1;
            READ_COLUMN = NAMED_COLUMN;
        END
        -- Text in WIN1252, of the result's size in characters: every key character is one of
        -- Windows-1252's, each held in one byte and given back to a UTF8 connection as itself
        -- (a NONE column hands it the raw byte F6 of the ö of A500ö145). OCTETS stay bytes.
        KEY_TYPE = CASE FIELD_TYPE
            WHEN 37 THEN 'VARCHAR(' || FIELD_CHARACTERS || ') CHARACTER SET '
                || IIF(FIELD_CHARSET = 1, 'OCTETS', 'WIN1252')
            WHEN 14 THEN 'CHAR(' || FIELD_CHARACTERS || ') CHARACTER SET '
                || IIF(FIELD_CHARSET = 1, 'OCTETS', 'WIN1252')
            WHEN 7 THEN IIF(FIELD_SCALE = 0, 'SMALLINT', 'NUMERIC(4, ' || (0 - FIELD_SCALE) || ')')
            WHEN 8 THEN IIF(FIELD_SCALE = 0, 'INTEGER', 'NUMERIC(9, ' || (0 - FIELD_SCALE) || ')')
            WHEN 16 THEN IIF(FIELD_SCALE = 0, 'BIGINT', 'NUMERIC(18, ' || (0 - FIELD_SCALE) || ')')
            WHEN 10 THEN 'FLOAT' WHEN 27 THEN 'DOUBLE PRECISION' WHEN 23 THEN 'BOOLEAN'
            WHEN 12 THEN 'DATE' WHEN 13 THEN 'TIME' WHEN 35 THEN 'TIMESTAMP' END;
        -- An index computed by other functions only stays as it is.
        IF (CALLS_THEM = 1 AND KEY_TYPE IS NULL) THEN BEGIN
            CHANGED = SHOWN_TABLE || ': index ' || INDEX_NAME || ' left as it is: its key, of '
                || 'type ' || FIELD_TYPE || ', has no column type here';
            SUSPEND;
        END ELSE IF (CALLS_THEM = 1) THEN BEGIN
            -- The column, trigger and index all in the table's schema, their names free there.
            KEY_NAME = FREE_NAME('C', S('RDB$SCHEMA_NAME'), SCHEMA_NAME, TABLE_NAME,
                IIF(COLUMNS_READ = 1, READ_COLUMN, INDEX_NAME) || '_KEY', LONGEST);
            TRIGGER_NAME = FREE_NAME('T', S('RDB$SCHEMA_NAME'), SCHEMA_NAME, NULL,
                TABLE_NAME || '_' || KEY_NAME, LONGEST);
            -- What the column replaces, read back by the parts below and by a later run: the
            -- index's name, its kind, and its expression, each from a line of its own.
            NOTE = 'PelmUdf key column, kept by the trigger ' || TRIGGER_NAME
                || ', of the index computed by:' || ASCII_CHAR(10) || INDEX_NAME || ASCII_CHAR(10)
                || IIF(KIND = '', '-', KIND) || ASCII_CHAR(10) || SOURCE;

            EXECUTE STATEMENT 'ALTER TABLE ' || QUALIFIED_TABLE || ' ADD ' || Q(KEY_NAME) || ' '
                || KEY_TYPE;
            EXECUTE STATEMENT 'COMMENT ON COLUMN ' || QUALIFIED_TABLE || '.' || Q(KEY_NAME)
                || ' IS ''' || REPLACE(NOTE, '''', '''''') || '''';
            EXECUTE STATEMENT 'CREATE TRIGGER ' || QS(SCHEMA_NAME, TRIGGER_NAME) || ' FOR '
                || QUALIFIED_TABLE || ' ACTIVE BEFORE INSERT OR UPDATE POSITION 32767 AS'
                || ASCII_CHAR(10) || DECLARATIONS || 'BEGIN' || ASCII_CHAR(10) || ASSIGNMENTS
                || '    NEW.' || Q(KEY_NAME) || ' = ' || SOURCE || ';' || ASCII_CHAR(10) || 'END';
            EXECUTE STATEMENT 'COMMENT ON TRIGGER ' || QS(SCHEMA_NAME, TRIGGER_NAME)
                || ' IS ''PelmUdf: keeps ' || REPLACE(TABLE_NAME || '.' || KEY_NAME, '''', '''''')
                || '''';
            -- Writing a row computed its index's key without EXECUTE on the functions; the
            -- trigger calls them, so it is given EXECUTE on those its expression names (never
            -- PL_DELFILE): whoever could write the table still can, whoever may call them.
            FOR EXECUTE STATEMENT ('SELECT TRIM(' || S('F.RDB$SCHEMA_NAME') || '),
                    TRIM(F.RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS F
                WHERE F.RDB$PACKAGE_NAME IS NULL AND CAST(? AS BLOB SUB_TYPE TEXT CHARACTER SET
                      UTF8) CONTAINING TRIM(F.RDB$FUNCTION_NAME)
                  AND TRIM(F.RDB$ENTRYPOINT) NOT IN (''Pl_DelFile'', ''pelmudf_udr!pl_delfile'')
                  AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                       OR (F.RDB$ENGINE_NAME = ''UDR''
                           AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))') (SOURCE)
                INTO :GRANTED_SCHEMA, :GRANTED_FUNCTION
            DO
                EXECUTE STATEMENT 'GRANT EXECUTE ON FUNCTION ' || QS(GRANTED_SCHEMA, GRANTED_FUNCTION)
                    || ' TO TRIGGER ' || QS(SCHEMA_NAME, TRIGGER_NAME);
            -- Before Firebird 6 the computed index stays, serving searches, until the last part
            -- puts the ordinary one in its place. Firebird 6 keeps a row of an index dropped
            -- while it was active (RDB$TEMP_DEPEND_...), which holds the index's dependency on
            -- the function for good: DROP FUNCTION fails ever after. An index made inactive by a
            -- transaction that has committed goes without a trace. So there it is made inactive
            -- here (no other attachment is open to search by it), and the last part drops it.
            IF (MAJOR >= 6 AND KIND NOT CONTAINING 'inactive') THEN
                EXECUTE STATEMENT 'ALTER INDEX ' || QS(SCHEMA_NAME, INDEX_NAME) || ' INACTIVE';
            CHANGED = SHOWN_TABLE || ': index ' || INDEX_NAME || ' computed by ' || SOURCE
                || IIF(MAJOR >= 6, CAST(' made inactive' AS VARCHAR(40)),
                       ' kept until its key column is indexed')
                || '; its keys go to the new column ' || KEY_NAME || ' ' || KEY_TYPE
                || ', kept by the trigger ' || TRIGGER_NAME;
            CONVERTED = CONVERTED + 1;
            SUSPEND;
        END
    END
    IF (CONVERTED = 0) THEN BEGIN
        CHANGED = 'no index computed by the functions is left to convert';
        SUSPEND;
    END
END^
SET TERM ; ^
COMMIT;

/* The rows that have no key yet, in batches that each commit on their own, then, before
 * Firebird 6, each ordinary index in place of the computed one. A key column whose index exists
 * is done. Each batch sees the rows as they are committed, and waits at most a second for a row
 * another transaction holds (its autonomous transaction takes this one's isolation and lock
 * timeout): it gives up before DeadlockTimeout (10 seconds by default) would have the engine
 * fail one of two transactions waiting for each other, which could be the application's. */
SET TRANSACTION READ COMMITTED RECORD_VERSION WAIT LOCK TIMEOUT 1;
SET TERM ^ ;
EXECUTE BLOCK RETURNS (KEYED VARCHAR(4000) CHARACTER SET UTF8) AS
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
    DECLARE BATCH INTEGER;
    DECLARE MAJOR INTEGER;
    DECLARE SEARCH_PATH VARCHAR(4000) CHARACTER SET UTF8;
    DECLARE SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED_TABLE VARCHAR(261) CHARACTER SET UNICODE_FSS;
    DECLARE SHOWN_TABLE VARCHAR(130) CHARACTER SET UNICODE_FSS;
    DECLARE KEY_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE SOURCE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE LINE_END INTEGER;
    DECLARE TO_KEY BIGINT;
    DECLARE DONE BIGINT;
    DECLARE N BIGINT;
    DECLARE SEEN BIGINT;
    DECLARE HELD BIGINT;
    DECLARE IGNORED VARCHAR(10);
    DECLARE INDEX_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE KIND VARCHAR(40);
    DECLARE NEXT_END INTEGER;
    DECLARE COMPUTED INTEGER;
    DECLARE TRIES INTEGER;
    DECLARE HOLDERS VARCHAR(4000) CHARACTER SET UTF8;
    DECLARE REASON VARCHAR(8000) CHARACTER SET UTF8;
    DECLARE HOLDER_ID BIGINT;
    DECLARE HOLDER_USER VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE HOLDER_PROCESS VARCHAR(255) CHARACTER SET UNICODE_FSS;
BEGIN
    BATCH = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'PELMUDF_BATCH_ROWS') AS INTEGER), 10000);
    MAJOR = CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER);
    IF (MAJOR >= 6) THEN
        SEARCH_PATH = RDB$GET_CONTEXT('SYSTEM', 'SEARCH_PATH');
    -- BEGIN key-columns-without-index: written in by scripts/generate-migrations
    -- Each key column whose ordinary index is not there yet, with its schema, table and note.
    FOR EXECUTE STATEMENT
        'SELECT TRIM(' || S('RF.RDB$SCHEMA_NAME') || '), TRIM(RF.RDB$RELATION_NAME),
                TRIM(RF.RDB$FIELD_NAME), RF.RDB$DESCRIPTION
         FROM RDB$RELATION_FIELDS RF
         WHERE RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf key column, kept by the trigger ''
           AND NOT EXISTS (SELECT 1 FROM RDB$INDICES I
               JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                   AND ' || S('S.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
               WHERE I.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
                 AND ' || S('I.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$SCHEMA_NAME') || '
                 AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME AND I.RDB$SEGMENT_COUNT = 1)
         ORDER BY 1, 2, 3'
        INTO :SCHEMA_NAME, :TABLE_NAME, :KEY_NAME, :NOTE
    -- END key-columns-without-index
    DO BEGIN
        QUALIFIED_TABLE = QS(SCHEMA_NAME, TABLE_NAME);
        SHOWN_TABLE = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || TABLE_NAME;
        -- The expression, from the note's fourth line on.
        LINE_END = POSITION(ASCII_CHAR(10) IN NOTE);
        LINE_END = POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1);
        LINE_END = POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1);
        SOURCE = SUBSTRING(NOTE FROM LINE_END + 1);

        -- The expression names what it named in the index: on Firebird 6, what the table's
        -- schema has, as it had for the index and has for the trigger.
        IF (MAJOR >= 6) THEN
            EXECUTE STATEMENT 'SET SEARCH_PATH TO ' || Q(SCHEMA_NAME) || ', "SYSTEM"';
        -- Counted as the batches will see the table: a batch of another key column of the
        -- same table has keyed this one too, since every update runs every trigger.
        IN AUTONOMOUS TRANSACTION DO
            EXECUTE STATEMENT 'SELECT COUNT(*) FROM ' || QUALIFIED_TABLE || ' WHERE '
                || Q(KEY_NAME) || ' IS NULL' INTO :TO_KEY;
        DONE = 0;
        SEEN = BATCH;
        HELD = 0;
        -- The trigger keys each row the update touches. A row whose expression gives NULL
        -- keeps a NULL key, as the index held it, and is left out of the next batches. A batch
        -- whose update fails goes again a row at a time: under load the set update was seen to
        -- meet a row an application holds (update conflict, deadlock, lock time-out) and, on
        -- Firebird 3, a row an application deleted meanwhile (cannot update erased record, or
        -- the row silently passed over). A row at a time, a row held is left out, to the
        -- application's own update, which keys it through the trigger (a row whose change is
        -- rolled back comes again in the next batch); a row that fails and is no longer there
        -- was deleted, and needs no key; any other failure stops the script. A short batch
        -- proves nothing under load, so the batches end when none was held and a look at the
        -- table, after the batch's own updates, finds no row left without its key.
        WHILE (SEEN = BATCH OR HELD > 0) DO BEGIN
            IN AUTONOMOUS TRANSACTION DO
                EXECUTE STATEMENT 'EXECUTE BLOCK RETURNS (N BIGINT, SEEN BIGINT, HELD BIGINT) AS
    DECLARE ROW_KEY CHAR(8) CHARACTER SET OCTETS;
BEGIN
    N = -1;
    HELD = 0;
    BEGIN
        UPDATE ' || QUALIFIED_TABLE || ' SET ' || Q(KEY_NAME) || ' = NULL WHERE ' || Q(KEY_NAME)
            || ' IS NULL AND ' || SOURCE || ' IS NOT NULL ROWS ' || BATCH || ';
        N = ROW_COUNT;
        WHEN ANY DO N = -1;
    END
    SEEN = N;
    IF (N = -1) THEN BEGIN
        N = 0;
        SEEN = 0;
        FOR SELECT RDB$DB_KEY FROM ' || QUALIFIED_TABLE || ' WHERE ' || Q(KEY_NAME)
            || ' IS NULL AND ' || SOURCE || ' IS NOT NULL ROWS ' || BATCH || '
            INTO :ROW_KEY
        DO BEGIN
            SEEN = SEEN + 1;
            UPDATE ' || QUALIFIED_TABLE || ' SET ' || Q(KEY_NAME) || ' = NULL
                WHERE RDB$DB_KEY = :ROW_KEY AND ' || Q(KEY_NAME) || ' IS NULL;
            N = N + ROW_COUNT;
            WHEN GDSCODE UPDATE_CONFLICT, GDSCODE DEADLOCK, GDSCODE LOCK_CONFLICT,
                 GDSCODE LOCK_TIMEOUT DO HELD = HELD + 1;
            WHEN ANY DO
                IF (EXISTS (SELECT 1 FROM ' || QUALIFIED_TABLE || '
                        WHERE RDB$DB_KEY = :ROW_KEY)) THEN
                    EXCEPTION;
        END
    END
    IF (SEEN < ' || BATCH || ' AND HELD = 0 AND EXISTS (SELECT 1 FROM ' || QUALIFIED_TABLE
            || ' WHERE ' || Q(KEY_NAME) || ' IS NULL AND ' || SOURCE || ' IS NOT NULL)) THEN
        SEEN = -1;
    SUSPEND;
END'
                    INTO :N, :SEEN, :HELD;
            DONE = DONE + N;
            KEYED = SHOWN_TABLE || '.' || KEY_NAME || ': ' || DONE || ' of ' || TO_KEY
                || ' rows keyed' || IIF(HELD > 0, ', ' || HELD || ' held by other transactions '
                || 'left for the next batch', '');
            IGNORED = RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_KEY_COLUMNS', KEYED);
            SUSPEND;
            -- Rows left that the batch did not reach: another batch.
            IF (SEEN = -1) THEN
                SEEN = BATCH;
        END
        IF (MAJOR >= 6) THEN
            EXECUTE STATEMENT 'SET SEARCH_PATH TO ' || SEARCH_PATH;

        -- Before 6, every row keyed, the ordinary index takes the computed one's place under
        -- its name, kind and state, in one transaction of its own: built at its commit, which
        -- holds off the table's other changes for as long (about a second for 100,000 rows).
        -- A statement another attachment keeps prepared over the table holds the drop back,
        -- and while it waits the others' new statements over the table wait too; so each
        -- try waits a second at most, and after ten the script stops, naming the attachments,
        -- the computed index still serving searches: a run once they have let go finishes.
        IF (MAJOR < 6) THEN BEGIN
            -- BEGIN index-of-note: written in by scripts/generate-migrations
            -- The index a key column replaces, its name and kind, from its note's second and third lines.
            LINE_END = POSITION(ASCII_CHAR(10) IN NOTE);
            NEXT_END = POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1);
            INDEX_NAME = SUBSTRING(NOTE FROM LINE_END + 1 FOR NEXT_END - LINE_END - 1);
            LINE_END = NEXT_END;
            NEXT_END = POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1);
            KIND = SUBSTRING(NOTE FROM LINE_END + 1 FOR NEXT_END - LINE_END - 1);
            -- END index-of-note
            SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :INDEX_NAME
                AND RDB$RELATION_NAME = :TABLE_NAME AND RDB$EXPRESSION_SOURCE IS NOT NULL
                INTO :COMPUTED;
            TRIES = 0;
            WHILE (TRIES >= 0) DO BEGIN
                BEGIN
                    IN AUTONOMOUS TRANSACTION DO BEGIN
                        IF (COMPUTED > 0) THEN
                            EXECUTE STATEMENT 'DROP INDEX ' || Q(INDEX_NAME);
                        EXECUTE STATEMENT 'CREATE ' || IIF(KIND CONTAINING 'unique', 'UNIQUE ', '')
                            || IIF(KIND CONTAINING 'descending', 'DESCENDING ', '') || 'INDEX '
                            || Q(INDEX_NAME) || ' ON ' || QUALIFIED_TABLE || ' (' || Q(KEY_NAME)
                            || ')';
                        IF (KIND CONTAINING 'inactive') THEN
                            EXECUTE STATEMENT 'ALTER INDEX ' || Q(INDEX_NAME) || ' INACTIVE';
                    END
                    TRIES = -1;
                    WHEN GDSCODE LOCK_TIMEOUT, GDSCODE OBJ_IN_USE, GDSCODE LOCK_CONFLICT,
                         GDSCODE DEADLOCK, GDSCODE UPDATE_CONFLICT DO
                        TRIES = TRIES + 1;
                END
                IF (TRIES >= 10) THEN BEGIN
                    HOLDERS = '';
                    FOR SELECT DISTINCT A.MON$ATTACHMENT_ID, TRIM(COALESCE(A.MON$USER, '')),
                               TRIM(COALESCE(A.MON$REMOTE_PROCESS, ''))
                        FROM MON$STATEMENTS S
                        JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID
                        WHERE S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION
                          AND S.MON$SQL_TEXT CONTAINING :TABLE_NAME
                        INTO :HOLDER_ID, :HOLDER_USER, :HOLDER_PROCESS
                    DO
                        HOLDERS = HOLDERS || ', attachment ' || HOLDER_ID || ' (' || HOLDER_USER
                            || IIF(HOLDER_PROCESS = '', '', ', ' || HOLDER_PROCESS) || ')';
                    -- An exception of its own, gone with the statement that fails.
                    EXECUTE STATEMENT 'CREATE EXCEPTION PELMUDF_NOT_FINISHED ''''';
                    REASON = SHOWN_TABLE || '.'
                        || KEY_NAME || ' is keyed, but the index ' || INDEX_NAME || ' computed by '
                        || SOURCE || ' cannot be dropped while another attachment keeps a '
                        || 'statement over the table prepared' || IIF(HOLDERS = '', '',
                        ' (' || SUBSTRING(HOLDERS FROM 3) || ')') || ': it still serves searches; '
                        || 'let the applications reconnect or drain their pools, and run this '
                        || 'again';
                    EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXCEPTION PELMUDF_NOT_FINISHED '''
                        || REPLACE(LEFT(REASON, 1000), '''', '''''') || '''; END';
                END
            END
            KEYED = SHOWN_TABLE || '.' || KEY_NAME || ': ' || IIF(KIND = '-', '', KIND || ' ')
                || 'index ' || INDEX_NAME || ' on it'
                || IIF(COMPUTED > 0, CAST(' in place of the computed one' AS VARCHAR(40)), '');
            SUSPEND;
        END
    END
END^
SET TERM ; ^
COMMIT;

/* The ordinary indexes, built at the commit, each under the name, kind and schema of the index
 * its key column replaces. In a transaction that begins after the batches': on Firebird 6, the
 * computed index dropped in the one that ran them fails (update conflicts with concurrent
 * update). */
SET TERM ^ ;
EXECUTE BLOCK RETURNS (KEYED VARCHAR(4000) CHARACTER SET UTF8) AS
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
    DECLARE SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED_TABLE VARCHAR(261) CHARACTER SET UNICODE_FSS;
    DECLARE SHOWN_TABLE VARCHAR(130) CHARACTER SET UNICODE_FSS;
    DECLARE KEY_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE INDEX_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE KIND VARCHAR(40);
    DECLARE LINE_END INTEGER;
    DECLARE NEXT_END INTEGER;
    DECLARE COMPUTED INTEGER;
    DECLARE CREATED VARCHAR(1000) CHARACTER SET UTF8;
BEGIN
    MAJOR = CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER);
    -- BEGIN key-columns-without-index: written in by scripts/generate-migrations
    -- Each key column whose ordinary index is not there yet, with its schema, table and note.
    FOR EXECUTE STATEMENT
        'SELECT TRIM(' || S('RF.RDB$SCHEMA_NAME') || '), TRIM(RF.RDB$RELATION_NAME),
                TRIM(RF.RDB$FIELD_NAME), RF.RDB$DESCRIPTION
         FROM RDB$RELATION_FIELDS RF
         WHERE RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf key column, kept by the trigger ''
           AND NOT EXISTS (SELECT 1 FROM RDB$INDICES I
               JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                   AND ' || S('S.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
               WHERE I.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
                 AND ' || S('I.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$SCHEMA_NAME') || '
                 AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME AND I.RDB$SEGMENT_COUNT = 1)
         ORDER BY 1, 2, 3'
        INTO :SCHEMA_NAME, :TABLE_NAME, :KEY_NAME, :NOTE
    -- END key-columns-without-index
    DO BEGIN
        QUALIFIED_TABLE = QS(SCHEMA_NAME, TABLE_NAME);
        SHOWN_TABLE = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || TABLE_NAME;
        -- BEGIN index-of-note: written in by scripts/generate-migrations
        -- The index a key column replaces, its name and kind, from its note's second and third lines.
        LINE_END = POSITION(ASCII_CHAR(10) IN NOTE);
        NEXT_END = POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1);
        INDEX_NAME = SUBSTRING(NOTE FROM LINE_END + 1 FOR NEXT_END - LINE_END - 1);
        LINE_END = NEXT_END;
        NEXT_END = POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1);
        KIND = SUBSTRING(NOTE FROM LINE_END + 1 FOR NEXT_END - LINE_END - 1);
        -- END index-of-note

        -- Firebird 6: the computed index, made inactive by the first part, goes in the
        -- transaction that builds the ordinary one. Dropped in a transaction of its own, it
        -- leaves the engine unable to change the table's rows until it is restarted
        -- (Definition of index expression is not found).
        -- Before 6 the batches' part has put each ordinary index in place: what is left here
        -- is a key column whose index a DBA dropped, built in this transaction.
        COMPUTED = 0;
        IF (MAJOR >= 6) THEN
            EXECUTE STATEMENT ('SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :INDEX_NAME
                AND RDB$SCHEMA_NAME = :SCHEMA_NAME AND RDB$RELATION_NAME = :TABLE_NAME
                AND RDB$EXPRESSION_SOURCE IS NOT NULL AND RDB$INDEX_INACTIVE = 1')
                (INDEX_NAME := INDEX_NAME, SCHEMA_NAME := SCHEMA_NAME, TABLE_NAME := TABLE_NAME)
                INTO :COMPUTED;
        CREATED = 'CREATE ' || IIF(KIND CONTAINING 'unique', 'UNIQUE ', '')
            || IIF(KIND CONTAINING 'descending', 'DESCENDING ', '') || 'INDEX '
            || QS(SCHEMA_NAME, INDEX_NAME) || ' ON ' || QUALIFIED_TABLE || ' (' || Q(KEY_NAME)
            || ')';
        IF (MAJOR < 6) THEN BEGIN
            EXECUTE STATEMENT CREATED;
            IF (KIND CONTAINING 'inactive') THEN
                EXECUTE STATEMENT 'ALTER INDEX ' || QS(SCHEMA_NAME, INDEX_NAME) || ' INACTIVE';
        END ELSE
            -- Each index in a transaction of its own: a second index of the same table dropped
            -- in the transaction that built the first fails on 6 (update conflicts with
            -- concurrent update).
            IN AUTONOMOUS TRANSACTION DO BEGIN
                IF (COMPUTED > 0) THEN
                    EXECUTE STATEMENT 'DROP INDEX ' || QS(SCHEMA_NAME, INDEX_NAME);
                EXECUTE STATEMENT CREATED;
                IF (KIND CONTAINING 'inactive') THEN
                    EXECUTE STATEMENT 'ALTER INDEX ' || QS(SCHEMA_NAME, INDEX_NAME) || ' INACTIVE';
            END
        KEYED = SHOWN_TABLE || '.' || KEY_NAME || ': ' || IIF(KIND = '-', '', KIND || ' ')
            || 'index ' || INDEX_NAME || ' on it, built at the commit';
        SUSPEND;
    END
END^
SET TERM ; ^
COMMIT;
SET LIST OFF;
