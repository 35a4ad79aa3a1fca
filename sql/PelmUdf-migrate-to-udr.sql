/*
 * PelmUdf: moves a database to the UDR form in one step: it declares the five functions as UDR
 * functions and builds every index computed by them again, in one statement and one
 * transaction; a second one only writes back what each index depends on. The declarations
 * are those of PelmUdf-udr-utf8.sql in a database whose default character set is UTF8, and
 * those of PelmUdf-udr.sql in any other (NONE, WIN1252): see their comments for sizes, NULL
 * handling and character sets.
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-migrate-to-udr.sql localhost:/path/to/database.fdb
 *
 * Why one step: Firebird 3 keeps an attachment from using an index computed by a function that
 * was declared again until the index is built again; its searches fall to full scans (PLAN ...
 * NATURAL), silently. Declared and built in one commit, no attachment is left without the
 * index beyond the builds themselves. The switch runs as one piece whatever the client's DDL
 * autocommit, and a failure there (a module the server cannot load among them, since the
 * build calls it) leaves the database as it was.
 *
 * Why it refuses while another attachment holds a prepared statement (naming it; a statement
 * cache or a connection pool holds them): after a switch from the legacy declarations, once an
 * index computed by the functions is built again, such a statement prepared before the switch
 * (an INSERT into the table, say) kills Firebird 3 and 4 when it runs (seen on 3.0.11 and
 * 4.0.5). Let the applications reconnect, or drain their pools, and run it again. Each index
 * is dropped and created again rather than rebuilt in place, which also killed Firebird 3 for
 * a search prepared before the switch: the drop waits for statements that use the index. A
 * statement prepared while an index is being built may miss it or fail once (index
 * unexpectedly deleted), and works when prepared again.
 * On Firebird 3 and 4, read the Firebird guide on the garbage collector (GCPolicy) before using
 * the UDR form with an index computed by it. On Firebird 5 the script stops, having changed
 * nothing (the guide says why).
 *
 * It works over the legacy declarations (PelmUdf.sql), over the UDR ones and in a database
 * that declares none, and it can run again. Keys do not change: every index keeps its name,
 * table, expression, UNIQUE and DESCENDING; inactive ones are left as they are. PL_DELFILE
 * is not touched: declare it with PelmUdf-udr-delfile.sql where it is wanted. The way back is
 * PelmUdf-migrate-to-legacy.sql.
 *
 * Names read from the system tables enter each statement as quoted identifiers, their quotes
 * doubled, and stored sources as they are: a name cannot change what a statement does.
 */

SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE SOURCE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE FLAGS INTEGER;
    DECLARE STATEMENT_TEXT BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    -- The statements that build the indexes again, each as its length, ':' and its text.
    DECLARE TO_RUN BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    DECLARE AT_CHAR INTEGER;
    DECLARE COLON INTEGER;
    DECLARE LENGTH_OF INTEGER;
    DECLARE CHARSET VARCHAR(7);
    DECLARE REFUSAL VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE HOLDER_ID BIGINT;
    DECLARE HOLDER_USER VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE HOLDER_PROCESS VARCHAR(255) CHARACTER SET UNICODE_FSS;
    DECLARE HELD INTEGER;
BEGIN
    -- Firebird 5 was seen to keep other attachments failing (index unexpectedly deleted) after
    -- an index was built again under its own name in one transaction, and to refuse that
    -- commit now and then (there is no index in table ... with id 0): not there, yet.
    IF (CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
            POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER) >= 5) THEN
        REFUSAL = REFUSAL || '; Firebird 5: this script is not for it yet (see the Firebird guide)';
    -- A statement another attachment prepared before the switch and runs after it (an INSERT,
    -- an UPDATE, a search that does not go through the index) kills Firebird 3 and 4 once an
    -- index computed by the functions has been built again; the switch cannot wait for those,
    -- so it goes only while no other attachment holds a prepared statement.
    FOR SELECT A.MON$ATTACHMENT_ID, TRIM(COALESCE(A.MON$USER, '')),
               TRIM(COALESCE(A.MON$REMOTE_PROCESS, '')), COUNT(*)
        FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID
        WHERE S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
          AND S.MON$STATE = 0  -- prepared, at rest between runs
        GROUP BY 1, 2, 3
        INTO :HOLDER_ID, :HOLDER_USER, :HOLDER_PROCESS, :HELD
    DO
        REFUSAL = REFUSAL || '; attachment ' || HOLDER_ID || ' (' || HOLDER_USER
            || IIF(HOLDER_PROCESS = '', '', ', ' || HOLDER_PROCESS) || ') holds ' || HELD
            || ' prepared statements';
    IF (REFUSAL <> '') THEN BEGIN
        -- An exception of its own, created here and gone with the statement that fails.
        EXECUTE STATEMENT 'CREATE EXCEPTION PELMUDF_STOPPED_NOTHING_CHANGED ''''';
        EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXCEPTION PELMUDF_STOPPED_NOTHING_CHANGED '''
            || REPLACE(SUBSTRING(REFUSAL FROM 3 FOR 1000), '''', '''''') || '''; END';
    END

    -- The parameters' character set, as PelmUdf-udr-utf8.sql or PelmUdf-udr.sql declare it.
    SELECT IIF(TRIM(RDB$CHARACTER_SET_NAME) IN ('UTF8', 'UNICODE_FSS'), 'UTF8', 'WIN1252')
        FROM RDB$DATABASE INTO :CHARSET;

    FOR SELECT DISTINCT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME),
               I.RDB$EXPRESSION_SOURCE,
               IIF(I.RDB$UNIQUE_FLAG = 1, 1, 0) + IIF(I.RDB$INDEX_TYPE = 1, 2, 0)
        FROM RDB$INDICES I
        JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
        WHERE D.RDB$DEPENDENT_TYPE = 6 AND D.RDB$DEPENDED_ON_TYPE = 15
          AND D.RDB$DEPENDED_ON_NAME IN ('PL_SOUNDEX', 'VALIDACARTAO', 'VALIDACELESC',
                                         'PL_CODEDATE', 'PL_CODEDATE2')
          AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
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

    EXECUTE STATEMENT 'CREATE OR ALTER FUNCTION PL_SOUNDEX (TEXT VARCHAR(1024) CHARACTER SET ' || CHARSET || ')
        RETURNS VARCHAR(1024) CHARACTER SET WIN1252 DETERMINISTIC
        EXTERNAL NAME ''pelmudf_udr!pl_soundex'' ENGINE UDR';
    EXECUTE STATEMENT 'CREATE OR ALTER FUNCTION VALIDACARTAO (NUM VARCHAR(255) CHARACTER SET ' || CHARSET || ')
        RETURNS INTEGER DETERMINISTIC
        EXTERNAL NAME ''pelmudf_udr!validacartao'' ENGINE UDR';
    EXECUTE STATEMENT 'CREATE OR ALTER FUNCTION VALIDACELESC (NUM VARCHAR(255) CHARACTER SET ' || CHARSET || ')
        RETURNS INTEGER DETERMINISTIC
        EXTERNAL NAME ''pelmudf_udr!validacelesc'' ENGINE UDR';
    EXECUTE STATEMENT 'CREATE OR ALTER FUNCTION PL_CODEDATE (D VARCHAR(64) CHARACTER SET ' || CHARSET || ')
        RETURNS VARCHAR(8) CHARACTER SET WIN1252 DETERMINISTIC
        EXTERNAL NAME ''pelmudf_udr!pl_codedate'' ENGINE UDR';
    EXECUTE STATEMENT 'CREATE OR ALTER FUNCTION PL_CODEDATE2 (D VARCHAR(64) CHARACTER SET ' || CHARSET || ')
        RETURNS VARCHAR(6) CHARACTER SET WIN1252 DETERMINISTIC
        EXTERNAL NAME ''pelmudf_udr!pl_codedate2'' ENGINE UDR';

    AT_CHAR = 1;
    WHILE (AT_CHAR <= CHAR_LENGTH(TO_RUN)) DO BEGIN
        COLON = POSITION(':', TO_RUN, AT_CHAR);
        LENGTH_OF = CAST(SUBSTRING(TO_RUN FROM AT_CHAR FOR COLON - AT_CHAR) AS INTEGER);
        EXECUTE STATEMENT SUBSTRING(TO_RUN FROM COLON + 1 FOR LENGTH_OF);
        AT_CHAR = COLON + 1 + LENGTH_OF;
    END
END^
SET TERM ; ^
COMMIT;

/* Building an index again under its own name in one transaction leaves it without the records
 * of what it depends on, which keep its functions from being dropped under it and let the
 * scripts find it; activating it in a transaction of its own writes them again. Where that
 * fails (Firebird 5 was seen to, now and then: there is no index in table ... with id 0), the
 * index still serves; it is listed here, and ALTER INDEX ... ACTIVE later, or running this
 * script again, writes them. */
SET TERM ^ ;
EXECUTE BLOCK RETURNS (INDEX_WITHOUT_DEPENDENCIES VARCHAR(63) CHARACTER SET UNICODE_FSS) AS
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
BEGIN
    FOR SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I
        WHERE I.RDB$EXPRESSION_BLR IS NOT NULL AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
          AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D
                          WHERE D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME
                            AND D.RDB$DEPENDENT_TYPE = 6)
          AND (I.RDB$EXPRESSION_SOURCE CONTAINING 'PL_SOUNDEX'
               OR I.RDB$EXPRESSION_SOURCE CONTAINING 'VALIDACARTAO'
               OR I.RDB$EXPRESSION_SOURCE CONTAINING 'VALIDACELESC'
               OR I.RDB$EXPRESSION_SOURCE CONTAINING 'PL_CODEDATE')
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
