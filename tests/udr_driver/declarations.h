// The UDR functions an isql script declares, read the way the tests need them: the SQL name,
// the one parameter's and the result's types, and the EXTERNAL NAME. Only the forms the
// scripts use are understood (CREATE [OR ALTER] FUNCTION with one parameter or none); anything
// else in a script is passed over.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmudf::test_support {

// Turns the text of an isql script into Declaration records that say which function to call and
// how its messages are typed. ReadDeclarations strips the comments, cuts the rest at semicolons,
// splits each piece with Tokens and walks the tokens with a Reader. The Reader's cursor is the
// only parsing state and moves forward only, so its calls must follow the order of the grammar. A
// piece that does not begin as a function declaration is skipped, while one that does and then
// departs from the expected form throws.
struct SqlType {
    enum class Kind { kVarchar, kChar, kInteger, kOther };
    Kind kind = Kind::kOther;
    unsigned length = 0;  // in characters, for CHAR and VARCHAR
    std::string charset = "NONE";

    bool IsText() const { return kind == Kind::kVarchar || kind == Kind::kChar; }
};

struct Declaration {
    std::string name;          // PL_SOUNDEX
    bool hasParameter = true;  // false for PL_VERSION
    // Keeps its defaults when hasParameter is false.
    SqlType parameter;
    SqlType result;
    std::string externalName;  // pelmudf_udr!pl_soundex
    std::string routine;       // pl_soundex: what the module registered

    // RDB$DATABASE holds a single row, so the query calls the function once.
    std::string Sql() const {
        return "SELECT " + name + (hasParameter ? "(?)" : "()") + " FROM RDB$DATABASE";
    }
};

namespace declarations_detail {

inline std::string Upper(std::string s) {
    for (char& c : s) {
        // Without the cast to unsigned char, a negative char would be undefined behaviour in
        // toupper.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Words, quoted strings (quotes kept) and the punctuation ( ) , as tokens of their own.
inline std::vector<std::string> Tokens(const std::string& statement) {
    std::vector<std::string> tokens;
    // The header has no increment because each branch moves i past what it consumed.
    for (std::size_t i = 0; i < statement.size();) {
        const char c = statement[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(' || c == ')' || c == ',') {
            tokens.emplace_back(1, c);
            ++i;
        } else if (c == '\'') {
            const std::size_t end = statement.find('\'', i + 1);
            if (end == std::string::npos) {
                throw std::runtime_error("a quoted string does not end: " + statement);
            }
            tokens.push_back(statement.substr(i, end + 1 - i));
            i = end + 1;
        } else {
            std::size_t end = i;
            // A word also ends at punctuation, so VARCHAR(20) gives the four tokens VARCHAR, (, 20
            // and ).
            while (end < statement.size() &&
                   !std::isspace(static_cast<unsigned char>(statement[end])) &&
                   std::string_view("(),'").find(statement[end]) == std::string_view::npos) {
                ++end;
            }
            tokens.push_back(statement.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

class Reader {
  public:
    explicit Reader(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
    bool Done() const { return at_ >= tokens_.size(); }
    // Upper-cased so that keywords match in either case, which means the words given to Accept and
    // Expect must be upper case. At the end it gives an empty string, which matches no keyword.
    std::string Peek() const { return Done() ? "" : Upper(tokens_[at_]); }
    std::string Next() {
        if (Done()) {
            throw std::runtime_error("declaration ends too soon");
        }
        // Given as written, not upper-cased, so the external name keeps its case.
        return tokens_[at_++];
    }
    // Moves on only when the word matches, so an optional part can be tried and left in place.
    bool Accept(const std::string& word) {
        if (Peek() != word) {
            return false;
        }
        ++at_;
        return true;
    }
    void Expect(const std::string& word) {
        if (!Accept(word)) {
            throw std::runtime_error("expected " + word + ", found " + Peek());
        }
    }

    // Reads VARCHAR(20) CHARACTER SET WIN1252 as kVarchar, 20 and WIN1252. An unknown type name
    // stays kOther, and a missing character set stays NONE.
    SqlType Type() {
        SqlType type;
        const std::string word = Upper(Next());
        if (word == "INTEGER" || word == "INT") {
            type.kind = SqlType::Kind::kInteger;
            return type;
        }
        // Tested before plain CHAR, because Accept must take VARYING before the length is read.
        if (word == "VARCHAR" || (word == "CHAR" && Accept("VARYING"))) {
            type.kind = SqlType::Kind::kVarchar;
        } else if (word == "CHAR" || word == "CHARACTER") {
            type.kind = SqlType::Kind::kChar;
            // CHAR without a length is one character; a length in parentheses replaces this.
            type.length = 1;
        }
        if (Accept("(")) {
            type.length = static_cast<unsigned>(std::stoul(Next()));
            Expect(")");
        }
        if (Accept("CHARACTER")) {
            Expect("SET");
            type.charset = Upper(Next());
        }
        return type;
    }

  private:
    std::vector<std::string> tokens_;
    std::size_t at_ = 0;
};

}  // namespace declarations_detail

// The UDR function declarations of an isql script, in their order.
inline std::vector<Declaration> ReadDeclarations(const std::string& path) {
    using namespace declarations_detail;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text;
    const std::string script = buffer.str();
    // Comments go before the split, so a semicolon inside one cannot end a statement.
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script.compare(i, 2, "/*") == 0) {
            const std::size_t end = script.find("*/", i + 2);
            if (end == std::string::npos) {
                throw std::runtime_error(path + ": a comment does not end");
            }
            // Leaves i on the closing slash, and the loop's increment steps past it.
            i = end + 1;
        } else if (script.compare(i, 2, "--") == 0) {
            // Stops just before the newline, which is then copied and still separates the words
            // around it. Without a newline, find gives npos, min picks the script's size and the
            // loop ends.
            i = std::min(script.find('\n', i), script.size()) - 1;
        } else {
            text += script[i];
        }
    }
    std::vector<Declaration> declarations;
    std::size_t at = 0;
    // Only text closed by a semicolon is read; a remainder after the last one is ignored.
    for (std::size_t end; (end = text.find(';', at)) != std::string::npos; at = end + 1) {
        Reader reader(Tokens(text.substr(at, end - at)));
        if (!reader.Accept("CREATE")) {
            continue;
        }
        if (reader.Accept("OR")) {
            reader.Expect("ALTER");
        }
        if (!reader.Accept("FUNCTION")) {
            continue;
        }
        Declaration d;
        d.name = Upper(reader.Next());
        d.hasParameter = reader.Accept("(");
        if (d.hasParameter) {
            reader.Next();  // the parameter's name
            d.parameter = reader.Type();
            reader.Expect(")");
        }
        reader.Expect("RETURNS");
        d.result = reader.Type();
        // If EXTERNAL never comes, the loop stops at the end and the Expect below throws.
        while (!reader.Done() && !reader.Accept("EXTERNAL")) {
            reader.Next();  // DETERMINISTIC and the like
        }
        reader.Expect("NAME");
        const std::string quoted = reader.Next();
        // Tokens kept both quotes; this drops them.
        d.externalName = quoted.substr(1, quoted.size() - 2);
        const std::size_t bang = d.externalName.find('!');
        // In pelmudf_udr!pl_soundex the mark is at 11, so the routine starts at 12. Without a
        // mark, npos + 1 wraps to 0 and the whole name is kept.
        d.routine = d.externalName.substr(bang + 1);
        // Cuts off a further part after a second mark, if there is one.
        d.routine = d.routine.substr(0, d.routine.find('!'));
        reader.Expect("ENGINE");
        reader.Expect("UDR");
        declarations.push_back(d);
    }
    // An empty list is an error, since a test looping over it would otherwise check nothing.
    if (declarations.empty()) {
        throw std::runtime_error(path + " declares no UDR function");
    }
    return declarations;
}

// The export a case of the table names, as the module registers it: Pl_Soundex is pl_soundex.
inline std::string RoutineOf(const std::string& exportName) {
    std::string name;
    for (const char c : exportName) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

}  // namespace pelmudf::test_support
