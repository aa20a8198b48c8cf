#pragma once

#include <string>

namespace ffsbench {

// MakePartsBenchLibrary writes a generated central library into `folder` (which must exist), on the
// library's own schema files: Lib.clb with scheme "Main" listing one parts partition "Bench",
// Bench.pdb with `parts` parts, and search.db whose table SymbolNames holds `parts` symbol names
// spread over `symbolPartitions` partitions (Sym0, Sym1, ...). Every part has library data, one
// cell, two symbols (named without a partition), a model every 4th part, a reuse block every 10th,
// all six scalars, one alternate cell, two gates, one symbol gate, 8 pins and 4 properties; its
// symbols are among the first 2,000 names. Files already there are replaced. Throws
// std::runtime_error on a failure.
void MakePartsBenchLibrary(const std::string& folder, int parts, int symbolPartitions);

}  // namespace ffsbench
