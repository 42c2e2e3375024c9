-- The database the SQL tests run relsql's queries on: suppliers, parts, projects and shipments,
-- and four union-compatible tables for the set operations.
--
-- The rows are chosen so that a wrong reading of a statement gives different rows:
--   * status takes the values 10, 20, 30 and 40, with 20 and 30 held twice, so every comparison
--     operator keeps a different set of suppliers from its neighbours (< and <=, > and >=);
--   * s1 and s3 ship every part, but s3 ships p3 and p6 in quantities of 100 or less; s2 and s4
--     ship every red part, s4's p6 in a small quantity; s5 ships no red part; s6 ships nothing;
--   * every red part is stored in london;
--   * in spj, each of s1, s2 and s3 sends every red part to one project, s2 sends everything
--     s1 sends, and project j2 receives every red part only from two suppliers together;
--   * t1 to t4 hold the numbers 1 to 15, n in tk exactly when bit k-1 of n is set: every
--     combination of memberships occurs once, so any two set expressions over t1 to t4 that
--     are not equivalent give different rows.

drop view if exists t_members, q_every_part, q_every_red_part, q_red_projects;
drop table if exists s, p, j, sp, spj, t1, t2, t3, t4, words, stock_items, "Teacher", "Course",
                     "say ""hi""";

create table s (sno text primary key, sname text not null, status integer not null,
                scity text not null);
create table p (pno text primary key, pname text not null, color text not null,
                weight numeric(4, 1) not null, pcity text not null);
create table j (jno text primary key, jname text not null, jcity text not null);
create table sp (sno text not null references s, pno text not null references p,
                 qty integer not null, primary key (sno, pno));
create table spj (sno text not null references s, pno text not null references p,
                  jno text not null references j, qty integer not null,
                  primary key (sno, pno, jno));

insert into s values
  ('s1', 'acme', 20, 'london'),
  ('s2', 'bolt', 10, 'paris'),
  ('s3', 'crux', 30, 'paris'),
  ('s4', 'dyna', 20, 'london'),
  ('s5', 'eros', 30, 'athens'),
  ('s6', 'flux', 40, 'oslo');

insert into p values
  ('p1', 'nut',   'red',   12.0, 'london'),
  ('p2', 'screw', 'green', 17.0, 'paris'),
  ('p3', 'cam',   'blue',  17.5, 'oslo'),
  ('p4', 'cog',   'red',   14.0, 'london'),
  ('p5', 'gear',  'blue',  12.0, 'paris'),
  ('p6', 'hub',   'red',   19.0, 'london');

insert into j values
  ('j1', 'alpha', 'paris'),
  ('j2', 'beta',  'athens'),
  ('j3', 'gamma', 'athens'),
  ('j4', 'delta', 'london');

insert into sp values
  ('s1', 'p1', 300), ('s1', 'p2', 200), ('s1', 'p3', 400),
  ('s1', 'p4', 200), ('s1', 'p5', 150), ('s1', 'p6', 120),
  ('s2', 'p1', 300), ('s2', 'p2', 400), ('s2', 'p4', 150), ('s2', 'p5', 60), ('s2', 'p6', 250),
  ('s3', 'p1', 200), ('s3', 'p2', 200), ('s3', 'p3', 50),
  ('s3', 'p4', 110), ('s3', 'p5', 300), ('s3', 'p6', 80),
  ('s4', 'p1', 200), ('s4', 'p4', 300), ('s4', 'p5', 400), ('s4', 'p6', 50),
  ('s5', 'p3', 120), ('s5', 'p5', 90);

insert into spj values
  ('s1', 'p1', 'j1', 100), ('s1', 'p1', 'j4', 200), ('s1', 'p4', 'j1', 150),
  ('s1', 'p6', 'j1', 300),
  ('s2', 'p1', 'j1', 200), ('s2', 'p4', 'j1', 100), ('s2', 'p6', 'j1', 400),
  ('s2', 'p1', 'j4', 100), ('s2', 'p2', 'j2', 300),
  ('s3', 'p1', 'j4', 100), ('s3', 'p4', 'j4', 200), ('s3', 'p6', 'j4', 300),
  ('s3', 'p1', 'j1', 400), ('s3', 'p4', 'j1', 100),
  ('s4', 'p1', 'j2', 200), ('s4', 'p4', 'j3', 100), ('s4', 'p6', 'j2', 300),
  ('s5', 'p4', 'j2', 200), ('s5', 'p3', 'j3', 100);

create table words (n integer primary key, w text not null);
insert into words values
  (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four'), (5, 'five'), (6, 'six'), (7, 'seven'),
  (8, 'eight'), (9, 'nine'), (10, 'ten'), (11, 'eleven'), (12, 'twelve'), (13, 'thirteen'),
  (14, 'fourteen'), (15, 'fifteen');

create table t1 (n integer not null, w text not null);
create table t2 (n integer not null, w text not null);
create table t3 (n integer not null, w text not null);
create table t4 (n integer not null, w text not null);
insert into t1 select n, w from words where n & 1 <> 0;
insert into t2 select n, w from words where n & 2 <> 0;
insert into t3 select n, w from words where n & 4 <> 0;
insert into t4 select n, w from words where n & 8 <> 0;

-- For the extended language (-x): names with "_" and beyond ASCII, quoted values with spaces,
-- quotes and dates, and numbers with a sign. Each value has a neighbour that a wrong reading
-- would find instead: 'Big' for 'Big screw' cut at its space, 'São' for 'São Paulo', 'x' for
-- ' x ' trimmed, 1 and -300 for -1 and +300 read without their signs or with the other one.
create table stock_items (item_no integer primary key, item_name text not null,
                          unit_weight numeric(4, 1) not null, qty_change integer not null,
                          place text not null, added date not null, größe integer not null,
                          _rank integer not null);
insert into stock_items values
  (1, 'Big screw',    2.5,   -5, 'São Paulo', '2019-12-31', 3, 7),
  (2, 'Big',          1.0,    0, 'São',       '2020-01-01', 5, 6),
  (3, 'screw',        0.5,  300, 'Paulo',     '2020-03-01', 2, 5),
  (4, 'O''Brien bolt', 3.0,  -1, 'Dublin',    '2021-06-15', 4, 4),
  (5, ' x ',          2.4,  301, 'Oslo',      '2020-01-02', 1, 3),
  (6, 'x',            2.6, -300, 'Oslo',      '2018-05-05', 6, 2),
  (7, '',             0.0,  299, 'Lima',      '2020-01-01', 2, 1),
  (8, 'O',            1.5,    1, 'Lima',      '2022-02-02', 3, 8);

-- Names made with quotes, as tools that keep the case of names make them: mixed-case relations
-- and columns, a column beside one that differs from it only in case (title and "Title" hold
-- other values, so reading one for the other gives other rows), and a name with quotes and one
-- with a space. "Teacher" and "Course" share "teacherId", so a join on it links them.
create table "Teacher" ("teacherId" integer primary key, "fullName" text not null,
                        room text not null);
create table "Course" ("courseId" text primary key, "teacherId" integer not null,
                       title text not null, "Title" text not null);
create table "say ""hi""" (n integer not null, "a b" text not null);
insert into "Teacher" values (1, 'Ada', 'r1'), (2, 'Alan', 'r2'), (3, 'Grace', 'r1');
insert into "Course" values
  ('c1', 1, 'logic', 'Logic I'), ('c2', 1, 'sets', 'Sets'), ('c3', 2, 'machines', 'Machines'),
  ('c4', 3, 'logic', 'Logic II');
insert into "say ""hi""" values (1, 'one'), (2, 'two'), (3, 'r1');

-- Helpers of the reference queries. Their names hold "_", which relsql's language cannot
-- write without -x, and no statement under test reads them.

-- Every row of t1 to t4 with the tables it is in, for reference queries that state a set
-- expression as a condition on memberships.
create view t_members as
  select n, w,
         exists (select 1 from t1 where t1.n = u.n and t1.w = u.w) as in1,
         exists (select 1 from t2 where t2.n = u.n and t2.w = u.w) as in2,
         exists (select 1 from t3 where t3.n = u.n and t3.w = u.w) as in3,
         exists (select 1 from t4 where t4.n = u.n and t4.w = u.w) as in4
  from (select n, w from t1 union select n, w from t2
        union select n, w from t3 union select n, w from t4) u;

-- Quotients, by the double NOT EXISTS: the suppliers of every part, the suppliers of every red
-- part, the projects that receive every red part.
create view q_every_part as
  select distinct x.sno from sp x
  where not exists (select 1 from p y
                    where not exists (select 1 from sp z where z.sno = x.sno and z.pno = y.pno));
create view q_every_red_part as
  select distinct x.sno from sp x
  where not exists (select 1 from p y
                    where y.color = 'red'
                      and not exists (select 1 from sp z where z.sno = x.sno and z.pno = y.pno));
create view q_red_projects as
  select distinct x.jno from spj x
  where not exists (select 1 from p y
                    where y.color = 'red'
                      and not exists (select 1 from spj z where z.jno = x.jno and z.pno = y.pno));

-- Statistics, so that the planner sees tables this small as small.
analyze;
