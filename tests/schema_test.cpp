// Statement trees and the checks against a schema: the tree of statements, the schema file,
// and a labelled table of statements on the sample database with their exact findings.
#include <string>
#include <vector>

#include "schema/check.h"
#include "schema/schema.h"
#include "support/support.h"

namespace relsql::testing {
namespace {

// The sample database (examples/suppliers.sql).
const char* const kSample =
    "# the sample database\n"
    "s(sno text, sname text, status integer, city text)\n"
    "p(pno text, pname text, color text, weight numeric, city text)\n"
    "\n"
    "j(jno text, jname text, city text)\n"
    "-- shipments\n"
    "sp(sno text, pno text, qty integer)\n"
    "spj(sno text, pno text, jno text, qty integer)\n";

// Builds a fresh schema from kSample on each call. A parse failure is recorded with the parser's
// message through EXPECT, because GoogleTest's ASSERT macros need a function that returns void.
// The caller then gets an empty schema, so a broken kSample shows up as this failure plus wrong
// findings, not as a read of an empty optional.
Schema sample() {
  std::string error;
  const std::optional<Schema> s = parse_schema(kSample, error);
  EXPECT_TRUE(s.has_value()) << error;
  return s.value_or(Schema());
}

// Translates one statement against the sample database and returns its diagnostics as text, one
// line a finding, each starting with line, column and severity. Columns count from 1: in "(x):
// spp;" the name spp starts at the sixth character, hence "1:6: error: ...". An empty result means
// that nothing at all was reported, which is how the tables below mark a correct statement.
std::string findings_of(const std::string& statement, Target target = Target::postgresql) {
  // Held in a named local because settings takes its address: the schema has to live until
  // translate has returned.
  const Schema schema = sample();
  Settings settings{target, true};
  settings.schema = &schema;
  std::vector<Diagnostic> d;
  // The outcome is dropped on purpose, since the helper is about the diagnostics collected in d.
  // What happens to the output and the exit status is tested in WhatTheOutputBecomes.
  translate(statement, settings, &d);
  return lines_of(d);
}

// Goes from a good file and the lookups in it, through lines that must be refused, to column types
// that hold spaces, brackets and commas.
TEST(Schema, FileForm) {
  const Schema s = sample();
  // The sample text has eight lines, but the "#" line, the "--" line and the blank one make no
  // relation, which leaves s, p, j, sp and spj.
  ASSERT_EQ(s.relations().size(), 5u);
  // An unquoted name is folded to lower case before the lookup, so SP finds sp. The assertion on
  // the pointer comes before its uses, since a failed lookup gives null.
  const SchemaRelation* sp = s.find("SP");
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->name, "sp");
  ASSERT_EQ(sp->columns.size(), 3u);
  EXPECT_EQ(sp->columns[2].name, "qty");
  EXPECT_EQ(sp->columns[2].type, "integer");
  // Both candidates are one edit from spp: dropping a p gives sp, changing the last p to j gives
  // spj. s and p are two edits away and are not offered. The comparison covers the order too, and
  // that order is what the "did you mean sp or spj?" message shows.
  EXPECT_EQ(s.nearest("spp"), (std::vector<std::string>{"sp", "spj"}));
  EXPECT_EQ(s.find("Sp")->name, "sp");
  // The quotes are taken off and the rest is compared without folding: "sp" in quotes matches the
  // stored sp, while "SP" in quotes matches nothing, although the unquoted SP above did.
  ASSERT_NE(s.find("\"sp\""), nullptr);  // a quoted name is the name as it stands
  EXPECT_EQ(s.find("\"SP\""), nullptr);

  // A schema text that must be refused, and the exact message for it.
  struct Bad {
    const char* text;
    const char* error;
  };
  for (const Bad& b : {Bad{"s(sno text\n", "line 1: expected a relation and its columns, as in "
                                            "s(sno text, city text)"},
                       Bad{"s(sno text)\n\nt(a)\n", "line 3: the column 'a' has no type, as in "
                                                    "sno text"},
                       Bad{"(a int)", "line 1: '' is not a relation's name"},
                       Bad{"t(a-b int)", "line 1: 'a-b' is not a column's name"}}) {
    // Declared inside the loop, so a message left by an earlier row cannot make a later one pass.
    std::string error;
    EXPECT_FALSE(parse_schema(b.text, error).has_value()) << b.text;
    EXPECT_EQ(error, b.error);
  }
  std::string error;
  // The comma in numeric(5, 1) is inside brackets and must not separate columns: splitting there
  // would give four pieces, the last one "1)", where three columns are expected. The other two
  // types show that a type runs on to the separating comma, spaces and brackets included.
  const std::optional<Schema> typed =
      parse_schema("t(a double precision, b varchar(20), c numeric(5, 1))", error);
  ASSERT_TRUE(typed.has_value()) << error;
  EXPECT_EQ(typed->find("t")->columns[0].type, "double precision");
  // Stops the test before the index 2 below could run past the end of the columns.
  ASSERT_EQ(typed->find("t")->columns.size(), 3u);
  EXPECT_EQ(typed->find("t")->columns[2].type, "numeric(5, 1)");
  // The category decides which comparisons and set operations the checks accept. It has to come
  // out of the whole spelling of a type: two words as in double precision, a length in brackets as
  // in varchar(20), or several words after the telling one as in timestamp with time zone.
  EXPECT_EQ(type_category("double precision"), TypeCategory::number);
  EXPECT_EQ(type_category("varchar(20)"), TypeCategory::text);
  EXPECT_EQ(type_category("character varying"), TypeCategory::text);
  EXPECT_EQ(type_category("timestamp with time zone"), TypeCategory::time);
}

// Each kind of finding, at the name or operator it is about.
TEST(Checks, Findings) {
  // The label is printed when a row fails. The findings are compared as one exact string, so
  // wording, place and order all count, and "" demands that nothing is reported, warnings
  // included.
  struct Row {
    const char* label;
    const char* statement;
    const char* findings;
  };
  // The place is that of the name or operator at fault, not of the statement. In "(city): s UNION
  // (sno, city): sp;" the first operand and the operator take 16 characters, so the second city
  // starts at column 23. The set operations and the division are reported at the operator itself,
  // since neither operand alone is wrong. Where a statement has two findings, as in the merged
  // product of two city columns, they come in the order of their places.
  const Row rows[] = {
      {"unknown relation", "(x): spp;",
       "1:6: error: unknown relation spp: did you mean sp or spj?\n"},
      {"unknown relation, nothing near", "(x): suppliers;", "1:6: error: unknown relation suppliers\n"},
      {"unknown column in a projection", "(snam): s;",
       "1:2: error: snam is not a column of s(sno, sname, status, city)\n"},
      {"unknown column of the other operand", "(city): s UNION (sno, city): sp;",
       "1:23: error: city is not a column of sp(sno, pno, qty)\n"},
      {"a condition on a column the projection left out", "(sname): s WHERE city='Paris';",
       "1:18: error: city is not a column of (sname)\n"},
      {"unknown column in a join condition", "s JOIN sp WHERE s.sno=sp.sn;",
       "1:23: error: sn is not a column of sp(sno, pno, qty)\n"},
      {"a qualifier that names no relation there", "REST((sno): s) WHERE s.sno='s1';",
       "1:22: error: there is no relation s here: write the column without it, sno\n"},
      {"a qualifier of another relation", "(q.sno): sp;",
       "1:2: error: there is no relation q here, only sp\n"},
      {"ambiguous column in a projection of a join", "(sno): s JOIN sp WHERE s.sno=sp.sno;",
       "1:2: error: sno is a column of both s and sp: write s.sno or sp.sno\n"},
      {"ambiguous column in a merged product", "(city): s TIMES (city): p;",
       "1:2: error: city is a column of both s and p: write s.city or p.city\n"
       "1:18: error: city is a column of both s and p: write s.city or p.city\n"},
      {"a column of the other relation in a merged product", "(sname): s TIMES (sno): p;", ""},
      {"a relation taken twice in a merged product", "(sno): s TIMES (sname): s;",
       "1:25: error: s is taken twice in this product, which names it once for each side: write "
       "one side in brackets, as in (sname): (s)\n"},
      {"set operation of different degrees", "(city): s UNION (sno, city): s;",
       "1:11: error: UNION of (city) and (sno, city): 1 and 2 columns\n"},
      {"set operation of other types", "(city): s MINUS (status): s;",
       "1:11: error: MINUS of (city) and (status): column 1 is text on the left and a number on "
       "the right\n"},
      {"a number compared with a word", "REST(s) WHERE status='x';",
       "1:22: error: status is a number, 'x' is text\n"},
      {"a text compared with a number", "REST(s) WHERE city=12;",
       "1:20: error: city is text, 12 is a number\n"},
      {"columns of two types compared", "REST(s) WHERE city=status;",
       "1:20: error: city is text, status is a number\n"},
      {"a text compared with a truth value", "REST(p) WHERE pno>true;",
       "1:19: error: pno is text, true is a truth value\n"},
      {"a number compared with a truth value", "REST(sp) WHERE qty=FALSE;",
       "1:20: error: qty is a number, FALSE is a truth value\n"},
      {"a column compared with null", "REST(p) WHERE pno=null;", ""},
      {"an unquoted word", "REST(s) WHERE city=Paris;",
       "1:20: error: Paris is not a column of s(sno, sname, status, city): for the word, write it "
       "quoted, 'Paris'\n"},
      {"a division that cannot be written", "(sno, pno): sp DIVIDEBY (sno, pno): sp;",
       "1:16: error: cannot divide: every column of the dividend (sno, pno) is one of the "
       "divisor (sno, pno), so no column is left for the quotient\n"},
      {"warning: a join that links nothing", "s JOIN sp WHERE s.city='x';",
       "1:3: warning: the JOIN's condition compares no column of one side with one of the other: "
       "it is a product\n"
       "1:3: warning: the result has two columns named sno: a projection of it cannot tell them "
       "apart\n"},
      {"warning: names that differ", "(city): s UNION (pname): p;",
       "1:11: warning: UNION of (city) and (pname): the columns are named differently; the "
       "result takes the names of the left\n"},
      // Statements PostgreSQL runs as they mean: nothing to tell.
      {"qualified columns of a join", "(s.sno, pname): s JOIN sp JOIN p WHERE s.sno=sp.sno AND sp.pno=p.pno;", ""},
      {"names in capitals", "(SNO, City): REST(S) WHERE Status>=20;", ""},
      {"a qualifier rewritten for a derived table", "(s.sno): ((sno): s);", ""},
      {"a quoted number for a number", "REST(sp) WHERE qty>'12';", ""},
      {"a renamed group in a join", "(x.sno, city): ((sno): sp) x JOIN s WHERE x.sno=s.sno;", ""},
      {"qualified merged product", "(s.city): s TIMES (p.city): p;",
       "1:13: warning: the result has two columns named city: a projection of it cannot tell "
       "them apart\n"},
  };
  // EXPECT lets the remaining rows run after a failure. findings_of parses the sample anew for
  // each row, so the rows cannot influence one another and may be reordered or extended freely.
  for (const Row& r : rows) EXPECT_EQ(findings_of(r.statement), r.findings) << r.label;
}

// A course database made with quoted names: mixed-case relations and columns beside
// lower-case ones, a column that differs from another only in case, a name with a quote.
const char* const kCourses =
    "\"Teacher\"(\"teacherId\" integer, \"fullName\" text, room text)\n"
    "teaches(\"teacherId\" integer, cno text)\n"
    "\"Course\"(\"courseId\" text, \"teacherId\" integer, title text, \"Title\" text)\n"
    "course(cno text, title text)\n"
    "\"say \"\"hi\"\"\"(n integer)\n";

// Reads the course database with two more relations added and checks what is stored. The lookups
// after that depend on the stored names having lost their quotes while keeping their case.
TEST(Schema, QuotedNamesInTheFile) {
  std::string error;
  // The first added relation puts a space, brackets and a comma inside a quoted name, the
  // characters that outside quotes would end the name or separate columns. The second has capitals
  // without quotes, which must be folded.
  const std::optional<Schema> s = parse_schema(
      std::string(kCourses) + "\"a (b), c\"(\"x y\" numeric(5, 1), \"Z\" text)\nLOUD(A int)\n",
      error);
  ASSERT_TRUE(s.has_value()) << error;
  std::vector<std::string> names;
  // Each relation is flattened into one string, as in "loud(a int;)", so that a single comparison
  // covers the names, the types, their order and the number of relations and columns.
  for (const SchemaRelation& r : s->relations()) {
    std::string line = r.name + "(";
    for (const SchemaColumn& c : r.columns) line += c.name + " " + c.type + ";";
    names.push_back(line + ")");
  }
  // Names are stored as the database would hold them: without the outer quotes, with a doubled
  // quote made single, so "say ""hi""" becomes say "hi", and with unquoted names in lower case, so
  // LOUD(A int) becomes loud with a column a.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Teacher(teacherId integer;fullName text;room text;)",
                       "teaches(teacherId integer;cno text;)",
                       "Course(courseId text;teacherId integer;title text;Title text;)",
                       "course(cno text;title text;)", "say \"hi\"(n integer;)",
                       "a (b), c(x y numeric(5, 1);Z text;)", "loud(a int;)"}));
  // found as PostgreSQL finds a name: unquoted folded, quoted as it stands
  EXPECT_EQ(s->find("\"Teacher\"")->name, "Teacher");
  // Unquoted, Teacher is folded to teacher, and no relation has that name. This null is what leads
  // the checks to look further and advise writing the quotes.
  EXPECT_EQ(s->find("Teacher"), nullptr);
  // The fallback lookup ignores case for an unquoted name. A name typed in quotes was spelled
  // deliberately, so "teacher" in quotes still finds nothing in the next check.
  EXPECT_EQ(s->find_in_any_case("Teacher")->name, "Teacher");
  EXPECT_EQ(s->find_in_any_case("\"teacher\""), nullptr);
  // Both course and Course exist. Folding picks the lower-case one for COURSE, and the quotes in
  // the next check pick the other, so neither may hide the other.
  EXPECT_EQ(s->find("COURSE")->name, "course");
  EXPECT_EQ(s->find("\"Course\"")->name, "Course");
  EXPECT_EQ(s->find("\"say \"\"hi\"\"\"")->name, "say \"hi\"");
  // The suggestions come back in the form a statement must use, with quotes around Teacher and
  // none around teaches, ready to be put into a message.
  EXPECT_EQ(s->nearest("Teachers"), (std::vector<std::string>{"\"Teacher\"", "teaches"}));

  struct Bad {
    const char* text;
    const char* error;
  };
  // In the first row the quote is never closed, so the bracket belongs to the name and the line
  // has no relation in the expected form. The second has nothing between its quotes, the third and
  // the last have letters stuck to a closing quote. In the fourth the space is inside the quotes,
  // so it does not separate a name from a type, and the type is missing.
  for (const Bad& b : {Bad{"\"T(a int)", "line 1: expected a relation and its columns, as in "
                                         "s(sno text, city text)"},
                       Bad{"\"\"(a int)", "line 1: '\"\"' is not a relation's name"},
                       Bad{"\"T\"x(a int)", "line 1: '\"T\"x' is not a relation's name"},
                       Bad{"t(\"a b\")",
                           "line 1: the column '\"a b\"' has no type, as in sno text"},
                       Bad{"t(\"a\"b int)", "line 1: '\"a\"b' is not a column's name"}}) {
    std::string e;
    EXPECT_FALSE(parse_schema(b.text, e).has_value()) << b.text;
    EXPECT_EQ(e, b.error);
  }
}

// How a name that the database holds is written: as it is where an unquoted name of the
// extended language reads as it, else quoted.
TEST(Schema, WrittenNames) {
  // Capitals need quotes because an unquoted name is folded; "." would split the name into
  // qualifier and column; keywords such as union and rest would be read as operators. Lower-case
  // letters outside ASCII can stand bare, the euro sign cannot. The literals are split before the
  // final e because a \x escape takes in every hexadecimal digit that follows: written together,
  // \x9f and e would be one escape, too large for a char.
  const std::pair<const char*, const char*> cases[] = {
      {"sno", "sno"}, {"s#", "s#"}, {"_rank", "_rank"}, {"12", "12"},
      {"gr\xc3\xb6\xc3\x9f" "e", "gr\xc3\xb6\xc3\x9f" "e"}, {"Teacher", "\"Teacher\""},
      {"Gr\xc3\xb6\xc3\x9f" "e", "\"Gr\xc3\xb6\xc3\x9f" "e\""}, {"a b", "\"a b\""},
      {"a.b", "\"a.b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"union", "\"union\""},
      {"rest", "\"rest\""}, {"or", "\"or\""}, {"x\xe2\x82\xac", "\"x\xe2\x82\xac\""},
      {"a$", "\"a$\""}, {"", "\"\""}};
  for (const auto& [name, written] : cases) EXPECT_EQ(written_name(name), written) << name;
}

// The counterpart of findings_of for the course database, with the extended language as a switch,
// since quoted names can be written in a statement only there. The target is postgresql
// throughout, as the tests that use it are about how PostgreSQL reads names.
std::string course_findings(const std::string& statement, bool extended) {
  std::string error;
  const std::optional<Schema> schema = parse_schema(kCourses, error);
  EXPECT_TRUE(schema.has_value()) << error;
  Settings settings{Target::postgresql, true};
  settings.extended = extended;
  // Points into the optional, which lives until the function returns and so outlasts the
  // translation.
  settings.schema = &*schema;
  std::vector<Diagnostic> d;
  translate(statement, settings, &d);
  return lines_of(d);
}

// Quoted and unquoted names against the course database, in the extended language: each name
// as PostgreSQL reads it; what to write for an unquoted name that only a quoted one matches;
// names in messages as the statement must write them, an unknown one as typed.
TEST(Checks, QuotedAndMixedCaseNames) {
  // There is no label here: the statement itself is printed when a row fails.
  struct Row {
    const char* statement;
    const char* findings;
  };
  // A qualified name is reported where it starts, whichever half is wrong: fullName after a
  // correct "Teacher" and Teacher before a correct "fullName" both give column 23, the first
  // character after WHERE and its space, and the advice spells out the whole name. The hint to
  // write a word in single quotes is given for the unquoted Ada but not for "Ada", since double
  // quotes already mark a name.
  const Row rows[] = {
      // PostgreSQL runs these as they mean
      {"(\"fullName\", room): \"Teacher\";", ""},
      {"(\"fullName\", ROOM): REST(\"Teacher\") WHERE \"teacherId\"=2 OR Room='r1';", ""},
      {"(title, \"Title\", TITLE): \"Course\";", ""},
      {"(cno, Title): COURSE;", ""},
      {"(\"Teacher\".\"fullName\", cno): \"Teacher\" JOIN teaches "
       "WHERE \"Teacher\".\"teacherId\"=teaches.\"teacherId\";", ""},
      {"(n): \"say \"\"hi\"\"\";", ""},
      // an unquoted name that only a quoted one matches
      {"(fullName): Teacher;",
       "1:13: error: Teacher: the relation is \"Teacher\" (made with quotes): write \"Teacher\"\n"},
      {"(fullName): \"Teacher\";",
       "1:2: error: fullName: the column is \"fullName\" (made with quotes): write \"fullName\"\n"},
      {"REST(\"Teacher\") WHERE \"Teacher\".fullName='x';",
       "1:23: error: \"Teacher\".fullName: the column is \"fullName\" (made with quotes): write "
       "\"Teacher\".\"fullName\"\n"},
      {"REST(\"Teacher\") WHERE Teacher.\"fullName\"='x';",
       "1:23: error: Teacher: the relation is \"Teacher\" (made with quotes): write "
       "\"Teacher\".\"fullName\"\n"},
      {"REST(\"Teacher\") WHERE room=fullName;",
       "1:28: error: fullName: the column is \"fullName\" (made with quotes): write "
       "\"fullName\"\n"},
      // suggestions as they must be written, of relations that exist; unknown names as typed
      {"(x): Teachers;",
       "1:6: error: unknown relation Teachers: did you mean \"Teacher\" or teaches?\n"},
      {"(x): \"teacher\";",
       "1:6: error: unknown relation \"teacher\": did you mean \"Teacher\" or teaches?\n"},
      {"(\"fullname\"): \"Teacher\";",
       "1:2: error: \"fullname\" is not a column of \"Teacher\"(\"teacherId\", \"fullName\", "
       "room)\n"},
      {"REST(\"Teacher\") WHERE room=\"Ada\";",
       "1:28: error: \"Ada\" is not a column of \"Teacher\"(\"teacherId\", \"fullName\", room)\n"},
      {"REST(\"Teacher\") WHERE room=Ada;",
       "1:28: error: Ada is not a column of \"Teacher\"(\"teacherId\", \"fullName\", room): for "
       "the word, write it quoted, 'Ada'\n"},
      {"(\"teacherId\"): \"Teacher\" JOIN \"Course\" "
       "WHERE \"Teacher\".\"teacherId\"=\"Course\".\"teacherId\";",
       "1:2: error: \"teacherId\" is a column of both \"Teacher\" and \"Course\": write "
       "\"Teacher\".\"teacherId\" or \"Course\".\"teacherId\"\n"},
      {"(x.n): \"say \"\"hi\"\"\";",
       "1:2: error: there is no relation x here, only \"say \"\"hi\"\"\"\n"},
      {"\"Teacher\" TIMES \"Course\";",
       "1:11: warning: the result has two columns named \"teacherId\": a projection of it "
       "cannot tell them apart\n"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(course_findings(r.statement, true), r.findings) << r.statement;
  // Without -x a name cannot be quoted: the finding says that writing it needs the option.
  EXPECT_EQ(course_findings("(cno): Teacher JOIN teaches WHERE Teacher.room=cno;", false),
            "1:8: error: Teacher: the relation is \"Teacher\" (made with quotes): write "
            "\"Teacher\", which needs the extended language (-x)\n");
  // The note about -x belongs to advice that tells the user to write a quoted name. A mere
  // suggestion of near names reads the same with and without the option, as the matching row in
  // the table above shows.
  EXPECT_EQ(course_findings("(x): Teachers;", false),
            "1:6: error: unknown relation Teachers: did you mean \"Teacher\" or teaches?\n");
}

// A relation or a group with a new name is known by that name in its statement, as PostgreSQL
// knows it in the FROM that relsql writes; its own name is then no qualifier there.
TEST(Checks, NewNames) {
  // Same form as in Findings: an empty findings string marks a statement whose names all resolve.
  struct Row {
    const char* label;
    const char* statement;
    const char* findings;
  };
  // Three rules run through these rows. Brackets around a relation leave it the same relation, and
  // the outermost new name wins, so ((s) y) x is known as x alone. A projection, restriction or
  // join inside a group hides its relations, and outside only the group's name counts. A WHERE
  // without brackets belongs to the nearest operand: in "s x TIMES p y WHERE x.city='Paris'" the
  // condition sees y only. An old name gets the advice to use the new one as long as its relation
  // is still visible.
  const Row rows[] = {
      {"a join of relations with new names", "(sname, qty): s x JOIN sp y WHERE x.sno=y.sno;", ""},
      {"a self-join", "(x.sname, y.sname): s x JOIN s y WHERE x.city=y.city AND x.sno<y.sno;", ""},
      {"a relation once with and once without a new name", "(x.sno): s x JOIN s WHERE x.sno=s.sno;",
       ""},
      {"the old name in a join's condition", "(qty): s x JOIN sp y WHERE s.sno=y.sno;",
       "1:28: error: s has the new name x here: write x.sno\n"},
      {"the old name of a relation taken twice", "(x.sno): s x JOIN s y WHERE s.sno=y.sno;",
       "1:29: error: s has the new names x and y here: write x.sno or y.sno\n"},
      {"the old name in a projection of a join", "(S.sname): s x JOIN sp y WHERE x.sno=y.sno;",
       "1:2: error: S has the new name x here: write x.sname\n"},
      {"the old name in a restriction", "REST(s x) WHERE s.city='Paris';",
       "1:17: error: s has the new name x here: write x.city\n"},
      {"a restriction of a restriction reads a derived table",
       "REST(REST(s x) WHERE x.city='Paris') WHERE x.status>1;",
       "1:44: error: there is no relation x here: write the column without it, status\n"},
      {"a relation in brackets with a new name", "(x.sname): (s) x JOIN sp WHERE x.sno=sp.sno;", ""},
      {"nested groups, the outer new name stands", "(x.sname): ((s) y) x JOIN s WHERE x.sno=s.sno;",
       ""},
      {"nested groups, the inner new name is gone", "(y.sname): (s y) x JOIN sp WHERE x.sno=sp.sno;",
       "1:2: error: there is no relation y here, only x and sp\n"},
      {"the old name of a renamed relation in brackets", "(s.sname): (s y) x JOIN sp WHERE x.sno=sp.sno;",
       "1:2: error: s has the new name x here: write x.sname\n"},
      {"a group with a new name in a join",
       "(g.sname): (REST(s x) WHERE x.city='Paris') g JOIN sp WHERE g.sno=sp.sno;", ""},
      {"a name inside a group with a new name",
       "(x.sname): (REST(s x) WHERE x.city='Paris') g JOIN sp WHERE g.sno=sp.sno;",
       "1:2: error: there is no relation x here, only g and sp\n"},
      {"a projection of a group with a new name", "(x.sno, city): ((sno, city): s) x;", ""},
      {"a projection of a restriction with a new name",
       "(g.sname): (REST(s) WHERE city='Paris') g;", ""},
      {"a projection of a join with a new name: its relations are gone",
       "(s.sname): (s JOIN sp WHERE s.sno=sp.sno) g;",
       "1:2: error: there is no relation s here, only g\n"},
      {"a restriction of a group with a new name", "REST(((sno, city): s) x) WHERE x.city='Paris';",
       ""},
      {"a condition after a group with a new name", "((sno, city): s) x WHERE x.city='Paris';", ""},
      {"a group with a new name in brackets in a join",
       "(y.sname): sp JOIN (((sno, sname): s) y) WHERE sp.sno=y.sno;", ""},
      {"a join in brackets with a new name",
       "(g.qty): (s x JOIN sp y WHERE x.sno=y.sno) g JOIN p WHERE g.pno=p.pno;", ""},
      {"a product of relations with new names, projected", "(x.sno, y.pno): (s x TIMES p y);", ""},
      {"a condition on a product's right side", "(sno, pno): (s x TIMES p y WHERE y.color='Red');",
       ""},
      {"a condition binds to the nearest relation", "s x TIMES p y WHERE x.city='Paris';",
       "1:21: error: there is no relation x here, only y\n"},
      {"a projection of a restriction of a renamed relation in a product",
       "(x.qty): REST(sp x) WHERE x.qty>100 TIMES (pname): p;", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(findings_of(r.statement), r.findings) << r.label;
}

// A join list whose items two have one name is refused by PostgreSQL ("table name specified
// more than once"): an error at the later item, found with or without a schema. A relation
// taken twice in a merged product keeps its own advice.
TEST(Checks, NamedTwiceInAJoinList) {
  // The findings hold the exact advice, including the new name that is proposed.
  struct Row {
    const char* label;
    const char* statement;
    const char* findings;
  };
  // The error stands at the later of the two items, at its opening bracket if it has one: in "s
  // JOIN (s)" that is column 8, not the s inside. Names are compared after folding, so S and s
  // clash. The proposed name avoids those already in the list: normally s x, but s y where x is
  // taken. A join in brackets has a list of its own, so the same name may appear inside and
  // outside it.
  const Row rows[] = {
      {"a relation twice", "(s.sno): s JOIN sp JOIN s WHERE s.sno=sp.sno;",
       "1:25: error: s is named twice in this join list: give one of them a new name, as in s x\n"},
      {"a relation in brackets", "s JOIN (s) WHERE sno=sno;",
       "1:8: error: s is named twice in this join list: give one of them a new name, as in s x\n"},
      {"in two cases", "S JOIN s x JOIN s WHERE x.sno=s.sno;",
       "1:17: error: s is named twice in this join list: give one of them a new name, as in s y\n"},
      {"a new name twice", "sp x JOIN s x WHERE x.sno=x.sno;",
       "1:11: error: x is the name of two items in this join list: give one of them another new "
       "name\n"},
      {"a new name that is a relation's own", "s JOIN sp s WHERE sno=sno;",
       "1:8: error: s is the name of two items in this join list: give one of them another new "
       "name\n"},
      {"a group's new name", "((sno): sp) x JOIN s x WHERE x.sno='S1';",
       "1:20: error: x is the name of two items in this join list: give one of them another new "
       "name\n"},
      {"the name the SQL would give a group without one: it gets another",
       "(g1.sname, pno): (REST(sp) WHERE qty>100) JOIN s g1 WHERE g1.status<qty;", ""},
      {"in a join in brackets", "(sno): (s JOIN s WHERE sno=sno) g;",
       "1:16: error: s is named twice in this join list: give one of them a new name, as in s x\n"},
      {"one list each: no conflict", "(x.sno): s x JOIN (s x JOIN sp WHERE x.sno=sp.sno) g "
                                     "WHERE x.sno=g.pno;", ""},
      {"a merged product", "(sno): s TIMES (sname): s;",
       "1:25: error: s is taken twice in this product, which names it once for each side: write "
       "one side in brackets, as in (sname): (s)\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(findings_of(r.statement), r.findings) << r.label;

  // Without a schema: the postgresql target writes the reason in place of the query; the
  // classic output stays, with the error on the diagnostics and the exit status 1 (without
  // diagnostics, nothing changes).
  const std::string input = "r1 JOIN (r2) JOIN r2 WHERE r1.b=r2.b;\nr1 JOIN r2 x WHERE a=b;\n";
  std::vector<Diagnostic> d;
  // The second statement is a valid join after a refused one: its query must still be written, so
  // the error replaces its own statement and does not end the run. In the first, "r1 JOIN (r2)
  // JOIN " takes 18 characters, which puts the second r2 at column 19.
  const Outcome pg = translate(input, Settings{Target::postgresql, false}, &d);
  EXPECT_EQ(pg.output,
            "/* not a query at line 1, column 19: r2 is named twice in this join list: give one "
            "of them a new name, as in r2 x */\n"
            "\nSelect distinct * from r1,r2 x WHERE a=b;\n\n");
  EXPECT_EQ(pg.status, 1);
  EXPECT_EQ(lines_of(d), "1:19: error: r2 is named twice in this join list: give one of them a "
                         "new name, as in r2 x\n");
  // Emptied so that the comparison below sees the findings of the classic run alone.
  d.clear();
  const Outcome classic = translate(input, Settings{Target::classic, true}, &d);
  // Compared with a plain run of the same input, so the checks may not change a single byte of the
  // classic output.
  EXPECT_EQ(classic.output, translate(input).output);
  EXPECT_EQ(classic.status, 1);
  EXPECT_EQ(lines_of(d), "1:19: error: r2 is named twice in this join list: give one of them a "
                         "new name, as in r2 x\n");
  EXPECT_EQ(translate(input).status, 0);
}

// A product or a join whose result keeps two columns of one name: one warning for the
// statement, with every such name; none where a projection keeps each name once, or where the
// statement has an error.
TEST(Checks, ColumnsOfOneName) {
  // Every warning expected here stands at a product or join operator, since that is where the
  // columns come together.
  struct Row {
    const char* label;
    const char* statement;
    const char* findings;
  };
  // The long row can be counted from the sample: of its seven relations s and sp come twice and
  // spj once, so sno is there five times; city comes from s, p, s and j, four times; pno from sp,
  // p, sp and spj, also four. The names are listed in the order in which they first appear, and
  // those that occur once, such as color, are left out. In the union both operands have the same
  // pair, and it is told once, at the first TIMES.
  const Row rows[] = {
      {"a join", "s JOIN sp WHERE s.sno=sp.sno;",
       "1:3: warning: the result has two columns named sno: a projection of it cannot tell them "
       "apart\n"},
      {"a projection of it", "(sname, pno, qty): s JOIN sp WHERE s.sno=sp.sno;", ""},
      {"a projection of a product in brackets", "(sname, qty): (s TIMES sp);", ""},
      {"seven relations", "s TIMES sp TIMES p TIMES s TIMES sp TIMES j TIMES spj;",
       "1:3: warning: the result has five columns named sno, two named sname, two named status, "
       "four named city, four named pno, three named qty and two named jno: a projection of it "
       "cannot tell them apart\n"},
      {"kept through a restriction and a union",
       "REST((s TIMES sp)) WHERE qty>1 UNION REST((s TIMES sp)) WHERE qty<1;",
       "1:9: warning: the result has two columns named sno: a projection of it cannot tell them "
       "apart\n"},
      {"a self-join", "s x JOIN s y WHERE x.sno<y.sno;",
       "1:5: warning: the result has two columns named sno, two named sname, two named status "
       "and two named city: a projection of it cannot tell them apart\n"},
      {"an error, and no warning", "s JOIN sp WHERE s.sno=sp.sn;",
       "1:23: error: sn is not a column of sp(sno, pno, qty)\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(findings_of(r.statement), r.findings) << r.label;
}

// With trees, a syntax error is told at its token as without them.
TEST(Checks, SyntaxErrorsAtTheirToken) {
  const Schema schema = sample();
  Settings settings{Target::postgresql, true};
  settings.schema = &schema;
  std::vector<Diagnostic> d;
  // Two statements on two lines, so that the second finding proves both that the run goes on after
  // a syntax error and that lines are counted on. In "((a):) x" the sixth character is the bracket
  // that closes the group where a relation was still due.
  const Outcome o = translate("s UNION UNION;\n((a):) x;", settings, &d);
  EXPECT_EQ(lines_of(d),
            "1:9: error: syntax error at 'UNION'\n"
            "2:6: error: a projection's column list alone in brackets selects from no relation: "
            "write the relation after the colon, as in (a, b): R\n");
  // 46 is the length of the literal on the right, so just the start of the error comment is
  // compared and its further wording is left open. Changing the literal means changing the number
  // with it.
  EXPECT_EQ(o.output.substr(0, 46), "/* syntax error ->UNION<- at line 1, column 9 ");
}

// With the postgresql target a statement with an error becomes a comment; the classic output
// stays the classic one, and the findings go to the diagnostics.
TEST(Checks, WhatTheOutputBecomes) {
  const Schema schema = sample();
  Settings pg{Target::postgresql, true};
  pg.schema = &schema;
  // A wrong statement and a correct one in one input: the comment takes the place of the first
  // alone. No diagnostics are collected, yet the finding still reaches the output and the exit
  // status.
  const Outcome o = translate("(snam): s; (sname): s;", pg, nullptr);
  EXPECT_EQ(o.output,
            "/* not a query at line 1, column 2: snam is not a column of s(sno, sname, status, "
            "city) */\n\nSelect distinct sname FROM s;\n\n");
  EXPECT_EQ(o.status, 1);
  Settings classic{Target::classic, true};
  classic.schema = &schema;
  const std::string input = "(snam): s; (sname): s WHERE city='x';";
  const Outcome c = translate(input, classic, nullptr);
  // With this target the finding leaves no trace in the text, so the exit status is the one sign
  // of it when no diagnostics are collected.
  EXPECT_EQ(c.output, translate(input).output);
  EXPECT_EQ(c.status, 1);
  // A correct statement still ends with 0, which shows that the 1 above comes from the finding and
  // not from the mere presence of a schema.
  EXPECT_EQ(translate("(sname): s;", classic, nullptr).status, 0);
}

// A division's heading is the quotient that its SQL makes, with either target, and nothing
// more is said of a division that has one than its translation says: a correct division gets
// no finding. A division without a query has no heading and one error, its translation's.
TEST(Checks, DivisionsAsTheirSqlDivides) {
  const Schema schema = sample();
  // The target is part of the row because several statements appear twice, once for each target,
  // with different headings or findings.
  struct Row {
    const char* statement;
    Target target;
    const char* divideby;  // the DIVIDEBY line of --explain without its place: the heading
    const char* findings;
  };
  // Trace of the pair that differs by target: the dividend is (sno, Pno, jno) and the divisor
  // (pno, jno). For PostgreSQL Pno and pno are one name, both divisor columns are matched and sno
  // is left. The classic SQL compares spellings, matches jno alone and leaves sno and Pno, shown
  // as pno in the heading, which uses the schema's names. A bare "DIVIDEBY" stands for a division
  // without a heading.
  const Row rows[] = {
      {"(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red';", Target::postgresql,
       "DIVIDEBY  -> (sno text)", ""},
      {"(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='red';", Target::classic,
       "DIVIDEBY  -> (sno text)", ""},
      {"(sno, jno, pno): spj DIVIDEBY (pno): p;", Target::postgresql,
       "DIVIDEBY  -> (sno text, jno text)", ""},
      // columns that differ only in case: one for PostgreSQL, two for the classic SQL
      {"(sno, Pno, jno): spj DIVIDEBY (pno, jno): REST(spj) WHERE sno='s1';", Target::postgresql,
       "DIVIDEBY  -> (sno text)", ""},
      {"(sno, Pno, jno): spj DIVIDEBY (pno, jno): REST(spj) WHERE sno='s1';", Target::classic,
       "DIVIDEBY  -> (sno text, pno text)",
       "1:22: warning: pno is not a column of the dividend (sno, Pno, jno), which has Pno: the "
       "classic translation compares names as they are spelled, so this division divides on "
       "(jno) alone and its quotient is (sno, Pno), while PostgreSQL reads Pno and pno as one "
       "name (with -t postgresql, so does the division)\n"},
      {"(SNO, PNO): sp DIVIDEBY (pno): p;", Target::postgresql, "DIVIDEBY  -> (sno text)", ""},
      {"(SNO, PNO): sp DIVIDEBY (pno): p;", Target::classic, "DIVIDEBY",
       "1:16: error: cannot divide: the dividend (SNO, PNO) and the divisor (pno) have no column "
       "in common: PNO and pno differ only in case, and the classic translation compares names "
       "as they are spelled (with -t postgresql, as PostgreSQL reads them)\n"},
      // relations whose columns the schema knows, but the division does not
      {"sp DIVIDEBY p;", Target::postgresql, "DIVIDEBY",
       "1:4: error: cannot divide: the dividend's columns are not known: write it as a "
       "projection, as in (sno, pno): sp DIVIDEBY (pno): p\n"},
      {"(sno, pno): sp DIVIDEBY (pno x): REST(p) WHERE color='red';", Target::postgresql,
       "DIVIDEBY",
       "1:16: error: cannot divide: x is not a column of the dividend (sno, pno): the divisor "
       "renames pno to x\n"},
      // the classic SQL is written, and its quotient is the heading
      {"(sno, pno): sp DIVIDEBY (pno x): REST(p) WHERE color='red';", Target::classic,
       "DIVIDEBY  -> (sno text)",
       "1:16: error: x is not a column of the dividend (sno, pno): the divisor renames pno to "
       "x\n"},
  };
  for (const Row& r : rows) {
    Settings settings{r.target, true};
    settings.schema = &schema;
    // The heading is read from the tree that this option writes into the output before the
    // statement.
    settings.explain = true;
    std::vector<Diagnostic> d;
    const Outcome o = translate(r.statement, settings, &d);
    // A line break and exactly two spaces select the outermost node of the tree, since deeper
    // nodes are indented further. It also keeps the search from matching the word inside an error
    // message.
    const std::size_t at = o.output.find("\n  DIVIDEBY");
    // Has to stop the test here: the offsets below are computed from at, and npos plus 3 would
    // wrap round to a small number.
    ASSERT_NE(at, std::string::npos) << r.statement << "\n" << o.output;
    // at is the line break, so the text starts three characters later, after the indent. The
    // length is the next line break's position less that start.
    std::string line = o.output.substr(at + 3, o.output.find('\n', at + 1) - at - 3);
    // Cuts the place together with the two spaces before it and leaves the two before the arrow.
    // "DIVIDEBY  [1:1-1:14]", the line for "sp DIVIDEBY p", becomes "DIVIDEBY"; with a heading,
    // "DIVIDEBY  -> (sno text)" remains. The places are tested elsewhere, and leaving them in
    // would tie each row to the length of its statement.
    line.erase(line.find("  ["), line.find(']') + 1 - line.find("  ["));
    EXPECT_EQ(line, r.divideby) << r.statement;
    EXPECT_EQ(lines_of(d), r.findings) << r.statement;
  }
}

// The tree: one node an operator, children in the order written, places from the first
// character of the first token to just after the last, each node's own SQL, and with a schema
// the headings; --explain writes it before the statement.
TEST(Tree, Explained) {
  const Schema schema = sample();
  Settings settings{Target::postgresql, false};
  settings.explain = true;
  settings.schema = &schema;
  EXPECT_EQ(translate("REST(s) WHERE city='Paris' UNION (sno, sname, status, city): s;\n"
                      "((sno): sp) x JOIN s WHERE x.sno=s.sno;",
                      settings, nullptr)
                .output,
            "/* tree:\n"
            "  UNION  [1:1-1:63]  -> (sno text, sname text, status integer, city text)\n"
            "    REST WHERE city='Paris'  [1:1-1:27]  -> (sno text, sname text, status integer, "
            "city text)\n"
            "      s  [1:6-1:7]  -> s(sno text, sname text, status integer, city text)\n"
            "    (sno, sname, status, city):  [1:34-1:63]  -> (sno text, sname text, status "
            "integer, city text)\n"
            "      s  [1:62-1:63]  -> s(sno text, sname text, status integer, city text)\n"
            "*/\n"
            "\nSelect distinct * from  s  WHERE city='Paris'  UNION Select distinct\n"
            "sno,sname,status,city FROM s;\n\n"
            "/* tree:\n"
            "  JOIN WHERE x.sno=s.sno  [2:1-2:39]  -> (sno text, sno text, sname text, status "
            "integer, city text)\n"
            "    (...) x  [2:1-2:14]  -> (sno text)\n"
            "      (...)  [2:1-2:12]  -> (sno text)\n"
            "        (sno):  [2:2-2:11]  -> (sno text)\n"
            "          sp  [2:9-2:11]  -> sp(sno text, pno text, qty integer)\n"
            "    s  [2:20-2:21]  -> s(sno text, sname text, status integer, city text)\n"
            "*/\n"
            "\nSelect distinct * from ( Select distinct sno FROM sp ) x,s WHERE x.sno=s.sno;\n\n");
}

// Looks at the tree as data instead of as text. There is no schema here, so the nodes, their
// places and their SQL must come out without one.
TEST(Tree, NodesAndTheirSql) {
  Settings settings{Target::postgresql, false};
  // Asks for the trees without having them written into the output, which explain would do.
  settings.tree = true;
  std::vector<StatementTree> trees;
  StringSource in("(sno): sp DIVIDEBY (pno): (p) TIMES s x;\nR S T;\n", false);
  StringSink out;
  // The translation is put together by hand, since the callback has to be set before run starts.
  Translation t(in, out, settings);
  // Each tree arrives as a reference for the length of the call, so it is copied to be examined
  // after the run.
  t.keep_trees([&trees](const StatementTree& s) { trees.push_back(s); });
  t.run();
  ASSERT_EQ(trees.size(), 1u);  // the statement with a syntax error has none
  const Tree& tree = trees[0].tree;
  // The nodes are held in one vector and refer to one another by index: root and the entries of
  // children are positions in nodes, not nodes themselves.
  const Node& root = tree.nodes[tree.root];
  // DIVIDEBY and TIMES group from the left, so the later operator is the root and the division is
  // its first operand.
  EXPECT_EQ(root.kind, NodeKind::times);
  ASSERT_EQ(root.children.size(), 2u);
  const Node& division = tree.nodes[root.children[0]];
  EXPECT_EQ(division.kind, NodeKind::divideby);
  // The place of an operator node is that of its keyword, after the nine characters of the
  // dividend and a space. Where the operands begin and end is in the span.
  EXPECT_EQ(division.at.column, 11u);
  EXPECT_EQ(division.sql, "");  // the division cannot be written: one column each
  const Node& s = tree.nodes[root.children[1]];
  EXPECT_EQ(s.kind, NodeKind::relation);
  EXPECT_EQ(s.name, "s");
  EXPECT_EQ(s.new_name, "x");
  EXPECT_EQ(s.sql, "Select distinct * from s x");
  // Children stand in the order written: the dividend at 0, the divisor at 1.
  const Node& divisor = tree.nodes[division.children[1]];
  EXPECT_EQ(divisor.kind, NodeKind::projection);
  ASSERT_EQ(divisor.children.size(), 1u);
  const Node& group = tree.nodes[divisor.children[0]];
  EXPECT_EQ(group.kind, NodeKind::group);
  EXPECT_EQ(group.sql, "Select distinct * from p");  // a relation in brackets is the relation
  EXPECT_EQ(divisor.sql, "Select distinct pno FROM  p  jm");
  EXPECT_EQ(trees[0].span.from.column, 1u);
  // The end is one past the last character: x is at column 39, so the span stops at 40, where the
  // ";" stands, and does not include it.
  EXPECT_EQ(root.span.to.column, 40u);
}

}  // namespace
}  // namespace relsql::testing
