// The libFuzzer entry of one target; FFS_FUZZ_ENTRY names its function in FuzzEntries.h.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ffsfuzz::FFS_FUZZ_ENTRY(data, size);
}
