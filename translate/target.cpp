#include "translate/target.h"

#include "record/names.h"
#include "translate/pg_names.h"

namespace relsql {

namespace {

constexpr Target kTargets[] = {Target::classic, Target::postgresql};

}  // namespace

std::optional<Target> Target::named(std::string_view name) {
  for (const Target t : kTargets)
    if (t.name() == name) return t;
  return std::nullopt;
}

std::string Target::names(std::string_view quote) {
  std::string s;
  for (std::size_t i = 0; i < std::size(kTargets); ++i) {
    if (i > 0) s += i + 1 == std::size(kTargets) ? " or " : ", ";
    s.append(quote).append(kTargets[i].name()).append(quote);
  }
  return s;
}

bool Target::plain_name(std::string_view name) const {
  switch (id_) {
    case Id::postgresql:
      return tr::is_written_as_pg_name(name);
    case Id::classic:
      break;
  }
  return true;
}

bool Target::write_name(Text& out, std::string_view name) const {
  switch (id_) {
    case Id::postgresql:
      return tr::append_pg_name(out, name);
    case Id::classic:
      break;
  }
  out += name;
  return true;
}

bool Target::is_value(std::string_view name) const {
  switch (id_) {
    case Id::postgresql:
      return tr::is_pg_value(name);
    case Id::classic:
      break;
  }
  return false;
}

// A value that write_name quoted starts with its quote (its first part is no plain name); the
// value is the name without its quotes.
bool Target::write_value(std::string_view written, std::string& value) const {
  switch (id_) {
    case Id::postgresql: {
      if (written.empty() || written[0] != '"') return false;
      char small[64];  // the name without its quotes, on the stack when it is short
      std::string large;
      char* raw = small;
      if (written.size() > sizeof small) {
        large.resize(written.size());
        raw = large.data();
      }
      std::size_t n = 0;
      for (char c : written)
        if (c != '"') raw[n++] = c;
      if (!tr::is_pg_value({raw, n})) return false;
      value.assign(raw, n);
      return true;
    }
    case Id::classic:
      break;
  }
  return false;
}

// PostgreSQL's escape form, E'...' with each backslash doubled, is the same value whatever the
// server's standard_conforming_strings says.
bool Target::write_literal(Text& out, std::string_view quoted) const {
  switch (id_) {
    case Id::postgresql:
      if (quoted.find('\\') == std::string_view::npos) return false;
      out += 'E';
      for (char c : quoted) {
        out += c;
        if (c == '\\') out += c;
      }
      return true;
    case Id::classic:
      break;
  }
  return false;
}

bool Target::takes_new_name(std::string_view name) const {
  return !own_names() || find_unquoted(name, '.') == std::string_view::npos;
}

std::string Target::folded(std::string_view name) const {
  switch (id_) {
    case Id::postgresql:
      return tr::pg_folded(name);
    case Id::classic:
      break;
  }
  return std::string(name);
}

}  // namespace relsql
