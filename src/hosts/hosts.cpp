/*
 * Computes a row's answer through one of two switches, one for truths and one for texts, and keeps
 * one set of buffers per thread. A function asked through the wrong switch gets false or an empty
 * text, not an error. Release comes last, once the result is copied.
 */
#include "hosts/hosts.h"

#include "checks/checks.h"
#include "dates/dates.h"
#include "files/files.h"
#include "phonetic/phonetic.h"

namespace pelmudf {

bool RowTruth(RowFunction f, std::string_view text) {
    switch (f) {
        case RowFunction::kCard:
            return CheckCardNumber(text);
        case RowFunction::kCelesc:
            return CheckCelescNumber(text);
        default:
            return false;
    }
}

void RowText(RowFunction f, std::string_view text, Text& result) {
    switch (f) {
        case RowFunction::kSoundex:
            WriteTextKey(text, result);
            return;
        case RowFunction::kCodeDate:
            // 2007-05-24 gives 24052007 here, and 240507 with the two-digit year below.
            result = MakeDateCode(text, DateCodeYear::kFourDigits);
            return;
        case RowFunction::kCodeDate2:
            result = MakeDateCode(text, DateCodeYear::kTwoDigits);
            return;
        case RowFunction::kDelFile:
            result.assign(1, DeleteNamedFile(text) ? '1' : '0');
            return;
        default:
            result.clear();
            return;
    }
}

constinit thread_local RowBuffers* tRowBuffers = nullptr;

RowBuffers& FirstThreadRowBuffers() {
    thread_local RowBuffers owned;
    // Later calls find the buffers through this pointer; left null, it would send each one back
    // here.
    tRowBuffers = &owned;
    return owned;
}

void ReleaseLargeRowBuffers() noexcept {
    RowBuffers& buffers = ThreadRowBuffers();
    ReleaseIfLarge(buffers.argument);
    ReleaseIfLarge(buffers.result);
    ReleaseIfLarge(buffers.converted);
}

}  // namespace pelmudf
