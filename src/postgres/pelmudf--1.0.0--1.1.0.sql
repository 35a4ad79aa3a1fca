-- pelmudf 1.0.0 to 1.1.0: the Brazilian registry checks, CPF and CNPJ (alphanumeric included),
-- and pl_version().
-- ALTER EXTENSION pelmudf UPDATE runs it; what depends on the 1.0.0 functions stays.

\echo Use "ALTER EXTENSION pelmudf UPDATE" to load this file. \quit

-- 1 when a CPF, eleven digits or the mask NNN.NNN.NNN-NN, has its two modulus-11 check
-- digits right, else 0: '111.444.777-35' gives 1; eleven equal digits give 0.
CREATE FUNCTION validacpf(text) RETURNS integer
    AS 'MODULE_PATHNAME', 'validacpf' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- 1 when a CNPJ, twelve characters 0-9 or A-Z and two check digits, bare or in the mask
-- XX.XXX.XXX/XXXX-DD, has its two modulus-11 check digits right, else 0:
-- '12.ABC.345/01DE-35' and '11.222.333/0001-81' give 1; lower case gives 0.
CREATE FUNCTION validacnpj(text) RETURNS integer
    AS 'MODULE_PATHNAME', 'validacnpj' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- What this server's module is, with no argument: the library's version and the generation of
-- its key rules, '1.1.0 keys-1'. Servers whose answers end in the same keys-N give the same
-- keys: SELECT pl_version(); on the primary, each standby and subscriber, and each shard. STABLE,
-- not IMMUTABLE: the answer changes when the server loads another module, so no index or
-- generated column may keep it.
CREATE FUNCTION pl_version() RETURNS text
    AS 'MODULE_PATHNAME', 'pl_version' LANGUAGE C STABLE PARALLEL SAFE;
