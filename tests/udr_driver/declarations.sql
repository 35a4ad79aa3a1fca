/*
 * Declarations of the UDR module's functions in the other shapes a database may give them,
 * beside the shipped scripts: CHAR(n) as well as VARCHAR(n), character sets WIN1252, NONE and
 * UTF8, sizes too small for some arguments or results, and two shapes the module refuses.
 * The UDR driver and embedded Firebird run the same cases through each.
 */

CREATE OR ALTER FUNCTION PL_SOUNDEX_CHAR (TEXT CHAR(40) CHARACTER SET WIN1252)
    RETURNS VARCHAR(1024) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

CREATE OR ALTER FUNCTION PL_SOUNDEX_NONE (TEXT VARCHAR(100) CHARACTER SET NONE)
    RETURNS VARCHAR(100) CHARACTER SET NONE
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

CREATE OR ALTER FUNCTION PL_SOUNDEX_UTF8 (TEXT VARCHAR(60) CHARACTER SET UTF8)
    RETURNS VARCHAR(60) CHARACTER SET UTF8
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

CREATE OR ALTER FUNCTION PL_SOUNDEX_CHAR_UTF8 (TEXT CHAR(40) CHARACTER SET UTF8)
    RETURNS VARCHAR(60) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

/* Arguments over 18 characters are refused by the engine (unless what is over is blanks, which
 * it drops), keys over 8 by the module. */
CREATE OR ALTER FUNCTION PL_SOUNDEX_SHORT (TEXT VARCHAR(18) CHARACTER SET WIN1252)
    RETURNS VARCHAR(8) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

/* The same in UTF8: a key's bytes fit the field (four to a character) long before its
 * characters do; keys over 8 characters are still refused. */
CREATE OR ALTER FUNCTION PL_SOUNDEX_SHORT_UTF8 (TEXT VARCHAR(18) CHARACTER SET UTF8)
    RETURNS VARCHAR(8) CHARACTER SET UTF8
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

CREATE OR ALTER FUNCTION PL_CODEDATE_CHAR (D VARCHAR(64) CHARACTER SET WIN1252)
    RETURNS CHAR(8) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_codedate' ENGINE UDR;

CREATE OR ALTER FUNCTION PL_CODEDATE2_NONE (D VARCHAR(64) CHARACTER SET NONE)
    RETURNS CHAR(6) CHARACTER SET NONE
    EXTERNAL NAME 'pelmudf_udr!pl_codedate2' ENGINE UDR;

CREATE OR ALTER FUNCTION VALIDACARTAO_CHAR_UTF8 (NUM CHAR(30) CHARACTER SET UTF8)
    RETURNS INTEGER
    EXTERNAL NAME 'pelmudf_udr!validacartao' ENGINE UDR;

/* ' 123456785 ' fits only once the engine has dropped its trailing blank. */
CREATE OR ALTER FUNCTION VALIDACELESC_CHAR (NUM CHAR(10) CHARACTER SET NONE)
    RETURNS INTEGER
    EXTERNAL NAME 'pelmudf_udr!validacelesc' ENGINE UDR;

CREATE OR ALTER FUNCTION PL_DELFILE_CHAR (PATH CHAR(64) CHARACTER SET WIN1252)
    RETURNS CHAR(1) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_delfile' ENGINE UDR;

/* Shapes the module refuses: every call is an error, none reaches a routine. */
CREATE OR ALTER FUNCTION PL_SOUNDEX_OF_INTEGER (N INTEGER)
    RETURNS VARCHAR(10) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;

CREATE OR ALTER FUNCTION VALIDACARTAO_AS_TEXT (NUM VARCHAR(20) CHARACTER SET WIN1252)
    RETURNS VARCHAR(1) CHARACTER SET WIN1252
    EXTERNAL NAME 'pelmudf_udr!validacartao' ENGINE UDR;

COMMIT;
