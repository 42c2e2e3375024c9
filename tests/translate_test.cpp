// Statement texts of every construct, before the output framing.
#include <string>
#include <vector>

#include "support/support.h"
#include "translate/translate.h"

namespace relsql::testing {
namespace {

// Each input goes to sql() without a closing ";" and the text must match to the last blank.
// EXPECT_EQ lets the remaining cases run after a mismatch, and since each failure comes from this
// one line, the printed input is what tells the cases apart.
void expect_texts(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(sql(c.input), c.expected) << "statement: " << c.input;
}

// Blanks are part of the expected text. A lone relation is " R ", so a restriction reads "from  R
// WHERE" with two blanks on each side and ends in one more, while a join lists its operands
// unpadded ("R,S") and has no trailing blank. A restriction inside another can't follow "from"
// directly: it is put in parentheses and named a555. Round and square brackets both come out
// round.
TEST(BasicTranslation, RelationsRestrictionsJoinsAndGroups) {
  expect_texts({
      {"R", " R "},
      {"R x", " R x "},
      {"REST(R) WHERE a=1", "Select distinct * from  R  WHERE a=1 "},
      {"REST[R] WHERE a='x' AND b<>2", "Select distinct * from  R  WHERE a='x' AND b<>2 "},
      {"REST(REST(R) WHERE a=1) WHERE b=2",
       "Select distinct * from (Select distinct * from  R  WHERE a=1 ) a555 WHERE b=2 "},
      {"REST(R x) WHERE x.a=1", "Select distinct * from  R x  WHERE x.a=1 "},
      {"R JOIN S WHERE R.a=S.a", "Select distinct * from R,S WHERE R.a=S.a"},
      {"R x JOIN S y JOIN T WHERE x.a=y.a AND y.b>=T.b",
       "Select distinct * from R x,S y,T WHERE x.a=y.a AND y.b>=T.b"},
      {"(R) JOIN S WHERE a=b", "Select distinct * from (  R  ),S WHERE a=b"},
      {"(R) g JOIN S WHERE g.a=S.b", "Select distinct * from (  R  ) g,S WHERE g.a=S.b"},
      {"(R)", "(  R  )"},
      {"[R]", "(  R  )"},
      {"(R) x y", "(  R  ) x y"},
      {"((R))", "( (  R  ) )"},
  });
}

// The last case shows that keywords are read in either case and written in capitals ("where" gives
// "WHERE"), while column names keep the case they were typed in.
TEST(BasicTranslation, EveryComparison) {
  expect_texts({
      {"REST(R) WHERE a=1", "Select distinct * from  R  WHERE a=1 "},
      {"REST(R) WHERE a<>1", "Select distinct * from  R  WHERE a<>1 "},
      {"REST(R) WHERE a>1", "Select distinct * from  R  WHERE a>1 "},
      {"REST(R) WHERE a>=1", "Select distinct * from  R  WHERE a>=1 "},
      {"REST(R) WHERE a<1", "Select distinct * from  R  WHERE a<1 "},
      {"REST(R) WHERE a<=1", "Select distinct * from  R  WHERE a<=1 "},
      {"REST(R) WHERE a='x' AND b=c AND c<=12.5",
       "Select distinct * from  R  WHERE a='x' AND b=c AND c<=12.5 "},
      {"rest(R) where a=1 and b=2", "Select distinct * from  R  WHERE a=1 AND b=2 "},
  });
}

// A WHERE clause after an expression restricts it, as REST(...) WHERE does.
TEST(BasicTranslation, WhereAfterAnExpression) {
  // The two spellings are compared with each other, so they must stay equal even if the wording of
  // a restriction changes; the table below then fixes the wording.
  EXPECT_EQ(sql("R WHERE a=1"), sql("REST(R) WHERE a=1"));
  // What stands before WHERE is already a complete expression. So in "(a, b): R WHERE a=1" the
  // projection becomes the derived table a555 and the condition applies outside it, and a second
  // WHERE wraps the first restriction in the same way.
  expect_texts({
      {"R WHERE a=1", "Select distinct * from  R  WHERE a=1 "},
      {"R x WHERE x.a=1 AND x.b<>'y'", "Select distinct * from  R x  WHERE x.a=1 AND x.b<>'y' "},
      {"(a, b): R WHERE a=1",
       "Select distinct * from (Select distinct a,b FROM R) a555 WHERE a=1 "},
      {"R WHERE a=1 WHERE b=2",
       "Select distinct * from (Select distinct * from  R  WHERE a=1 ) a555 WHERE b=2 "},
      {"(R) WHERE a=1", "Select distinct * from ((  R  )) a555 WHERE a=1 "},
      // it binds to the nearest expression, tighter than any operator
      {"R UNION S WHERE a=1",
       "(Select * from  R ) UNION Select distinct * from  S  WHERE a=1 "},
      {"(a): (R WHERE b=1)", "Select distinct a FROM ( Select distinct * from  R  WHERE b=1  ) jm"},
  });
}

// The columns are copied as written, with qualifiers and new names, unlike a projection of a
// group, where qualifiers change. The last case shows that the list takes in the whole join after
// the colon, not just its first relation.
TEST(Projection, OfANamedRelation) {
  expect_texts({
      {"(a, b): R", "Select distinct a,b FROM R"},
      {"(a x, b): R", "Select distinct a x,b FROM R"},
      {"[a, R.b y): R", "Select distinct a,R.b y FROM R"},
      {"(a): R x JOIN S WHERE x.a=S.a", "Select distinct a from R x,S WHERE x.a=S.a"},
  });
}

// The column list takes the place of "*" in the select that the restriction or join would give, so
// there is one select and no derived table to name.
TEST(Projection, OfARestrictionOrAJoin) {
  expect_texts({
      {"(a): REST(R) WHERE b=1", "Select distinct a FROM  R  WHERE b=1 "},
      {"(a): R JOIN S WHERE R.k=S.k", "Select distinct a from R,S WHERE R.k=S.k"},
      {"(a, b): R JOIN S JOIN T WHERE R.k=S.k AND S.j=T.j",
       "Select distinct a,b from R,S,T WHERE R.k=S.k AND S.j=T.j"},
  });
}

// A group of a query is named "jm"; in a list every column refers to it.
TEST(Projection, OfAGroup) {
  // With two or more columns each one gets the prefix, and a qualifier is replaced by it: "(a,
  // R.b)" gives "jm.a,jm.b". A single column gets it only if it was qualified: "(b)" stays "b",
  // while "(R.b)" becomes "jm.b". When the group holds a join or a restriction, its tail is used
  // without parentheses, so there is no derived table for jm to name and the columns stay bare.
  expect_texts({
      {"(a, R.b): (R)", "Select distinct jm.a,jm.b FROM (  R  ) jm"},
      {"(R.b): (R)", "Select distinct jm.b FROM (  R  ) jm"},
      {"(b): (R)", "Select distinct b FROM (  R  ) jm"},
      {"(b y): (R)", "Select distinct b y FROM (  R  ) jm"},
      {"(R.b y): (R)", "Select distinct jm.b y FROM (  R  ) jm"},
      {"(a, b y): (R) z", "Select distinct jm.a,jm.b y FROM (  R  ) z jm"},
      {"(a, b y.z): (R)", "Select distinct jm.a,jm.z FROM (  R  ) jm"},
      {"(a): ((a, b): R)", "Select distinct a FROM ( Select distinct a,b FROM R ) jm"},
      {"(a, b): (R UNION S)",
       "Select distinct jm.a,jm.b FROM ( (Select * from  R ) UNION (Select * from  S ) ) jm"},
      // a group of a join or a restriction selects from its FROM ... WHERE tail
      {"(a): (R JOIN S WHERE R.k=S.k)", "Select distinct a  from R,S WHERE R.k=S.k "},
      {"(a): (REST(R) WHERE b=1)", "Select distinct a  from  R  WHERE b=1 "},
      {"(a, b): (REST(R x) WHERE x.b=1) y", "Select distinct a,b  from  R x  WHERE x.b=1 "},
  });
}

TEST(Projection, NoticeOfAColumnListAlone) {
  // run() is needed here, as the notice is written to the output apart from the statement's text.
  // It has no newline of its own: the one after it in this case is the newline that starts a
  // framed statement, and in the next case the syntax error follows on the same line.
  EXPECT_EQ(run("((a, b):);"),
            "**encapsulated projection spec detected**\n( a,b );\n\n/* syntax error -><- */\n\n go \n");
  // written when the group is reduced, even when the statement then fails
  EXPECT_EQ(run("((a):) UNION ;"),
            "**encapsulated projection spec detected**/* syntax error ->;<- */\n"
            "/* syntax error -><- */\n\n go \n");
  // before a comment that follows it, as the group is complete without a look further
  EXPECT_EQ(run("((a):) /* c */ ;"),
            "**encapsulated projection spec detected**/* c */\n\n( a );\n\n"
            "/* syntax error -><- */\n\n go \n");
}

// A plain relation needs a select around it before it can be an operand: "Select *" under UNION,
// "Select distinct *" under INTERSECT and MINUS, the latter written EXCEPT. Projections,
// restrictions and groups are already queries and go in unwrapped. The cases also fix precedence:
// MINUS and TIMES both bind tighter than the operators beside them, so "r intersect s minus t"
// subtracts first.
TEST(SetOperations, OperandsAndWrappers) {
  expect_texts({
      {"R UNION S", "(Select * from  R ) UNION (Select * from  S )"},
      {"R INTERSECT S", "(Select distinct * from  R ) INTERSECT (Select distinct * from  S )"},
      {"R MINUS S", "(Select distinct * from  R ) EXCEPT (Select distinct * from  S )"},
      {"r union s", "(Select * from  r ) UNION (Select * from  s )"},
      {"r intersect s minus t",
       "(Select distinct * from  r ) INTERSECT ((Select distinct * from  s ) EXCEPT "
       "(Select distinct * from  t ))"},
      {"R x UNION S", "(Select * from  R x ) UNION (Select * from  S )"},
      {"(a): R UNION (a): S", "Select distinct a FROM R UNION Select distinct a FROM S"},
      {"R MINUS (a,b): S", "(Select distinct * from  R ) EXCEPT Select distinct a,b FROM S"},
      {"(R) UNION S", "(  R  ) UNION (Select * from  S )"},
      {"REST(R) WHERE a=1 UNION S",
       "Select distinct * from  R  WHERE a=1  UNION (Select * from  S )"},
      {"(R UNION S) INTERSECT T",
       "( (Select * from  R ) UNION (Select * from  S ) ) INTERSECT (Select distinct * from  T )"},
      {"R UNION S TIMES T",
       "(Select * from  R ) UNION Select distinct * from (Select distinct * from  S ) a666  "
       "cross join (Select distinct * from  T ) a777"},
  });
}

// Chains come out flat where SQL groups them as the language does; a MINUS compound is
// parenthesised where SQL would group it differently.
TEST(SetOperations, ChainsKeepTheirMeaning) {
  // MINUS binds tightest, then INTERSECT, then UNION. SQL reads UNION and EXCEPT from left to
  // right, so a MINUS to the right of UNION needs parentheses: with R={1}, S={} and T={1}, R UNION
  // (S EXCEPT T) is {1}, but the flat text would give {}. On the left of UNION the flat text
  // already means the same. Beside INTERSECT, which SQL binds tighter than EXCEPT, a MINUS needs
  // them on either side.
  expect_texts({
      {"R UNION S UNION T",
       "(Select * from  R ) UNION (Select * from  S ) UNION (Select * from  T )"},
      {"R UNION S INTERSECT T",
       "(Select * from  R ) UNION (Select distinct * from  S ) INTERSECT "
       "(Select distinct * from  T )"},
      {"R MINUS S MINUS T",
       "(Select distinct * from  R ) EXCEPT (Select distinct * from  S ) EXCEPT "
       "(Select distinct * from  T )"},
      {"R UNION S MINUS T",
       "(Select * from  R ) UNION ((Select distinct * from  S ) EXCEPT "
       "(Select distinct * from  T ))"},
      {"R MINUS S UNION T MINUS U",
       "(Select distinct * from  R ) EXCEPT (Select distinct * from  S ) UNION "
       "((Select distinct * from  T ) EXCEPT (Select distinct * from  U ))"},
      {"R MINUS S INTERSECT T",
       "((Select distinct * from  R ) EXCEPT (Select distinct * from  S )) INTERSECT "
       "(Select distinct * from  T )"},
      {"R INTERSECT S UNION T",
       "(Select distinct * from  R ) INTERSECT (Select distinct * from  S ) UNION "
       "(Select * from  T )"},
      {"R MINUS S INTERSECT T MINUS U",
       "((Select distinct * from  R ) EXCEPT (Select distinct * from  S )) INTERSECT "
       "((Select distinct * from  T ) EXCEPT (Select distinct * from  U ))"},
      {"R MINUS S MINUS T UNION U",
       "(Select distinct * from  R ) EXCEPT (Select distinct * from  S ) EXCEPT "
       "(Select distinct * from  T ) UNION (Select * from  U )"},
      // a group is a query of its own: its parentheses do the grouping
      {"(R MINUS S) UNION T",
       "( (Select distinct * from  R ) EXCEPT (Select distinct * from  S ) ) UNION "
       "(Select * from  T )"},
  });
}

// Two projections of named relations become one select: the column lists are put end to end,
// repeats included ("a,a,b"), and the sources are joined by "cross join". The result can be merged
// again, so chains of three or four remain a single select.
TEST(CrossProduct, MergedSelects) {
  expect_texts({
      {"(a): R TIMES (b): S", "Select distinct a,b from R cross join S"},
      {"(a): R TIMES (a,b): S", "Select distinct a,a,b from R cross join S"},
      {"(a x): R TIMES (b): S", "Select distinct a x,b from R cross join S"},
      {"(a): R TIMES (b): S TIMES (c): T", "Select distinct a,b,c from R cross join S cross join T"},
      {"(a): R TIMES (b): S TIMES (c): T TIMES (d): U",
       "Select distinct a,b,c,d from R cross join S cross join T cross join U"},
      {"((a): R TIMES (b): S) UNION (c, d): T",
       "( Select distinct a,b from R cross join S ) UNION Select distinct c,d FROM T"},
      {"(a): R TIMES (b): S UNION (c, d): T",
       "Select distinct a,b from R cross join S UNION Select distinct c,d FROM T"},
  });
}

TEST(CrossProduct, GenericForms) {
  // Operands that can't be merged become derived tables, named by side and kind. In a first
  // product a plain relation is a666 on the left and a777 on the right, and a query is a888 or
  // a999. A product that is itself the left operand is b333, facing G000 for a plain relation or
  // b444 for a query. The two names in one FROM must differ; an inner a666 may recur because it is
  // hidden inside the parentheses of b333.
  expect_texts({
      {"R TIMES S",
       "Select distinct * from (Select distinct * from  R ) a666  cross join "
       "(Select distinct * from  S ) a777"},
      {"R x TIMES S",
       "Select distinct * from (Select distinct * from  R x ) a666  cross join "
       "(Select distinct * from  S ) a777"},
      {"(a): R TIMES S",
       "Select distinct * from (Select distinct a FROM R)a888  cross join "
       "(Select distinct * from  S ) a777"},
      {"R TIMES (b): S",
       "Select distinct * from (Select distinct * from  R ) a666  cross join "
       "(Select distinct b FROM S)a999"},
      {"(a): R TIMES REST(S) WHERE b=1",
       "Select distinct * from (Select distinct a FROM R)a888  cross join "
       "(Select distinct * from  S  WHERE b=1 )a999"},
      {"(a): R TIMES (b): S TIMES T",
       "Select distinct * from (Select distinct a,b from R cross join S)b333 cross join "
       "(Select distinct * from  T )G000"},
      {"R TIMES S TIMES T",
       "Select distinct * from (Select distinct * from (Select distinct * from  R ) a666  "
       "cross join (Select distinct * from  S ) a777)b333 cross join "
       "(Select distinct * from  T )G000"},
      {"R TIMES S TIMES (c): T",
       "Select distinct * from (Select distinct * from (Select distinct * from  R ) a666  "
       "cross join (Select distinct * from  S ) a777)b333 cross join "
       "(Select distinct c FROM T)b444"},
      {"(R UNION S) TIMES T",
       "Select distinct * from (( (Select * from  R ) UNION (Select * from  S ) ))a888  "
       "cross join (Select distinct * from  T ) a777"},
      {"((a): R TIMES (b): S) TIMES (c): T",
       "Select distinct * from (( Select distinct a,b from R cross join S ))a888  "
       "cross join (Select distinct c FROM T)a999"},
  });
}

// The quotient of "(a,b): R DIVIDEBY (b): S", and of "(c,d): T DIVIDEBY (d): U".
const std::string kQuotientAB =
    "Select distinct a from R R1x where (select count (*) from (Select distinct a,b from R a11) "
    "R1y, (Select distinct b from S a22) R2x where R1y.a=R1x.a AND R1y.b=R2x.b) = "
    "(select count (*) from (Select distinct b from S a33 ) a44)";
// R1x, R1y, R2x and a11 to a44 are the same names as in the other quotient. The two can still
// stand in one product, since each is enclosed in its own derived table.
const std::string kQuotientCD =
    "Select distinct c from T R1x where (select count (*) from (Select distinct c,d from T a11) "
    "R1y, (Select distinct d from U a22) R2x where R1y.c=R1x.c AND R1y.d=R2x.d) = "
    "(select count (*) from (Select distinct d from U a33 ) a44)";

// DIVIDEBY binds tighter than TIMES, so each quotient is a single operand. It has a where of its
// own and is never merged, even beside a projection. On the right it is b222, and the left side is
// then a888 for a plain relation, b111 for a projection or b333 for a compound. In the last case
// the products group from the left, so one b333 lies inside another.
TEST(CrossProduct, WithQuotients) {
  expect_texts({
      {"P TIMES (a,b): R DIVIDEBY (b): S",
       "Select distinct * from (Select distinct * from  P )a888 cross join (" + kQuotientAB +
           ")b222"},
      {"(p): P TIMES (a,b): R DIVIDEBY (b): S",
       "Select distinct * from (Select distinct p FROM P)b111 cross join (" + kQuotientAB +
           ")b222"},
      {"(a,b): R DIVIDEBY (b): S TIMES T",
       "Select distinct * from (" + kQuotientAB +
           ")b333 cross join (Select distinct * from  T )G000"},
      {"(a,b): R DIVIDEBY (b): S TIMES (c): T",
       "Select distinct * from (" + kQuotientAB + ")b333 cross join (Select distinct c FROM T)b444"},
      // two compounds become derived tables like every other operand
      {"(a,b): R DIVIDEBY (b): S TIMES (c,d): T DIVIDEBY (d): U",
       "Select distinct * from (" + kQuotientAB + ")b333 cross join (" + kQuotientCD + ")b222"},
      {"(p): P TIMES (q): Q TIMES (c,d): T DIVIDEBY (d): U TIMES (v): V",
       "Select distinct * from (Select distinct * from (Select distinct p,q from P cross join "
       "Q)b333 cross join (" +
           kQuotientCD + ")b222)b333 cross join (Select distinct v FROM V)b444"},
  });
}

// Field lists travel through products: a later division sees the merged list.
TEST(CrossProduct, FieldListsByMergefields) {
  // merged list (a, b): b is shared with the divisor, a is the quotient column
  EXPECT_EQ(sql("((a): R TIMES (a, b): S) DIVIDEBY (b): T"),
            "Select distinct a from ( Select distinct a,a,b from R cross join S ) R1x where "
            "(select count (*) from (Select distinct a,b from ( Select distinct a,a,b from R "
            "cross join S ) a11) R1y, (Select distinct b from T a22) R2x where R1y.a=R1x.a AND "
            "R1y.b=R2x.b) = (select count (*) from (Select distinct b from T a33 ) a44)");
  // a left operand without a list gives a product without one
  EXPECT_EQ(sql("(R TIMES (b): S) DIVIDEBY (b): T"), "ERROR: 0 !> 1");
  // the product's list is (p) and the quotient's (a): dividing by (a) leaves p
  const std::string text = sql("((p): P TIMES (a,b): R DIVIDEBY (b): S) DIVIDEBY (a): T");
  // rfind with position 0 can match only at the start, so 0 means that the text begins with these
  // words. Only the key parts are checked, as the dividend's long text is repeated inside the
  // statement.
  EXPECT_EQ(text.rfind("Select distinct p from ( Select distinct * from (Select distinct p FROM "
                      "P)b111 cross join (",
                      0),
            0u)
      << text;
  // The dividend is counted over both columns, p from the projection and a from the quotient, in
  // the order of the product's operands.
  EXPECT_NE(text.find("(Select distinct p,a from ( Select"), std::string::npos) << text;
  // The merged list has two columns and so has the divisor, which leaves nothing over: a dividend
  // needs strictly more columns than its divisor.
  EXPECT_EQ(sql("((p): P TIMES (a,b): R DIVIDEBY (b): S) DIVIDEBY (a, p): T"), "ERROR: 2 !> 2");
}

// A quotient value is kept when the number of its rows that match a divisor row equals the number
// of divisor rows. With SP holding (S1,P1), (S1,P2), (S2,P1) and P holding P1, P2, S1 counts 2 = 2
// and is kept, while S2 counts 1 and is dropped. The distinct selects inside keep repeated rows
// from upsetting the counts.
const std::string kWorkedExample =
    "Select distinct S# from SP R1x where (select count (*) from (Select distinct S#,P# from SP "
    "a11) R1y, (Select distinct P# from P a22) R2x where R1y.S#=R1x.S# AND R1y.P#=R2x.P#) = "
    "(select count (*) from (Select distinct P# from P a33 ) a44)";

// The first three spellings must give one text: qualifiers are dropped, and a group around a
// projection is seen through to its relation. Comparisons for the quotient columns (R1y with R1x)
// come before those for the shared columns (R1y with R2x), both in the dividend's order. So in the
// last case the divisor is selected as "d,b", but b is compared before d.
TEST(Division, CountComparison) {
  expect_texts({
      {"(S#, P#): SP DIVIDEBY (P#): P", kWorkedExample},
      {"(SP.S#, SP.P#): SP DIVIDEBY (P.P#): P", kWorkedExample},
      {"((S#, P#): SP) DIVIDEBY (P#): P", kWorkedExample},
      {"(S#, P#, J#): SPJ DIVIDEBY (P#): P",
       "Select distinct S#,J# from SPJ R1x where (select count (*) from (Select distinct "
       "S#,P#,J# from SPJ a11) R1y, (Select distinct P# from P a22) R2x where R1y.S#=R1x.S# AND "
       "R1y.J#=R1x.J# AND R1y.P#=R2x.P#) = (select count (*) from (Select distinct P# from P a33 "
       ") a44)"},
      {"(S#, P#): REST(SP) WHERE QTY>100 DIVIDEBY (P#): P",
       "Select distinct S# from (Select distinct S#,P# FROM  SP  WHERE QTY>100 ) R1x where "
       "(select count (*) from (Select distinct S#,P# from (Select distinct S#,P# FROM  SP  "
       "WHERE QTY>100 ) a11) R1y, (Select distinct P# from P a22) R2x where R1y.S#=R1x.S# AND "
       "R1y.P#=R2x.P#) = (select count (*) from (Select distinct P# from P a33 ) a44)"},
      {"(a, b, c, d): R DIVIDEBY (d, b): S",
       "Select distinct a,c from R R1x where (select count (*) from (Select distinct a,b,c,d "
       "from R a11) R1y, (Select distinct d,b from S a22) R2x where R1y.a=R1x.a AND "
       "R1y.c=R1x.c AND R1y.b=R2x.b AND R1y.d=R2x.d) = (select count (*) from (Select distinct "
       "d,b from S a33 ) a44)"},
  });
}

// The worked example is wrapped into lines of 76, 79, 76 and 4 columns.
TEST(Division, WorkedExampleWraps) {
  // sql() gives this statement as one line, so the wrap shows only through run(). A break replaces
  // a blank: a line of 79 columns is kept, but adding a blank and "a44)" to the third line's 76
  // would make 81, so it is broken there.
  EXPECT_EQ(run("(S#, P#): SP DIVIDEBY (P#): P;"),
            "\nSelect distinct S# from SP R1x where (select count (*) from (Select distinct\n"
            "S#,P# from SP a11) R1y, (Select distinct P# from P a22) R2x where R1y.S#=R1x.S#\n"
            "AND R1y.P#=R2x.P#) = (select count (*) from (Select distinct P# from P a33 )\n"
            "a44);\n\n/* syntax error -><- */\n\n go \n");
}

// A join or a restriction is selected from as a whole query; any other operand by its source.
TEST(Division, OperandSources) {
  // A restriction keeps the field list of what it restricts, and a join merges the lists of its
  // operands, (a,b) and (b) into (a,b), so both can be divided. Each operand's source is written
  // twice, the dividend's under R1x and a11, the divisor's under a22 and a33, and both copies must
  // agree for the counts to be comparable. In the second case the last WHERE belongs to the
  // divisor.
  expect_texts({
      {"REST((a, b): R) WHERE b=1 DIVIDEBY (b): S",
       "Select distinct a from (Select distinct * from (Select distinct a,b FROM R) a555 WHERE "
       "b=1 ) R1x where (select count (*) from (Select distinct a,b from (Select distinct * from "
       "(Select distinct a,b FROM R) a555 WHERE b=1 ) a11) R1y, (Select distinct b from S a22) "
       "R2x where R1y.a=R1x.a AND R1y.b=R2x.b) = (select count (*) from (Select distinct b from "
       "S a33 ) a44)"},
      {"(a, b): R WHERE b=1 DIVIDEBY (b): S WHERE b<>2",
       "Select distinct a from (Select distinct * from (Select distinct a,b FROM R) a555 WHERE "
       "b=1 ) R1x where (select count (*) from (Select distinct a,b from (Select distinct * from "
       "(Select distinct a,b FROM R) a555 WHERE b=1 ) a11) R1y, (Select distinct b from (Select "
       "distinct * from (Select distinct b FROM S) a555 WHERE b<>2 ) a22) R2x where "
       "R1y.a=R1x.a AND R1y.b=R2x.b) = (select count (*) from (Select distinct b from (Select "
       "distinct * from (Select distinct b FROM S) a555 WHERE b<>2 ) a33 ) a44)"},
      {"((a, b): R) x JOIN ((b): S) y WHERE x.b=y.b DIVIDEBY (b): T",
       "Select distinct a from (Select distinct * from ( Select distinct a,b FROM R ) x,( Select "
       "distinct b FROM S ) y WHERE x.b=y.b) R1x where (select count (*) from (Select distinct "
       "a,b from (Select distinct * from ( Select distinct a,b FROM R ) x,( Select distinct b "
       "FROM S ) y WHERE x.b=y.b) a11) R1y, (Select distinct b from T a22) R2x where "
       "R1y.a=R1x.a AND R1y.b=R2x.b) = (select count (*) from (Select distinct b from T a33 ) "
       "a44)"},
  });
}

TEST(Division, WithoutAQuery) {
  // "m !> n" gives the column counts of dividend and divisor, and this check comes first: "R
  // DIVIDEBY S" reports 0 !> 0, while two columns against none pass it and fail on the divisor
  // instead. Names are then matched without qualifiers. "(a, a)" by "(a)" passes with 2 > 1, but
  // both columns are shared and none is left for the quotient.
  expect_texts({
      {"(a): R DIVIDEBY (b): S", "ERROR: 1 !> 1"},
      {"(a, b): R DIVIDEBY (a, b, c): S", "ERROR: 2 !> 3"},
      {"R DIVIDEBY S", "ERROR: 0 !> 0"},
      {"(a, b): R DIVIDEBY S", "ERROR: divisor has no columns"},
      {"(a, b): R DIVIDEBY (c): S", "ERROR: no shared columns"},
      {"(a, a): R DIVIDEBY (a): S", "ERROR: no quotient columns"},
      {"(a, R.a): R DIVIDEBY (S.a): S", "ERROR: no quotient columns"},
  });
  // a bracketed column list alone stands for no table
  const std::string notice = "**encapsulated projection spec detected**";
  // Two columns against one pass the count, so it is the missing table that is reported. The error
  // is framed like any statement, and as the input has no ";" nothing follows it but the trailer;
  // in the notice cases above, the ";" is followed by one more syntax error.
  EXPECT_EQ(run("((a, b):) DIVIDEBY (a): S"),
            notice + "\nERROR: operand has no source;\n\n\n go \n");
  EXPECT_EQ(run("(a, b): R DIVIDEBY ((a):)"),
            notice + "\nERROR: operand has no source;\n\n\n go \n");
}

// Attribute lists of any length keep every name.
TEST(FieldLists, HaveNoFixedLength) {
  std::string columns, quotient;
  for (int i = 1; i <= 25; ++i) {
    columns += (i > 1 ? ", c" : "c") + std::to_string(i);
    // c25 is left out because the divisor shares it, so the quotient has 24 columns. The input
    // separates names with ", " and the output with ",".
    if (i < 25) quotient += (i > 1 ? ",c" : "c") + std::to_string(i);
  }
  const std::string text = sql("(" + columns + "): R DIVIDEBY (c25): S");
  // The first " from " ends the outer column list, so this compares all 24 quotient columns and
  // their order.
  EXPECT_EQ(text.substr(0, text.find(" from ")), "Select distinct " + quotient);
  // This piece spans the last quotient comparison and the only shared one, so it is found only if
  // the conditions run to the end of the list and in the right order.
  EXPECT_NE(text.find("R1y.c24=R1x.c24 AND R1y.c25=R2x.c25"), std::string::npos) << text;
}

// Texts have no fixed capacity: long statements translate whole.
TEST(LongStatements, TranslateWhole) {
  // Each input grows beside its expected text, both starting with item 0 because the loop begins
  // at 1. At 100,000 items, any step that copied the whole text for each operand would make the
  // time grow with the square of the length.
  std::string join = "R0", relations = "R0", condition = "a0=0", comparisons = "a0=0";
  std::string chain = "R0", unions = "(Select * from  R0 )";
  for (int i = 1; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    join += " JOIN R" + n;
    relations += ",R" + n;
    condition += " AND a" + n + "=" + n;
    comparisons += " AND a" + n + "=" + n;
    chain += " UNION R" + n;
    unions += " UNION (Select * from  R" + n + " )";
  }
  // However many relations are joined, one WHERE ends the whole chain, so it is added once after
  // the loop.
  EXPECT_EQ(sql(join + " WHERE a=b"), "Select distinct * from " + relations + " WHERE a=b");
  EXPECT_EQ(sql("REST(R) WHERE " + condition), "Select distinct * from  R  WHERE " + comparisons + " ");
  EXPECT_EQ(sql(chain), unions);
}

// An empty list gives a RelInfo with no fields, the state that the merge cases use for an operand
// without a column list.
RelInfo with_fields(std::initializer_list<std::string_view> names) {
  RelInfo r;
  for (std::string_view n : names) r.fields.push_back(n);
  return r;
}

using V = std::vector<std::string>;

V names_of(const RelInfo& r) {
  V names;
  // emplace_back is needed because a string_view turns into a std::string only explicitly. The
  // result can then be compared with a V and printed by the test library when it differs.
  for (std::string_view n : r.fields) names.emplace_back(n);
  return names;
}

TEST(FieldLists, Mergefields) {
  struct Merge {
    RelInfo left, right;
    V expected;
  };
  // Filled by push_back, which can move each temporary in; a braced list of cases would have to
  // copy every RelInfo.
  std::vector<Merge> merges;
  merges.push_back({with_fields({"a", "b"}), with_fields({"b", "c"}), V{"a", "b", "c"}});
  // Names already repeated on the left stay repeated; merging only decides what to add from the
  // right.
  merges.push_back({with_fields({"a", "a"}), with_fields({"a"}), V{"a", "a"}});
  // An empty left list stays empty instead of taking over the right one, which is why a product
  // whose left operand has no list has none either and can't be divided.
  merges.push_back({with_fields({}), with_fields({"c"}), V{}});
  merges.push_back({with_fields({"a"}), with_fields({}), V{"a"}});
  // Names are compared as written, so "R.a" doesn't count as "a" and a is added. The second c is
  // found among the names added just before and skipped.
  merges.push_back({with_fields({"R.a"}), with_fields({"a", "c", "c"}), V{"R.a", "a", "c"}});
  for (Merge& m : merges) {
    // The result is written into the left operand, so the loop takes each case by non-const
    // reference.
    tr::mergefields(m.left, m.right);
    EXPECT_EQ(names_of(m.left), m.expected);
  }
}

// Long lists are searched through an index; the result is the same.
TEST(FieldLists, LongListsMergeLikeShortOnes) {
  RelInfo left, right;
  V expected;
  for (int i = 0; i < 200; ++i) {
    left.fields.push_back("f" + std::to_string(i));
    expected.push_back("f" + std::to_string(i));
  }
  // The modulus makes the names run from f150 to f229 and then from f0 to f29. Only f200 to f229
  // are new, so 110 names on the right add 30 to the 200 on the left, with known names both before
  // and after the new ones.
  for (int i = 150; i < 260; ++i) right.fields.push_back("f" + std::to_string(i % 230));
  for (int i = 200; i < 230; ++i) expected.push_back("f" + std::to_string(i));
  tr::mergefields(left, right);
  EXPECT_EQ(names_of(left), expected);
}

// The name is what follows the last dot: "x.R.a" gives "a", not "R.a". A leading dot is simply cut
// off, and a trailing one leaves an empty name.
TEST(FieldLists, Unqualified) {
  EXPECT_EQ(tr::unqualified("a"), "a");
  EXPECT_EQ(tr::unqualified("R.a"), "a");
  EXPECT_EQ(tr::unqualified("x.R.a"), "a");
  EXPECT_EQ(tr::unqualified(".x"), "x");
  EXPECT_EQ(tr::unqualified("a."), "");
}

}  // namespace
}  // namespace relsql::testing
