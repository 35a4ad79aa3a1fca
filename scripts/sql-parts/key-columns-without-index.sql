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
