#!/bin/sh
# Makes a small central library from the documents alone (library-format.md, symbol-files.md):
# the library file, one parts database, one symbol partition and the search database.
#     make-library.sh SCHEMA_DIR OUT_DIR
# SCHEMA_DIR holds central-library.sql and parts-database.sql (share/ffsearch of an installed prefix).
set -eu
schemas=$1
out=$2
sqlite3=${SQLITE3:-sqlite3}
rm -rf "$out"
mkdir -p "$out/SymbolLibs/Basic/sym"

# The central library: one default scheme listing a parts partition and a symbol partition.
{ cat "$schemas/central-library.sql"; cat <<'SQL'; } | "$sqlite3" "$out/Shop.clb"
INSERT INTO lib_schemes VALUES (1, 'Main', 1);
INSERT INTO lib_partitions VALUES
  (1, 'Passives', 7, 'PartsDB/Passives.pdb', 'Passives.pdb'),
  (2, 'Basic', 13, 'Basic', NULL);
INSERT INTO lib_scheme_partitions VALUES (1, 1, 1), (1, 2, 2);
INSERT INTO lib_parts VALUES
  ('R-1K', 'R 1k', 'RC0603-1K', 'Resistor', 'Resistor 1 kOhm 0603', 1700000000),
  ('C-1U', 'C 1u', 'CC0603-1U', 'Capacitor', 'Capacitor 1 uF 0603', 1700000100),
  ('PWR-3V3', '+3.3V', 'PWR-3V3', 'Power', 'Supply symbol 3.3 V', 1700000200);
INSERT INTO lib_part_symbols VALUES
  ('R-1K', 1, 'res'),
  ('C-1U', 1, 'Basic:cap.1'),
  ('PWR-3V3', 1, '+3.3V');
INSERT INTO lib_part_cells VALUES ('R-1K', 1, 'RES0603'), ('C-1U', 1, 'CAP0603');
INSERT INTO property_rules VALUES ('Value', 1, 0, 1), ('Tolerance', 1, 0, 1), ('Vendor', 0, 0, 0);
SQL

# The parts database of the partition Passives, beside the library file.
{ cat "$schemas/parts-database.sql"; cat <<'SQL'; } | "$sqlite3" "$out/Passives.pdb"
INSERT INTO pdb_parts(id, part_number, default_symbol, ref_des_prefix, height, has_pins, has_properties)
  VALUES (1, 'R-1K', 'res', 'R', 550, 1, 1), (2, 'C-1U', 'cap', 'C', 800, 1, 1),
         (3, 'PWR-3V3', NULL, NULL, NULL, 0, 0);
INSERT INTO pdb_pins VALUES ('R-1K', 1, '1', 'BI'), ('R-1K', 2, '2', 'BI'),
                            ('C-1U', 1, '1', 'BI'), ('C-1U', 2, '2', 'BI');
INSERT INTO pdb_properties(part_number, position, name, value) VALUES
  ('R-1K', 1, 'Value', '1k'), ('R-1K', 2, 'Tolerance', '1%'), ('R-1K', 3, 'Vendor', 'Acme'),
  ('C-1U', 1, 'Value', '1u'), ('C-1U', 2, 'Vendor', 'Acme');
SQL

# The search database: one row per symbol file, extensions with their dot.
"$sqlite3" "$out/search.db" <<'SQL'
CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);
INSERT INTO SymbolNames VALUES ('Basic', 'res', '.1'), ('Basic', 'cap', '.1'), ('Basic', '+3.3V', '');
SQL

# The symbol files of the partition Basic.
cat > "$out/SymbolLibs/Basic/sym/res.1" <<'SYM'
V 54
K 10 res
U 60 80 10 0 3 3 Type=Resistor
U 60 -30 10 0 3 0 Description=Resistor, two
+ terminals
P 1 0 30 30 30 0 2 0
SYM
cat > "$out/SymbolLibs/Basic/sym/cap.1" <<'SYM'
U 60 80 10 0 3 3 Type = Capacitor
U 60 -30 10 0 3 0 Description=Capacitor
SYM
printf 'U 0 0 10 0 3 0 Type=Power\r\nU 0 0 10 0 3 0 Net=+3.3V\r\n' > "$out/SymbolLibs/Basic/sym/+3.3V"
