/*
 * Hands each thread one set of row buffers, built on its first request and found again through a
 * plain pointer, and gives back oversized ones afterwards.
 */
#include "host_support/host_support.h"

namespace pelmudf {

constinit thread_local RowBuffers* tRowBuffers = nullptr;

RowBuffers& FirstThreadRowBuffers() {
    thread_local RowBuffers owned;
    tRowBuffers = &owned;
    return owned;
}

void ReleaseLargeRowBuffers() noexcept {
    ReleaseLargeRowBuffers(ThreadRowBuffers());
}

void ReleaseLargeRowBuffers(RowBuffers& buffers) noexcept {
    ReleaseIfLarge(buffers.argument);
    ReleaseIfLarge(buffers.result);
    ReleaseIfLarge(buffers.converted);
}

}  // namespace pelmudf
