-- Parts database of the partition Resistors. Heights in micrometres.
INSERT INTO pdb_parts(id, part_number, default_symbol, top_cell, ref_des_prefix, height, has_pins, has_properties) VALUES
  (1, 'RES-0402-10K',  'res', 'RESC1005X40N', 'R', 400, 1, 1),
  (2, 'RES-0603-10K',  'res', 'RESC1608X55N', 'R', 550, 1, 1),
  (3, 'RES-0603-4K7',  'res', 'RESC1608X55N', 'R', 550, 1, 1),
  (4, 'RES-0805-100R', 'res', 'RESC2012X70N', 'R', 700, 1, 1);
INSERT INTO pdb_pins VALUES
  ('RES-0402-10K', 1, '1', 'ANALOG'), ('RES-0402-10K', 2, '2', 'ANALOG'),
  ('RES-0603-10K', 1, '1', 'ANALOG'), ('RES-0603-10K', 2, '2', 'ANALOG'),
  ('RES-0603-4K7', 1, '1', 'ANALOG'), ('RES-0603-4K7', 2, '2', 'ANALOG'),
  ('RES-0805-100R', 1, '1', 'ANALOG'), ('RES-0805-100R', 2, '2', 'ANALOG');
INSERT INTO pdb_properties(part_number, position, name, value) VALUES
  ('RES-0402-10K', 1, 'Value', '10k'), ('RES-0402-10K', 2, 'Tolerance', '1%'),
  ('RES-0402-10K', 3, 'Power', '0.063 W'), ('RES-0402-10K', 4, 'Package', '0402'),
  ('RES-0402-10K', 5, 'Manufacturer', 'Yageo'),
  ('RES-0603-10K', 1, 'Value', '10k'), ('RES-0603-10K', 2, 'Tolerance', '1%'),
  ('RES-0603-10K', 3, 'Power', '0.1 W'), ('RES-0603-10K', 4, 'Package', '0603'),
  ('RES-0603-10K', 5, 'Manufacturer', 'Yageo'),
  ('RES-0603-4K7', 1, 'Value', '4.7k'), ('RES-0603-4K7', 2, 'Tolerance', '1%'),
  ('RES-0603-4K7', 3, 'Power', '0.1 W'), ('RES-0603-4K7', 4, 'Package', '0603'),
  ('RES-0603-4K7', 5, 'Manufacturer', 'Yageo'),
  ('RES-0805-100R', 1, 'Value', '100'), ('RES-0805-100R', 2, 'Tolerance', '1%'),
  ('RES-0805-100R', 3, 'Power', '0.125 W'), ('RES-0805-100R', 4, 'Package', '0805'),
  ('RES-0805-100R', 5, 'Manufacturer', 'Yageo');
