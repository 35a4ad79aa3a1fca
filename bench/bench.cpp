// What the library costs a host, measured through the exported C functions of the built module.
//
// Names: Pl_Soundex over a corpus of generated Brazilian names, beside two yardsticks run over
// the same names in the same process: the peer, a plain American (census) Soundex of every word,
// the cheapest thing a user could choose instead; and the floor, an export-shaped function that
// only copies its argument into per-thread storage and hands it back. Then long and hostile
// texts, the validators and date codes per call, and threads. After the runs a summary table
// holds each figure against its yardstick, with the ratio taken within this one run.
//
// bench --instructions=MODE [N] runs one of soundex, peer, floor or none over N names, or one
// of cartao, luhn-peer, none-card, celesc, celesc-peer, none-celesc over N numbers, once and
// exits: under callgrind the instruction counts are stable from run to run. soundex-utf8 keys
// the names in UTF-8 as the SQL hosts hand them over, soundex-counted the same names counted in
// Windows-1252, both against none-utf8.
// bench --write-names=N writes N of the names, one per line, for timing the pelmudf command.
// bench --interleaved [PAIRS] times Pl_Soundex and the peer in interleaved passes only.
// bench --against=MODULE [PAIRS [THIS]] times Pl_Soundex against that of another build of the
// module: of the one it links, or of the module at THIS, loaded the same way as MODULE.
#include <cstdlib>
#include <cstring>

#include "bench.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--interleaved") == 0) {
        pelmudf::bench::PrintInterleaved(argc >= 3 ? std::atoi(argv[2]) : 15);
        return 0;
    }
    if (argc >= 2 && std::strncmp(argv[1], "--against=", 10) == 0) {
        return pelmudf::bench::PrintAgainst(argv[1] + 10, argc >= 4 ? argv[3] : nullptr,
                                            argc >= 3 ? std::atoi(argv[2]) : 15);
    }
    if (argc >= 2 && std::strncmp(argv[1], "--write-names=", 14) == 0) {
        return pelmudf::bench::WriteNames(std::strtoul(argv[1] + 14, nullptr, 10));
    }
    if (argc >= 2 && std::strncmp(argv[1], "--instructions=", 15) == 0) {
        return pelmudf::bench::RunInstructions(
            argv[1] + 15,
            argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : pelmudf::bench::Corpus().size());
    }
    return pelmudf::bench::RunSuite(argc, argv);
}
