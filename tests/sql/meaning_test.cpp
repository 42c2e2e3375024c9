// What relsql's SQL means, against what the statement means: on random small databases (five
// relations over four shared columns, small domains, empty relations among them), random
// statements of every form of the grammar (meaning_gen.h), in the language and in the extended
// one, are evaluated by the algebra of meaning.h, written from the guide's definitions (doc/language.md), and
// translated by relsql, with the classic target and the postgresql target (the latter also with
// the database's schema, as --run checks it). The rows PostgreSQL returns for relsql's SQL must
// be the rows the algebra gives, with the same column names.
//
// A statement is left out only where relsql and the algebra agree that it has no meaning (the
// kinds are counted), where relsql refuses it in a way the guide documents (a limitation with
// its advice, counted), or, for the classic target, where its SQL is one of the texts that are
// no query (the guide's list; the postgresql target writes a query for those). Faults found
// and not yet mended are kept out by the narrow checks of kKnownFaults, each with its example.
//
// The server is the throwaway one of pg_cluster.sh (PGHOST and the rest); ctest runs this
// program through that script.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "parser/operators.h"
#include "schema/schema.h"
#include "sql/meaning.h"
#include "sql/meaning_gen.h"
#include "support/framing.h"

namespace {

namespace m = relsql::meaning;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"

constexpr unsigned kWorlds = 200;
constexpr int kStatementsPerWorld = 60;

struct ConnectionDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string trimmed(const char* message) {
  std::string s = message != nullptr ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// What PostgreSQL gave for a query: its column names and rows, or its error.
struct Answer {
  bool ok = false;
  std::string error, sqlstate;
  std::vector<std::string> columns;
  std::set<m::Row> rows;
};

Answer run(PGconn* c, const std::string& sql) {
  Answer a;
  Result r(PQexec(c, sql.c_str()));
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    a.error = trimmed(PQresultErrorMessage(r.get()));
    const char* code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    a.sqlstate = code != nullptr ? code : "";
    return a;
  }
  a.ok = true;
  for (int i = 0; i < PQnfields(r.get()); ++i) a.columns.emplace_back(PQfname(r.get(), i));
  for (int t = 0; t < PQntuples(r.get()); ++t) {
    m::Row row;
    for (int i = 0; i < PQnfields(r.get()); ++i)
      row.emplace_back(PQgetisnull(r.get(), t, i) ? "NULL" : PQgetvalue(r.get(), t, i));
    a.rows.insert(std::move(row));
  }
  return a;
}

// relsql's answer for one statement: its one query, or why there is none.
struct Translated {
  int status = 0;
  std::string sql;      // the query, empty when there is none
  std::string output;   // all of it
  std::string refusal;  // the first error diagnostic, or the output when there is none
  bool syntax_error = false;
};

Translated translate(const std::string& statement, relsql::Target target, bool extended,
                     const relsql::Schema* schema) {
  relsql::Settings settings{target, target == relsql::Target::postgresql};
  settings.extended = extended;
  settings.schema = schema;
  std::vector<relsql::Diagnostic> diagnostics;
  const relsql::Outcome o = relsql::translate(statement, settings, &diagnostics);
  Translated t;
  t.status = o.status;
  t.output = o.output;
  for (const relsql::Diagnostic& d : diagnostics)
    if (d.severity == relsql::Diagnostic::Severity::error && t.refusal.empty())
      t.refusal = d.message;
  t.syntax_error = o.output.find("syntax error") != std::string::npos ||
                   t.refusal.starts_with("syntax error");
  if (o.status != 0) {
    if (t.refusal.empty()) t.refusal = o.output;
    return t;
  }
  const std::optional<relsql::check::Block> block = relsql::check::unframe(o.output);
  const std::string_view rest = target == relsql::Target::classic ? relsql::check::kTrailer : "";
  if (block && block->rest == rest && block->text.find("/*") == std::string_view::npos)
    t.sql = block->text;
  else
    t.refusal = "not one query: " + o.output;
  return t;
}

std::string show(const m::Row& row) {
  std::string s = "(";
  for (std::size_t i = 0; i < row.size(); ++i) s += (i ? ", " : "") + row[i];
  return s + ")";
}
std::string show(const std::set<m::Row>& rows) {
  std::string s;
  std::size_t n = 0;
  for (const m::Row& r : rows) {
    if (n++ == 12) return s + " ...";
    s += " " + show(r);
  }
  return s.empty() ? " none" : s;
}
std::string show_columns(const std::vector<std::string>& columns) {
  std::string s;
  for (const std::string& c : columns) s += (s.empty() ? "" : ", ") + c;
  return "[" + s + "]";
}

// The relations a statement names (for a failure's report: their tables).
void relations(const m::Node& n, std::set<std::string>& out) {
  if (n.kind == m::Kind::relation || n.kind == m::Kind::renamed) out.insert(m::fold(n.name));
  for (const m::NodeP& k : n.kids) relations(*k, out);
}

bool any(const m::Node& n, const std::function<bool(const m::Node&)>& p) {
  if (p(n)) return true;
  for (const m::NodeP& k : n.kids)
    if (any(*k, p)) return true;
  return false;
}

// ---- The forms a statement has, to show that the generator writes them all --------------------

// The label of a kind: an operator's keyword (parser/operators.def), or the model's own.
std::string kind_name(m::Kind k) {
  switch (k) {
    case m::Kind::relation: return "relation";
    case m::Kind::renamed: return "renamed relation";
    case m::Kind::projection: return "projection";
    case m::Kind::group: return "group";
    case m::Kind::named_group: return "renamed group";
    case m::Kind::column_list: return "column list";
    default: return m::word(k);
  }
}

void condition_forms(const m::Condition& c, std::set<std::string>& out) {
  switch (c.kind) {
    case m::Condition::Kind::conjunction: out.insert("AND"); break;
    case m::Condition::Kind::disjunction: out.insert("OR"); break;
    case m::Condition::Kind::negation: out.insert("NOT"); break;
    case m::Condition::Kind::bracket: out.insert("a condition in brackets"); break;
    case m::Condition::Kind::comparison: {
      const auto side = [](const m::Term& t) {
        return t.kind == m::Term::Kind::column ? (t.qual.empty() ? "column" : "qualified column")
               : t.kind == m::Term::Kind::number ? "number"
                                                 : "quoted value";
      };
      out.insert(std::string("comparison of ") + side(c.left) + " with " + side(c.right));
      if (c.bang) out.insert("!=");
      break;
    }
  }
  for (const m::Condition& p : c.parts) condition_forms(p, out);
}

void forms(const m::Node& n, std::set<std::string>& out) {
  const std::string k = kind_name(n.kind);
  out.insert(k);
  for (const m::NodeP& kid : n.kids) {
    if (n.kind == m::Kind::projection || n.kind == m::Kind::restriction ||
        n.kind == m::Kind::where || n.kind == m::Kind::group || n.kind == m::Kind::named_group)
      out.insert(k + " of " + kind_name(kid->kind));
    if (n.kind == m::Kind::join) out.insert("join item: " + kind_name(kid->kind));
  }
  if (m::is_compound(n.kind)) {
    out.insert(k + " with left " + kind_name(n.kids[0]->kind));
    out.insert(k + " with right " + kind_name(n.kids[1]->kind));
  }
  if (n.kind == m::Kind::join) {
    out.insert(n.kids.size() > 2 ? "JOIN of three" : "JOIN of two");
    std::set<std::string> names;
    for (const m::NodeP& kid : n.kids)
      if ((kid->kind == m::Kind::relation || kid->kind == m::Kind::renamed) &&
          !names.insert(m::fold(kid->name)).second)
        out.insert("self-join");
  }
  for (const m::Attribute& a : n.attributes) {
    if (!a.alias.empty()) out.insert("projection with a new name");
    if (!a.qual.empty()) out.insert("projection of a qualified column");
  }
  if (n.kind == m::Kind::restriction || n.kind == m::Kind::where || n.kind == m::Kind::join)
    condition_forms(n.condition, out);
  for (const m::NodeP& kid : n.kids) forms(*kid, out);
}

// ---- What relsql does otherwise, as documented or as a fault not yet mended ---------------

// A discrepancy: what a target gave for a statement that the algebra reads otherwise.
struct Discrepancy {
  const m::Node& tree;
  bool classic;         // with the classic target
  std::string what;     // its class
  std::string message;  // relsql's refusal or PostgreSQL's error, when there is one
  std::string unchecked;  // the postgresql target's refusal without the checks, if any
};

// The projection an operand is, under WHERE clauses and brackets.
const m::Node* projection_of(const m::Node& n) {
  if (n.kind == m::Kind::projection) return &n;
  if (n.kind == m::Kind::where || n.kind == m::Kind::group) return projection_of(*n.kids[0]);
  return nullptr;
}

bool renames(const m::Node* projection) {
  if (projection == nullptr) return false;
  for (const m::Attribute& a : projection->attributes)
    if (!a.alias.empty()) return true;
  return false;
}

// The operand's columns are named by a projection that gives one of them a new name: the
// projection itself, under WHERE clauses, restrictions and brackets, the left operand of a set
// operation or a division, or an operand of a product.
bool heading_renamed(const m::Node& n) {
  switch (n.kind) {
    case m::Kind::projection: return renames(&n);
    case m::Kind::where:
    case m::Kind::restriction:
    case m::Kind::group:
    case m::Kind::named_group: return heading_renamed(*n.kids[0]);
    default: break;
  }
  if (!m::is_compound(n.kind)) return false;
  switch (m::row_of(n.kind)->heading) {  // whose columns its result has
    case relsql::OperatorHeading::same:
    case relsql::OperatorHeading::quotient: return heading_renamed(*n.kids[0]);
    case relsql::OperatorHeading::both: return heading_renamed(*n.kids[0]) || heading_renamed(*n.kids[1]);
    case relsql::OperatorHeading::own: break;
  }
  return false;
}

// Some division of the statement has a dividend and a divisor for which `p` holds.
bool division(const m::Node& tree, const std::function<bool(const m::Node&, const m::Node&)>& p) {
  return any(tree, [&p](const m::Node& n) {
    return n.kind == m::Kind::divideby && p(*n.kids[0], *n.kids[1]);
  });
}

// The names of an operand's columns as the statement spells them, where projections name them.
std::optional<std::vector<std::string>> spelled(const m::Node& n) {
  switch (n.kind) {
    case m::Kind::projection: {
      std::vector<std::string> names;
      for (const m::Attribute& a : n.attributes) names.push_back(a.alias.empty() ? a.name : a.alias);
      return names;
    }
    case m::Kind::where:
    case m::Kind::restriction:
    case m::Kind::group:
    case m::Kind::named_group: return spelled(*n.kids[0]);
    default: break;
  }
  if (!m::is_compound(n.kind)) return std::nullopt;
  const relsql::OperatorHeading heading = m::row_of(n.kind)->heading;
  if (heading == relsql::OperatorHeading::same) return spelled(*n.kids[0]);
  auto l = spelled(*n.kids[0]), r = spelled(*n.kids[1]);
  if (!l || !r) return std::nullopt;
  switch (heading) {
    case relsql::OperatorHeading::both:
      l->insert(l->end(), r->begin(), r->end());
      return l;
    case relsql::OperatorHeading::quotient: {
      std::vector<std::string> q;
      for (const std::string& x : *l)
        if (std::none_of(r->begin(), r->end(), [&x](const std::string& y) { return m::fold(x) == m::fold(y); }))
          q.push_back(x);
      return q;
    }
    default: return std::nullopt;
  }
}

// A column of the dividend and one of the divisor that differ only in the case of letters.
bool spelled_otherwise(const m::Node& dividend, const m::Node& divisor) {
  const auto l = spelled(dividend), r = spelled(divisor);
  if (!l || !r) return false;
  for (const std::string& x : *l)
    for (const std::string& y : *r)
      if (x != y && m::fold(x) == m::fold(y)) return true;
  return false;
}

// relsql's refusal, with the checks or without them, says `text`. (Where the postgresql target
// alone refuses a statement for a documented reason, the checks may tell another cause first.)
bool says(const Discrepancy& d, const char* text) {
  return d.message.find(text) != std::string::npos || d.unchecked.find(text) != std::string::npos;
}

struct Exclusion {
  const char* name;
  const char* example;  // the smallest statement that shows it, and what happens
  std::function<bool(const Discrepancy&)> matches;
};

// What the guide documents: a statement with a meaning that relsql refuses with the advice
// the guide gives for it, or whose classic text means something else as the guide says.
const std::vector<Exclusion> kDocumented = {
    {"postgresql target: a group with a new name outside a join list, a projection or a "
     "condition",
     "((a): r1) x UNION r5; -- leave the group unnamed",
     [](const Discrepancy& d) { return says(d, "a group with a new name"); }},
    {"a relation taken twice in a merged product",
     "(a): r1 TIMES (b): r1; -- write one side in brackets",
     [](const Discrepancy& d) { return says(d, "is taken twice in this product"); }},
    {"a merged product naming a column that both relations have",
     "(a): r1 TIMES (b): r3; where r3 has a too -- qualify it, r1.a",
     [](const Discrepancy& d) {
       return says(d, "is a column of both") &&
              any(d.tree, [](const m::Node& n) {
                return n.kind == m::Kind::times && n.kids[0]->kind == m::Kind::projection &&
                       n.kids[1]->kind == m::Kind::projection;
              });
     }},
    {"a division whose dividend or divisor is no projection",
     "r1 DIVIDEBY (b): r2; -- write it as a projection",
     [](const Discrepancy& d) { return says(d, "columns are not known"); }},
    {"a division whose dividend renames a column",
     "(a, b x): r1 DIVIDEBY (x): r2; -- rename after dividing",
     [](const Discrepancy& d) {
       return division(d.tree, [](const m::Node& l, const m::Node&) { return heading_renamed(l); });
     }},
    {"a divisor column renamed to a column of the dividend",
     "(a, b): r1 DIVIDEBY (c b): r2; -- rename in a projection of its own, (b): ((c b): r2)",
     [](const Discrepancy& d) {
       return says(d, "a division reads the divisor's columns by the names they had before");
     }},
    {"classic: a divisor column with a new name is looked for under its old name",
     "(a, b): r1 DIVIDEBY (c b): r2; -- do not rename divisor columns",
     [](const Discrepancy& d) {
       return d.classic && division(d.tree, [](const m::Node&, const m::Node& r) {
                return renames(projection_of(r));
              });
     }},
    {"classic: the division compares the spellings of its columns",
     "(a, B): r1 DIVIDEBY (b): r2; -- divides on no column",
     [](const Discrepancy& d) { return d.classic && division(d.tree, spelled_otherwise); }},
};

// Faults found and not yet mended, each kept out by a narrow check until its fix lands (the
// summary counts what each kept out; when its example works, the entry goes). MEANING_WORLDS=2000
// runs ten times the databases, where the rare ones show.
const std::vector<Exclusion> kKnownFaults = {
};

// ---- The test ------------------------------------------------------------------------------------

struct Tally {
  std::map<std::string, int> counts;
  std::map<std::string, std::vector<std::string>> examples;  // the first few of each
  void add(const std::string& what, const std::string& example = "") {
    ++counts[what];
    if (!example.empty() && examples[what].size() < 6) examples[what].push_back(example);
  }
};

class Meaning : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* host = std::getenv("PGHOST");
    if (host == nullptr || host[0] != '/')
      GTEST_SKIP() << "run this program through tests/sql/pg_cluster.sh (ctest does)";
    connection_.reset(PQconnectdb(""));
    ASSERT_EQ(PQstatus(connection_.get()), CONNECTION_OK) << PQerrorMessage(connection_.get());
    PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
    Result r(PQexec(connection_.get(), "set statement_timeout = '5s'"));
  }

  std::unique_ptr<PGconn, ConnectionDeleter> connection_;
};

TEST_F(Meaning, RowsAreThoseTheAlgebraGives) {
  Tally tally, faults;
  std::map<std::string, std::vector<std::string>> failures;  // by class
  int statements = 0, compared = 0;
  std::map<std::string, int> compared_forms;  // statements whose rows were compared, by form

  // MEANING_WORLDS=N and MEANING_FIRST=K try other databases and statements (K, K+1, ...).
  const unsigned first = std::getenv("MEANING_FIRST") ? std::stoul(std::getenv("MEANING_FIRST")) : 1;
  const unsigned worlds =
      std::getenv("MEANING_WORLDS") ? std::stoul(std::getenv("MEANING_WORLDS")) : kWorlds;
  for (unsigned w = first; w < first + worlds; ++w) {
    const m::World world(w);
    Result made(PQexec(connection_.get(), world.sql().c_str()));
    ASSERT_EQ(PQresultStatus(made.get()), PGRES_COMMAND_OK)
        << PQresultErrorMessage(made.get()) << "\n" << world.sql();
    relsql::Schema schema;
    for (const m::World::Table& t : world.tables) {
      relsql::SchemaRelation rel{t.name, {}};
      for (const auto& [name, type] : t.columns)
        rel.columns.push_back({name, type == m::Type::integer ? "integer" : "text"});
      schema.add(rel);
    }
    const m::Evaluator eval(world);

    for (int s = 0; s < kStatementsPerWorld; ++s) {
      const bool extended = s % 2 == 1;
      m::Generator gen(world, w * 1000 + static_cast<unsigned>(s), extended);
      const m::NodeP tree = gen.statement();
      const std::string text = gen.print(*tree);
      ++statements;

      std::optional<m::Relation> meant;
      std::string ill;
      try {
        meant = eval.eval(*tree);
      } catch (const m::Ill& i) {
        ill = i.kind;
      }

      std::set<std::string> names;
      relations(*tree, names);
      std::string tables;
      for (const std::string& n : names) tables += world.sql_of(n);
      const std::string language = extended ? "-x " : "";

      const Translated checked = translate(text, relsql::Target::postgresql, extended, &schema);
      const Translated pg = translate(text, relsql::Target::postgresql, extended, nullptr);
      const Translated classic = translate(text, relsql::Target::classic, extended, nullptr);

      // A discrepancy fails the test unless the guide documents it or it is a known fault.
      auto fail = [&](bool classic_target, const std::string& what, const std::string& message,
                      const std::string& detail) {
        const Discrepancy d{*tree, classic_target, what, message, pg.refusal};
        for (const Exclusion& e : kDocumented)
          if (e.matches(d)) {
            tally.add(std::string("documented: ") + e.name, language + text);
            return;
          }
        for (const Exclusion& e : kKnownFaults)
          if (e.matches(d)) {
            faults.add(e.name, language + text);
            return;
          }
        failures[what].push_back("relsql " + language + "'" + text + ";'\n" + detail +
                                 "\n  tables:\n" + tables);
      };
      if (checked.syntax_error) {
        fail(false, "a syntax error in a generated statement", "", checked.output);
        continue;
      }


      if (!meant) {
        // No meaning: relsql should refuse it, with the checks; where it does not, PostgreSQL
        // should refuse its SQL.
        if (checked.sql.empty()) {
          tally.add("no meaning, refused: " + ill, text);
          continue;
        }
        const Answer a = run(connection_.get(), checked.sql);
        if (a.ok)
          fail(false, "no meaning, passes the checks, and PostgreSQL runs it: " + ill, "",
               "  SQL: " + checked.sql + "\n  rows:" + show(a.rows));
        else
          fail(false, "no meaning, passes the checks, and PostgreSQL refuses it: " + ill, a.error,
               "  SQL: " + checked.sql + "\n  PostgreSQL: " + a.error);
        continue;
      }

      std::vector<std::string> meant_columns;
      for (const m::Column& c : meant->columns) meant_columns.push_back(c.name);
      bool rows_compared = false;
      auto compare = [&](const char* target, const Translated& t, bool classic_target) {
        const Answer a = run(connection_.get(), t.sql);
        if (!a.ok) return a;
        ++compared;
        rows_compared = true;
        if (a.rows != meant->rows)
          fail(classic_target, std::string(target) + ": other rows", "",
               "  SQL: " + t.sql + "\n  rows:" + show(a.rows) + "\n  meant:" + show(meant->rows));
        else if (a.columns != meant_columns)
          fail(classic_target, std::string(target) + ": other column names", "",
               "  SQL: " + t.sql + "\n  columns: " + show_columns(a.columns) +
                   "\n  meant: " + show_columns(meant_columns));
        return a;
      };

      // The postgresql target with the checks, as --run runs it.
      if (checked.sql.empty()) {
        fail(false, "refused with the checks although it has a meaning", checked.refusal,
             "  relsql: " + checked.refusal);
      } else {
        const Answer a = compare("postgresql target", checked, false);
        if (!a.ok)
          fail(false, "postgresql target: PostgreSQL refuses the SQL", a.error,
               "  SQL: " + checked.sql + "\n  PostgreSQL: " + a.error);
      }
      // Without the checks, the same query where it has one.
      if (!pg.sql.empty() && pg.sql != checked.sql) {
        const Answer a = compare("postgresql target without the checks", pg, false);
        // The checks refused it (they are judged above), but the postgresql target's SQL is
        // one that PostgreSQL parses, always.
        if (!a.ok && a.sqlstate == "42601" &&
            a.error.find("must have the same number of columns") == std::string::npos)
          fail(false, "postgresql target: a syntax error in the SQL", a.error,
               "  SQL: " + pg.sql + "\n  PostgreSQL: " + a.error);
        else if (!a.ok)
          tally.add("postgresql target without the checks: PostgreSQL refuses the SQL (" +
                        a.sqlstate + ")",
                    language + text + "\n    " + a.error);
      }
      // The classic target, where its SQL runs.
      if (classic.sql.empty()) {
        tally.add("classic: no query", language + text + "\n    " + classic.refusal);
      } else if (classic.sql != checked.sql) {
        const Answer a = compare("classic target", classic, true);
        if (!a.ok)
          tally.add("classic: PostgreSQL refuses the SQL (" + a.sqlstate + ")",
                    language + text + "\n    " + classic.sql + "\n    " + a.error);
      }
      if (rows_compared) {
        std::set<std::string> f;
        forms(*tree, f);
        f.insert(extended ? "the extended language" : "the language");
        for (const std::string& one : f) ++compared_forms[one];
      }
    }
  }

  std::printf("meaning: %d statements, %d answers compared\n", statements, compared);
  std::string seen;
  for (const auto& [form, n] : compared_forms) seen += (seen.empty() ? "" : ", ") + form + " " + std::to_string(n);
  std::printf("  the forms of the statements compared: %s\n", seen.c_str());
  // Every form of the grammar, and every operator as each operand of every other, is among the
  // statements whose rows were compared.
  std::vector<std::string> required = {
      "renamed relation", "REST of renamed relation", "REST of JOIN", "REST of projection",
      "REST of group", "WHERE of relation", "WHERE of renamed relation", "WHERE of projection",
      "WHERE of JOIN", "WHERE of REST", "WHERE of WHERE", "WHERE of group",
      "projection of relation", "projection of REST", "projection of group",
      "projection of JOIN", "projection with a new name", "projection of a qualified column",
      "join item: relation", "join item: renamed relation", "join item: group",
      "join item: renamed group", "JOIN of two", "JOIN of three", "self-join",
      "group of renamed group", "renamed group of group", "REST of renamed group",
      "WHERE of renamed group", "projection of renamed group", "AND", "OR", "NOT",
      "a condition in brackets", "!=", "comparison of column with column",
      "comparison of qualified column with qualified column", "comparison of column with number",
      "comparison of column with quoted value", "comparison of number with column",
      "comparison of quoted value with column", "the language", "the extended language"};
  // Every operator that makes a compound (parser/operators.def), which the table lists loosest
  // first, as the grammar ranks them.
  std::vector<const relsql::Operator*> compound_operators;
  for (const relsql::Operator& op : relsql::kOperatorTable)
    if (op.makes_compound()) compound_operators.push_back(&op);
  for (std::size_t rank = 0; rank < compound_operators.size(); ++rank) {
    const relsql::Operator& op = *compound_operators[rank];
    const std::string word(op.word);
    required.push_back("group of " + word);
    for (std::size_t inner = 0; inner < compound_operators.size(); ++inner) {
      // The grammar's precedence: a looser operator stands as an operand only in brackets,
      // as does a division in a division.
      if (op.form == relsql::OperatorForm::division) continue;
      const std::string inner_word(compound_operators[inner]->word);
      if (inner >= rank) required.push_back(word + " with left " + inner_word);
      if (inner > rank) required.push_back(word + " with right " + inner_word);
    }
    for (const char* side : {" with left ", " with right "})
      for (const char* expr : {"relation", "projection", "REST", "WHERE", "group", "JOIN"})
        if (op.form != relsql::OperatorForm::division || std::string(expr) == "projection" ||
            std::string(expr) == "group" || std::string(expr) == "WHERE")
          required.push_back(word + side + expr);
  }
  for (const std::string& form : required)
    EXPECT_GT(compared_forms[form], 0) << "no statement of the form \"" << form << "\" was compared";
  for (const auto& [what, n] : tally.counts) std::printf("  %5d  %s\n", n, what.c_str());
  for (const Exclusion& f : kKnownFaults)
    std::printf("  %5d  known fault: %s%s\n", faults.counts[f.name], f.name,
                faults.counts[f.name] == 0 ? " (none in this run: rare, or mended; try its example)" : "");
  // MEANING_DUMP=FILE writes every failure to FILE, for looking at them all.
  if (const char* dump = std::getenv("MEANING_DUMP")) {
    if (FILE* f = std::fopen(dump, "w")) {
      for (const auto& [what, list] : failures)
        for (const std::string& one : list) std::fprintf(f, "== %s\n%s\n", what.c_str(), one.c_str());
      for (const Tally* t : {&tally, &faults})
        for (const auto& [what, list] : t->examples)
          for (const std::string& one : list) std::fprintf(f, "-- %s\n  %s\n", what.c_str(), one.c_str());
      std::fclose(f);
    }
  }
  for (const auto& [what, list] : failures) {
    std::string s = what + ": " + std::to_string(list.size()) + " statements, for example";
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) s += "\n" + list[i];
    ADD_FAILURE() << s;
  }
  EXPECT_GT(compared, 2000);
}

#pragma GCC diagnostic pop

}  // namespace
