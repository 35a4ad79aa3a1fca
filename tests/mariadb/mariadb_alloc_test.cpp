// Running out of memory inside the MariaDB module, as the server would see it: a replaced
// global allocator fails the Nth allocation, for every N that one call site's _init and call
// reach. _init must refuse with a message, or the call must report its error as NULL, and
// return normally; the next call, with memory again, must be right. The module's source is
// built into this program, so its operator new calls resolve to support/failing_allocator.h.
#include <gtest/gtest.h>
#include <mysql.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "encoding/encoding.h"
#include "model/literal_key.h"
#include "support/failing_allocator.h"

extern "C" {
my_bool pl_soundex_init(UDF_INIT*, UDF_ARGS*, char*);
char* pl_soundex(UDF_INIT*, UDF_ARGS*, char*, unsigned long*, char*, char*);
void pl_soundex_deinit(UDF_INIT*);
my_bool validacelesc_init(UDF_INIT*, UDF_ARGS*, char*);
long long validacelesc(UDF_INIT*, UDF_ARGS*, char*, char*);
void validacelesc_deinit(UDF_INIT*);
}

namespace {

using pelmudf::test_support::gAllocations;
using pelmudf::test_support::gArmed;
using pelmudf::test_support::gFailAt;

// A UTF-8 text longer than the buffers a thread keeps, whose key outgrows the server's
// 255-byte buffer: every call converts, keys and keeps its result afresh.
std::string LongUtf8Text() {
    std::string windows1252;
    static const char kConsonants[] = "BCDLMR";
    for (int i = 0; windows1252.size() < 100 * 1024; ++i) {
        windows1252 += std::string(1, static_cast<char>('B' + i % 20)) + "\xE9" +
                       kConsonants[i % 6] + "a" + kConsonants[i / 6 % 6] + " ";
    }
    pelmudf::Text utf8;
    pelmudf::Windows1252ToUtf8(windows1252, utf8);
    return utf8;
}

struct Column {
    Item_result type = STRING_RESULT;
    char* value = nullptr;
    unsigned long length = 0;
    char maybeNull = 1;
    UDF_ARGS args{};

    Column() {
        args.arg_count = 1;
        args.arg_type = &type;
        args.args = &value;
        args.lengths = &length;
        args.maybe_null = &maybeNull;
    }
};

// The outcome of one statement's use of pl_soundex on a column holding text.
enum class Outcome { kRefused, kError, kAnswered };

// With `failing`, the allocator is armed while the module runs, and only then.
Outcome KeyOnce(std::string& text, std::string& answer, bool failing) {
    Column column;
    column.length = text.size();  // _init sees the column's length and no value
    UDF_INIT initid{};
    initid.max_length = text.size();
    char message[MYSQL_ERRMSG_SIZE] = "";
    gArmed = failing;
    const my_bool refused = pl_soundex_init(&initid, &column.args, message);
    gArmed = false;
    if (refused != 0) {
        EXPECT_NE(std::strstr(message, "out of memory"), nullptr) << message;
        return Outcome::kRefused;
    }
    column.value = text.data();
    char buffer[256];
    unsigned long length = sizeof buffer - 1;
    char isNull = 0;
    char error = 0;
    gArmed = failing;
    const char* result = pl_soundex(&initid, &column.args, buffer, &length, &isNull, &error);
    gArmed = false;
    Outcome outcome = Outcome::kAnswered;
    if (error != 0) {
        EXPECT_EQ(isNull, 1);
        EXPECT_EQ(result, nullptr);
        outcome = Outcome::kError;
    } else {
        EXPECT_NE(result, nullptr);
        answer.assign(result, length);
    }
    pl_soundex_deinit(&initid);
    return outcome;
}

TEST(MariaDbOutOfMemory, EveryAllocationOfAKeyFailsCleanly) {
    std::string text = LongUtf8Text();
    pelmudf::Text windows1252;
    ASSERT_TRUE(pelmudf::Utf8ToWindows1252(text, windows1252));
    pelmudf::Text expected;
    pelmudf::Windows1252ToUtf8(pelmudf::model::LiteralTextKey(windows1252), expected);
    ASSERT_GT(expected.size(), 255U);

    int refused = 0;
    int errors = 0;
    for (long failAt = 0;; ++failAt) {
        std::string answer;
        gAllocations = 0;
        gFailAt = failAt;
        const Outcome outcome = KeyOnce(text, answer, true);
        const bool reached = gAllocations.load() > failAt;
        refused += outcome == Outcome::kRefused ? 1 : 0;
        errors += outcome == Outcome::kError ? 1 : 0;
        if (reached) {
            // The key routine answers its own failure with the empty key, as in every host;
            // anything else must be the call's error or _init's refusal.
            EXPECT_TRUE(outcome != Outcome::kAnswered || answer.empty())
                << "allocation " << failAt << " failed unseen";
        } else {
            EXPECT_EQ(outcome, Outcome::kAnswered);
            EXPECT_EQ(answer, expected);
            break;
        }
        std::string again;
        ASSERT_EQ(KeyOnce(text, again, false), Outcome::kAnswered) << "after allocation " << failAt;
        EXPECT_EQ(again, expected) << "after allocation " << failAt;
    }
    EXPECT_EQ(refused, 1);  // the call site's storage
    // The kept result. The key reads the argument as it is, with no converted copy, and
    // answers a failure of its own buffers with the empty key.
    EXPECT_GE(errors, 1);
}

TEST(MariaDbOutOfMemory, AValidatorReportsAnErrorAndThenAnswers) {
    std::string text = LongUtf8Text();
    Column column;
    column.length = text.size();
    UDF_INIT initid{};
    initid.max_length = 21;
    char message[MYSQL_ERRMSG_SIZE] = "";
    ASSERT_EQ(validacelesc_init(&initid, &column.args, message), 0) << message;
    column.value = text.data();
    char isNull = 0;
    char error = 0;
    gAllocations = 0;
    gFailAt = 0;
    gArmed = true;
    validacelesc(&initid, &column.args, &isNull, &error);
    gArmed = false;
    EXPECT_EQ(error, 1);
    EXPECT_EQ(isNull, 1);
    error = 0;
    isNull = 0;
    EXPECT_EQ(validacelesc(&initid, &column.args, &isNull, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(isNull, 0);
    validacelesc_deinit(&initid);
}

}  // namespace
