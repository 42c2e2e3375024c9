// The SQL a translation writes, and everything that differs from one kind of it to another: how
// a name and a value are written, what the comments and the error texts look like, whether the
// diagnostics are always given. Chosen once, from an option's text (Target::named), and passed
// on as it is to everything that writes or reads SQL.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "record/text.h"

namespace relsql {

class Target {
 public:
  enum class Id : unsigned char { classic, postgresql };

  // The classic script, and a script for PostgreSQL, in which every statement is a query that
  // PostgreSQL parses and everything else is a comment.
  static const Target classic;
  static const Target postgresql;

  constexpr Target() = default;
  constexpr explicit Target(Id id) : id_(id) {}
  constexpr Id id() const { return id_; }
  constexpr bool operator==(const Target&) const = default;

  // The target an option names ("classic", "postgresql"), or none.
  static std::optional<Target> named(std::string_view name);
  // Every target's name, in order, for a message: "classic or postgresql", each between `quote`s.
  static std::string names(std::string_view quote = {});
  constexpr std::string_view name() const { return rules().name; }

  // The server that runs the SQL, as a message names it ("PostgreSQL"); empty for none.
  constexpr std::string_view server() const { return rules().server; }
  // The output is a script that the server runs as it stands: every statement a query that it
  // parses, everything else (a statement without a query, with why) a comment that tells its
  // place, "/* HEAD at line L, column C: DETAIL */", and no trailer after the last statement.
  // Its queries are the server's own SQL: a group is a table where the server reads one, and
  // every derived table has a name.
  constexpr bool script() const { return rules().script; }
  // Every statement that does not translate is told on the diagnostics.
  constexpr bool always_diagnoses() const { return rules().always_diagnoses; }
  // The server nests comments: an input comment is copied so that it ends where it ends here.
  constexpr bool nests_comments() const { return rules().nests_comments; }
  // The trailer after the last statement ("\n go \n"); empty for none.
  constexpr std::string_view trailer() const { return rules().trailer; }

  // Names. Without own_names(), a name is written as it is typed and two names are one when
  // they are spelled the same; with it, a name is written in the server's form and two are one
  // when the server reads them as one (folded()).
  constexpr bool own_names() const { return rules().own_names; }
  // Whether `name` is plain: write_name writes it as it is. (One that is not plain may be
  // written as it is too, as a quoted part is.)
  bool plain_name(std::string_view name) const;
  // Appends `name` as the server must read it where it stands for a relation or a column
  // (order -> "order", S# -> "s#", R.user -> R."user"). Returns false, writing nothing, for a
  // name that the server cannot read as a name at all (".x", "a..b").
  bool write_name(Text& out, std::string_view name) const;
  // Whether a name where a value may stand is a value (12, 1e5, true, null) rather than a column.
  bool is_value(std::string_view name) const;
  // A NAME where a value stands, given as write_name wrote it: when it is a value after all,
  // the value's SQL goes to `value`, and true is returned.
  bool write_value(std::string_view written, std::string& value) const;
  // A quoted value of the extended language ('...', as typed): false when it is written as it
  // is; else its SQL is appended to `out` ('a\b' -> E'a\\b').
  bool write_literal(Text& out, std::string_view quoted) const;
  // Whether `name` can be a new name (of a relation, a group or a column): one name without
  // dots, with own_names().
  bool takes_new_name(std::string_view name) const;
  // A name without dots as the server reads it, so that two names are one exactly when their
  // readings are equal; the spelling itself without own_names().
  std::string folded(std::string_view name) const;

 private:
  struct Rules {
    std::string_view name, server, trailer;
    bool script, always_diagnoses, nests_comments, own_names;
  };
  static constexpr Rules kRules[] = {
      {"classic", "", "\n go \n", false, false, false, false},
      {"postgresql", "PostgreSQL", "", true, true, true, true},
  };
  constexpr const Rules& rules() const { return kRules[static_cast<std::size_t>(id_)]; }

  Id id_ = Id::classic;
};

inline constexpr Target Target::classic{Target::Id::classic};
inline constexpr Target Target::postgresql{Target::Id::postgresql};

}  // namespace relsql
