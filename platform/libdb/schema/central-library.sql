-- Schema of a central library file. The rules its data follow are in docs/library-format.md.
CREATE TABLE lib_format(kind TEXT NOT NULL, version INTEGER NOT NULL);
INSERT INTO lib_format VALUES('central-library', 1);

-- Search schemes; at most one should have is_default = 1 (the lowest id wins otherwise).
CREATE TABLE lib_schemes(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  is_default INTEGER NOT NULL DEFAULT 0);

-- Partitions. type: 7 parts database, 13 symbol. name is the bare partition name (the last
-- path element of listed_name without ".pdb"), which GetFullPartitionName looks up.
-- listed_name is what GetSchemePartitionListByType hands out; it may carry a directory part
-- and, for parts partitions, the ".pdb" ending. file is the parts database file of a parts
-- partition (NULL for symbol partitions); a relative path resolves against the directory of
-- the library file. Two partitions may share a name; lookups by name take the lowest id.
CREATE TABLE lib_partitions(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  listed_name TEXT NOT NULL,
  file TEXT);
CREATE INDEX lib_partitions_by_name ON lib_partitions(name COLLATE NOCASE);

-- Which partitions a scheme lists, in order.
CREATE TABLE lib_scheme_partitions(
  scheme_id INTEGER NOT NULL REFERENCES lib_schemes(id),
  position INTEGER NOT NULL,
  partition_id INTEGER NOT NULL REFERENCES lib_partitions(id),
  PRIMARY KEY(scheme_id, position)) WITHOUT ROWID;

-- Library data of parts, by part number. NULL means absent.
CREATE TABLE lib_parts(
  part_number TEXT NOT NULL PRIMARY KEY,
  label TEXT,
  name TEXT,
  type TEXT,
  description TEXT,
  timestamp INTEGER) WITHOUT ROWID;

-- Ordered lists of a library part. HasCells / HasSymbols / HasModels are non-zero when the part
-- has at least one row in the list; the Get...Names queries succeed for every known part.
CREATE TABLE lib_part_cells(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, cell TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
CREATE TABLE lib_part_symbols(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, symbol TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
CREATE TABLE lib_part_models(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, model TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;
-- Reuse blocks that use a part.
CREATE TABLE lib_part_reuse_blocks(
  part_number TEXT NOT NULL, position INTEGER NOT NULL, block TEXT NOT NULL,
  PRIMARY KEY(part_number, position)) WITHOUT ROWID;

-- Property rules, read by the property service with its own SQL (the library database classes
-- do not read it). The table may be absent. Names are compared case-insensitively
-- (WHERE name = ?1 COLLATE NOCASE); the index serves that comparison.
CREATE TABLE property_rules(
  name TEXT NOT NULL,
  storage_type INTEGER NOT NULL DEFAULT 0,
  ignore_notation INTEGER NOT NULL DEFAULT 0,
  transferred_from_pdb INTEGER NOT NULL DEFAULT 0);
CREATE INDEX property_rules_by_name ON property_rules(name COLLATE NOCASE);
