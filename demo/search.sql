-- The host's search database: the table of the library's symbol files, one row per file.
CREATE TABLE SymbolNames(Partition TEXT, Symbol TEXT, Extension TEXT);
INSERT INTO SymbolNames VALUES
  ('Discrete', 'res', '.1'),
  ('Discrete', 'cap', '.1'),
  ('Discrete', 'cap_pol', '.1'),
  ('Digital', '74hc00', '.1'),
  ('Digital', '74hc00', '.2'),
  ('Digital', '74hc595', '.1'),
  ('Analog', 'lm358', '.1'),
  ('Analog', 'lm7805', '.1');
