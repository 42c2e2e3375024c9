-- A second database for checking answers (relsql --grade, in doc/grading.md): the sample's
-- relations with edge cases that answers which are right on the sample alone get wrong. Load it
-- after the sample, and keep it from the students:
--
--   createdb edgecases
--   psql -d edgecases -f examples/suppliers.sql -f examples/edgecases.sql
--
--   no part is stored in Oslo                     "every part in Oslo" divides by nothing
--   no one supplies P7                            "every part" is no supplier's
--   S6 is a second Smith, in London, status 10    projections that come too late or too early
--   S7 supplies nothing                           answers over s rather than sp

delete from spj;
delete from sp;
delete from j;
delete from p;
delete from s;

insert into s values
  ('S1', 'Smith', 20, 'London'),
  ('S2', 'Jones', 10, 'Paris'),
  ('S3', 'Blake', 30, 'Paris'),
  ('S6', 'Smith', 10, 'London'),
  ('S7', 'Baker', 30, 'Athens');

insert into p values
  ('P1', 'Nut',    'Red',   12.0, 'London'),
  ('P2', 'Bolt',   'Green', 17.0, 'Paris'),
  ('P4', 'Screw',  'Red',   14.0, 'London'),
  ('P7', 'Washer', 'Grey',   2.5, 'Rome');

insert into j values
  ('J1', 'Sorter', 'Paris');

insert into sp values
  ('S1', 'P1', 300), ('S1', 'P2', 200), ('S1', 'P4', 200),
  ('S2', 'P1', 300), ('S2', 'P2', 400),
  ('S3', 'P2', 200),
  ('S6', 'P1', 100);

insert into spj values
  ('S1', 'P1', 'J1', 200);
