// The rows of the UDR driver, given by a real embedded Firebird: every declared function of
// the scripts called from SQL with every case of its function, the argument passed by a
// client of character set WIN1252, as the driver passes it.
// Usage: firebird_rows DATABASE CASES.tsv SCRIPT.sql...   (rows on stdout)
#include <cstdio>
#include <string>

#include "firebird/fb_client.h"
#include "support/cases.h"
#include "udr_driver/declarations.h"
#include "udr_driver/rows.h"

int main(int argc, char** argv) {
    using namespace pelmudf::test_support;
    if (argc < 4) {
        std::fprintf(stderr, "usage: firebird_rows DATABASE CASES.tsv SCRIPT.sql...\n");
        return 2;
    }
    try {
        Firebird db(argv[1]);
        const std::vector<ExportCase> cases = LoadCases(argv[2]);
        for (int i = 3; i < argc; ++i) {
            for (const Declaration& d : ReadDeclarations(argv[i])) {
                for (const ExportCase& c : cases) {
                    if (!CaseFor(d, c)) {
                        continue;
                    }
                    std::vector<SqlValue> arguments;
                    if (d.hasParameter) {
                        arguments.push_back(c.nullArgument ? SqlValue() : SqlValue(c.argument));
                    }
                    std::string row;
                    try {
                        const SqlValue value = db.Value(d.Sql(), arguments);
                        row = Row(d, c, !value, false, value.value_or(""));
                    } catch (const FirebirdError&) {
                        row = Row(d, c, false, true, "");
                    }
                    std::printf("%s\n", row.c_str());
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "firebird_rows: %s\n", e.what());
        return 1;
    }
    return 0;
}
