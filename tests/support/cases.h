// The table of export cases shared by every host test (tests/data/cases.tsv).
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmudf::test_support {

struct ExportCase {
    std::string function;
    bool nullArgument = false;
    bool noArgument = false;  // a function of none, called so: PL_VERSION()
    std::string argument;
    std::string expected;
    int line = 0;
};

// Resolves \t \r \n \\ and \xHH; a NUL written as \x00 stays in the string, so a case can show
// that the host's text ends there.
inline std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char kind = field[++i];
        switch (kind) {
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x':
                // For \xE9 the two digits give 233, stored as one byte; the loop's own ++i then
                // steps past the second digit.
                out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default:
                throw std::runtime_error("unknown escape \\" + std::string(1, kind));
        }
    }
    return out;
}

inline std::vector<ExportCase> LoadCases(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<ExportCase> cases;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": needs three fields");
        }
        ExportCase c;
        c.line = number;
        c.function = line.substr(0, tab1);
        const std::string argument = line.substr(tab1 + 1, tab2 - tab1 - 1);
        c.nullArgument = argument == "\\N";
        c.noArgument = argument == "\\-";
        c.argument = c.nullArgument || c.noArgument ? std::string() : Unescape(argument);
        c.expected = Unescape(line.substr(tab2 + 1));
        cases.push_back(c);
    }
    return cases;
}

// The texts of the table's key cases that a name column of `size` characters holds (no NULL,
// no NUL byte): what the key-column tests store, read back and search for, keys that start
// with a letter after a dropped H (A500\xF6145) among them.
inline std::vector<ExportCase> KeyColumnNames(const std::string& path, std::size_t size) {
    std::vector<ExportCase> names;
    for (const ExportCase& c : LoadCases(path)) {
        if (c.function == "Pl_Soundex" && !c.nullArgument && c.argument.size() <= size &&
            c.argument.find('\0') == std::string::npos) {
            names.push_back(c);
        }
    }
    return names;
}

// "Pl_Soundex line 12 'JOSE DA SILVA'" with unprintable bytes as \xHH, for failure messages.
inline std::string Describe(const ExportCase& c) {
    std::ostringstream out;
    out << c.function << " (cases.tsv line " << c.line << ") ";
    if (c.nullArgument) {
        return out.str() + "NULL";
    }
    if (c.noArgument) {
        return out.str() + "with no argument";
    }
    out << '\'';
    for (unsigned char b : c.argument) {
        if (b < 0x20 || b >= 0x7F) {
            const char* hex = "0123456789ABCDEF";
            out << "\\x" << hex[b >> 4] << hex[b & 15];
        } else {
            out << static_cast<char>(b);
        }
    }
    out << '\'';
    return out.str();
}

}  // namespace pelmudf::test_support
