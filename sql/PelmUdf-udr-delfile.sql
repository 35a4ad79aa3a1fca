/*
 * PelmUdf: declaration of PL_DELFILE as a Firebird UDR function, kept apart from the others.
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
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-udr-delfile.sql localhost:/path/to/database.fdb
 */


/* PL_DELFILE
 * Deletes the one file named by its argument (surrounding blanks trimmed, relative names from
 * the server's current directory) when it lies under a folder the administrator listed: '1'
 * when it was deleted, '0' when it lies elsewhere, no folder is listed, or the system refused
 * (missing file, directory, no right, file in use). No patterns, never a directory; a symbolic
 * link is removed itself, not its target. Not DETERMINISTIC: every call acts.
 * Sizes: paths of up to 1024 characters in; the result is one character.
 * NULL gives '0'.
 */
CREATE OR ALTER FUNCTION PL_DELFILE (PATH VARCHAR(1024) CHARACTER SET WIN1252)
    RETURNS VARCHAR(1) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_delfile' ENGINE UDR;

/* Who may call it: its owner (the user who ran this script), SYSDBA and the database's
 * administrators only. This script grants nothing, and nothing should grant it to PUBLIC. To
 * let one named user call it:
 *     GRANT EXECUTE ON FUNCTION PL_DELFILE TO USER CLEANER;
 *     COMMIT;
 */

COMMIT;
