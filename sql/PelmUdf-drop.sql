/*
 * PelmUdf: removes the functions that the declaration scripts declare, in either form: the
 * legacy one (PelmUdf.sql, PelmUdf-delfile.sql) and the UDR one (PelmUdf-udr.sql,
 * PelmUdf-udr-utf8.sql, PelmUdf-udr-delfile.sql).
 *     isql-fb -bail -q -i PelmUdf-drop.sql localhost:/path/to/database.fdb
 *
 * First remove what uses the functions: Firebird refuses to drop a function while an index
 * computed by it, a view, a procedure, a trigger or a computed column calls it (-there are 1
 * dependencies), and with -bail the script stops there. So the script lists them first, with
 * what each is: 6 an index on an expression (DROP INDEX), 1 a view (DROP VIEW), 5 a procedure,
 * 2 a trigger, 3 a computed column (its RDB$n field: RDB$RELATION_FIELDS.RDB$FIELD_SOURCE
 * names the table and column), 15 another function. The same query lists them at any time.
 *
 * A function that is not declared is skipped, so the script can run in any database and again.
 */

SELECT DISTINCT CAST(TRIM(RDB$DEPENDENT_NAME) AS VARCHAR(63)) AS USED_BY, RDB$DEPENDENT_TYPE AS KIND,
       CAST(TRIM(RDB$DEPENDED_ON_NAME) AS VARCHAR(63)) AS FUNCTION_USED
FROM RDB$DEPENDENCIES
WHERE RDB$DEPENDED_ON_TYPE = 15 AND RDB$DEPENDED_ON_NAME IN ('PL_SOUNDEX', 'VALIDACARTAO',
    'VALIDACELESC', 'PL_CODEDATE', 'PL_CODEDATE2', 'PL_DELFILE');

SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE NAME VARCHAR(63) CHARACTER SET UNICODE_FSS;
BEGIN
    FOR SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS
        WHERE RDB$PACKAGE_NAME IS NULL AND RDB$FUNCTION_NAME IN ('PL_SOUNDEX', 'VALIDACARTAO',
            'VALIDACELESC', 'PL_CODEDATE', 'PL_CODEDATE2', 'PL_DELFILE')
        INTO :NAME
    DO
        EXECUTE STATEMENT 'DROP FUNCTION "' || NAME || '"';
END^
SET TERM ; ^
COMMIT;
