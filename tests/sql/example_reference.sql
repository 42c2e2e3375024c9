-- The relations that the statements of examples/suppliers.ra mean, in their order, written
-- independently in plain SQL on the sample database examples/suppliers.sql (divisions with
-- NOT EXISTS). tests/sql/example.sh compares the rows of each with those of relsql's SQL.

-- suppliers in London
select sno, sname, status, city from s where city = 'London';

-- names and cities of suppliers with a status above 10
select sname, city from s where status > 10;

-- shipments with the names of their suppliers
select s.sname, sp.pno, sp.qty from s join sp on sp.sno = s.sno;

-- cities that have a supplier or a part, but not both
select c.city from (select city from s union select city from p) c
where not (exists (select 1 from s where s.city = c.city)
           and exists (select 1 from p where p.city = c.city));

-- every pairing of a supplier name with a part name
select s.sname, p.pname from s, p;

-- suppliers who supply every part
select x.sno from sp x
where not exists (select 1 from p
                  where not exists (select 1 from sp y where y.sno = x.sno and y.pno = p.pno));

-- suppliers who supply every red part
select x.sno from sp x
where not exists (select 1 from p
                  where p.color = 'Red'
                    and not exists (select 1 from sp y where y.sno = x.sno and y.pno = p.pno));

-- projects that get every red part, from whichever suppliers
select x.jno from spj x
where not exists (select 1 from p
                  where p.color = 'Red'
                    and not exists (select 1 from spj y where y.jno = x.jno and y.pno = p.pno));
