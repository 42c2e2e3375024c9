-- The sample database of examples/suppliers.ra: the classic suppliers, parts, projects and
-- shipments. Load it into an empty database, then run the translated example on it:
--
--   createdb suppliers
--   psql -d suppliers -f examples/suppliers.sql
--   relsql examples/suppliers.ra | sed '/^ go $/d' | psql -d suppliers
--
-- s    suppliers: number, name, status, city
-- p    parts: number, name, colour, weight, city where it is stored
-- j    projects: number, name, city
-- sp   shipments of parts by suppliers, with their quantity
-- spj  shipments of parts by suppliers to projects, with their quantity

drop table if exists spj, sp, j, p, s;

create table s (
  sno    text primary key,
  sname  text not null,
  status integer not null,
  city   text not null
);

create table p (
  pno    text primary key,
  pname  text not null,
  color  text not null,
  weight numeric(5, 1) not null,
  city   text not null
);

create table j (
  jno   text primary key,
  jname text not null,
  city  text not null
);

create table sp (
  sno text not null references s,
  pno text not null references p,
  qty integer not null,
  primary key (sno, pno)
);

create table spj (
  sno text not null references s,
  pno text not null references p,
  jno text not null references j,
  qty integer not null,
  primary key (sno, pno, jno)
);

insert into s values
  ('S1', 'Smith', 20, 'London'),
  ('S2', 'Jones', 10, 'Paris'),
  ('S3', 'Blake', 30, 'Paris'),
  ('S4', 'Clark', 20, 'London'),
  ('S5', 'Adams', 30, 'Athens');

insert into p values
  ('P1', 'Nut',   'Red',   12.0, 'London'),
  ('P2', 'Bolt',  'Green', 17.0, 'Paris'),
  ('P3', 'Screw', 'Blue',  17.0, 'Oslo'),
  ('P4', 'Screw', 'Red',   14.0, 'London'),
  ('P5', 'Cam',   'Blue',  12.0, 'Paris'),
  ('P6', 'Cog',   'Red',   19.0, 'London');

insert into j values
  ('J1', 'Sorter',   'Paris'),
  ('J2', 'Display',  'Rome'),
  ('J3', 'OCR',      'Athens'),
  ('J4', 'Console',  'Athens'),
  ('J5', 'RAID',     'London'),
  ('J6', 'EDS',      'Oslo'),
  ('J7', 'Tape',     'London');

insert into sp values
  ('S1', 'P1', 300), ('S1', 'P2', 200), ('S1', 'P3', 400), ('S1', 'P4', 200),
  ('S1', 'P5', 100), ('S1', 'P6', 100),
  ('S2', 'P1', 300), ('S2', 'P2', 400),
  ('S3', 'P2', 200),
  ('S4', 'P2', 200), ('S4', 'P4', 300), ('S4', 'P5', 400);

insert into spj values
  ('S1', 'P1', 'J1', 200), ('S1', 'P1', 'J4', 700),
  ('S2', 'P3', 'J1', 400), ('S2', 'P3', 'J2', 200), ('S2', 'P3', 'J3', 200),
  ('S2', 'P3', 'J4', 500), ('S2', 'P3', 'J5', 600), ('S2', 'P3', 'J6', 400),
  ('S2', 'P3', 'J7', 800), ('S2', 'P5', 'J2', 100),
  ('S3', 'P3', 'J1', 200), ('S3', 'P4', 'J2', 500),
  ('S4', 'P6', 'J3', 300), ('S4', 'P6', 'J7', 300),
  ('S5', 'P2', 'J2', 200), ('S5', 'P2', 'J4', 100), ('S5', 'P5', 'J5', 500),
  ('S5', 'P5', 'J7', 100), ('S5', 'P6', 'J2', 200), ('S5', 'P1', 'J4', 100),
  ('S5', 'P3', 'J4', 200), ('S5', 'P4', 'J4', 800), ('S5', 'P5', 'J4', 400),
  ('S5', 'P6', 'J4', 500);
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
