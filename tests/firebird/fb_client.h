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

namespace pelmudf::testing {

using SqlValue = std::optional<std::string>;  // nullopt is SQL NULL

class FirebirdError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Firebird {
  public:
    // Attaches with the connection character set WIN1252: every text crossing the client API
    // is Windows-1252, whatever the database keeps.
    explicit Firebird(const std::string& database) {
        std::string dpb(1, static_cast<char>(isc_dpb_version1));
        AddDpb(dpb, isc_dpb_user_name, "SYSDBA");
        AddDpb(dpb, isc_dpb_lc_ctype, "WIN1252");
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

    void Commit() {
        isc_commit_retaining(status_, &tr_);
        Check("commit");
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

  private:
    static constexpr short kWin1252 = 53;  // Firebird's id of the WIN1252 character set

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
                var.sqlsubtype = kWin1252;
                var.sqlind = &inNull[i];
                inNull[i] = parameters[i] ? 0 : -1;
                var.sqldata = parameters[i] ? const_cast<char*>(parameters[i]->data()) : nullptr;
                var.sqllen = parameters[i] ? static_cast<short>(parameters[i]->size()) : 0;
            }
            const bool hasRows = out_.da->sqld > 0;
            // Every result is asked for as a VARCHAR, numbers included, so it arrives as text.
            short outNull = 0;
            std::vector<char> buffer;
            if (hasRows) {
                XSQLVAR& var = out_.da->sqlvar[0];
                const short length = var.sqllen < 64 ? short{64} : var.sqllen;
                if ((var.sqltype & ~1) != SQL_TEXT && (var.sqltype & ~1) != SQL_VARYING) {
                    var.sqlsubtype = 0;
                }
                var.sqltype = SQL_VARYING | 1;
                var.sqllen = length;
                buffer.resize(static_cast<std::size_t>(length) + 2);
                var.sqldata = buffer.data();
                var.sqlind = &outNull;
            }
            isc_dsql_execute(fb_.status_, &fb_.tr_, &handle_, SQLDA_VERSION1, in.da);
            fb_.Check("execute");
            std::vector<SqlValue> rows;
            if (!hasRows) {
                return rows;
            }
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

      private:
        Firebird& fb_;
        Sqlda out_;
        isc_stmt_handle handle_ = 0;
    };

  private:
    ISC_STATUS_ARRAY status_{};
    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
};

}  // namespace pelmudf::testing
