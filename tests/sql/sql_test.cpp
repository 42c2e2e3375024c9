// The SQL relsql writes, run on a PostgreSQL server: every statement of the table below is
// translated in process, its SQL is run on the fixture database (fixture.sql), and the rows it
// gives are compared, as a set and with their column names, with those of a reference query
// written by hand in plain SQL. Divisions are checked against the double NOT EXISTS form, not
// the count comparison relsql writes.
//
// A case may also name a decoy: a plausible wrong reading of the statement (a condition lost,
// operators grouped the other way). The decoy must give other rows than the reference, which
// shows that the fixture tells the right translation from that wrong one.
//
// The server is the throwaway one of pg_cluster.sh, reached through PGHOST (a socket directory),
// PGPORT, PGUSER and PGDATABASE; ctest runs this program through that script.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "support/generator.h"
#include "support/framing.h"

namespace {

// Runs the translator's SQL, for both of its targets, on a live server and judges it by the rows
// that come back. Three fixture classes share the connection kept in Database: one walks the
// tables of statements below, one checks divisions whose column names differ in case or are
// renamed, and one sets the checks on generated statements against what the server itself accepts.
// Each suite connects and loads the fixture before its first test and disconnects after its last,
// so a test begins by looking whether the connection is there. Query results travel as Relation
// values, which the show functions turn into failure messages.
struct Case {
  // Becomes the last part of the gtest name through case_name, as in
  // Cases/OnPostgres.GivesTheRelationTheStatementMeans/rest_eq. gtest takes only letters, digits
  // and underscores here and stops the program when one instantiation holds a name twice, so names
  // must be unique within each of the two arrays.
  const char* name;       // the test's name
  const char* statement;  // in relsql's language, without the final ";"
  // Must give at least one row, or the case fails on that alone. Its column names count too, in
  // order, so a statement that renames a column needs the same alias here, as "sname as supplier"
  // does. Duplicate rows don't matter, since results are kept as sets, and many references
  // therefore do without "distinct".
  const char* reference;  // plain SQL for the relation the statement means
  // Compared with the reference by rows alone, so a different column name doesn't make a decoy
  // differ. For "t1 UNION t2 WHERE n>8" a row that is only in t1 with n = 4 is kept by the
  // reference, in1 or (in2 and n > 8), and dropped by the decoy, (in1 or in2) and n > 8. The
  // fixture needs such a row for the case to pass.
  const char* decoy;      // nullptr, or SQL for a wrong reading that must give other rows
  // The entries of kCases leave it out and so get false, which also makes the test compare their
  // output with and without the extended language. An entry of kExtendedCases has to end in true,
  // or its statement would be read as one of the plain language.
  bool extended = false;  // the statement is in the extended language (-x)
};

// clang-format off
const Case kCases[] = {
  // Restriction: every comparison operator, numbers, quoted words, AND.
  {"rest_eq", "REST(s) WHERE status=20",
   "select * from s where status = 20",
   "select * from s where status >= 20"},
  {"rest_ne", "REST(s) WHERE status<>20",
   "select * from s where not (status = 20)",
   "select * from s"},
  {"rest_lt", "REST(s) WHERE status<20",
   "select * from s where status < 20",
   "select * from s where status <= 20"},
  {"rest_le", "REST(s) WHERE status<=20",
   "select * from s where status <= 20",
   "select * from s where status < 20"},
  {"rest_gt", "REST(s) WHERE status>30",
   "select * from s where status > 30",
   "select * from s where status >= 30"},
  {"rest_ge", "REST(s) WHERE status>=30",
   "select * from s where status >= 30",
   "select * from s where status > 30"},
  {"rest_quoted_eq", "REST(s) WHERE scity='paris'",
   "select * from s where scity = 'paris'",
   "select * from s"},
  {"rest_quoted_lt", "REST(s) WHERE sname<'crux'",
   "select * from s where sname < 'crux'",
   "select * from s where sname <= 'crux'"},
  {"rest_and", "REST(s) WHERE status>=20 AND scity<>'london'",
   "select * from s where status >= 20 and scity <> 'london'",
   "select * from s where status >= 20"},
  {"rest_and_three_decimal", "REST(p) WHERE weight>12 AND weight<=17.5 AND color<>'green'",
   "select * from p where weight > 12 and weight <= 17.5 and color <> 'green'",
   "select * from p where weight > 12 and weight < 17.5 and color <> 'green'"},
  {"rest_brackets_lower_case", "rest[s] where status>=20 and scity='paris'",
   "select * from s where status >= 20 and scity = 'paris'",
   "select * from s where scity = 'paris'"},
  {"rest_nested", "REST(REST(sp) WHERE qty>=200) WHERE pno='p4'",
   "select * from sp where qty >= 200 and pno = 'p4'",
   "select * from sp where pno = 'p4'"},
  {"rest_renamed_relation", "REST(s x) WHERE x.status=20",
   "select * from s where status = 20",
   "select * from s"},
  {"rest_of_projection", "REST((sno, status): s) WHERE status>20",
   "select sno, status from s where status > 20",
   "select sno, status from s where status >= 20"},
  {"rest_of_join", "REST(s x JOIN sp y WHERE x.sno=y.sno) WHERE qty>=300",
   "select x.*, y.* from s x join sp y on x.sno = y.sno where y.qty >= 300",
   "select x.*, y.* from s x join sp y on x.sno = y.sno"},
  {"rest_of_set_operation", "REST((t1 UNION t2)) WHERE n>=8",
   "select n, w from t_members where (in1 or in2) and n >= 8",
   "select n, w from t_members where in1 or in2"},
  {"rest_of_projection_of_join",
   "REST((x.sno, y.pno, y.qty): s x JOIN sp y WHERE x.sno=y.sno AND x.scity='paris') "
   "WHERE qty>=300",
   "select x.sno, y.pno, y.qty from s x join sp y on x.sno = y.sno "
   "where x.scity = 'paris' and y.qty >= 300",
   "select x.sno, y.pno, y.qty from s x join sp y on x.sno = y.sno where x.scity = 'paris'"},
  {"rest_upper_case_names", "(SNO, SCITY): REST(S) WHERE STATUS>=30",
   "select sno, scity from s where status >= 30",
   "select sno, scity from s"},

  // WHERE after an expression restricts that expression, the nearest one.
  {"where_relation", "s WHERE scity='london'",
   "select * from s where scity = 'london'",
   "select * from s"},
  {"where_renamed_relation", "s x WHERE x.status<>20",
   "select * from s where status <> 20",
   "select * from s"},
  {"where_projection", "(sno, status): s WHERE status<30",
   "select distinct sno, status from s where status < 30",
   "select distinct sno, status from s"},
  {"where_twice", "s WHERE status>10 WHERE scity='paris'",
   "select * from s where status > 10 and scity = 'paris'",
   "select * from s where scity = 'paris'"},
  {"where_projection_of_restriction", "(sno): REST(s) WHERE status=20 WHERE sno<>'s1'",
   "select sno from s where status = 20 and sno <> 's1'",
   "select sno from s where status = 20"},
  {"where_group_of_set_operation", "(t1 MINUS t2) WHERE n>4",
   "select n, w from t_members where in1 and not in2 and n > 4",
   "select n, w from t_members where in1 and not in2"},
  {"where_binds_to_right_operand", "t1 UNION t2 WHERE n>8",
   "select n, w from t_members where in1 or (in2 and n > 8)",
   "select n, w from t_members where (in1 or in2) and n > 8"},
  {"where_after_join", "s x JOIN sp y WHERE x.sno=y.sno WHERE qty>=300",
   "select x.*, y.* from s x join sp y on x.sno = y.sno where y.qty >= 300",
   "select x.*, y.* from s x join sp y on x.sno = y.sno"},

  // Projection: of a relation name, of a restriction, of a join, of a group; new names.
  {"proj_relation", "(scity): s",
   "select distinct scity from s",
   "select distinct sname from s"},
  {"proj_relation_renamed", "(sno, sname supplier, scity town): s",
   "select sno, sname as supplier, scity as town from s",
   nullptr},
  {"proj_brackets", "[pno, color): p",
   "select pno, color from p",
   nullptr},
  {"proj_restriction", "(sno, sname): REST(s) WHERE status>=20 AND scity<>'paris'",
   "select sno, sname from s where status >= 20 and scity <> 'paris'",
   "select sno, sname from s where status > 20 and scity <> 'paris'"},
  {"proj_restriction_renamed", "(pno, pname part): REST(p) WHERE color='red'",
   "select pno, pname as part from p where color = 'red'",
   "select pno, pname from p"},
  {"proj_join", "(x.sname, z.pname): s x JOIN sp y JOIN p z "
                "WHERE x.sno=y.sno AND y.pno=z.pno AND x.scity=z.pcity",
   "select distinct x.sname, z.pname from s x join sp y on x.sno = y.sno "
   "join p z on y.pno = z.pno where x.scity = z.pcity",
   "select distinct x.sname, z.pname from s x join sp y on x.sno = y.sno "
   "join p z on y.pno = z.pno"},
  {"proj_self_join_renamed",
   "(x.sno, y.sno other): sp x JOIN sp y WHERE x.pno=y.pno AND x.sno<y.sno",
   "select distinct x.sno, y.sno as other from sp x join sp y on x.pno = y.pno "
   "where x.sno < y.sno",
   "select distinct x.sno, y.sno as other from sp x join sp y on x.pno = y.pno "
   "where x.sno <> y.sno"},
  {"proj_group_of_projection", "(sname, scity): ((sno, sname, scity): REST(s) WHERE status<>20)",
   "select distinct sname, scity from s where status <> 20",
   "select distinct sname, scity from s"},
  {"proj_group_single_column", "(scity): ((sno, scity): REST(s) WHERE status>=30)",
   "select distinct scity from s where status >= 30",
   "select distinct scity from s"},
  {"proj_group_qualified_renamed",
   "(s.sname nm, status): ((sname, status): REST(s) WHERE scity='london')",
   "select distinct sname as nm, status from s where scity = 'london'",
   "select distinct sname as nm, status from s"},
  {"proj_group_single_renamed", "(pname part): ((pno, pname): REST(p) WHERE color='blue')",
   "select distinct pname as part from p where color = 'blue'",
   "select distinct pname as part from p"},
  {"proj_group_of_set_operation", "(w): (t1 MINUS t2)",
   "select w from t_members where in1 and not in2",
   "select w from t_members where in1"},
  {"proj_group_of_set_operation_list", "(w, n): (t3 INTERSECT t4)",
   "select w, n from t_members where in3 and in4",
   "select w, n from t_members where in3 or in4"},
  {"proj_group_of_restriction", "(sname): (REST(s) WHERE status=20)",
   "select sname from s where status = 20",
   "select sname from s"},
  {"proj_group_of_join", "(sname, pname): (s JOIN sp JOIN p "
                         "WHERE s.sno=sp.sno AND sp.pno=p.pno AND sp.qty>=300)",
   "select distinct s.sname, p.pname from s join sp on s.sno = sp.sno "
   "join p on sp.pno = p.pno where sp.qty >= 300",
   "select distinct s.sname, p.pname from s join sp on s.sno = sp.sno "
   "join p on sp.pno = p.pno"},
  {"proj_named_group_of_join", "(sname): (s JOIN sp WHERE s.sno=sp.sno AND sp.pno='p3') z",
   "select distinct s.sname from s join sp on s.sno = sp.sno where sp.pno = 'p3'",
   "select distinct s.sname from s join sp on s.sno = sp.sno"},
  {"proj_group_of_group", "(sno): (((sno, scity): REST(s) WHERE scity='paris'))",
   "select sno from s where scity = 'paris'",
   "select sno from s"},
  {"proj_group_of_restricted_product",
   "(sname, jname): (((sname, scity): s TIMES (jname, jcity): j) WHERE scity=jcity)",
   "select distinct s.sname, j.jname from s join j on s.scity = j.jcity",
   "select distinct s.sname, j.jname from s cross join j"},

  // Joins of two and three relations, with correlation names and named groups.
  {"join_two", "s JOIN sp WHERE s.sno=sp.sno AND sp.qty>=300",
   "select s.*, sp.* from s join sp on s.sno = sp.sno where sp.qty >= 300",
   "select s.*, sp.* from s join sp on s.sno = sp.sno"},
  {"join_correlation_names", "s x JOIN sp y WHERE x.sno=y.sno AND x.scity='paris'",
   "select x.*, y.* from s x join sp y on x.sno = y.sno where x.scity = 'paris'",
   "select x.*, y.* from s x join sp y on x.sno = y.sno"},
  {"join_three", "s x JOIN sp y JOIN p z WHERE x.sno=y.sno AND y.pno=z.pno "
                 "AND z.color='blue' AND y.qty<200",
   "select x.*, y.*, z.* from s x join sp y on x.sno = y.sno join p z on y.pno = z.pno "
   "where z.color = 'blue' and y.qty < 200",
   "select x.*, y.*, z.* from s x join sp y on x.sno = y.sno join p z on y.pno = z.pno "
   "where z.color = 'blue'"},
  {"join_theta_lower_case", "s x join j y where x.scity=y.jcity and x.status>10",
   "select x.*, y.* from s x join j y on x.scity = y.jcity where x.status > 10",
   "select x.*, y.* from s x join j y on x.scity = y.jcity"},
  {"join_named_group", "((sno, pno): REST(sp) WHERE qty>=300) big JOIN p WHERE big.pno=p.pno",
   "select big.sno, big.pno, p.* from (select sno, pno from sp where qty >= 300) big "
   "join p on big.pno = p.pno",
   "select big.sno, big.pno, p.* from (select sno, pno from sp) big join p on big.pno = p.pno"},
  {"join_two_named_groups", "((sno, scity): s) x JOIN ((jno, jcity): j) y WHERE x.scity=y.jcity",
   "select s.sno, s.scity, j.jno, j.jcity from s join j on s.scity = j.jcity",
   "select s.sno, s.scity, j.jno, j.jcity from s cross join j"},
  {"join_long_names_wrapped",
   "(supplierrelation.sno, supplierrelation.sname, shipmentrelation.pno, shipmentrelation.qty): "
   "s supplierrelation JOIN sp shipmentrelation "
   "WHERE supplierrelation.sno=shipmentrelation.sno AND shipmentrelation.qty<=110",
   "select distinct s.sno, s.sname, sp.pno, sp.qty from s join sp on s.sno = sp.sno "
   "where sp.qty <= 110",
   "select distinct s.sno, s.sname, sp.pno, sp.qty from s join sp on s.sno = sp.sno"},
  {"join_named_group_of_set_operation",
   "((sno): s MINUS (sno): REST(sp) WHERE pno='p1') x JOIN s WHERE x.sno=s.sno",
   "select s.sno, s.* from s where not exists (select 1 from sp where sp.sno = s.sno "
   "and sp.pno = 'p1')",
   "select s.sno, s.* from s"},

  // Set operations and their precedence: MINUS above INTERSECT above UNION.
  {"union_relations", "t1 UNION t2",
   "select n, w from t_members where in1 or in2",
   "select n, w from t_members where in1"},
  {"intersect_renamed_relations", "t1 x INTERSECT t2 y",
   "select n, w from t_members where in1 and in2",
   "select n, w from t_members where in1"},
  {"minus_relations", "t1 MINUS t2",
   "select n, w from t_members where in1 and not in2",
   "select n, w from t_members where in2 and not in1"},
  {"union_intersect", "t1 UNION t2 INTERSECT t3",
   "select n, w from t_members where in1 or (in2 and in3)",
   "select n, w from t_members where (in1 or in2) and in3"},
  {"intersect_union", "t1 INTERSECT t2 UNION t3",
   "select n, w from t_members where (in1 and in2) or in3",
   "select n, w from t_members where in1 and (in2 or in3)"},
  {"union_minus", "t1 UNION t2 MINUS t3",
   "select n, w from t_members where in1 or (in2 and not in3)",
   "select n, w from t_members where (in1 or in2) and not in3"},
  {"minus_intersect", "t1 MINUS t2 INTERSECT t3",
   "select n, w from t_members where (in1 and not in2) and in3",
   "select n, w from t_members where in1 and not (in2 and in3)"},
  {"minus_minus", "t1 MINUS t2 MINUS t3",
   "select n, w from t_members where in1 and not in2 and not in3",
   "select n, w from t_members where in1 and not (in2 and not in3)"},
  {"minus_union_minus", "t1 MINUS t2 UNION t3 MINUS t4",
   "select n, w from t_members where (in1 and not in2) or (in3 and not in4)",
   "select n, w from t_members where ((in1 and not in2) or in3) and not in4"},
  {"minus_intersect_minus", "t1 MINUS t2 INTERSECT t3 MINUS t4",
   "select n, w from t_members where (in1 and not in2) and (in3 and not in4)",
   "select n, w from t_members where in1 and not (in2 and in3) and not in4"},
  {"union_minus_intersect_lower_case", "t1 union t2 minus t3 intersect t4",
   "select n, w from t_members where in1 or ((in2 and not in3) and in4)",
   "select n, w from t_members where (in1 or in2) and not (in3 and in4)"},
  {"minus_group_of_minus", "t1 MINUS (t2 MINUS t3)",
   "select n, w from t_members where in1 and not (in2 and not in3)",
   "select n, w from t_members where in1 and not in2 and not in3"},
  {"group_of_union_intersect", "(t1 UNION t2) INTERSECT t3",
   "select n, w from t_members where (in1 or in2) and in3",
   "select n, w from t_members where in1 or (in2 and in3)"},
  {"groups_of_minus_union", "(t1 MINUS t2) UNION (t3 MINUS t4)",
   "select n, w from t_members where (in1 and not in2) or (in3 and not in4)",
   "select n, w from t_members where ((in1 and not in2) or in3) and not in4"},
  {"union_intersect_minus", "t1 UNION t2 INTERSECT t3 MINUS t4",
   "select n, w from t_members where in1 or (in2 and in3 and not in4)",
   "select n, w from t_members where (in1 or (in2 and in3)) and not in4"},
  {"union_minus_of_queries", "(n, w): t1 UNION REST(t2) WHERE n>4 MINUS (n, w): t3",
   "select n, w from t_members where in1 or (in2 and n > 4 and not in3)",
   "select n, w from t_members where (in1 or (in2 and n > 4)) and not in3"},
  {"minus_intersect_of_queries", "REST(t1) WHERE n>2 MINUS t2 INTERSECT (n, w): t3",
   "select n, w from t_members where in1 and n > 2 and not in2 and in3",
   "select n, w from t_members where in1 and n > 2 and not (in2 and in3)"},
  {"minus_projections", "(sno): s MINUS (sno): sp",
   "select sno from s where not exists (select 1 from sp where sp.sno = s.sno)",
   "select sno from s"},
  {"union_projections", "(pcity): p UNION (jcity): j",
   "select pcity from p union select jcity from j",
   "select pcity from p"},
  {"intersect_projections_of_restrictions",
   "(pno): REST(p) WHERE color='red' INTERSECT (pno): REST(sp) WHERE qty<100",
   "select pno from p where color = 'red' "
   "and exists (select 1 from sp where sp.pno = p.pno and sp.qty < 100)",
   "select pno from p where color = 'red'"},
  {"minus_relation_and_projection", "sp MINUS (sno, pno, qty): REST(sp) WHERE qty<200",
   "select * from sp where qty >= 200",
   "select * from sp"},

  // Cartesian products: merged into one select, or derived tables cross-joined.
  {"times_merged", "(sname): s TIMES (pname): p",
   "select s.sname, p.pname from s cross join p",
   "select s.sname, p.pname from s join sp on s.sno = sp.sno join p on p.pno = sp.pno"},
  {"times_merged_renamed", "(sname supplier, scity): s TIMES (jname project): j",
   "select s.sname as supplier, s.scity, j.jname as project from s cross join j",
   "select s.sname as supplier, s.scity, j.jname as project "
   "from s join j on s.scity = j.jcity"},
  {"times_merged_chain", "(sname): s TIMES (color): p TIMES (jname): j",
   "select s.sname, p.color, j.jname from s cross join p cross join j",
   nullptr},
  {"times_merged_qualified_columns", "(s.sno): s TIMES (sp.sno, pno): sp",
   "select s.sno, sp.sno, sp.pno from s cross join sp",
   "select s.sno, sp.sno, sp.pno from s join sp on s.sno = sp.sno"},
  {"times_renamed_relations", "s x TIMES j y",
   "select s.*, j.* from s cross join j",
   nullptr},
  {"times_relations", "s TIMES j",
   "select s.*, j.* from s cross join j",
   "select s.*, j.* from s join j on s.scity = j.jcity"},
  {"times_relation_projection", "j TIMES (sname): s",
   "select j.*, s.sname from j cross join s",
   nullptr},
  {"times_projection_relation", "(sname): s TIMES j",
   "select s.sname, j.* from s cross join j",
   nullptr},
  {"times_projection_of_restriction", "(sname): s TIMES (pname): REST(p) WHERE color='blue'",
   "select s.sname, p.pname from s cross join p where p.color = 'blue'",
   "select s.sname, p.pname from s cross join p"},
  {"times_restriction", "(jname): j TIMES REST(p) WHERE color='blue'",
   "select j.jname, p.* from j cross join p where p.color = 'blue'",
   "select j.jname, p.* from j cross join p"},
  {"times_merged_then_relation", "(sname): s TIMES (pname): p TIMES j",
   "select s.sname, p.pname, j.* from s cross join p cross join j",
   nullptr},
  {"times_chain_generic", "s TIMES j TIMES (pname): REST(p) WHERE color='red'",
   "select s.*, j.*, p.pname from s cross join j cross join p where p.color = 'red'",
   "select s.*, j.*, p.pname from s cross join j cross join p"},
  {"times_group_of_union", "(t1 UNION t2) TIMES (jname): j",
   "select m.n, m.w, j.jname from t_members m cross join j where m.in1 or m.in2",
   "select m.n, m.w, j.jname from t_members m cross join j where m.in1"},
  {"times_same_relation_in_group", "(sname): s TIMES ((scity): s)",
   "select a.sname, b.scity from s a cross join s b",
   "select sname, scity from s"},
  {"times_then_minus", "(sno): s TIMES (pno): p MINUS (sno, pno): sp",
   "select s.sno, p.pno from s cross join p "
   "where not exists (select 1 from sp where sp.sno = s.sno and sp.pno = p.pno)",
   "select s.sno, p.pno from s cross join p"},
  {"union_then_generic_times",
   "(sno, jno): spj UNION (sno): REST(s) WHERE scity='athens' TIMES (jno): j",
   "select sno, jno from spj "
   "union select s.sno, j.jno from s cross join j where s.scity = 'athens'",
   "select sno, jno from spj"},
  {"minus_intersect_of_products",
   "(sno): s TIMES (pno): p MINUS (sno, pno): sp "
   "INTERSECT (sno): REST(s) WHERE scity='athens' TIMES (pno): p",
   "select s.sno, p.pno from s cross join p where s.scity = 'athens' "
   "and not exists (select 1 from sp where sp.sno = s.sno and sp.pno = p.pno)",
   "select s.sno, p.pno from s cross join p where s.scity <> 'athens' "
   "or not exists (select 1 from sp where sp.sno = s.sno and sp.pno = p.pno)"},

  // Division: who is paired in the dividend with every row of the divisor.
  {"div_every_part", "(sno, pno): sp DIVIDEBY (pno): p",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct sno from sp"},
  {"div_restricted_dividend", "(sno, pno): REST(sp) WHERE qty>100 DIVIDEBY (pno): p",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno and z.qty > 100))",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_restricted_divisor", "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_both_restricted",
   "(sno, pno): REST(sp) WHERE qty>100 DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct x.sno from sp x where x.qty > 100 and not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno and z.qty > 100))",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_empty_divisor", "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='purple'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'purple' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select sno from s"},
  {"div_where_on_divisor", "(sno, pno): sp DIVIDEBY (pno): p WHERE pno<='p2'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.pno <= 'p2' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_where_on_dividend", "(sno, pno): sp WHERE sno<>'s3' DIVIDEBY (pno): p",
   "select distinct x.sno from sp x where x.sno <> 's3' and not exists "
   "(select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_two_quotient_columns", "(sno, jno, pno): spj DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct x.sno, x.jno from spj x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from spj z where z.sno = x.sno and z.jno = x.jno and z.pno = y.pno))",
   "select distinct sno, jno from spj"},
  {"div_projects_with_every_red_part", "(jno, pno): spj DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct x.jno from spj x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from spj z where z.jno = x.jno and z.pno = y.pno))",
   "select distinct jno from spj"},
  {"div_two_shared_columns", "(sno, pno, jno): spj DIVIDEBY (pno, jno): REST(spj) WHERE sno='s1'",
   "select distinct x.sno from spj x where not exists "
   "(select 1 from spj y where y.sno = 's1' and not exists "
   "(select 1 from spj z where z.sno = x.sno and z.pno = y.pno and z.jno = y.jno))",
   "select distinct sno from spj"},
  {"div_qualified_columns", "(sp.sno, sp.pno): sp DIVIDEBY (p.pno): REST(p) WHERE color='red'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct sno from sp"},
  {"div_divisor_group_of_union",
   "(sno, pno): sp "
   "DIVIDEBY ((pno): REST(p) WHERE color='red' UNION (pno): REST(p) WHERE pcity='paris')",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where (y.color = 'red' or y.pcity = 'paris') and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_dividend_group_of_union",
   "((sno, pno): REST(sp) WHERE qty>100 UNION (sno, pno): spj) "
   "DIVIDEBY (pno): REST(p) WHERE color='red'",
   "with d as (select sno, pno from sp where qty > 100 union select sno, pno from spj) "
   "select distinct x.sno from d x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from d z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where x.qty > 100 and not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno and z.qty > 100))"},
  {"div_dividend_projection_of_join",
   "(x.sno, y.pno): s x JOIN sp y WHERE x.sno=y.sno AND x.scity='london' "
   "DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct x.sno from sp x join s on s.sno = x.sno where s.scity = 'london' "
   "and not exists (select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_dividend_restriction",
   "REST((sno, pno): sp) WHERE sno<>'s1' DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct x.sno from sp x where x.sno <> 's1' and not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_divisor_restriction", "(sno, pno): sp DIVIDEBY REST((pno): p) WHERE pno>='p5'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.pno >= 'p5' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_dividend_join",
   "((sno, scity): s) x JOIN ((pno, pcity): p) y WHERE x.scity=y.pcity "
   "DIVIDEBY (pno, pcity): REST(p) WHERE color='red'",
   "select s.sno, s.scity from s where exists (select 1 from p where p.pcity = s.scity) "
   "and not exists (select 1 from p y where y.color = 'red' and y.pcity <> s.scity)",
   "select sno, scity from s"},
  {"div_divisor_join",
   "(sno, pno, jno): spj DIVIDEBY ((pno): REST(p) WHERE color='red') x "
   "JOIN ((jno): REST(j) WHERE jcity='paris') y WHERE x.pno<>y.jno",
   "select distinct x.sno from spj x where not exists "
   "(select 1 from p y cross join j w where y.color = 'red' and w.jcity = 'paris' "
   "and not exists (select 1 from spj z "
   "where z.sno = x.sno and z.pno = y.pno and z.jno = w.jno))",
   "select distinct x.sno from spj x where not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from spj z where z.sno = x.sno and z.pno = y.pno))"},
  {"div_renamed_in_projection_of_group",
   "(sno supplier): ((sno, pno): REST(sp) WHERE qty>100 DIVIDEBY (pno): REST(p) WHERE color='red')",
   "select distinct x.sno as supplier from sp x where x.qty > 100 and not exists "
   "(select 1 from p y where y.color = 'red' and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno and z.qty > 100))",
   "select distinct sno as supplier from sp"},
  {"div_dividend_group_of_product",
   "((sno): s TIMES (pno): p) DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select sno from s",
   "select distinct sno from sp"},
  {"div_group_where", "((sno, pno): sp DIVIDEBY (pno): p) WHERE sno<>'s1'",
   "select sno from q_every_part where sno <> 's1'",
   "select sno from q_every_part"},

  // Quotients as operands of set operations and products.
  {"div_union_projection", "(sno, pno): sp DIVIDEBY (pno): p UNION (sno): REST(s) WHERE status=40",
   "select sno from q_every_part union select sno from s where status = 40",
   "select sno from q_every_part"},
  {"projection_union_div",
   "(sno): REST(s) WHERE scity='athens' "
   "UNION (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select sno from s where scity = 'athens' union select sno from q_every_red_part",
   "select sno from s where scity = 'athens'"},
  {"projection_minus_div",
   "(sno): s MINUS (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select sno from s where exists (select 1 from p where p.color = 'red' and not exists "
   "(select 1 from sp where sp.sno = s.sno and sp.pno = p.pno))",
   "select sno from s"},
  {"div_union_div",
   "(sno, pno): sp DIVIDEBY (pno): p "
   "UNION (sno, pno, jno): spj DIVIDEBY (pno, jno): REST(spj) WHERE sno='s1'",
   "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno)) "
   "union select distinct x.sno from spj x where not exists "
   "(select 1 from spj y where y.sno = 's1' and not exists "
   "(select 1 from spj z where z.sno = x.sno and z.pno = y.pno and z.jno = y.jno))",
   "select sno from q_every_part"},
  {"minus_div_intersect",
   "(sno): sp MINUS (sno, pno): sp DIVIDEBY (pno): p INTERSECT (sno): REST(s) WHERE status=20",
   "select sno from s where status = 20 and sno in (select sno from sp) "
   "and sno not in (select sno from q_every_part)",
   "select distinct sno from sp where sno not in (select sno from q_every_part) "
   "or sno not in (select sno from s where status = 20)"},
  {"projection_times_div", "(sname): s TIMES (sno, pno): sp DIVIDEBY (pno): p",
   "select s.sname, q.sno from s cross join q_every_part q",
   "select s.sname, x.sno from s cross join (select distinct sno from sp) x"},
  {"relation_times_div", "j TIMES (sno, pno): sp DIVIDEBY (pno): p",
   "select j.*, q.sno from j cross join q_every_part q",
   nullptr},
  {"div_times_projection", "(sno, pno): sp DIVIDEBY (pno): p TIMES (jname): j",
   "select q.sno, j.jname from q_every_part q cross join j",
   nullptr},
  {"div_times_relation", "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red' TIMES j",
   "select q.sno, j.* from q_every_red_part q cross join j",
   nullptr},
  {"div_times_div",
   "(sno, pno): sp DIVIDEBY (pno): p "
   "TIMES (jno, pno): spj DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select q.sno, r.jno from q_every_part q cross join q_red_projects r",
   "select q.sno, j.jno from q_every_part q cross join j"},
  {"merged_times_div",
   "(sname): s TIMES (color): p TIMES (jno, pno): spj DIVIDEBY (pno): REST(p) WHERE color='red'",
   "select distinct s.sname, p.color, r.jno from s cross join p cross join q_red_projects r",
   "select distinct s.sname, p.color, j.jno from s cross join p cross join j"},
  {"merged_times_div_times_projection",
   "(sname): s TIMES (color): p TIMES (jno, pno): spj DIVIDEBY (pno): REST(p) WHERE color='red' "
   "TIMES (scity): s",
   "select distinct s.sname, p.color, r.jno, c.scity from s cross join p "
   "cross join q_red_projects r cross join s c",
   nullptr},
  {"group_of_div_times", "((sno, pno): sp DIVIDEBY (pno): p) TIMES (jname): j",
   "select q.sno, j.jname from q_every_part q cross join j",
   nullptr},
  {"div_times_lower_case",
   "(sno, pno): sp divideby (pno): rest(p) where color='red' times (jname): j",
   "select q.sno, j.jname from q_every_red_part q cross join j",
   "select q.sno, j.jname from q_every_part q cross join j"},
};

// The extended language (-x), on the same fixture and its stock_items: the precedence of OR,
// AND and NOT, brackets, values on either side, quoted values with spaces and quotes, dates,
// signed numbers, names with "_" and beyond ASCII, keywords in any case, the set symbols.
const Case kExtendedCases[] = {
  {"x_or_below_and", "REST(s) WHERE status=20 OR status=30 AND scity='paris'",
   "select * from s where status = 20 or (status = 30 and scity = 'paris')",
   "select * from s where (status = 20 or status = 30) and scity = 'paris'", true},
  {"x_brackets", "REST(s) WHERE (status=20 OR status=30) AND scity='paris'",
   "select * from s where (status = 20 or status = 30) and scity = 'paris'",
   "select * from s where status = 20 or (status = 30 and scity = 'paris')", true},
  {"x_square_brackets", "s WHERE [status=10 OR scity='oslo'] AND NOT [sno='s6']",
   "select * from s where (status = 10 or scity = 'oslo') and sno <> 's6'",
   "select * from s where status = 10 or scity = 'oslo'", true},
  {"x_not", "REST(s) WHERE NOT scity='london' AND status>=20",
   "select * from s where scity <> 'london' and status >= 20",
   "select * from s where scity = 'london' and status >= 20", true},
  {"x_not_above_and", "REST(s) WHERE NOT status=30 AND scity='paris'",
   "select * from s where status <> 30 and scity = 'paris'",
   "select * from s where not (status = 30 and scity = 'paris')", true},
  {"x_not_of_brackets", "REST(s) WHERE NOT (scity='london' OR status=10)",
   "select * from s where scity <> 'london' and status <> 10",
   "select * from s where scity <> 'london' or status = 10", true},
  {"x_not_not", "REST(s) WHERE NOT NOT status=20",
   "select * from s where status = 20",
   "select * from s where status <> 20", true},
  {"x_not_equal", "REST(s) WHERE status!=20",
   "select * from s where status <> 20",
   "select * from s where status = 20", true},
  {"x_value_on_the_left", "REST(sp) WHERE 300<qty",
   "select * from sp where qty > 300",
   "select * from sp where qty < 300", true},
  {"x_values_on_both_sides", "REST(sp) WHERE 'p4'=pno AND 200<=qty",
   "select * from sp where pno = 'p4' and qty >= 200",
   "select * from sp where pno = 'p4'", true},
  {"x_join_or", "(x.sno, y.pno): s x JOIN sp y "
                "WHERE x.sno=y.sno AND (y.qty>=400 OR x.scity='athens')",
   "select distinct x.sno, y.pno from s x join sp y on x.sno = y.sno "
   "where y.qty >= 400 or x.scity = 'athens'",
   "select distinct x.sno, y.pno from s x cross join sp y "
   "where (x.sno = y.sno and y.qty >= 400) or x.scity = 'athens'", true},
  {"x_projection_of_or", "(sno, pno): REST(sp) WHERE pno='p3' OR qty<60",
   "select sno, pno from sp where pno = 'p3' or qty < 60",
   "select sno, pno from sp where pno = 'p3'", true},
  {"x_where_binds_to_right_operand", "t1 UNION t2 WHERE NOT n>8",
   "select n, w from t_members where in1 or (in2 and n <= 8)",
   "select n, w from t_members where (in1 or in2) and n <= 8", true},
  {"x_divisor_or", "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red' OR color='blue'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color in ('red', 'blue') and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   "select sno from q_every_red_part", true},
  {"x_quoted_with_space", "REST(stock_items) WHERE item_name='Big screw'",
   "select * from stock_items where item_name = 'Big screw'",
   "select * from stock_items where item_name = 'Big'", true},
  {"x_quoted_empty", "(item_no): REST(stock_items) WHERE item_name=''",
   "select item_no from stock_items where item_name = ''",
   "select item_no from stock_items where item_name = ' '", true},
  {"x_quoted_quote", "(item_no): REST(stock_items) WHERE item_name='O''Brien bolt'",
   "select item_no from stock_items where item_name = 'O''Brien bolt'",
   "select item_no from stock_items where item_name = 'O'", true},
  {"x_quoted_utf8", "(item_no, place): REST(stock_items) WHERE place='S\xc3\xa3o Paulo'",
   "select item_no, place from stock_items where place = 'S\xc3\xa3o Paulo'",
   "select item_no, place from stock_items where place = 'S\xc3\xa3o'", true},
  {"x_quoted_spaces_kept", "(item_no): REST(stock_items) WHERE item_name=' x '",
   "select item_no from stock_items where item_name = ' x '",
   "select item_no from stock_items where item_name = 'x'", true},
  {"x_dates", "(item_no): REST(stock_items) WHERE added>='2020-01-01' AND added<'2020-02-01'",
   "select item_no from stock_items where added between '2020-01-01' and '2020-01-31'",
   "select item_no from stock_items where added > '2020-01-01' and added < '2020-02-01'", true},
  {"x_negative_number", "(item_no): REST(stock_items) WHERE qty_change>-1",
   "select item_no from stock_items where qty_change >= 0",
   "select item_no from stock_items where qty_change > 1", true},
  {"x_plus_number", "(item_no): REST(stock_items) WHERE qty_change>=+300",
   "select item_no from stock_items where qty_change >= 300",
   "select item_no from stock_items where qty_change >= -300", true},
  {"x_negative_equal", "(item_no): REST(stock_items) WHERE qty_change=-1",
   "select item_no from stock_items where qty_change = -1",
   "select item_no from stock_items where qty_change = 1", true},
  {"x_decimal_or_negative",
   "(item_no): REST(stock_items) WHERE unit_weight<2.5 OR qty_change<=-300",
   "select item_no from stock_items where unit_weight < 2.5 or qty_change <= -300",
   "select item_no from stock_items where unit_weight <= 2.5 or qty_change <= -300", true},
  {"x_names", "(item_no, _rank, gr\xc3\xb6\xc3\x9f" "e): REST(stock_items) "
              "WHERE gr\xc3\xb6\xc3\x9f" "e>3",
   "select item_no, _rank, gr\xc3\xb6\xc3\x9f" "e from stock_items "
   "where gr\xc3\xb6\xc3\x9f" "e > 3",
   "select item_no, _rank, gr\xc3\xb6\xc3\x9f" "e from stock_items "
   "where gr\xc3\xb6\xc3\x9f" "e >= 3", true},
  {"x_names_folded", "(item_no, Gr\xc3\xb6\xc3\x9f" "e): REST(stock_items) WHERE _rank<3",
   "select item_no, gr\xc3\xb6\xc3\x9f" "e from stock_items where _rank < 3",
   "select item_no, gr\xc3\xb6\xc3\x9f" "e from stock_items", true},
  {"x_keywords_any_case", "Rest(s) Where status=20 Or scity='oslo'",
   "select * from s where status = 20 or scity = 'oslo'",
   "select * from s where status = 20", true},
  {"x_keywords_any_case_setops", "(sno): s Minus (sno): sp Union (sno): Rest(s) Where status=30",
   "select sno from s where sno not in (select sno from sp) or status = 30",
   "select sno from s where sno not in (select sno from sp)", true},
  {"x_union_intersect_symbols", "t1 \xe2\x88\xaa t2 \xe2\x88\xa9 t3",
   "select n, w from t_members where in1 or (in2 and in3)",
   "select n, w from t_members where (in1 or in2) and in3", true},
  {"x_minus_symbol", "t1\xe2\x88\x92t2",
   "select n, w from t_members where in1 and not in2",
   "select n, w from t_members where in1", true},
  {"x_times_symbol", "(sname): s \xc3\x97 (pname): p",
   "select s.sname, p.pname from s cross join p",
   "select s.sname, p.pname from s join sp on s.sno = sp.sno join p on p.pno = sp.pno", true},
  {"x_divideby_symbol", "(sno, pno): sp \xc3\xb7 (pno): p",
   "select sno from q_every_part",
   "select distinct sno from sp", true},
  {"x_join_symbol", "s x \xe2\x8b\x88 sp y WHERE x.sno=y.sno AND y.qty>=300",
   "select x.*, y.* from s x join sp y on x.sno = y.sno where y.qty >= 300",
   "select x.*, y.* from s x join sp y on x.sno = y.sno", true},
  // Quoted names: the relations and columns made with quotes, unquoted names folded.
  {"x_quoted_names", "(\"fullName\", room): REST(\"Teacher\") WHERE \"teacherId\">=2",
   "select \"fullName\", room from \"Teacher\" where \"teacherId\" >= 2",
   "select \"fullName\", room from \"Teacher\" where \"teacherId\" > 2", true},
  {"x_quoted_names_case_apart", "(\"courseId\", \"Title\"): REST(\"Course\") WHERE title='logic'",
   "select \"courseId\", \"Title\" from \"Course\" where title = 'logic'",
   "select \"courseId\", title from \"Course\" where title = 'logic'", true},
  {"x_quoted_names_unquoted_fold", "(TITLE, \"courseId\"): \"Course\"",
   "select title, \"courseId\" from \"Course\"",
   "select \"Title\", \"courseId\" from \"Course\"", true},
  {"x_quoted_names_join", "(x.\"fullName\", y.title): \"Teacher\" x JOIN \"Course\" y "
                          "WHERE x.\"teacherId\"=y.\"teacherId\" AND y.\"Title\"<>'Sets'",
   "select x.\"fullName\", y.title from \"Teacher\" x join \"Course\" y "
   "on x.\"teacherId\" = y.\"teacherId\" where y.\"Title\" <> 'Sets'",
   "select x.\"fullName\", y.title from \"Teacher\" x cross join \"Course\" y "
   "where y.\"Title\" <> 'Sets'", true},
  {"x_quoted_names_quote_inside", "(n, \"a b\"): REST(\"say \"\"hi\"\"\") WHERE \"a b\"<>'one'",
   "select n, \"a b\" from \"say \"\"hi\"\"\" where \"a b\" <> 'one'",
   "select n, \"a b\" from \"say \"\"hi\"\"\"", true},
  {"x_quoted_names_division",
   "(\"teacherId\", title): \"Course\" DIVIDEBY (title): REST(\"Course\") WHERE \"teacherId\"=1",
   "select distinct \"teacherId\" from \"Course\" x where not exists (select 1 from \"Course\" y "
   "where y.\"teacherId\" = 1 and not exists (select 1 from \"Course\" z "
   "where z.\"teacherId\" = x.\"teacherId\" and z.title = y.title))",
   "select distinct \"teacherId\" from \"Course\" where title = 'logic'", true},
  {"x_quoted_names_union", "(\"fullName\"): \"Teacher\" UNION (\"a b\"): \"say \"\"hi\"\"\"",
   "select \"fullName\" from \"Teacher\" union select \"a b\" from \"say \"\"hi\"\"\"",
   "select \"fullName\" from \"Teacher\"", true},
};
// clang-format on

// gtest names a failing case by its statement.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.statement << '"'; }

// A relation as a query gave it: the column names in order and the rows as a set.
using Row = std::vector<std::optional<std::string>>;
// Holding the rows as a set makes comparison independent of the order in which the server returns
// them, so neither the written SQL nor the references need an ORDER BY. It also folds duplicate
// rows into one, as relations do.
struct Relation {
  // A vector, because the order of the columns is part of what a statement means: (w, n) and (n,
  // w) are different results. A join may give the same name twice, as "select x.*, y.*" over s and
  // sp does with sno, and both are kept.
  std::vector<std::string> columns;
  // Ordered by the C++ comparison of the texts, where NULL (an empty optional) sorts before any
  // value, and not by the server's collation. only_in and Checks::schema both build on this order.
  // Values are compared as the text the server sends, so 2.5 and 2.50 would be different.
  std::set<Row> rows;
};

// Writes one row for a failure message. A row of "7", NULL and an empty text becomes "(7, NULL,
// )", so a NULL can be told from an empty text, which matters because the comparison tells them
// apart as well.
std::string show(const Row& row) {
  std::string s = "(";
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) s += ", ";
    s += row[i] ? *row[i] : "NULL";
  }
  return s + ")";
}

// The text built so far decides about the separator: it is empty for the first name, so {"sno",
// "pno"} gives "[sno, pno]". No columns at all give "[]".
std::string show_columns(const std::vector<std::string>& columns) {
  std::string s;
  for (const std::string& c : columns) s += (s.empty() ? "" : ", ") + c;
  return "[" + s + "]";
}

// The rows of `from` that `other` lacks, one a line, at most `limit` of them.
std::string only_in(const std::set<Row>& from, const std::set<Row>& other, std::size_t limit) {
  // Collects the whole difference first and cuts it only when printing, so the count of the rows
  // left out is exact. With 23 rows and a limit of 20, the result has 20 rows and then "... 3
  // more".
  std::vector<Row> rows;
  // set_difference needs both ranges sorted by the same order. Two std::set<Row> bring that with
  // them; containers without this order would have to be sorted first.
  std::set_difference(from.begin(), from.end(), other.begin(), other.end(),
                      std::back_inserter(rows));
  std::string s;
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) s += "\n    " + show(rows[i]);
  if (rows.size() > limit) s += "\n    ... " + std::to_string(rows.size() - limit) + " more";
  // The leading space belongs to the format: callers write a label such as "missing rows:" without
  // one, since each row otherwise starts on a line of its own. "missing rows: none" next to a
  // filled "rows too many" shows at once that the SQL only lost a condition or a join.
  return rows.empty() ? " none" : s;
}

// Prints the columns, the full row count and then the rows up to the limit. The count comes from
// the set, so it counts different rows and can be lower than the number of rows the server sent.
std::string show_all(const Relation& r, std::size_t limit) {
  std::string s = show_columns(r.columns) + ", " + std::to_string(r.rows.size()) + " rows";
  std::size_t i = 0;
  for (const Row& row : r.rows) {
    // The counter is compared before it is raised, so the row after the limit triggers the dots.
    // With a limit of 40, rows 1 to 40 see 0 to 39 and are printed, and a 41st row sees 40 and
    // ends the list. Exactly 40 rows end without dots.
    if (i++ == limit) {
      s += "\n    ...";
      break;
    }
    s += "\n    " + show(row);
  }
  return s;
}

struct ConnectionDeleter {
  // libpq wants PQfinish even for a connection that failed to open, since the object still holds
  // memory and the error message. Keeping it in the unique_ptr covers the failing paths of
  // SetUpTestSuite, where reset() is all that is needed.
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultDeleter {
  // Frees the result together with the texts that PQgetvalue, PQfname and PQresultErrorMessage
  // point into. Whatever is to outlive the Result must be copied into a std::string first, as run
  // does with names, values and messages.
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq ends its messages with a newline, which would break up the sentences that the tests build
// around them. Only the end is cut; line breaks inside a message, such as those before a LINE or
// HINT part, stay.
std::string trimmed(const char* message) {
  // A null message becomes an empty text, because constructing a std::string from a null pointer
  // is undefined.
  std::string s = message != nullptr ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The SQL of one statement translated on its own. Given without its ";", a statement that
// translates gives exactly the block "\n<SQL>;\n\n" and the trailer "\n go \n": anything else (an
// error comment, a notice, a second statement, an error text instead of a query) is a problem.
bool translated_sql(const std::string& statement, std::string& sql, std::string& problem,
                    const relsql::Settings& settings) {
  // The null argument means that no diagnostics are collected; here the status, the output and the
  // error text decide. The outcome has to stay alive for the whole function, as the reference
  // taken from its output on the next line points into it.
  const relsql::Outcome o = relsql::translate(statement, settings, nullptr);
  const std::string& out = o.output;
  // Checked first, since the output of a failed translation has no promised form and the tests of
  // its framing would only hide the real error text. On this path and the next one sql is left as
  // the caller gave it.
  if (o.status != 0) {
    problem = "relsql failed with status " + std::to_string(o.status) + ": " + o.error;
    return false;
  }
  // The frame is taken off and what follows it compared with the expected trailer in one step. A
  // second statement or a notice behind the first block leaves something other than the trailer in
  // rest, and the statement is then reported with its whole output.
  const std::optional<relsql::check::Block> block = relsql::check::unframe(out);
  if (!block || block->rest != relsql::check::kTrailer) {
    problem = "the output is not one statement block and the trailer:\n" + out;
    return false;
  }
  // Set before the last two checks, so a false return can leave text in sql. Callers must go by
  // the return value and not by whether sql is empty.
  sql = block->text;
  if (sql.find("/*") != std::string::npos || sql.find(';') != std::string::npos) {
    problem = "the output holds more than the statement's SQL:\n" + out;
    return false;
  }
  // Some statements are answered with status 0 and a well-framed block whose text is an error and
  // not a query. Without this check such a text would be sent to the server and show up as a
  // syntax error there, and a division case marked no_query could not be told from one marked
  // refused.
  if (sql.starts_with("ERROR")) {
    problem = "relsql wrote an error text instead of a query: " + sql;
    return false;
  }
  return true;
}

// Holds the connection and the query helpers as static members, so that the suites use them
// without an object. It isn't derived from ::testing::Test, which lets a subclass combine it with
// either Test or TestWithParam. The connection is one variable for all subclasses; this works
// because gtest finishes one suite, tear-down included, before it sets up the next.
class Database {
 protected:
  // One connection for all cases, with the fixture loaded.
  static void SetUpTestSuite() {
    // Looked up here although libpq would read PGHOST by itself: a value that starts with "/" is
    // what libpq takes for a socket directory. With "localhost", or with nothing set, the function
    // stops before connecting, so the fixture isn't loaded into some other server that happens to
    // answer.
    const char* host = std::getenv("PGHOST");
    if (host == nullptr || host[0] != '/') {
      // Kept as text and not reported here, because the tests need it later: each one finds
      // connection_ empty and fails with this message. A run without the script therefore shows
      // the cause in every test and doesn't pass by skipping them.
      setup_error_ =
          "PGHOST does not name a socket directory: run this program through "
          "tests/sql/pg_cluster.sh (ctest does), which starts a throwaway server";
      return;
    }
    // The empty string leaves host, port, user and database to the PG environment variables.
    // PQconnectdb waits until the connection is up or has failed, so the status on the next line
    // is final.
    connection_.reset(PQconnectdb(""));
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
      // The message is copied before the reset below it, because the text that PQerrorMessage
      // returns belongs to the connection and goes away with it.
      setup_error_ = "cannot connect to the server in " + std::string(host) + ": " +
                     trimmed(PQerrorMessage(connection_.get()));
      connection_.reset();
      return;
    }
    std::ifstream in(RELSQL_SQL_FIXTURE);
    std::stringstream fixture;
    fixture << in.rdbuf();
    // A file that can't be opened leaves the stream failed, and an empty one gives empty text.
    // Both have to stop here: an empty fixture would otherwise load without error, since the
    // settings in front of it succeed, and the tests would then fail one by one on relations that
    // don't exist.
    if (!in || fixture.str().empty()) {
      setup_error_ = "cannot read the fixture " RELSQL_SQL_FIXTURE;
      connection_.reset();
      return;
    }
    // The settings go in front of the fixture in the same call and hold for the rest of the
    // session. Notices, such as those of "drop ... if exists", are kept off the output, and a
    // query that runs longer than ten seconds ends in an error and doesn't hang the program.
    const std::string setup =
        "set client_min_messages = warning; set statement_timeout = '10s';\n" + fixture.str();
    // PQexec sends all the statements at once and returns the result of the last one, or of the
    // first that fails, after which the rest isn't run. Unless the fixture manages transactions
    // itself, they form a single transaction, so a failure leaves nothing half loaded. The fixture
    // is loaded for each suite and must therefore load again on a database that already has it.
    Result r(PQexec(connection_.get(), setup.c_str()));
    // PGRES_COMMAND_OK is the status of a command without rows, so the last statement of the
    // fixture must be such a command. A closing "select" would give PGRES_TUPLES_OK and be
    // reported as a failed load.
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      setup_error_ = "loading the fixture failed: " + trimmed(PQresultErrorMessage(r.get()));
      connection_.reset();
    }
  }
  // Closes the session when a suite ends, and with it drops its settings, such as the shorter
  // timeout that Checks sets. The next suite starts from a fresh connection.
  static void TearDownTestSuite() { connection_.reset(); }

  // Runs a query; on failure returns nothing and sets `error`.
  static std::optional<Relation> run(const std::string& sql, std::string& error) {
    // Requires a live connection, which the tests make sure of before their first query. The text
    // is sent as it is, without parameters, since the point is to run exactly the SQL that was
    // written.
    Result r(PQexec(connection_.get(), sql.c_str()));
    // Only a statement that returns rows passes, even if it returns none of them. A command that
    // succeeds without rows counts as a failure here, because what relsql writes for a statement
    // must be a query.
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      error = trimmed(PQresultErrorMessage(r.get()));
      // Some results that are no rows carry no message: an empty text sent to the server comes
      // back with a status of its own and no error. The name of the status, PGRES_EMPTY_QUERY in
      // that case, then stands in, so a failure is never reported with a blank reason.
      if (error.empty()) error = PQresStatus(PQresultStatus(r.get()));
      return std::nullopt;
    }
    Relation rel;
    const int columns = PQnfields(r.get());
    // The names are those the server gives the result, after its own folding: an unquoted alias
    // Town arrives as "town", a quoted one keeps its capitals. Comparing them therefore tests the
    // names a user would see and not the spelling in the SQL.
    for (int c = 0; c < columns; ++c) rel.columns.emplace_back(PQfname(r.get(), c));
    for (int t = 0; t < PQntuples(r.get()); ++t) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        // PQgetvalue returns an empty text for NULL too, so the null flag has to be asked first.
        // Without it a NULL would be equal to '' in the comparison.
        if (PQgetisnull(r.get(), t, c))
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(std::string(PQgetvalue(r.get(), t, c),
                                       static_cast<std::size_t>(PQgetlength(r.get(), t, c))));
      }
      // Inserting is where duplicates vanish: a row that is already in the set is dropped without
      // a word. The row is moved, as it isn't used again.
      rel.rows.insert(std::move(row));
    }
    return rel;
  }

  // Runs a query; on failure returns nothing and sets `error` and `sqlstate`.
  static std::optional<Relation> run(const std::string& sql, std::string& error,
                                     std::string& sqlstate) {
    // This overload exists for callers that must know why a query failed. A query that succeeds is
    // run a second time by the other overload, which builds the relation, so only queries without
    // side effects belong here.
    Result r(PQexec(connection_.get(), sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      // The SQLSTATE is a five-character code that doesn't depend on the server's language or the
      // wording of the message, so Checks can sort failures by it. The field is null when the
      // error did not come from the server, for example after a lost connection, and becomes an
      // empty text.
      const char* code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
      sqlstate = code != nullptr ? code : "";
      error = trimmed(PQresultErrorMessage(r.get()));
      return std::nullopt;
    }
    // Cleared so that a code left from an earlier query can't be mistaken for this one's. Should
    // the second run fail although the first one succeeded, the caller gets no rows, an error text
    // and an empty state.
    sqlstate.clear();
    return run(sql, error);
  }

  // An inline static member needs no definition outside the class. It is empty before setup, after
  // a failed one and after the suite's end, which makes "is it set" the one test for whether
  // queries can run.
  static inline std::unique_ptr<PGconn, ConnectionDeleter> connection_;
  // Means something only while connection_ is empty. It isn't cleared when a later suite connects,
  // so it must not be used by itself as the sign of a failure.
  static inline std::string setup_error_;
};

// gtest makes one suite for each instantiation of this class, Cases and Extended, so the fixture
// is loaded once for either of them and not once for each statement.
class OnPostgres : public Database, public ::testing::TestWithParam<Case> {
 protected:
  // Both base classes have a static SetUpTestSuite, the one from ::testing::Test being empty, so
  // the name alone would be ambiguous here. Declaring it again and forwarding picks the one that
  // connects; the same goes for the tear-down.
  static void SetUpTestSuite() { Database::SetUpTestSuite(); }
  static void TearDownTestSuite() { Database::TearDownTestSuite(); }
};

// The reference and the decoy run before the translation, so a mistake in the table or the fixture
// is reported as such and not blamed on relsql. FAIL ends the test where nothing more can be
// compared; ADD_FAILURE goes on, so that one run shows as much as possible about a statement.
TEST_P(OnPostgres, GivesTheRelationTheStatementMeans) {
  const Case& c = GetParam();
  if (!connection_) FAIL() << setup_error_;
  const std::string about = std::string("statement: ") + c.statement;

  std::string error;
  const std::optional<Relation> expected = run(c.reference, error);
  if (!expected)
    FAIL() << about << "\nthe reference query fails: " << error << "\nreference: " << c.reference;
  // Two empty relations are equal, so an empty reference would accept a translation with an
  // impossible condition. The same rule shapes the table: even the division by a divisor without
  // rows, color='purple', has a reference with rows, since every supplier in sp then qualifies.
  if (expected->rows.empty())
    ADD_FAILURE() << about << "\nthe reference relation is empty: the case cannot tell a "
                  << "translation that gives no rows from the right one";
  if (c.decoy != nullptr) {
    const std::optional<Relation> decoy = run(c.decoy, error);
    if (!decoy)
      FAIL() << about << "\nthe decoy query fails: " << error << "\ndecoy: " << c.decoy;
    // This tests the fixture and not relsql. For "status=20" the decoy is "status >= 20": the two
    // differ only if some row of s has a status above 20. If an edit of the fixture removed the
    // last such row, the case would lose its force, and this is where that is noticed.
    if (decoy->rows == expected->rows)
      ADD_FAILURE() << about << "\nthe fixture gives the same rows for the wrong reading"
                    << "\ndecoy: " << c.decoy << "\nreference: " << c.reference;
  }

  // Default settings select the classic target, whose output has the block and trailer that
  // translated_sql takes apart. Only the language is switched for each case.
  relsql::Settings settings;
  settings.extended = c.extended;
  std::string sql, problem;
  if (!translated_sql(c.statement, sql, problem, settings)) FAIL() << about << "\n" << problem;

  const std::optional<Relation> actual = run(sql, error);
  if (!actual)
    FAIL() << about << "\nPostgreSQL rejects relsql's SQL: " << error << "\nSQL:\n" << sql;

  // Names and rows are checked together, so the message prints both relations with their columns.
  // When the two difference lists both say "none", the rows agree and only the columns are named
  // differently.
  if (actual->columns != expected->columns || actual->rows != expected->rows)
    ADD_FAILURE() << about << "\nSQL:\n" << sql << "\nreference: " << c.reference
                  << "\nrelsql's rows: " << show_all(*actual, 40)
                  << "\nexpected rows: " << show_all(*expected, 40)
                  << "\nmissing rows:" << only_in(expected->rows, actual->rows, 20)
                  << "\nrows too many:" << only_in(actual->rows, expected->rows, 20);

  // The postgresql target writes one query with the same rows.
  relsql::Settings pg_settings{relsql::Target::postgresql, false};
  pg_settings.extended = c.extended;
  // The statement is translated again from the start and not derived from the classic SQL, so this
  // is an independent check of the second target. It is held to the same reference rows.
  const relsql::Outcome pg = relsql::translate(c.statement, pg_settings, nullptr);
  // This target writes "\n", the query and ";\n\n" with no trailer. The last condition asks that
  // the first ";\n\n" is also the final one, at size - 3; two queries in a row would have an
  // earlier one and fail.
  if (pg.status != 0 || !pg.output.starts_with("\n") || !pg.output.ends_with(";\n\n") ||
      pg.output.find(";\n\n") != pg.output.size() - 3)
    FAIL() << about << "\nthe postgresql target does not write one query:\n" << pg.output;
  // Cuts one character in front and three behind, four in all. For "\nselect 1;\n\n", 12
  // characters long, substr(1, 8) gives "select 1". The check above has to come first, since it
  // guarantees that these characters are the frame.
  const std::string pg_sql = pg.output.substr(1, pg.output.size() - 4);
  const std::optional<Relation> pg_rows = run(pg_sql, error);
  if (!pg_rows)
    FAIL() << about << "\nPostgreSQL rejects the postgresql target's SQL: " << error << "\nSQL:\n"
           << pg_sql;
  if (pg_rows->columns != expected->columns || pg_rows->rows != expected->rows)
    ADD_FAILURE() << about << "\nthe postgresql target's SQL gives other rows:\n" << pg_sql;

  // The extended language reads a statement of the language as it is, with either target.
  if (!c.extended) {
    // Compares text and not rows: a statement of the plain language must come out byte for byte
    // the same when the extended language is switched on. Cases that are extended already have
    // nothing to be compared with, so they are left out.
    for (relsql::Settings without :
         {relsql::Settings{}, relsql::Settings{relsql::Target::postgresql, false}}) {
      // A copy, so that the two settings differ in the one flag and in nothing else. If they
      // differed otherwise, an unequal output would not point to the language.
      relsql::Settings with = without;
      with.extended = true;
      EXPECT_EQ(relsql::translate(c.statement, with, nullptr).output,
                relsql::translate(c.statement, without, nullptr).output)
          << about << "\nthe extended language writes other SQL";
    }
  }
}

// Gives tests readable names where gtest would number them. A numbered test would change its name
// whenever a case is put in front of it, and a filter for a single statement would then pick
// another one.
auto case_name = [](const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(Cases, OnPostgres, ::testing::ValuesIn(kCases), case_name);
INSTANTIATE_TEST_SUITE_P(Extended, OnPostgres, ::testing::ValuesIn(kExtendedCases), case_name);

// Divisions whose columns differ in case or are renamed. The postgresql target matches the
// columns as PostgreSQL reads names, so its query gives the rows the statement means, or it
// writes none where its query would not mean what the statement says; the classic SQL, which
// compares spellings and reads renamed columns by their old names, is written as it is, and
// its rows on the server show why the postgresql target refuses it.
enum class Classic { meant, other_rows, refused, no_query };
// One entry fixes what both targets do with the same statement, since the interesting cases are
// those where they part: one target may refuse while the other writes SQL that runs and gives
// something else.
struct DivisionCase {
  const char* name;
  const char* statement;  // without its ";"
  // Only its rows are compared, not its column names. That is why "(sno supplier, pno): sp
  // DIVIDEBY (pno): p" can share a query whose column is called sno.
  const char* meant;      // plain SQL for the rows the statement means
  // When false, the test asks for more than a missing query: the status must be 1 and the output
  // must open with the "cannot divide" comment. A refusal for some other reason doesn't pass.
  bool pg_query;          // the postgresql target writes a query (with the meant rows)
  // The four values follow the stages of the test. With no_query the translation gives no SQL to
  // run, with refused it gives SQL that the server rejects, and with other_rows or meant the SQL
  // runs and its rows are unequal or equal to the reference.
  Classic classic;        // what the classic SQL gives on the server
  bool extended = false;
};

// Division as a double negation: keep a supplier if there is no red part that he doesn't ship. If
// p1 and p4 were the red parts, a supplier with both would leave no y and stay, while one with
// only p1 would be dropped, because no z matches y = p4. Suppliers come from sp, so one without
// shipments doesn't appear even if there were no red part at all.
const char* const kEveryRedPart =
    "select distinct x.sno from sp x where not exists "
    "(select 1 from p y where y.color = 'red' and not exists "
    "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))";
// The same form without the condition on color, so the divisor is all of p. The inner z ranges
// over all shipments of the supplier of x, not only the row x itself; otherwise a supplier would
// need one row for every part at once.
const char* const kEveryPart =
    "select distinct x.sno from sp x where not exists (select 1 from p y where not exists "
    "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))";

// The pairs of expectations are read together: shared_column_in_capitals expects a query with the
// meant rows from the postgresql target and no query from the classic one, and
// every_column_in_capitals the meant rows from both. A change that makes the classic SQL right
// fails here too, and then the entry has to change with it.
const DivisionCase kDivisionCases[] = {
  {"shared_column_in_capitals", "(sno, PNO): sp DIVIDEBY (pno): REST(p) WHERE color='red'",
   kEveryRedPart, true, Classic::no_query},
  {"every_column_in_capitals", "(SNO, PNO): SP DIVIDEBY (PNO): P", kEveryPart, true,
   Classic::meant},
  {"divisor_in_capitals", "(sno, pno): sp DIVIDEBY (Pno): p", kEveryPart, true,
   Classic::no_query},
  // (a, B, c) by (b, c): PostgreSQL's b is the dividend's B
  {"two_shared_one_in_capitals",
   "(sno, Pno, jno): spj DIVIDEBY (pno, jno): REST(spj) WHERE sno='s1'",
   "select distinct x.sno from spj x where not exists "
   "(select 1 from spj y where y.sno = 's1' and not exists "
   "(select 1 from spj z where z.sno = x.sno and z.pno = y.pno and z.jno = y.jno))",
   true, Classic::other_rows},
  {"x_shared_column_in_capitals",
   "(sno, PNO): sp DIVIDEBY (pno): REST(p) WHERE color='red' OR color='blue'",
   "select distinct x.sno from sp x where not exists "
   "(select 1 from p y where y.color in ('red', 'blue') and not exists "
   "(select 1 from sp z where z.sno = x.sno and z.pno = y.pno))",
   true, Classic::no_query, true},
  // a divisor column renamed away from the dividend's name: its SQL reads the outer pno
  {"renamed_divisor_column", "(sno, pno): sp DIVIDEBY (pno x): REST(p) WHERE color='red'",
   kEveryRedPart, false, Classic::other_rows},
  {"divisor_column_renamed_to_itself",
   "(sno, pno): sp DIVIDEBY (pno pno): REST(p) WHERE color='red'", kEveryRedPart, true,
   Classic::meant},
  {"renamed_quotient_column", "(sno supplier, pno): sp DIVIDEBY (pno): p", kEveryPart, true,
   Classic::meant},
  {"renamed_quotient_column_of_a_query",
   "(sno supplier, pno): REST(sp) WHERE qty>0 DIVIDEBY (pno): p", kEveryPart, false,
   Classic::refused},
};

std::string division_name(const ::testing::TestParamInfo<DivisionCase>& info) {
  return info.param.name;
}

// Takes its parameters from another table than OnPostgres and so needs a class of its own, as
// gtest ties a parameter type to the fixture class. Connection and fixture handling are the same.
class Divisions : public Database, public ::testing::TestWithParam<DivisionCase> {
 protected:
  static void SetUpTestSuite() { Database::SetUpTestSuite(); }
  static void TearDownTestSuite() { Database::TearDownTestSuite(); }
};

// The reference runs first and has to give rows, because both equal and unequal results are judged
// against it. The postgresql part comes before the classic one, since the latter returns early for
// some expectations and would cut off whatever followed.
TEST_P(Divisions, RowsAreTheMeantOnes) {
  const DivisionCase& c = GetParam();
  if (!connection_) FAIL() << setup_error_;
  const std::string about = std::string("statement: ") + c.statement;
  std::string error;
  const std::optional<Relation> meant = run(c.meant, error);
  ASSERT_TRUE(meant.has_value()) << about << "\nthe reference fails: " << error;
  // An empty reference would turn the later comparisons around: SQL that finds nothing would count
  // as meant, and any SQL that finds something as other_rows.
  ASSERT_FALSE(meant->rows.empty()) << about << "\nthe reference relation is empty";

  relsql::Settings pg{relsql::Target::postgresql, false};
  pg.extended = c.extended;
  const relsql::Outcome o = relsql::translate(std::string(c.statement) + ";", pg, nullptr);
  if (c.pg_query) {
    ASSERT_TRUE(o.status == 0 && o.output.starts_with("\n") && o.output.ends_with(";\n\n"))
        << about << "\nthe postgresql target writes no query:\n" << o.output;
    // The same cut of one character in front and three behind as in the test above. The assertion
    // before it stops the test if the frame isn't there, so the length can't fall below zero and
    // wrap around.
    const std::string sql = o.output.substr(1, o.output.size() - 4);
    const std::optional<Relation> rows = run(sql, error);
    ASSERT_TRUE(rows.has_value()) << about << "\nPostgreSQL rejects: " << error << "\n" << sql;
    // Rows only, since the column name may rightly differ: the query for a renamed quotient column
    // gives supplier where the reference gives sno.
    EXPECT_EQ(rows->rows, meant->rows)
        << about << "\nSQL:\n" << sql << "\nrelsql's rows: " << show_all(*rows, 40)
        << "\nmeant rows: " << show_all(*meant, 40);
  } else {
    EXPECT_EQ(o.status, 1) << about;
    // The line is fixed, because the statements are one line long, but the column is left open, as
    // it depends on where the offending name stands in each of them. Changing the wording of this
    // message in relsql means changing it here.
    EXPECT_TRUE(o.output.starts_with("/* cannot divide at line 1, column "))
        << about << "\n" << o.output;
  }

  relsql::Settings classic;
  classic.extended = c.extended;
  std::string sql, problem;
  // The result is kept and not asserted at once, because a failure is what the no_query cases
  // want. The translation is given without ";", as translated_sql requires.
  const bool query = translated_sql(c.statement, sql, problem, classic);
  if (c.classic == Classic::no_query) {
    EXPECT_FALSE(query) << about << "\nthe classic target writes a query:\n" << sql;
    return;
  }
  ASSERT_TRUE(query) << about << "\n" << problem;
  const std::optional<Relation> rows = run(sql, error);
  // Here translated_sql has accepted the text as a single query, and it is the server that must
  // turn it down. Which error it gives isn't checked.
  if (c.classic == Classic::refused) {
    EXPECT_FALSE(rows.has_value()) << about << "\nPostgreSQL runs the classic SQL:\n" << sql;
    return;
  }
  ASSERT_TRUE(rows.has_value()) << about << "\nPostgreSQL rejects: " << error << "\n" << sql;
  // The last two expectations exclude each other, so an entry can't be vaguely right. For
  // other_rows the inequality is the point: it proves that the SQL runs without complaint and
  // still answers a different question.
  if (c.classic == Classic::meant)
    EXPECT_EQ(rows->rows, meant->rows) << about << "\nclassic SQL:\n" << sql;
  else
    EXPECT_NE(rows->rows, meant->rows) << about << "\nthe classic SQL gives the meant rows";
}

INSTANTIATE_TEST_SUITE_P(Cases, Divisions, ::testing::ValuesIn(kDivisionCases), division_name);

// The checks against the fixture's schema, read from the server's catalog, on generated
// statements (with new names in join lists, products and restrictions, self-joins, and columns
// qualified by new names, by the relations' own names or by none): a statement whose SQL
// PostgreSQL runs gets no error finding, with the postgresql target and with the classic one of
// the extended language, and one that PostgreSQL rejects for a relation or a column it does
// not know, a column it cannot tell apart or a name given twice in one FROM gets one. A
// statement whose join list names a relation twice is not written as a query: the SQL of its
// tree's root, the query it would have been, is one that PostgreSQL rejects. Every node's own
// SQL of the statements that run gives the rows of that node's part of the statement
// translated alone.
class Checks : public Database, public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Database::SetUpTestSuite(); }
  static void TearDownTestSuite() { Database::TearDownTestSuite(); }

  // Builds the schema from what the server really has and not from a second list written in the
  // test, so it can't drift away from the fixture. On an error it records a failure and returns an
  // empty schema, which the caller notices through empty().
  static relsql::Schema schema() {
    std::string error;
    const std::optional<Relation> columns =
        run("select table_name, lpad(ordinal_position::text, 4, '0'), column_name, data_type "
            "from information_schema.columns where table_schema = 'public'",
            error);
    relsql::Schema s;
    if (!columns) {
      ADD_FAILURE() << "the catalog: " << error;
      return s;
    }
    // The rows come as a set, in the order of their texts: of each relation, by position.
    std::vector<Row> rows(columns->rows.begin(), columns->rows.end());
    // Keyed by relation name, so the columns of one relation gather in one entry, which the first
    // access creates. The query's second column, the position, serves only for sorting and isn't
    // copied.
    std::map<std::string, relsql::SchemaRelation> relations;
    // The set sorts by the first text, the relation, and then by the second, the padded position,
    // so push_back adds the columns in their declared order. Without the padding "10" would sort
    // before "2"; as "0010" and "0002" they come out right.
    for (const Row& r : rows) {
      relsql::SchemaRelation& rel = relations[*r[0]];
      rel.name = *r[0];
      rel.columns.push_back({*r[2], *r[3]});
    }
    for (auto& [name, rel] : relations) s.add(rel);
    return s;
  }

  // The statement's one query with the postgresql target, or empty (and its diagnostics).
  static std::string query(const std::string& statement, bool extended = false,
                           std::vector<relsql::Diagnostic>* diagnostics = nullptr) {
    // Uses the target whose output is a bare query. An empty return stands for any statement that
    // gave something else, an error comment or more than one query; a caller who needs to know
    // which has to pass a vector for the diagnostics.
    relsql::Settings settings{relsql::Target::postgresql, false};
    settings.extended = extended;
    const relsql::Outcome o = relsql::translate(statement, settings, diagnostics);
    if (o.status != 0 || !o.output.starts_with("\n") || !o.output.ends_with(";\n\n") ||
        o.output.find(";\n\n") != o.output.size() - 3)
      return {};
    return o.output.substr(1, o.output.size() - 4);
  }

  // The tallies show whether the loop tested anything, since a generated statement can drop out at
  // several points without failing. The groups overlap: a statement counted in twice is also
  // counted in rejected when PostgreSQL turns its SQL down with one of the name errors.
  struct Counts {
    std::size_t ran = 0, rejected = 0, nodes = 0, twice = 0, classic_ran = 0;
  };

  // The statements of `seeds` seeds: those whose SQL runs get no error finding, those that
  // PostgreSQL rejects for their names get one, and the nodes' own SQL of the first that run
  // gives the rows of the node's part translated alone. With `quoted`, statements of the
  // extended language with the fixture's names made with quotes.
  static Counts generated(unsigned seeds, bool quoted) {
    Counts n;
    // Shortens the limit set with the fixture, because products of generated statements can grow
    // large and thousands are run. A query that is cut off counts neither as run nor as rejected
    // for its names. The setting stays for the rest of the suite's session; the result is held
    // only so that it is freed.
    Result timeout(PQexec(connection_.get(), "set statement_timeout = '2s'"));
    const relsql::Schema s = schema();
    // With an empty schema there would be nothing to check the names against, so this makes a
    // failed catalog query visible even though the loop still runs.
    EXPECT_FALSE(s.empty());
    relsql::Settings classic;
    // True even when the statements are plain ones, because the classic query is meant to be the
    // extended language's. This is independent of the parameter quoted, which decides only how the
    // statements are generated and read.
    classic.extended = true;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
      relsql::testing::ScriptGenerator generate(seed, quoted, true);
      if (quoted) generate.with_quoted_names();
      const std::string statement = generate.statement(0);
      std::vector<relsql::Diagnostic> told;
      std::string sql = query(statement, quoted, &told);
      // Recognises a repeated relation by the wording of the first diagnostic, as the output alone
      // would not tell it from other refusals. If that message were reworded, these statements
      // would be skipped below, and the floor for n.twice in the first test would catch it.
      const bool named_twice = sql.empty() && !told.empty() &&
                               told[0].message.find(" in this join list") != std::string::npos;
      // Statements that relsql refuses for other reasons give no SQL, so there is nothing to ask
      // the server. They are passed over without being counted, and for that reason the tests
      // demand minimum counts.
      if (sql.empty() && !named_twice) continue;
      relsql::Settings settings{relsql::Target::postgresql, true};
      // A pointer to the local schema, which outlives each translation in the loop. Both this and
      // the tree option are set only here and not in query(), so the SQL to run is produced
      // without the checks and the findings are then compared with it.
      settings.schema = &s;
      settings.tree = true;
      settings.extended = quoted;
      std::vector<relsql::Diagnostic> findings;
      std::vector<relsql::StatementTree> trees;
      relsql::StringSource in(statement, false);
      relsql::StringSink out;
      // Both callbacks write into vectors of this round of the loop, by reference. They are
      // declared before the translation, so they are still there for as long as it can call them.
      // keep_trees has to come before run(), which is what produces the trees.
      relsql::Translation t(in, out, settings, [&findings](const relsql::Diagnostic& d) {
        findings.push_back(d);
      });
      t.keep_trees([&trees](const relsql::StatementTree& tree) { trees.push_back(tree); });
      t.run();
      std::string errors;
      // Findings of lower severity are left out: a warning about a statement that runs is allowed,
      // an error is not. The messages are joined so that a failed comparison with the empty text
      // prints them.
      for (const relsql::Diagnostic& d : findings)
        if (d.severity == relsql::Diagnostic::Severity::error) errors += d.message + "\n";
      if (named_twice) {
        EXPECT_EQ(trees.size(), 1u) << statement;
        // Leaves the whole function and not just this seed, because the next line reads trees[0].
        // The counts reached so far are returned, so the floors in the test will probably fail as
        // well.
        if (trees.size() != 1) return n;
        // There is no written query for such a statement, so the SQL of the tree's root takes its
        // place. From here on it goes through the same steps as any other, and the server should
        // reject it for the repeated name. A root without SQL can't be tested and isn't counted.
        sql = trees[0].tree.nodes[trees[0].tree.root].sql;
        if (sql.empty()) continue;
        ++n.twice;
      }
      std::string error, sqlstate;
      const std::optional<Relation> rows = run(sql, error, sqlstate);
      if (rows) {
        ++n.ran;
        // One half of the agreement: if the server runs the query, the names must have been fine,
        // so an error from the checks was false.
        EXPECT_EQ(errors, "") << "a false error for " << statement << "\nSQL: " << sql;
      } else if (sqlstate == "42P01" || sqlstate == "42703" || sqlstate == "42702" ||
                 sqlstate == "42712") {
        // The other half. The four states are undefined table, undefined column, ambiguous column
        // and duplicate alias, the faults the checks are there to find. Any other failure, such as
        // a type mismatch or the timeout, falls through without a verdict, since the checks don't
        // claim to foresee it.
        ++n.rejected;
        EXPECT_NE(errors, "") << "no error for " << statement << "\nwhich PostgreSQL rejects: "
                              << error << "\nSQL: " << sql;
      }
      // Reads as: if relsql said that a relation is named twice, the query must not have run. It
      // goes further than the branches above, as those would accept a query that runs as long as
      // no error was found.
      EXPECT_TRUE(!named_twice || !rows) << "PostgreSQL runs " << sql << "\nof " << statement
                                         << "\nwhich relsql says names a relation twice";
      // The classic SQL of the extended language, where PostgreSQL runs it and reads its names
      // as the postgresql target writes them (not "user" for the function, unquoted).
      std::string classic_sql, problem;
      // The quotation mark is looked for in the SQL of the postgresql target, which writes it
      // where a name needs it. Its absence means that the classic SQL, which leaves such names
      // bare, is read by the server with the same names.
      if (sql.find('"') == std::string::npos &&
          translated_sql(statement, classic_sql, problem, classic)) {
        std::string classic_error;
        // A classic query that fails is no finding, as this target may write SQL that PostgreSQL
        // doesn't take. Only one that runs says something: its names exist, so there must be no
        // error.
        if (run(classic_sql, classic_error)) {
          ++n.classic_ran;
          EXPECT_EQ(errors, "") << "a false error for " << statement << "\nclassic SQL: "
                                << classic_sql;
        }
      }
      // The nodes' own SQL, for the first statements that run.
      if (!rows || n.ran > 400 || trees.size() != 1) continue;
      for (const relsql::Node& node : trees[0].tree.nodes) {
        if (node.sql.empty() || node.span.from.line != 1 || node.span.to.line != 1) continue;
        // the part's bytes: the columns count characters
        std::size_t from = 0, to = 0;
        // Turns columns into byte offsets. UTF-8 continuation bytes, 10xxxxxx in binary, don't
        // start a character and don't raise the column. In the bytes c3 a9 3d 31, two-byte
        // character, "=" and "1", columns 1, 2 and 3 start at bytes 0, 2 and 3. The loop goes on
        // to b == size, so column 4 maps to byte 4, the end just past the last character.
        for (std::size_t b = 0, column = 1; b <= statement.size(); ++b) {
          if (b < statement.size() && (static_cast<unsigned char>(statement[b]) & 0xc0) == 0x80)
            continue;
          if (column == node.span.from.column) from = b;
          if (column == node.span.to.column) to = b;
          ++column;
        }
        // The end column is exclusive, so the difference of the offsets is the length. In the
        // example above a span from column 2 to column 4 gives bytes 2 to 4, the text "=1".
        const std::string part = statement.substr(from, to - from);
        const std::string alone = query(part, quoted);
        // Not every part can stand alone as a statement, and one that relsql doesn't turn into a
        // single query has nothing to be compared with.
        if (alone.empty()) continue;
        std::string e1, e2, c1, c2;
        // Both queries go through the overload with a state, although the states aren't used; what
        // counts is that each gives a relation or nothing. The node's SQL comes from the
        // translation of the whole statement, the other from translating the part by itself.
        const std::optional<Relation> a = run(node.sql, e1, c1), b = run(alone, e2, c2);
        if (!b) continue;  // a part that does not run alone (a timeout)
        ++n.nodes;
        EXPECT_TRUE(a.has_value()) << "node SQL fails: " << e1 << "\nnode: " << node.sql
                                   << "\nstatement: " << statement;
        // Ends the run after the first node whose SQL fails, since the rows below can't be read
        // without it and one broken node tends to mean many more of the same kind.
        if (!a) return n;
        // Names of columns are not compared, only rows. Agreement here means that the text span
        // and the SQL of a node belong together, which is what someone looking at the tree relies
        // on.
        EXPECT_EQ(a->rows, b->rows) << "node " << part << " of " << statement << "\nnode SQL: "
                                    << node.sql << "\nalone: " << alone;
      }
    }
    return n;
  }
};

TEST_F(Checks, NoFalseErrorsAndNoMissedOnes) {
  if (!connection_) FAIL() << setup_error_;
  const Counts n = generated(8000, false);
  // The floors keep the test from passing for lack of material. If the generator or relsql changed
  // so that most of the 8000 statements were refused, no comparison would fail, but these counts
  // would drop. They are lower bounds, so small shifts in what is generated don't disturb them.
  EXPECT_GT(n.ran, 1000u);
  EXPECT_GT(n.rejected, 1000u);
  EXPECT_GT(n.nodes, 500u);
  EXPECT_GT(n.twice, 100u);
  EXPECT_GT(n.classic_ran, 500u);
  // Printed even when the test passes, so that a count sinking towards its floor can be seen
  // before the test fails.
  std::printf("checks: %zu statements ran, %zu rejected for names (%zu naming a relation twice "
              "in a join list), %zu nodes' SQL compared; %zu classic queries ran\n",
              n.ran, n.rejected, n.twice, n.nodes, n.classic_ran);
}

// The same with names made with quotes, unquoted names that PostgreSQL folds to them or to
// none, in the extended language.
TEST_F(Checks, NoFalseErrorsWithQuotedNames) {
  if (!connection_) FAIL() << setup_error_;
  const Counts n = generated(4000, true);
  // Half as many seeds as in the test above, and lower floors to match. The counts for repeated
  // relations and classic queries have no floor here; the latter in particular shrinks, because
  // SQL that contains a quotation mark is left out of the classic comparison.
  EXPECT_GT(n.ran, 400u);
  EXPECT_GT(n.rejected, 400u);
  EXPECT_GT(n.nodes, 200u);
  std::printf("checks with quoted names: %zu statements ran, %zu rejected for names (%zu naming "
              "a relation twice in a join list), %zu nodes' SQL compared\n",
              n.ran, n.rejected, n.twice, n.nodes);
}

}  // namespace
