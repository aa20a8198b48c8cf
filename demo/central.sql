-- The demo central library: two search schemes, three parts partitions, three symbol partitions,
-- the library data of every part and the property rules of the library's properties.

INSERT INTO lib_schemes VALUES
  (1, 'Standard', 1),
  (2, 'Passives', 0);

-- Type 7: parts databases (listed as their database files), type 13: symbol partitions.
INSERT INTO lib_partitions VALUES
  (1, 'Resistors',  7,  'PartsDB/Resistors.pdb',  'Resistors.pdb'),
  (2, 'Capacitors', 7,  'PartsDB/Capacitors.pdb', 'Capacitors.pdb'),
  (3, 'ICs',        7,  'PartsDB/ICs.pdb',        'ICs.pdb'),
  (4, 'Discrete',   13, 'Discrete',               NULL),
  (5, 'Digital',    13, 'Digital',                NULL),
  (6, 'Analog',     13, 'Analog',                 NULL);

INSERT INTO lib_scheme_partitions VALUES
  (1, 1, 1), (1, 2, 2), (1, 3, 3), (1, 4, 4), (1, 5, 5), (1, 6, 6),
  (2, 1, 1), (2, 2, 2), (2, 3, 4);

INSERT INTO lib_parts VALUES
  ('RES-0402-10K',   'R 10k 0402',   'RC0402FR-0710KL',  'Resistor',      'Thick film resistor 10 kΩ 1% 1/16 W 0402',       1700000000),
  ('RES-0603-10K',   'R 10k 0603',   'RC0603FR-0710KL',  'Resistor',      'Thick film resistor 10 kΩ 1% 1/10 W 0603',       1700000100),
  ('RES-0603-4K7',   'R 4k7 0603',   'RC0603FR-074K7L',  'Resistor',      'Thick film resistor 4.7 kΩ 1% 1/10 W 0603',      1700000200),
  ('RES-0805-100R',  'R 100R 0805',  'RC0805FR-07100RL', 'Resistor',      'Thick film resistor 100 Ω 1% 1/8 W 0805',        1700000300),
  ('CAP-0402-100N',  'C 100n 0402',  'GRM155R71C104KA88','Capacitor',     'Ceramic capacitor 100 nF 16 V X7R 0402',         1700001000),
  ('CAP-0805-10U',   'C 10u 0805',   'GRM21BR61E106KA73','Capacitor',     'Ceramic capacitor 10 µF 25 V X5R 0805',          1700001100),
  ('CAP-ELEC-100U',  'C 100u 35V',   'EEE-FK1V101P',     'Capacitor',     'Aluminium electrolytic capacitor 100 µF 35 V',   1700001200),
  ('IC-74HC00-SOIC', '74HC00 SO14',  '74HC00D',          'Logic',         'Quad 2-input NAND gate',                         1700002000),
  ('IC-74HC595-TSSOP','74HC595 TS16','74HC595PW',        'Logic',         '8-bit shift register with output latches',       1700002100),
  ('IC-LM358-SOIC',  'LM358 SO8',    'LM358DR',          'Analog',        'Dual operational amplifier',                     1700002200),
  ('IC-LM7805-TO220','LM7805 TO220', 'LM7805CT',         'Power',         'Positive voltage regulator 5 V 1 A',             1700002300);

INSERT INTO lib_part_cells VALUES
  ('RES-0402-10K', 1, 'RESC1005X40N'),
  ('RES-0603-10K', 1, 'RESC1608X55N'),
  ('RES-0603-4K7', 1, 'RESC1608X55N'),
  ('RES-0805-100R', 1, 'RESC2012X70N'),
  ('CAP-0402-100N', 1, 'CAPC1005X55N'),
  ('CAP-0805-10U', 1, 'CAPC2012X135N'),
  ('CAP-ELEC-100U', 1, 'CAPAE660X800N'),
  ('IC-74HC00-SOIC', 1, 'SOIC127P600X175-14N'),
  ('IC-74HC595-TSSOP', 1, 'TSSOP65P640X120-16N'),
  ('IC-LM358-SOIC', 1, 'SOIC127P600X175-8N'),
  ('IC-LM7805-TO220', 1, 'TO254P470X1016X1950-3P');

-- Symbol names without partition or extension: the parts provider completes them from the search
-- database's table of symbol files.
INSERT INTO lib_part_symbols VALUES
  ('RES-0402-10K', 1, 'res'),
  ('RES-0603-10K', 1, 'res'),
  ('RES-0603-4K7', 1, 'res'),
  ('RES-0805-100R', 1, 'res'),
  ('CAP-0402-100N', 1, 'cap'),
  ('CAP-0805-10U', 1, 'cap'),
  ('CAP-ELEC-100U', 1, 'cap_pol'),
  ('IC-74HC00-SOIC', 1, '74hc00'),
  ('IC-74HC595-TSSOP', 1, '74hc595'),
  ('IC-LM358-SOIC', 1, 'lm358'),
  ('IC-LM7805-TO220', 1, 'lm7805');

INSERT INTO lib_part_models VALUES
  ('IC-LM358-SOIC', 1, 'LM358.lib'),
  ('IC-LM7805-TO220', 1, 'LM7805.lib');

INSERT INTO lib_part_reuse_blocks VALUES
  ('IC-LM7805-TO220', 1, 'PSU_5V'),
  ('CAP-ELEC-100U', 1, 'PSU_5V');

-- Which library properties come from the parts databases (and so become columns of parts data
-- sources that the configuration file leaves to the defaults).
INSERT INTO property_rules VALUES
  ('Value', 1, 0, 1),
  ('Tolerance', 1, 0, 1),
  ('Power', 1, 0, 1),
  ('Voltage', 1, 0, 1),
  ('Dielectric', 0, 1, 1),
  ('Package', 0, 1, 1),
  ('Manufacturer', 0, 1, 0);
