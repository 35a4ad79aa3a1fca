-- In a database without a character set, each attachment whose connection character set is
-- neither WIN1252 nor NONE: its names are stored as bytes the functions do not read.
IF (COALESCE((SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE), 'NONE') <> 'NONE') THEN
    EXIT;
FOR SELECT 'attachment ' || A.MON$ATTACHMENT_ID
           || IIF(A.MON$ATTACHMENT_ID = CURRENT_CONNECTION, ' (this one', ' ('
                  || TRIM(COALESCE(A.MON$USER, '')) || IIF(COALESCE(A.MON$REMOTE_PROCESS, '') = '',
                  '', ', ' || TRIM(A.MON$REMOTE_PROCESS)))
           || ') connects with ' || TRIM(C.RDB$CHARACTER_SET_NAME) || ' to this database '
           || 'without a character set: the functions read its text as Windows-1252, so '
           || 'names an application stores over such a connection get wrong keys (connect '
           || 'with WIN1252, see the Firebird guide)'
    FROM MON$ATTACHMENTS A
    JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID
    WHERE COALESCE(A.MON$SYSTEM_FLAG, 0) = 0
      AND TRIM(C.RDB$CHARACTER_SET_NAME) NOT IN ('WIN1252', 'NONE')
    ORDER BY A.MON$ATTACHMENT_ID
    INTO :WARNING
DO
    SUSPEND;
