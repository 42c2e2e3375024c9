/*
 * Opens two shared libraries on demand and forwards calls to them. A Library object opens its
 * library once, fills a table of function pointers and publishes the table only when every
 * function in it was found; a failure is kept with its reason and not tried again. The C functions
 * at the end fetch the table on each call, so the first of them to run triggers the loading, and
 * without a table they do nothing or return a fixed result. load() triggers the same step for
 * libedit and hands out the reason.
 */
#include "cli/libedit.h"

#include <dlfcn.h>
#if RELSQL_HAVE_TINFO
#include <termcap.h>
#endif

#include <atomic>

#ifndef RELSQL_LIBEDIT_SONAME
#define RELSQL_LIBEDIT_SONAME "libedit.so.2"
#endif
#ifndef RELSQL_TINFO_SONAME
#define RELSQL_TINFO_SONAME "libtinfo.so.6"
#endif

namespace relsql::libedit {

namespace {

// A library opened on its first use, once, with its functions looked up.
template <class Functions>
class Library {
 public:
  explicit Library(const char* soname) : soname_(soname) {}

  // The functions; null when the library, or one of them, cannot be loaded.
  const Functions* functions() {
    // The acquire pairs with the release store below: a caller that sees true also sees the filled
    // table.
    if (loaded_.load(std::memory_order_acquire)) return &functions_;
    if (tried_) return nullptr;
    // Set before the attempt, so that a failure is final: later calls return null at once and
    // error_ keeps the first reason.
    tried_ = true;
    // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_LOCAL keeps the
    // library's names from serving other libraries. The handle is never closed, since the pointers
    // in the table must stay valid until the process ends.
    void* lib = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      error_ = why != nullptr ? why : std::string(soname_) + ": cannot be loaded";
      return nullptr;
    }
    const char* missing = functions_.look_up(lib);
    if (missing != nullptr) {
      error_ = std::string(soname_) + ": the library has no function " + missing;
      return nullptr;
    }
    loaded_.store(true, std::memory_order_release);
    return &functions_;
  }
  const std::string& error() const { return error_; }

 private:
  const char* soname_;
  Functions functions_;
  std::atomic<bool> loaded_{false};
  bool tried_ = false;
  std::string error_;
};

// Looks `name` up into `slot`; false when the library lacks it.
template <class F>
bool look_up(void* lib, F& slot, const char* name) {
  // dlsym checks no signature: the type F, taken from the headers, has to fit the library that is
  // loaded.
  slot = reinterpret_cast<F>(::dlsym(lib, name));
  return slot != nullptr;
}

struct EditFunctions {
  decltype(&::el_cursor) el_cursor = nullptr;
  decltype(&::el_end) el_end = nullptr;
  // The variadic functions are typed as Set because the templates in the header overload their
  // names, so decltype(&::el_get) would not name one function.
  Set el_get = nullptr;
  decltype(&::el_gets) el_gets = nullptr;
  decltype(&::el_init) el_init = nullptr;
  decltype(&::el_insertstr) el_insertstr = nullptr;
  decltype(&::el_line) el_line = nullptr;
  decltype(&::el_push) el_push = nullptr;
  Set el_set = nullptr;
  Set el_wset = nullptr;
  HistoryFunction history = nullptr;
  decltype(&::history_end) history_end = nullptr;
  decltype(&::history_init) history_init = nullptr;

  // The name of the first function missing, or null.
  const char* look_up(void* lib) {
// The qualifier is needed because the member look_up hides the template of the same name. #name is
// the symbol asked for, so a member must be spelled exactly as the library's function.
#define RELSQL_LOOK_UP(name) \
  if (!libedit::look_up(lib, name, #name)) return #name;
    RELSQL_LIBEDIT_FUNCTIONS(RELSQL_LOOK_UP)
    return nullptr;
  }
};

Library<EditFunctions> g_edit(RELSQL_LIBEDIT_SONAME);

const EditFunctions* edit() { return g_edit.functions(); }

#if RELSQL_HAVE_TINFO
struct TinfoFunctions {
  decltype(&::tgetent) tgetent = nullptr;
  decltype(&::tgetflag) tgetflag = nullptr;

  const char* look_up(void* lib) {
    RELSQL_TINFO_FUNCTIONS(RELSQL_LOOK_UP)
    return nullptr;
  }
};
#undef RELSQL_LOOK_UP

Library<TinfoFunctions> g_tinfo(RELSQL_TINFO_SONAME);
#endif

}  // namespace

Set el_set() { return edit() != nullptr ? edit()->el_set : nullptr; }
Set el_get() { return edit() != nullptr ? edit()->el_get : nullptr; }
Set el_wset() { return edit() != nullptr ? edit()->el_wset : nullptr; }
HistoryFunction history() { return edit() != nullptr ? edit()->history : nullptr; }

bool load(std::string& error) {
  if (edit() != nullptr) return true;
  error = g_edit.error();
  return false;
}

}  // namespace relsql::libedit

using relsql::libedit::edit;

// The libraries' functions under their own names (C linkage, from their headers' declarations).

int el_cursor(EditLine* el, int n) { return edit() != nullptr ? edit()->el_cursor(el, n) : 0; }

void el_end(EditLine* el) {
  if (edit() != nullptr) edit()->el_end(el);
}

// A count of -1 marks a failed read; 0 would say that the input ended.
const char* el_gets(EditLine* el, int* count) {
  if (edit() != nullptr) return edit()->el_gets(el, count);
  *count = -1;
  return nullptr;
}

EditLine* el_init(const char* prog, FILE* in, FILE* out, FILE* err) {
  return edit() != nullptr ? edit()->el_init(prog, in, out, err) : nullptr;
}

int el_insertstr(EditLine* el, const char* s) {
  return edit() != nullptr ? edit()->el_insertstr(el, s) : -1;
}

const LineInfo* el_line(EditLine* el) { return edit() != nullptr ? edit()->el_line(el) : nullptr; }

void el_push(EditLine* el, const char* s) {
  if (edit() != nullptr) edit()->el_push(el, s);
}

void history_end(History* h) {
  if (edit() != nullptr) edit()->history_end(h);
}

History* history_init() { return edit() != nullptr ? edit()->history_init() : nullptr; }

#if RELSQL_HAVE_TINFO
using relsql::libedit::g_tinfo;

int tgetent(char* bp, const char* name) {
  const auto* f = g_tinfo.functions();
  return f != nullptr ? f->tgetent(bp, name) : -1;
}

int tgetflag(const char* id) {
  const auto* f = g_tinfo.functions();
  return f != nullptr ? f->tgetflag(id) : 0;
}
#endif
