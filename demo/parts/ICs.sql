-- Parts database of the partition ICs. Heights in micrometres.
INSERT INTO pdb_parts(id, part_number, default_symbol, top_cell, ref_des_prefix, height, underside_space,
                      has_alternate_cells, has_gates, has_symbol_gates, has_pins, has_properties) VALUES
  (1, 'IC-74HC00-SOIC',   '74hc00',  'SOIC127P600X175-14N',    'U', 1750, 100, 1, 1, 1, 1, 1),
  (2, 'IC-74HC595-TSSOP', '74hc595', 'TSSOP65P640X120-16N',    'U', 1200, NULL, 0, 0, 0, 1, 1),
  (3, 'IC-LM358-SOIC',    'lm358',   'SOIC127P600X175-8N',     'U', 1750, 100, 0, 1, 1, 1, 1),
  (4, 'IC-LM7805-TO220',  'lm7805',  'TO254P470X1016X1950-3P', 'U', 19500, NULL, 0, 0, 0, 1, 1);
INSERT INTO pdb_alternate_cells VALUES
  ('IC-74HC00-SOIC', 1, 'TSSOP65P640X120-14N');
INSERT INTO pdb_gates VALUES
  ('IC-74HC00-SOIC', 1, 'A'), ('IC-74HC00-SOIC', 2, 'B'), ('IC-74HC00-SOIC', 3, 'C'), ('IC-74HC00-SOIC', 4, 'D'),
  ('IC-LM358-SOIC', 1, 'A'), ('IC-LM358-SOIC', 2, 'B');
INSERT INTO pdb_symbol_gates VALUES
  ('IC-74HC00-SOIC', 1, '74hc00', 'A'), ('IC-74HC00-SOIC', 2, '74hc00', 'B'),
  ('IC-74HC00-SOIC', 3, '74hc00', 'C'), ('IC-74HC00-SOIC', 4, '74hc00', 'D'),
  ('IC-LM358-SOIC', 1, 'lm358', 'A'), ('IC-LM358-SOIC', 2, 'lm358', 'B');
INSERT INTO pdb_pins VALUES
  ('IC-74HC00-SOIC', 1, '1', 'IN'), ('IC-74HC00-SOIC', 2, '2', 'IN'), ('IC-74HC00-SOIC', 3, '3', 'OUT'),
  ('IC-74HC00-SOIC', 4, '7', 'GND'), ('IC-74HC00-SOIC', 5, '14', 'PWR'),
  ('IC-74HC595-TSSOP', 1, '14', 'IN'), ('IC-74HC595-TSSOP', 2, '11', 'IN'), ('IC-74HC595-TSSOP', 3, '12', 'IN'),
  ('IC-74HC595-TSSOP', 4, '15', 'OUT'), ('IC-74HC595-TSSOP', 5, '8', 'GND'), ('IC-74HC595-TSSOP', 6, '16', 'PWR'),
  ('IC-LM358-SOIC', 1, '1', 'OUT'), ('IC-LM358-SOIC', 2, '2', 'IN'), ('IC-LM358-SOIC', 3, '3', 'IN'),
  ('IC-LM358-SOIC', 4, '4', 'PWR'), ('IC-LM358-SOIC', 5, '8', 'PWR'),
  ('IC-LM7805-TO220', 1, '1', 'PWR'), ('IC-LM7805-TO220', 2, '2', 'GND'), ('IC-LM7805-TO220', 3, '3', 'PWR');
INSERT INTO pdb_properties(part_number, position, name, value) VALUES
  ('IC-74HC00-SOIC', 1, 'Package', 'SOIC-14'), ('IC-74HC00-SOIC', 2, 'Manufacturer', 'Nexperia'),
  ('IC-74HC00-SOIC', 3, 'Voltage', '2 V to 6 V'),
  ('IC-74HC595-TSSOP', 1, 'Package', 'TSSOP-16'), ('IC-74HC595-TSSOP', 2, 'Manufacturer', 'Nexperia'),
  ('IC-74HC595-TSSOP', 3, 'Voltage', '2 V to 6 V'),
  ('IC-LM358-SOIC', 1, 'Package', 'SOIC-8'), ('IC-LM358-SOIC', 2, 'Manufacturer', 'Texas Instruments'),
  ('IC-LM358-SOIC', 3, 'Voltage', '3 V to 32 V'),
  ('IC-LM7805-TO220', 1, 'Package', 'TO-220'), ('IC-LM7805-TO220', 2, 'Manufacturer', 'onsemi'),
  ('IC-LM7805-TO220', 3, 'Voltage', '5 V');
