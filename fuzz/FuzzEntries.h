#pragma once

#include <cstddef>
#include <cstdint>

namespace ffsfuzz {

// The fuzz entries: each takes one input as libFuzzer hands it over and gives 0. A broken promise
// of the code under test (a round trip that changes the data, a saved file that does not load)
// aborts with a message, so that the fuzzer keeps the input; crashes and sanitizer reports are the
// sanitizers' to catch. The same functions run the kept inputs in the normal test suite.
// Thread-compatible: one input at a time per process.

// FuzzSymbolFile parses the input as the content of a symbol file.
int FuzzSymbolFile(const std::uint8_t* data, std::size_t size);
// FuzzConfigurationFile reads the input as a data source configuration file, saves what loaded and
// reads it again, and saves the configurations it gave as a host's saver would.
int FuzzConfigurationFile(const std::uint8_t* data, std::size_t size);
// FuzzPlaceInfo decodes the input as serialised place information and encodes records made of it.
int FuzzPlaceInfo(const std::uint8_t* data, std::size_t size);
// FuzzMultiValue decodes the input as multi-value text and encodes lists made of it.
int FuzzMultiValue(const std::uint8_t* data, std::size_t size);
// FuzzCentralLibrary, FuzzPartsDatabase and FuzzSearchDatabase read the input as a central library,
// a parts database and a search database file through every query of their readers.
int FuzzCentralLibrary(const std::uint8_t* data, std::size_t size);
int FuzzPartsDatabase(const std::uint8_t* data, std::size_t size);
int FuzzSearchDatabase(const std::uint8_t* data, std::size_t size);

}  // namespace ffsfuzz
