/*
 * PelmUdf: declaration of PL_DELFILE for Firebird, kept apart from the other functions.
 *
 * The modules delete nothing until the machine's administrator (root; Administrator on Windows)
 * lists the folders under which files may be deleted, and no install does:
 *   Linux:   /etc/pelmudf/delfile-folders, one absolute folder a line, owned by root and
 *            writable by no one else (in root's folders likewise);
 *   Windows: reg add HKLM\SOFTWARE\PelmUdf /v DelFileFolders /t REG_MULTI_SZ /d "D:\exports"
 * Until then every call answers '0', whoever declared it. Once enabled, EVERY USER WHO CAN RUN
 * SQL ON A DATABASE WHERE THIS IS DECLARED (AND EVERY USER WHO MAY DECLARE IT BY HAND) CAN DELETE
 * ANY FILE IN THE LISTED FOLDERS THAT THE FIREBIRD SERVER PROCESS MAY DELETE. Names outside
 * them, with `..` or links in the folder part resolved, give '0'. List folders as narrow as you
 * can, never one holding databases, the security database or the server's configuration.
 * See the Firebird guide, "The file deletion".
 *
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-delfile.sql localhost:/path/to/database.fdb
 */


/* Not on Firebird 6: there a legacy function declares, then fails at prepare ("Data type
 * unknown", its new metadata cache: Firebird's tracker #9086), and an INTEGER BY VALUE result or
 * an index computed by one crashes the server. So on 6 the script stops here, before it declares
 * anything (SET BAIL ON: even when isql was not given -bail). Declare the UDR form there:
 * PelmUdf-udr-utf8.sql or PelmUdf-udr.sql (see the Firebird guide). */
SET BAIL ON;
SET TERM ^;
EXECUTE BLOCK AS
    DECLARE ENGINE VARCHAR(30);
    DECLARE REASON VARCHAR(120);
    DECLARE NUMBER INTEGER;
BEGIN
    ENGINE = RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION');
    IF (CAST(SUBSTRING(ENGINE FROM 1 FOR POSITION('.' IN ENGINE) - 1) AS INTEGER) >= 6) THEN
    BEGIN
        -- An exception of its own carries the reason, created here and gone with the statement
        -- that fails, in PUBLIC whatever the session's search path (none can be made in SYSTEM).
        BEGIN
            EXECUTE STATEMENT 'CREATE EXCEPTION PUBLIC.PELMUDF_LEGACY_REFUSED ''''';
            WHEN ANY DO
            BEGIN
                -- None can be made here (a user without the right): the error of a namespace
                -- RDB$SET_CONTEXT does not know quotes a shorter reason (a conversion error
                -- would quote a few dozen characters of it).
                REASON = 'PelmUdf: Firebird ' || ENGINE || ' runs no legacy UDF soundly, '
                    || 'nothing was declared: declare the UDR form';
                NUMBER = RDB$SET_CONTEXT(REASON, 'PELMUDF', '');
            END
        END
        EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXCEPTION PUBLIC.PELMUDF_LEGACY_REFUSED ''Firebird ' ||
            ENGINE || ' runs no legacy UDF soundly (declared, they fail with Data type unknown ' ||
            'or crash the server): nothing was declared. Declare the UDR form instead, ' ||
            'PelmUdf-udr-utf8.sql or PelmUdf-udr.sql (see the Firebird guide).''; END';
    END
END^
SET TERM ;^


/* PL_DELFILE
 * Deletes the one file named by its argument (surrounding blanks trimmed, relative names from
 * the server's current directory) when it lies under a folder the administrator listed: '1'
 * when it was deleted, '0' when it lies elsewhere, no folder is listed, or the system refused
 * (missing file, directory, no right, file in use). No patterns, never a directory; a symbolic
 * link is removed itself, not its target.
 * Sizes: paths of up to 1024 characters in; the result is one character.
 * NULL gives '0'.
 */
DECLARE EXTERNAL FUNCTION PL_DELFILE
    CSTRING(1024) CHARACTER SET WIN1252 NULL
    RETURNS CSTRING(1) CHARACTER SET WIN1252
    ENTRY_POINT 'Pl_DelFile' MODULE_NAME 'PelmUdf';

/* Who may call it: its owner (the user who ran this script), SYSDBA and the database's
 * administrators only. This script grants nothing, and nothing should grant it to PUBLIC. To
 * let one named user call it:
 *     GRANT EXECUTE ON FUNCTION PL_DELFILE TO USER CLEANER;
 *     COMMIT;
 */

COMMIT;
