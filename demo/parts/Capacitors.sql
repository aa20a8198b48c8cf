-- Parts database of the partition Capacitors. Heights in micrometres.
INSERT INTO pdb_parts(id, part_number, default_symbol, top_cell, ref_des_prefix, height, has_alternate_cells, has_pins, has_properties) VALUES
  (1, 'CAP-0402-100N', 'cap',     'CAPC1005X55N',  'C', 550,   0, 1, 1),
  (2, 'CAP-0805-10U',  'cap',     'CAPC2012X135N', 'C', 1350,  1, 1, 1),
  (3, 'CAP-ELEC-100U', 'cap_pol', 'CAPAE660X800N', 'C', 8000,  0, 1, 1);
INSERT INTO pdb_alternate_cells VALUES
  ('CAP-0805-10U', 1, 'CAPC2012X145N');
INSERT INTO pdb_pins VALUES
  ('CAP-0402-100N', 1, '1', 'ANALOG'), ('CAP-0402-100N', 2, '2', 'ANALOG'),
  ('CAP-0805-10U', 1, '1', 'ANALOG'), ('CAP-0805-10U', 2, '2', 'ANALOG'),
  ('CAP-ELEC-100U', 1, '+', 'ANALOG'), ('CAP-ELEC-100U', 2, '-', 'ANALOG');
INSERT INTO pdb_properties(part_number, position, name, value) VALUES
  ('CAP-0402-100N', 1, 'Value', '100n'), ('CAP-0402-100N', 2, 'Voltage', '16 V'),
  ('CAP-0402-100N', 3, 'Dielectric', 'X7R'), ('CAP-0402-100N', 4, 'Tolerance', '10%'),
  ('CAP-0402-100N', 5, 'Package', '0402'), ('CAP-0402-100N', 6, 'Manufacturer', 'Murata'),
  ('CAP-0805-10U', 1, 'Value', '10u'), ('CAP-0805-10U', 2, 'Voltage', '25 V'),
  ('CAP-0805-10U', 3, 'Dielectric', 'X5R'), ('CAP-0805-10U', 4, 'Tolerance', '10%'),
  ('CAP-0805-10U', 5, 'Package', '0805'), ('CAP-0805-10U', 6, 'Manufacturer', 'Murata'),
  ('CAP-ELEC-100U', 1, 'Value', '100u'), ('CAP-ELEC-100U', 2, 'Voltage', '35 V'),
  ('CAP-ELEC-100U', 3, 'Tolerance', '20%'), ('CAP-ELEC-100U', 4, 'Package', 'Radial 6.3x11'),
  ('CAP-ELEC-100U', 5, 'Manufacturer', 'Panasonic');
