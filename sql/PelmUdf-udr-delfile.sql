/*
 * PelmUdf: declaration of PL_DELFILE as a Firebird UDR function, kept apart from the others.
 *
 * WARNING: once this is declared in a database, EVERY USER WHO CAN RUN SQL ON THAT DATABASE CAN
 * DELETE ANY FILE THAT THE FIREBIRD SERVER PROCESS MAY DELETE: its own databases, their
 * backups and shadows, its logs and configuration. Declare it only in a database whose users are
 * all trusted with the server's file system, and run the server under an account whose rights
 * are no wider than needed.
 *
 *     isql-fb -bail -q -ch UTF8 -i PelmUdf-udr-delfile.sql localhost:/path/to/database.fdb
 */


/* PL_DELFILE
 * Deletes the one file named by its argument (surrounding blanks trimmed, relative names from
 * the server's current directory): '1' when it was deleted, '0' when the system refused (missing
 * file, directory, no right, file in use). No patterns, never a directory; a symbolic link is
 * removed itself, not its target. Not DETERMINISTIC: every call acts.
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
