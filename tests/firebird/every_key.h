// What a key column must do for every name, as an application over a UTF8 connection meets
// it: the key read back is the command's, and the search by the key finds the row.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fb_client.h"
#include "support/cases.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {

// The row `id` of CUSTOMER holds the name of `c` (db attached UTF8): its NAME_KEY reads back as
// the case's key, and WHERE NAME_KEY = PL_SOUNDEX(name) finds it.
inline void ExpectKeyReadBackAndFound(Firebird& db, const std::string& id, const ExportCase& c) {
    EXPECT_EQ(db.Value("SELECT NAME_KEY FROM CUSTOMER WHERE ID = ?", {id}),
              SqlValue(Utf8(c.expected)))
        << Describe(c);
    const std::vector<SqlValue> found =
        db.Column("SELECT ID FROM CUSTOMER WHERE NAME_KEY = PL_SOUNDEX(?)", {Utf8(c.argument)});
    EXPECT_NE(std::find(found.begin(), found.end(), SqlValue(id)), found.end()) << Describe(c);
}

}  // namespace pelmudf::test_support
