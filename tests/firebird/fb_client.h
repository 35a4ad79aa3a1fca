// A small client over Firebird's C API for the SQL-level tests: one attachment, one transaction,
// text parameters in and the first column of each row out, all as Windows-1252 bytes.
#pragma once

#include <ibase.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmudf::test_support {

using SqlValue = std::optional<std::string>;  // nullopt is SQL NULL

class FirebirdError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A plan as Firebird 3, 4 and 5 print it, also from Firebird 6, which names every table and
// index with its schema, quoted: PLAN ("PUBLIC"."T" INDEX ("PUBLIC"."T_KEY")) is
// PLAN (T INDEX (T_KEY)). A name in another schema keeps it: APP.T_KEY.
inline std::string UnqualifiedPlan(const std::string& plan) {
    std::string out;
    for (std::size_t i = 0; i < plan.size();) {
        if (plan[i] != '"') {
            out += plan[i++];
            continue;
        }
        const std::size_t end = plan.find('"', i + 1);
        if (end == std::string::npos) {
            return out + plan.substr(i);
        }
        const std::string name = plan.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "PUBLIC" && i < plan.size() && plan[i] == '.') {
            ++i;  // the default schema: the name alone, as older versions print it
            continue;
        }
        out += name;
    }
    return out;
}

class Firebird {
  public:
    // Attaches with the connection character set WIN1252 unless told otherwise: every text
    // crossing the client API is then Windows-1252, whatever the database keeps. With UTF8,
    // texts cross as UTF-8. As SYSDBA (its password from ISC_PASSWORD on a server) unless
    // another user is named; the embedded engine takes a user's name without a password.
    explicit Firebird(const std::string& database, const std::string& charset = "WIN1252",
                      const std::string& user = "SYSDBA", const std::string& password = "")
        : charsetId_(charset == "UTF8" ? kUtf8 : kWin1252) {
        std::string dpb(1, static_cast<char>(isc_dpb_version1));
        AddDpb(dpb, isc_dpb_user_name, user);
        if (!password.empty()) {
            AddDpb(dpb, isc_dpb_password, password);
        }
        AddDpb(dpb, isc_dpb_lc_ctype, charset);
        isc_attach_database(status_, 0, database.c_str(), &db_, static_cast<short>(dpb.size()),
                            dpb.data());
        Check("attach " + database);
        isc_start_transaction(status_, &tr_, 1, &db_, 0, nullptr);
        Check("start transaction");
    }
    ~Firebird() {
        if (tr_ != 0) {
            isc_rollback_transaction(status_, &tr_);
        }
        if (db_ != 0) {
            isc_detach_database(status_, &db_);
        }
    }
    Firebird(const Firebird&) = delete;
    Firebird& operator=(const Firebird&) = delete;

    // Commits and starts a new transaction, which sees what others committed meanwhile.
    void Commit() {
        isc_commit_transaction(status_, &tr_);
        Check("commit");
        isc_start_transaction(status_, &tr_, 1, &db_, 0, nullptr);
        Check("start transaction");
    }

    // Runs sql with the parameters bound as text; the first column of every row, as text.
    std::vector<SqlValue> Column(const std::string& sql,
                                 const std::vector<SqlValue>& parameters = {}) {
        Statement statement(*this, sql);
        return statement.Run(parameters);
    }

    // The first column of the only row.
    SqlValue Value(const std::string& sql, const std::vector<SqlValue>& parameters = {}) {
        const std::vector<SqlValue> rows = Column(sql, parameters);
        if (rows.size() != 1) {
            throw FirebirdError(sql + ": " + std::to_string(rows.size()) + " rows");
        }
        return rows[0];
    }

    void Execute(const std::string& sql, const std::vector<SqlValue>& parameters = {}) {
        Column(sql, parameters);
    }

    // Runs an isql script's statements in this attachment: comments and the SELECTs that only
    // show something skipped, SET TERM obeyed, SET BAIL moot (a failing statement throws),
    // COMMIT committing; what else isql does (INPUT, SET PLAN) is not for the scripts shipped.
    void RunScript(const std::string& script) {
        std::string text;
        for (std::size_t i = 0; i < script.size(); ++i) {
            if (script.compare(i, 2, "/*") == 0) {
                i = script.find("*/", i + 2) + 1;
                continue;
            }
            text += script[i];
        }
        std::string terminator = ";";
        std::size_t at = 0;
        while (true) {
            const std::size_t end = text.find(terminator, at);
            if (end == std::string::npos) {
                break;
            }
            std::string statement = text.substr(at, end - at);
            at = end + terminator.size();
            statement.erase(0, statement.find_first_not_of(" \t\r\n"));
            if (statement.empty()) {
                continue;
            }
            if (statement.rfind("SET TERM ", 0) == 0) {
                const std::size_t from = statement.find_first_not_of(' ', 9);
                terminator = statement.substr(from, statement.find(' ', from) - from);
                continue;
            }
            if (statement.rfind("SET BAIL ", 0) == 0) {
                continue;
            }
            if (statement.rfind("SELECT", 0) == 0) {
                continue;  // a listing for the reader of isql's output
            }
            if (statement == "COMMIT") {
                Commit();
            } else {
                Execute(statement);
            }
        }
    }

    // The plan Firebird chose for sql, as SET PLAN ON shows it on Firebird 3, 4 and 5 (from 6
    // too: UnqualifiedPlan), so that one expectation holds on every version.
    std::string Plan(const std::string& sql) {
        Statement statement(*this, sql);
        return statement.Plan();
    }

  private:
    static constexpr short kWin1252 = 53;  // Firebird's ids of the character sets
    static constexpr short kUtf8 = 4;

    static void AddDpb(std::string& dpb, char tag, const std::string& value) {
        dpb += tag;
        dpb += static_cast<char>(value.size());
        dpb += value;
    }

    void Check(const std::string& what) {
        if (status_[0] != 1 || status_[1] == 0) {
            return;
        }
        std::string message = what + ":";
        char line[1024];
        const ISC_STATUS* vector = status_;
        while (fb_interpret(line, sizeof line, &vector) != 0) {
            message += " ";
            message += line;
        }
        throw FirebirdError(message);
    }

    struct Sqlda {
        explicit Sqlda(short n)
            : bytes(XSQLDA_LENGTH(n)), da(reinterpret_cast<XSQLDA*>(bytes.data())) {
            da->version = SQLDA_VERSION1;
            da->sqln = n;
        }
        std::vector<char> bytes;
        XSQLDA* da;
    };

  public:
    // A prepared statement, to run many times.
    class Statement {
      public:
        Statement(Firebird& fb, const std::string& sql) : fb_(fb), out_(1) {
            isc_dsql_allocate_statement(fb_.status_, &fb_.db_, &handle_);
            fb_.Check("allocate statement");
            isc_dsql_prepare(fb_.status_, &fb_.tr_, &handle_, 0, sql.c_str(), SQL_DIALECT_V6,
                             out_.da);
            fb_.Check("prepare " + sql);
            // A result of several columns (a script's listing) is described whole, so that it
            // can be fetched; the first column is the value.
            if (out_.da->sqld > out_.da->sqln) {
                out_ = Sqlda(out_.da->sqld);
                isc_dsql_describe(fb_.status_, &handle_, SQLDA_VERSION1, out_.da);
                fb_.Check("describe " + sql);
            }
        }
        ~Statement() { isc_dsql_free_statement(fb_.status_, &handle_, DSQL_drop); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        std::vector<SqlValue> Run(const std::vector<SqlValue>& parameters) {
            Sqlda in(static_cast<short>(parameters.size() + 1));
            isc_dsql_describe_bind(fb_.status_, &handle_, SQLDA_VERSION1, in.da);
            fb_.Check("describe parameters");
            if (static_cast<std::size_t>(in.da->sqld) != parameters.size()) {
                throw FirebirdError("statement wants " + std::to_string(in.da->sqld) +
                                    " parameters");
            }
            std::vector<short> inNull(parameters.size());
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                XSQLVAR& var = in.da->sqlvar[i];
                var.sqltype = SQL_TEXT | 1;
                var.sqlsubtype = fb_.charsetId_;
                var.sqlind = &inNull[i];
                inNull[i] = parameters[i] ? 0 : -1;
                var.sqldata = parameters[i] ? const_cast<char*>(parameters[i]->data()) : nullptr;
                var.sqllen = parameters[i] ? static_cast<short>(parameters[i]->size()) : 0;
            }
            const bool hasRows = out_.da->sqld > 0;
            // Every result is asked for as a VARCHAR, numbers included, so it arrives as text.
            short outNull = 0;
            std::vector<std::vector<char>> buffers(hasRows ? out_.da->sqld : 0);
            std::vector<short> outNulls(buffers.size());
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                XSQLVAR& var = out_.da->sqlvar[i];
                const short length = var.sqllen < 64 ? short{64} : var.sqllen;
                if ((var.sqltype & ~1) != SQL_TEXT && (var.sqltype & ~1) != SQL_VARYING) {
                    var.sqlsubtype = 0;
                }
                var.sqltype = SQL_VARYING | 1;
                var.sqllen = length;
                buffers[i].resize(static_cast<std::size_t>(length) + 2);
                var.sqldata = buffers[i].data();
                var.sqlind = i == 0 ? &outNull : &outNulls[i];
            }
            const std::vector<char> none;
            const std::vector<char>& buffer = buffers.empty() ? none : buffers[0];
            isc_dsql_execute(fb_.status_, &fb_.tr_, &handle_, SQLDA_VERSION1, in.da);
            fb_.Check("execute");
            std::vector<SqlValue> rows;
            if (!hasRows) {
                return rows;
            }
            struct CloseCursor {
                Statement& s;
                ~CloseCursor() { isc_dsql_free_statement(s.fb_.status_, &s.handle_, DSQL_close); }
            } closeCursor{*this};
            while (true) {
                const ISC_STATUS fetched =
                    isc_dsql_fetch(fb_.status_, &handle_, SQLDA_VERSION1, out_.da);
                if (fetched == 100) {
                    break;
                }
                fb_.Check("fetch");
                if (outNull < 0) {
                    rows.emplace_back(std::nullopt);
                    continue;
                }
                short length = 0;
                std::memcpy(&length, buffer.data(), sizeof length);
                rows.emplace_back(std::string(buffer.data() + 2, static_cast<std::size_t>(length)));
            }
            return rows;
        }

        std::string Plan() {
            const char items[] = {isc_info_sql_get_plan};
            std::vector<char> info(16384);
            isc_dsql_sql_info(fb_.status_, &handle_, sizeof items, items,
                              static_cast<short>(info.size()), info.data());
            fb_.Check("plan");
            if (info[0] != isc_info_sql_get_plan) {
                throw FirebirdError("no plan");
            }
            const auto length = static_cast<std::size_t>(
                isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(info.data() + 1), 2));
            std::string plan(info.data() + 3, length);
            return UnqualifiedPlan(plan.substr(plan.find_first_not_of('\n')));
        }

      private:
        Firebird& fb_;
        Sqlda out_;
        isc_stmt_handle handle_ = 0;
    };

  private:
    short charsetId_;
    ISC_STATUS_ARRAY status_{};
    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
};

}  // namespace pelmudf::test_support
