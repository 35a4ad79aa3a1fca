/*
 * PelmUdf: changes, in place, every key column made CHARACTER SET ASCII (the recipe of earlier
 * releases) or CHARACTER SET NONE (PelmUdf-key-columns.sql of earlier releases) into
 * CHARACTER SET WIN1252, the character set of the function's own result:
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-key-columns-charset.sql localhost:/path/to/database.fdb
 *
 * Why: a key is not always ASCII. After a dropped leading H it starts with the next character
 * as the fold leaves it: Ana Höfelmann gives A500ö145, Hörner ö656, Håkon Berg å250B620. An
 * ASCII column refuses those (Cannot transliterate character between character sets, at the
 * key column's trigger: the INSERT fails), and a NONE column hands a UTF8 connection the raw
 * Windows-1252 byte (A500 F6 145, which is no UTF-8). A WIN1252 column holds every key, one
 * byte a character, and gives each connection its own encoding of it.
 *
 * Which columns: a text column in ASCII or NONE that a trigger calling the module's functions
 * sets (its source holds NEW.<column>), or whose comment says PelmUdf-key-columns.sql made it
 * (PelmUdf key column, kept by the trigger ...). Each is printed (CHANGED), and a column that
 * cannot be changed so is named with the reason and left as it is: one that a view, procedure,
 * function, computed column, check or constraint uses, one in an index of several columns or
 * over an expression, one that is NOT NULL, a trigger without its source.
 *
 * How: ALTER TABLE ... TYPE does not change a column's character set (Firebird 3 ignores it and
 * keeps ASCII, without an error), so a column of the new type takes the old one's place. The
 * first transaction adds beside each column C a column PELMUDF$C, VARCHAR (or CHAR) of the same
 * length in characters, CHARACTER SET WIN1252, its comment naming C. Then, for each, one
 * transaction: the triggers that use C get an empty body, C's indexes go, every key is copied
 * into PELMUDF$C, C goes, PELMUDF$C takes its name, position and comment, the triggers get
 * their own source back and the indexes are built again under their names (UNIQUE, DESCENDING
 * and INACTIVE as they were). It commits whole or not at all. The keys do not change: an ASCII
 * key is the same bytes in WIN1252; a column of the conversion is keyed again from the
 * expression its comment holds (its NONE bytes were the function's result converted to the
 * database's character set), as its trigger keys it. The copy updates each row once: the
 * table's other UPDATE triggers (an audit trigger) run for each row.
 *
 * Run it with no other attachment: it stops, having changed nothing
 * (PELMUDF_STOPPED_NOTHING_CHANGED, naming each attachment), while one is open and there is a
 * column to change. It can run again at any time: where nothing is left to change it changes
 * nothing, and a run stopped after the first transaction goes on with the columns it added.
 */

SET LIST ON;

/* The new columns beside the old. */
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
    DECLARE MAJOR INTEGER;
    DECLARE LONGEST INTEGER;
    DECLARE SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMN_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE NEW_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED_TABLE VARCHAR(261) CHARACTER SET UNICODE_FSS;
    DECLARE SHOWN VARCHAR(200) CHARACTER SET UNICODE_FSS;
    DECLARE FIELD_TYPE INTEGER;
    DECLARE CHARACTERS INTEGER;
    DECLARE NOT_NULL INTEGER;
    DECLARE REASON VARCHAR(1000) CHARACTER SET UTF8;
    DECLARE USED_BY VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMNS_TO_ADD BLOB SUB_TYPE TEXT CHARACTER SET UTF8 = '';
    DECLARE ATTACHMENTS VARCHAR(8000) CHARACTER SET UTF8 = '';
    DECLARE ATTACHMENT VARCHAR(200) CHARACTER SET UTF8;
    DECLARE TO_CHANGE INTEGER = 0;
BEGIN
    MAJOR = CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER);
    LONGEST = IIF(MAJOR >= 4, 63, 31);
    -- Every ASCII or NONE text column of a table that a trigger calling the module's functions
    -- sets, or that the conversion made; none that a run already gave its new column.
    FOR EXECUTE STATEMENT
        'SELECT TRIM(' || S('RF.RDB$SCHEMA_NAME') || '), TRIM(RF.RDB$RELATION_NAME),
                TRIM(RF.RDB$FIELD_NAME), FD.RDB$FIELD_TYPE,
                COALESCE(FD.RDB$CHARACTER_LENGTH, FD.RDB$FIELD_LENGTH), COALESCE(RF.RDB$NULL_FLAG, 0)
         FROM RDB$RELATION_FIELDS RF
         JOIN RDB$FIELDS FD ON FD.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
             AND ' || S('FD.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$FIELD_SOURCE_SCHEMA_NAME') || '
         JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
             AND ' || S('R.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$SCHEMA_NAME') || '
         WHERE FD.RDB$FIELD_TYPE IN (14, 37) AND COALESCE(FD.RDB$CHARACTER_SET_ID, 0) IN (0, 2)
           AND R.RDB$VIEW_BLR IS NULL AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0
           AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS N
               WHERE N.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
                 AND ' || S('N.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$SCHEMA_NAME') || '
                 AND N.RDB$DESCRIPTION STARTING WITH ''PelmUdf WIN1252 key column, to replace:''
                     || ASCII_CHAR(10) || TRIM(RF.RDB$FIELD_NAME) || ASCII_CHAR(10))
           AND (RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf key column, kept by the trigger ''
                OR EXISTS (SELECT 1 FROM RDB$TRIGGERS T
                    JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME
                        AND ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || ' = ' || S('T.RDB$SCHEMA_NAME') || '
                        AND D.RDB$DEPENDENT_TYPE = 2 AND D.RDB$DEPENDED_ON_TYPE = 15
                    JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME
                        AND ' || S('F.RDB$SCHEMA_NAME') || ' = ' || S('D.RDB$DEPENDED_ON_SCHEMA_NAME') || '
                        AND F.RDB$PACKAGE_NAME IS NULL
                    WHERE T.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
                      AND ' || S('T.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$SCHEMA_NAME') || '
                      AND (T.RDB$TRIGGER_SOURCE CONTAINING ''NEW.'' || TRIM(RF.RDB$FIELD_NAME)
                           OR T.RDB$TRIGGER_SOURCE CONTAINING ''NEW."'' || TRIM(RF.RDB$FIELD_NAME) || ''"'')
                      AND ((F.RDB$ENGINE_NAME IS NULL AND TRIM(F.RDB$MODULE_NAME) = ''PelmUdf'')
                           OR (F.RDB$ENGINE_NAME = ''UDR''
                               AND F.RDB$ENTRYPOINT STARTING WITH ''pelmudf_udr!''))))
         ORDER BY 1, 2, 3'
        INTO :SCHEMA_NAME, :TABLE_NAME, :COLUMN_NAME, :FIELD_TYPE, :CHARACTERS, :NOT_NULL
    DO BEGIN
        QUALIFIED_TABLE = QS(SCHEMA_NAME, TABLE_NAME);
        SHOWN = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || TABLE_NAME || '.' || COLUMN_NAME;
        REASON = NULL;
        IF (NOT_NULL = 1) THEN
            REASON = 'it is NOT NULL';
        -- What else uses the column: only triggers can be given their own source back.
        EXECUTE STATEMENT ('SELECT FIRST 1 TRIM(D.RDB$DEPENDENT_NAME) FROM RDB$DEPENDENCIES D
            WHERE D.RDB$DEPENDED_ON_NAME = :TABLE_NAME AND D.RDB$FIELD_NAME = :COLUMN_NAME
              AND D.RDB$DEPENDED_ON_TYPE = 0
              AND ' || S('D.RDB$DEPENDED_ON_SCHEMA_NAME') || ' = :SCHEMA_NAME
              AND (D.RDB$DEPENDENT_TYPE <> 2 OR EXISTS (SELECT 1 FROM RDB$TRIGGERS T
                  WHERE T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME
                    AND ' || S('T.RDB$SCHEMA_NAME') || ' = ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || '
                    AND (COALESCE(T.RDB$SYSTEM_FLAG, 0) <> 0 OR T.RDB$TRIGGER_SOURCE IS NULL)))')
            (TABLE_NAME := TABLE_NAME, COLUMN_NAME := COLUMN_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :USED_BY;
        IF (REASON IS NULL AND USED_BY IS NOT NULL) THEN
            REASON = USED_BY || ' uses it (a view, procedure, function, computed column, check, '
                || 'or a trigger without its source)';
        USED_BY = NULL;
        EXECUTE STATEMENT ('SELECT FIRST 1 TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I
            JOIN RDB$INDEX_SEGMENTS G ON G.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                AND ' || S('G.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
            WHERE I.RDB$RELATION_NAME = :TABLE_NAME AND G.RDB$FIELD_NAME = :COLUMN_NAME
              AND ' || S('I.RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME
              AND (I.RDB$SEGMENT_COUNT <> 1 OR I.RDB$EXPRESSION_BLR IS NOT NULL
                   OR I.RDB$FOREIGN_KEY IS NOT NULL OR EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C
                       WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                         AND ' || S('C.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '))')
            (TABLE_NAME := TABLE_NAME, COLUMN_NAME := COLUMN_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :USED_BY;
        IF (REASON IS NULL AND USED_BY IS NOT NULL) THEN
            REASON = 'the index ' || USED_BY || ' holds it with other columns, or for a '
                || 'constraint';
        IF (REASON IS NOT NULL) THEN BEGIN
            CHANGED = SHOWN || ': left as it is, since ' || REASON;
            SUSPEND;
        END ELSE BEGIN
            NEW_NAME = LEFT('PELMUDF$' || COLUMN_NAME, LONGEST);
            COLUMNS_TO_ADD = COLUMNS_TO_ADD || 'ALTER TABLE ' || QUALIFIED_TABLE || ' ADD '
                || Q(NEW_NAME) || ' ' || IIF(FIELD_TYPE = 14, 'CHAR', 'VARCHAR') || '('
                || CHARACTERS || ') CHARACTER SET WIN1252' || ASCII_CHAR(1)
                || 'COMMENT ON COLUMN ' || QUALIFIED_TABLE || '.' || Q(NEW_NAME)
                || ' IS ''PelmUdf WIN1252 key column, to replace:' || ASCII_CHAR(10)
                || REPLACE(COLUMN_NAME, '''', '''''') || ASCII_CHAR(10) || '''' || ASCII_CHAR(1);
            TO_CHANGE = TO_CHANGE + 1;
        END
    END
    IF (TO_CHANGE > 0) THEN BEGIN
        FOR SELECT '; attachment ' || A.MON$ATTACHMENT_ID || ' (' || TRIM(COALESCE(A.MON$USER, ''))
                   || IIF(COALESCE(A.MON$REMOTE_PROCESS, '') = '', '',
                          ', ' || TRIM(A.MON$REMOTE_PROCESS)) || ') is open'
            FROM MON$ATTACHMENTS A
            WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
            INTO :ATTACHMENT
        DO
            ATTACHMENTS = ATTACHMENTS || ATTACHMENT;
        IF (ATTACHMENTS <> '') THEN
            EXECUTE PROCEDURE STOP_NOTHING_CHANGED(SUBSTRING(ATTACHMENTS FROM 3)
                || ': the key columns change type with their triggers and indexes; run this '
                || 'with no other attachment');
    END
    -- The statements, each ended by a byte no name holds.
    WHILE (COLUMNS_TO_ADD <> '') DO BEGIN
        EXECUTE STATEMENT LEFT(COLUMNS_TO_ADD, POSITION(ASCII_CHAR(1) IN COLUMNS_TO_ADD) - 1);
        COLUMNS_TO_ADD = SUBSTRING(COLUMNS_TO_ADD FROM POSITION(ASCII_CHAR(1) IN COLUMNS_TO_ADD) + 1);
    END
END^
SET TERM ; ^
COMMIT;

/* Each column in its new type, in a transaction of its own. */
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
    DECLARE MAJOR INTEGER;
    DECLARE SCHEMA_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE TABLE_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE QUALIFIED_TABLE VARCHAR(261) CHARACTER SET UNICODE_FSS;
    DECLARE NEW_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE COLUMN_NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE OLD_NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE SOURCE BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE OLD_TYPE VARCHAR(60);
    DECLARE COPY BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE POSITION_AT INTEGER;
    DECLARE CHARSET INTEGER;
    DECLARE LINE_END INTEGER;
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
    DECLARE KIND VARCHAR(40);
    DECLARE EMPTIED BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE RESTORED BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE INDEXES BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE STATEMENTS BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
    DECLARE SEPARATOR CHAR(1);
    DECLARE CHANGED_ANY INTEGER = 0;
BEGIN
    MAJOR = CAST(SUBSTRING(RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM 1 FOR
        POSITION('.' IN RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')) - 1) AS INTEGER);
    -- Statements are kept one to a piece, separated by a byte no name or source holds.
    SEPARATOR = ASCII_CHAR(1);
    FOR EXECUTE STATEMENT
        'SELECT TRIM(' || S('RF.RDB$SCHEMA_NAME') || '), TRIM(RF.RDB$RELATION_NAME),
                TRIM(RF.RDB$FIELD_NAME), RF.RDB$DESCRIPTION
         FROM RDB$RELATION_FIELDS RF
         WHERE RF.RDB$DESCRIPTION STARTING WITH ''PelmUdf WIN1252 key column, to replace:''
         ORDER BY 1, 2, 3'
        INTO :SCHEMA_NAME, :TABLE_NAME, :NEW_NAME, :NOTE
    DO BEGIN
        QUALIFIED_TABLE = QS(SCHEMA_NAME, TABLE_NAME);
        LINE_END = POSITION(ASCII_CHAR(10) IN NOTE);
        COLUMN_NAME = SUBSTRING(NOTE FROM LINE_END + 1
            FOR POSITION(ASCII_CHAR(10), NOTE, LINE_END + 1) - LINE_END - 1);
        EXECUTE STATEMENT ('SELECT RF.RDB$FIELD_POSITION, RF.RDB$DESCRIPTION,
                COALESCE(F.RDB$CHARACTER_SET_ID, 0)
            FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
                AND ' || S('F.RDB$SCHEMA_NAME') || ' = ' || S('RF.RDB$FIELD_SOURCE_SCHEMA_NAME') || '
            WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND RF.RDB$FIELD_NAME = :COLUMN_NAME
              AND ' || S('RF.RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (TABLE_NAME := TABLE_NAME, COLUMN_NAME := COLUMN_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :POSITION_AT, :OLD_NOTE, :CHARSET;
        -- The keys: an ASCII column's as they are; a NONE column of the conversion keyed again
        -- from the expression its comment holds from its fourth line on.
        COPY = Q(COLUMN_NAME);
        IF (CHARSET = 0 AND OLD_NOTE STARTING WITH 'PelmUdf key column, kept by the trigger ')
        THEN BEGIN
            LINE_END = POSITION(ASCII_CHAR(10) IN OLD_NOTE);
            LINE_END = POSITION(ASCII_CHAR(10), OLD_NOTE, LINE_END + 1);
            LINE_END = POSITION(ASCII_CHAR(10), OLD_NOTE, LINE_END + 1);
            COPY = SUBSTRING(OLD_NOTE FROM LINE_END + 1);
        END
        -- The triggers that use the column, emptied and then given their source back.
        EMPTIED = '';
        RESTORED = '';
        FOR EXECUTE STATEMENT ('SELECT DISTINCT TRIM(T.RDB$TRIGGER_NAME), T.RDB$TRIGGER_SOURCE
            FROM RDB$DEPENDENCIES D JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME
                AND ' || S('T.RDB$SCHEMA_NAME') || ' = ' || S('D.RDB$DEPENDENT_SCHEMA_NAME') || '
            WHERE D.RDB$DEPENDED_ON_NAME = :TABLE_NAME AND D.RDB$FIELD_NAME = :COLUMN_NAME
              AND D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$DEPENDENT_TYPE = 2
              AND ' || S('D.RDB$DEPENDED_ON_SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (TABLE_NAME := TABLE_NAME, COLUMN_NAME := COLUMN_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :NAME, :SOURCE
        DO BEGIN
            EMPTIED = EMPTIED || 'ALTER TRIGGER ' || QS(SCHEMA_NAME, NAME) || ' AS BEGIN END'
                || SEPARATOR;
            RESTORED = RESTORED || 'ALTER TRIGGER ' || QS(SCHEMA_NAME, NAME) || ' ' || SOURCE
                || SEPARATOR;
        END
        -- Its indexes, dropped and built again as they were.
        INDEXES = '';
        STATEMENTS = '';
        FOR EXECUTE STATEMENT ('SELECT TRIM(I.RDB$INDEX_NAME),
                TRIM(IIF(I.RDB$UNIQUE_FLAG = 1, ''UNIQUE '', '''')
                     || IIF(I.RDB$INDEX_TYPE = 1, ''DESCENDING '', '''')),
                COALESCE(I.RDB$INDEX_INACTIVE, 0)
            FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS G ON G.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                AND ' || S('G.RDB$SCHEMA_NAME') || ' = ' || S('I.RDB$SCHEMA_NAME') || '
            WHERE I.RDB$RELATION_NAME = :TABLE_NAME AND G.RDB$FIELD_NAME = :COLUMN_NAME
              AND ' || S('I.RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (TABLE_NAME := TABLE_NAME, COLUMN_NAME := COLUMN_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :NAME, :KIND, :POSITION_AT
        DO BEGIN
            STATEMENTS = STATEMENTS || 'DROP INDEX ' || QS(SCHEMA_NAME, NAME) || SEPARATOR;
            INDEXES = INDEXES || 'CREATE ' || IIF(KIND = '', '', KIND || ' ') || 'INDEX '
                || QS(SCHEMA_NAME, NAME) || ' ON ' || QUALIFIED_TABLE || ' (' || Q(COLUMN_NAME)
                || ')' || SEPARATOR
                || IIF(POSITION_AT = 1, 'ALTER INDEX ' || QS(SCHEMA_NAME, NAME) || ' INACTIVE'
                       || SEPARATOR, '');
        END
        -- The column's place, read again: the loop above used the variable.
        EXECUTE STATEMENT ('SELECT RF.RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS RF
            WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND RF.RDB$FIELD_NAME = :COLUMN_NAME
              AND ' || S('RF.RDB$SCHEMA_NAME') || ' = :SCHEMA_NAME')
            (TABLE_NAME := TABLE_NAME, COLUMN_NAME := COLUMN_NAME, SCHEMA_NAME := SCHEMA_NAME)
            INTO :POSITION_AT;
        STATEMENTS = EMPTIED || STATEMENTS
            || 'UPDATE ' || QUALIFIED_TABLE || ' SET ' || Q(NEW_NAME) || ' = ' || COPY
            || SEPARATOR || 'ALTER TABLE ' || QUALIFIED_TABLE || ' DROP ' || Q(COLUMN_NAME)
            || SEPARATOR || 'ALTER TABLE ' || QUALIFIED_TABLE || ' ALTER ' || Q(NEW_NAME) || ' TO '
            || Q(COLUMN_NAME) || SEPARATOR || 'ALTER TABLE ' || QUALIFIED_TABLE || ' ALTER '
            || Q(COLUMN_NAME) || ' POSITION ' || (POSITION_AT + 1) || SEPARATOR
            || 'COMMENT ON COLUMN ' || QUALIFIED_TABLE || '.' || Q(COLUMN_NAME) || ' IS '
            || COALESCE('''' || REPLACE(OLD_NOTE, '''', '''''') || '''', 'NULL') || SEPARATOR
            || RESTORED || INDEXES;
        -- On Firebird 6 the copy's expression names what it named in the table's schema.
        IF (MAJOR >= 6) THEN
            STATEMENTS = 'SET SEARCH_PATH TO ' || Q(SCHEMA_NAME) || ', "SYSTEM"' || SEPARATOR
                || STATEMENTS || 'SET SEARCH_PATH TO '
                || RDB$GET_CONTEXT('SYSTEM', 'SEARCH_PATH') || SEPARATOR;
        IN AUTONOMOUS TRANSACTION DO
            WHILE (STATEMENTS <> '') DO BEGIN
                EXECUTE STATEMENT LEFT(STATEMENTS, POSITION(SEPARATOR IN STATEMENTS) - 1);
                STATEMENTS = SUBSTRING(STATEMENTS FROM POSITION(SEPARATOR IN STATEMENTS) + 1);
            END
        CHANGED = IIF(SCHEMA_NAME = '', '', SCHEMA_NAME || '.') || TABLE_NAME || '.' || COLUMN_NAME
            || ': now CHARACTER SET WIN1252, ' || IIF(COPY = Q(COLUMN_NAME), 'its keys copied',
               'keyed again by ' || COPY) || ', with its triggers and indexes';
        CHANGED_ANY = 1;
        SUSPEND;
    END
    IF (CHANGED_ANY = 0) THEN BEGIN
        CHANGED = 'no key column is left in CHARACTER SET ASCII or NONE';
        SUSPEND;
    END
END^
SET TERM ; ^
COMMIT;
SET LIST OFF;
