// libedit (and the terminal database, libtinfo), loaded when a terminal first needs the line
// editor (with dlopen), so that a run that reads a file or a pipe maps neither.
//
// cli/libedit.cpp defines the functions that the editor calls under the libraries' own
// names, each calling the library's once it is loaded; the functions with a variable list of
// arguments (el_set, el_get, el_wset, history) are the templates below, which pass their
// arguments on as they are. When a library cannot be loaded, el_init and history_init give
// null, tgetent -1 ("no terminal database"), and the terminal gets plain lines, as it does in a
// build without line editing. Included after <histedit.h>, by cli/editor.cpp only.
#pragma once

#include <histedit.h>

#include <string>

namespace relsql::libedit {

using Set = int (*)(EditLine*, int, ...);
using HistoryFunction = int (*)(History*, HistEvent*, int, ...);

// Null when libedit cannot be loaded.
Set el_set();
Set el_get();
Set el_wset();
// libedit's history(), as the editor is given it (EL_HIST).
HistoryFunction history();

// Loads libedit, once; false, with the dynamic loader's reason, when it cannot be.
bool load(std::string& error);

}  // namespace relsql::libedit

// The functions looked up in each library, X(name) for each; the Debian package's
// dependencies are computed from a program that names them (cmake/loaded_libraries.cpp).
#define RELSQL_LIBEDIT_FUNCTIONS(X)                                                               \
  X(el_cursor) X(el_end) X(el_get) X(el_gets) X(el_init) X(el_insertstr) X(el_line) X(el_push)   \
  X(el_set) X(el_wset) X(history) X(history_end) X(history_init)
#define RELSQL_TINFO_FUNCTIONS(X) X(tgetent) X(tgetflag)

#ifndef RELSQL_LIBEDIT_NAMES_ONLY  // (cmake/loaded_libraries.cpp: the names alone)
// A call with arguments after the operation takes these (a better match than the declarations'
// "..."), so that nothing names libedit's own symbols.
template <class... Args>
int el_set(EditLine* el, int op, Args... args) {
  const relsql::libedit::Set f = relsql::libedit::el_set();
  return f != nullptr ? f(el, op, args...) : -1;
}
template <class... Args>
int el_get(EditLine* el, int op, Args... args) {
  const relsql::libedit::Set f = relsql::libedit::el_get();
  return f != nullptr ? f(el, op, args...) : -1;
}
template <class... Args>
int el_wset(EditLine* el, int op, Args... args) {
  const relsql::libedit::Set f = relsql::libedit::el_wset();
  return f != nullptr ? f(el, op, args...) : -1;
}
template <class... Args>
int history(History* h, HistEvent* ev, int op, Args... args) {
  const relsql::libedit::HistoryFunction f = relsql::libedit::history();
  return f != nullptr ? f(h, ev, op, args...) : -1;
}
#endif
