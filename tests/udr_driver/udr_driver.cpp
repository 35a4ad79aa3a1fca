// The UDR module as Firebird's UDR engine drives it, without a Firebird: loaded, its entry
// point called, a function made for every declaration of the scripts given and every case of
// the shared table run through it as a client's WIN1252 text. Each answer is checked against
// the table (as the declaration shapes it: a CHAR result blank-padded, a text too long for a
// declared size refused); with --rows FILE every answer is also written as a row, which the
// tests compare with embedded Firebird's answers for the same declarations. With --frozen FILE
// the shipped PL_SOUNDEX gives every frozen key. Last, every declaration runs again on four
// threads at once, as four attachments would.
// Usage: udr_driver MODULE CASES.tsv SCRIPT.sql... [--rows FILE] [--frozen FILE]
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <thread>
#endif

#include "functions/functions.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "udr_driver/engine.h"
#include "udr_driver/rows.h"

namespace {

using namespace pelmudf::test_support;
using engine::ClientText;
using engine::Outcome;

int failures = 0;

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

bool GivesTruth(const std::string& routine) {
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        if (pelmudf::LowerSqlName(f) == routine) {
            return f.result == pelmudf::ResultKind::kTruth;
        }
    }
    return false;
}

// What the engine gives the client for the case through this declaration.
Outcome Expected(const Declaration& d, const ExportCase& c) {
    const bool truth = GivesTruth(d.routine);
    const bool resultFits = truth ? d.result.kind == SqlType::Kind::kInteger : d.result.IsText();
    if ((d.hasParameter && !d.parameter.IsText()) || !resultFits) {
        return Outcome::Error("the module refuses the declaration");
    }
    if (d.hasParameter && !c.nullArgument && !engine::AssignText(d.parameter, c.argument)) {
        return Outcome::Error("the engine refuses the argument");
    }
    std::string value = c.expected;
    if (truth) {
        return Outcome::Value(value);
    }
    if (value.size() > d.result.length) {
        return Outcome::Error("the module refuses the result");
    }
    if (d.result.kind == SqlType::Kind::kChar && d.result.charset != "UTF8") {
        value.resize(d.result.length, ' ');
    }
    return Outcome::Value(value);
}

std::string Show(const Outcome& o) {
    switch (o.kind) {
        case Outcome::Kind::kNull:
            return "NULL";
        case Outcome::Kind::kError:
            return "error (" + o.text + ")";
        default:
            return "'" + o.text + "'";
    }
}

// The engine calls execute from as many threads as it has attachments at work, each on an
// instance of its own (newItem per attachment, made under the engine's lock).
struct Attachment {
    std::vector<std::pair<Declaration, std::unique_ptr<engine::Function>>> functions;
    const std::vector<ExportCase>* cases = nullptr;
    int wrong = 0;
};

void RunAttachment(Attachment& a) {
    for (int round = 0; round < 20; ++round) {
        for (auto& [d, function] : a.functions) {
            for (const ExportCase& c : *a.cases) {
                if (CaseFor(d, c)) {
                    const ClientText argument =
                        c.nullArgument ? ClientText() : ClientText(c.argument);
                    a.wrong += function->Call(argument) == Expected(d, c) ? 0 : 1;
                }
            }
        }
    }
}

#ifdef _WIN32
DWORD WINAPI AttachmentThread(LPVOID attachment) {
    RunAttachment(*static_cast<Attachment*>(attachment));
    return 0;
}
#endif

void RunAttachmentsAtOnce(std::vector<Attachment>& attachments) {
#ifdef _WIN32
    std::vector<HANDLE> threads;
    for (Attachment& a : attachments) {
        threads.push_back(CreateThread(nullptr, 0, AttachmentThread, &a, 0, nullptr));
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
#else
    std::vector<std::thread> threads;
    for (Attachment& a : attachments) {
        threads.emplace_back(RunAttachment, std::ref(a));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
#endif
}

// What the module must register: the table's UDR functions.
std::set<std::string> UdrFunctions() {
    std::set<std::string> names;
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        if ((f.hosts & pelmudf::kFirebirdUdr) != 0) {
            names.insert(pelmudf::LowerSqlName(f));
        }
    }
    return names;
}

// Keys users have stored, through the shipped declaration of PL_SOUNDEX: each byte for byte.
void RunFrozenKeys(engine::Engine& engine, const std::vector<std::string>& scripts,
                   const std::string& path) {
    int declarations = 0;
    for (const std::string& script : scripts) {
        for (const Declaration& d : ReadDeclarations(script)) {
            if (d.name != "PL_SOUNDEX") {
                continue;
            }
            ++declarations;
            engine::Function function(engine, d);
            int wrong = 0;
            for (const FrozenKey& k : LoadFrozenKeys(path)) {
                const Outcome got = function.Call(ClientText(k.text));
                if (!(got == Outcome::Value(k.key)) && ++wrong <= 5) {
                    Expect(false, script + ": " + Describe(k) + " gave " + Show(got) +
                                      ", frozen '" + k.key + "'");
                }
            }
            Expect(wrong == 0, script + ": " + std::to_string(wrong) + " frozen keys changed");
        }
    }
    Expect(declarations > 0, "a shipped declaration of PL_SOUNDEX for the frozen keys");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> scripts;
    std::string rowsPath;
    std::string frozenPath;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--rows" && i + 1 < argc) {
            rowsPath = argv[++i];
        } else if (std::string(argv[i]) == "--frozen" && i + 1 < argc) {
            frozenPath = argv[++i];
        } else {
            scripts.emplace_back(argv[i]);
        }
    }
    if (argc < 4 || scripts.empty()) {
        std::fprintf(stderr,
                     "usage: udr_driver MODULE CASES.tsv SCRIPT.sql... [--rows FILE] "
                     "[--frozen FILE]\n");
        return 2;
    }
    const std::vector<ExportCase> cases = LoadCases(argv[2]);
    std::vector<std::string> rows;
    {
        engine::Engine engine(argv[1]);
        if (!engine.Error().empty()) {
            std::printf("FAILED: %s\n", engine.Error().c_str());
            return 1;
        }
        std::set<std::string> registered;
        for (const auto& [name, factory] : engine.Plugin().Functions()) {
            registered.insert(name);
        }
        Expect(registered == UdrFunctions(),
               "the module registers exactly the UDR functions of the table");
        if (!frozenPath.empty()) {
            RunFrozenKeys(engine, scripts, frozenPath);
        }

        for (const std::string& script : scripts) {
            for (const Declaration& d : ReadDeclarations(script)) {
                auto function = std::make_unique<engine::Function>(engine, d);
                int calls = 0;
                for (const ExportCase& c : cases) {
                    if (!CaseFor(d, c)) {
                        continue;
                    }
                    ++calls;
                    const ClientText argument =
                        c.nullArgument ? ClientText() : ClientText(c.argument);
                    std::vector<intptr_t> codes;
                    const Outcome got = function->Call(argument, &codes);
                    const Outcome want = Expected(d, c);
                    Expect(got == want, d.name + " " + Describe(c) + " gave " + Show(got) +
                                            ", expected " + Show(want));
                    if (want.text == "the module refuses the result") {
                        // The engine's own words for it, so the client sees a truncation.
                        Expect(
                            codes == std::vector<intptr_t>{isc_arith_except, isc_string_truncation},
                            d.name + " " + Describe(c) + ": a string truncation error");
                    }
                    rows.push_back(Row(d, c, got.kind == Outcome::Kind::kNull,
                                       got.kind == Outcome::Kind::kError, got.text));
                }
                Expect(calls > 0, d.name + " has cases");
                // Every row again, the same instance: the module keeps nothing between rows.
                for (const ExportCase& c : cases) {
                    if (CaseFor(d, c)) {
                        const ClientText argument =
                            c.nullArgument ? ClientText() : ClientText(c.argument);
                        Expect(function->Call(argument) == Expected(d, c),
                               d.name + " " + Describe(c) + " on a second pass");
                    }
                }
            }
        }

        // Several attachments at once, every declaration of every script in each.
        std::vector<Attachment> attachments(4);
        for (Attachment& a : attachments) {
            a.cases = &cases;
            for (const std::string& script : scripts) {
                for (const Declaration& d : ReadDeclarations(script)) {
                    a.functions.emplace_back(d, std::make_unique<engine::Function>(engine, d));
                }
            }
        }
        RunAttachmentsAtOnce(attachments);
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            Expect(attachments[i].wrong == 0,
                   "attachment " + std::to_string(i) + " on its thread: " +
                       std::to_string(attachments[i].wrong) + " wrong answers");
        }
    }
    // Everything the module was handed, it gave back: cloned statuses disposed, metadata
    // released, its function instances disposed.
    Expect(engine::Outstanding() == 0,
           std::to_string(engine::Outstanding().load()) + " engine objects never given back");
    for (const std::string& fault : engine::Faults()) {
        Expect(false, fault);
    }
    if (!rowsPath.empty()) {
        std::ofstream out(rowsPath, std::ios::binary);
        for (const std::string& row : rows) {
            out << row << '\n';
        }
    }
    std::printf("%zu rows, %d failures\n", rows.size(), failures);
    return failures == 0 ? 0 : 1;
}
