-- Schema of a parts database file. The rules its data follow are in docs/library-format.md.
CREATE TABLE pdb_format(kind TEXT NOT NULL, version INTEGER NOT NULL);
INSERT INTO pdb_format VALUES('parts-database', 1);

-- One row per part; id gives the file order of GetAllPartNumbers. NULL scalars are absent.
-- has_* = 1 makes the list present (possibly empty), 0 absent.
CREATE TABLE pdb_parts(
  id INTEGER PRIMARY KEY,
  part_number TEXT NOT NULL UNIQUE,
  default_symbol TEXT,
  top_cell TEXT,
  bottom_cell TEXT,
  ref_des_prefix TEXT,
  height INTEGER,
  underside_space INTEGER,
  has_alternate_cells INTEGER NOT NULL DEFAULT 0,
  has_gates INTEGER NOT NULL DEFAULT 0,
  has_symbol_gates INTEGER NOT NULL DEFAULT 0,
  has_pins INTEGER NOT NULL DEFAULT 0,
  has_properties INTEGER NOT NULL DEFAULT 0);

CREATE TABLE pdb_alternate_cells(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, cell TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
CREATE TABLE pdb_gates(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, gate TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
-- Gates per symbol. GetSymbolGateNamesForPart with symbol "" gives the gates of all symbols in
-- position order; with a symbol name, the gates of that symbol only (matched exactly).
CREATE TABLE pdb_symbol_gates(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, symbol TEXT NOT NULL, gate TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
CREATE TABLE pdb_pins(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, pin_number TEXT NOT NULL,
  pin_type TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
-- flags fill the CArray<int,int> of GetPartPropertiesForPart, index by index.
CREATE TABLE pdb_properties(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,
  flags INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
