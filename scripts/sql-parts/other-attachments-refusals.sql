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
