// The key rules page (docs/keys.md) shows each rule with examples; every example row of its
// table is keyed here as a UTF-8 host keys it, so the page cannot drift from the library.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "host_support/host_support.h"
#include "text/text.h"

namespace {

struct Example {
    int line = 0;
    std::string text;  // UTF-8
    std::string key;
};

// The page's notation inside a Text cell: \t a tab, \u00A0 a no-break space, \r\n a line break.
std::string Unescape(std::string cell) {
    const std::pair<std::string, std::string> escapes[] = {
        {"\\t", "\t"}, {"\\u00A0", "\u00a0"}, {"\\r\\n", "\r\n"}};
    for (const auto& [written, meant] : escapes) {
        for (std::size_t at = cell.find(written); at != std::string::npos;
             at = cell.find(written, at + meant.size())) {
            cell.replace(at, written.size(), meant);
        }
    }
    return cell;
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 1;
    for (std::size_t bar = row.find('|', start); bar != std::string::npos;
         bar = row.find('|', start)) {
        std::string cell = row.substr(start, bar - start);
        const std::size_t first = cell.find_first_not_of(' ');
        cell = first == std::string::npos
                   ? ""
                   : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
        cells.push_back(cell);
        start = bar + 1;
    }
    return cells;
}

// A code cell's content; fails the test for any other cell.
std::string Code(const std::string& cell, int line) {
    if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') {
        ADD_FAILURE() << "keys.md:" << line << ": not `code`: " << cell;
        return "";
    }
    return cell.substr(1, cell.size() - 2);
}

// Every row of the table under "| Rule | Text | Key |"; a row that does not read is a failure.
std::vector<Example> Examples() {
    std::ifstream page(PELMUDF_KEYS_PAGE);
    std::vector<Example> examples;
    bool inTable = false;
    int number = 0;
    for (std::string row; std::getline(page, row);) {
        ++number;
        if (row.rfind("| Rule | Text | Key |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || row.rfind("|---", 0) == 0) {
            continue;
        }
        if (row.empty() || row[0] != '|') {
            break;
        }
        const std::vector<std::string> cells = Cells(row);
        if (cells.size() != 3) {
            ADD_FAILURE() << "keys.md:" << number << ": not three cells: " << row;
            continue;
        }
        examples.push_back({number, Unescape(Code(cells[1], number)),
                            cells[2] == "*none*" ? "" : Code(cells[2], number)});
    }
    return examples;
}

TEST(KeysPage, EveryExampleIsTheLibrarysKey) {
    const std::vector<Example> examples = Examples();
    EXPECT_GE(examples.size(), 40u) << "the table of " << PELMUDF_KEYS_PAGE << " was not found";
    for (const Example& e : examples) {
        pelmudf::Text argument, key, utf8;
        pelmudf::RowText(pelmudf::RowOf("Pl_Soundex"), pelmudf::FromUtf8(e.text, argument), key);
        EXPECT_EQ(std::string(pelmudf::ToUtf8(key, utf8)), e.key)
            << "keys.md:" << e.line << ": " << e.text;
    }
}

}  // namespace
