/*
 * Runs a language server over two file descriptors: framed JSON-RPC messages are read from one,
 * handled one at a time, and answered on the other. Reader cuts the byte stream into message
 * bodies; Server parses each body, checks its envelope and hands it to the request or the
 * notification branch. Open documents sit in a map by URI, each with its text and an analysis that
 * is brought up to date when something asks for it. Edits only mark a document stale and set a
 * deadline; when the input stays quiet until then, the diagnostics go out. The client must send
 * initialize first, and shutdown before exit for a zero status.
 */
#include "lsp/server.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "show/show.h"
#include "os/files.h"
#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/features.h"
#include "lsp/json.h"

namespace relsql::lsp {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// window/showMessage and window/logMessage types.
constexpr int kMessageError = 1, kMessageWarning = 2, kMessageInfo = 3;

constexpr std::string_view kRunCommand = "relsql.run";

// Longer messages are not read (a 1 MB document with every character escaped is well below).
constexpr std::size_t kMaxBody = std::size_t{256} << 20;
// Tested only while the blank line that ends a header has not arrived: up to 8192 buffered bytes
// mean "read more", beyond that the header is refused.
constexpr std::size_t kMaxHeader = 8192;

// Thrown by the handlers at any depth. request() turns it into an error response, notification()
// into a log message, since a notification has no reply to carry it.
struct RpcError {
  int code;
  std::string message;
};

using Clock = std::chrono::steady_clock;

// The framed messages of the input.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  // `quiet` has two senses: from frame() it means that more bytes are needed, from next() that the
  // wait ran out.
  enum class Got { message, bad_frame, end, quiet };

  // The next message's body; `quiet` when nothing came for `timeout_ms` (-1: no limit).
  Got next(std::string& body, std::string& problem, int timeout_ms) {
    // The buffer is tried before the descriptor is polled, because one read can bring several
    // messages. Polling first would leave a whole message waiting until the client sent more.
    for (;;) {
      if (resync_) {  // after a bad header: on from the next "Content-Length"
        const std::size_t at = buf_.find("Content-Length");
        if (at == std::string::npos) {
          // "Content-Length" has 14 characters and may be split between two reads, so the last 16
          // bytes are kept. The rest cannot begin a match and is dropped, which keeps the buffer
          // small while searching.
          if (buf_.size() > 16) buf_.erase(0, buf_.size() - 16);
        } else {
          buf_.erase(0, at);
          resync_ = false;
        }
      }
      if (!resync_) {
        const Got got = frame(body, problem);
        if (got != Got::quiet) return got;
      }
      // Reached only when the buffer holds no whole message. A partial one is reported once:
      // clearing the buffer makes the next call return `end`. While resynchronising, the leftover
      // bytes belong to a frame already reported, so they are dropped without a second error.
      if (ended_) {
        if (!buf_.empty() && !resync_) {
          buf_.clear();
          problem = "the input ends inside a message";
          return Got::bad_frame;
        }
        return Got::end;
      }
      pollfd p{fd_, POLLIN, 0};
      const int n = ::poll(&p, 1, timeout_ms);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return Got::quiet;
      char chunk[65536];
      const ssize_t r = ::read(fd_, chunk, sizeof chunk);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero is the end of the input, and a read error other than the two above counts as the
      // same. The loop goes round once more, so buffered data is looked at before the end is
      // reported.
      if (r <= 0)
        ended_ = true;
      else
        buf_.append(chunk, static_cast<std::size_t>(r));
    }
  }

 private:
  // A whole message at the start of the buffer, a bad header, or `quiet` for more to read.
  Got frame(std::string& body, std::string& problem) {
    // Header and body can arrive in different reads. Once the header is parsed it is erased and
    // its length remembered, so that later calls do not take the start of the body for a header.
    if (!have_length_) {
      const std::size_t end = buf_.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (buf_.size() <= kMaxHeader) return Got::quiet;
        return bad(buf_.size(), "a header longer than " + std::to_string(kMaxHeader) + " bytes",
                   problem);
      }
      std::optional<std::size_t> length;
      // Goes through the header lines in front of the blank line. For "Content-Length: 5" followed
      // by the blank line, `end` is 17, the one line is bytes 0 to 17, and 21 bytes are erased
      // before the body.
      for (std::size_t from = 0; from < end;) {
        std::size_t eol = buf_.find("\r\n", from);
        if (eol > end) eol = end;
        const std::string_view line = std::string_view(buf_).substr(from, eol - from);
        from = eol + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
          return bad(end + 4, "a header line without a name and \":\"", problem);
        std::string name(line.substr(0, colon));
        // Header names compare without regard to case. Only ASCII letters are changed, so the
        // locale plays no part.
        for (char& c : name)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (name == "content-length") {
          std::size_t n = 0;
          // Twelve digits at most keep n below 10^12, which a 64-bit size_t holds easily, so the
          // comparison with kMaxBody sees the number as written. An empty value, a sign or an
          // inner space is refused.
          bool ok = !value.empty() && value.size() <= 12;
          for (char c : value) {
            if (c < '0' || c > '9') ok = false;
            else n = n * 10 + static_cast<std::size_t>(c - '0');
          }
          if (!ok) return bad(end + 4, "Content-Length is not a number of bytes", problem);
          // Only the header is dropped here. The oversized body is passed over as it arrives by
          // the search for the next "Content-Length", without being collected.
          if (n > kMaxBody) return bad(end + 4, "a message longer than 256 MiB", problem);
          // Other headers, such as Content-Type, are accepted and ignored. When the length is
          // given twice, the later one counts.
          length = n;
        }
      }
      if (!length) return bad(end + 4, "a message without Content-Length", problem);
      buf_.erase(0, end + 4);
      have_length_ = true;
      length_ = *length;
    }
    // have_length_ stays set, so the next call comes straight back to this test with more bytes in
    // the buffer.
    if (buf_.size() < length_) return Got::quiet;
    body.assign(buf_, 0, length_);
    // Bytes after the body stay, as they are the start of the next message.
    buf_.erase(0, length_);
    have_length_ = false;
    return Got::message;
  }

  // Drops the first `drop` bytes and starts the search for the next header. Each bad frame is thus
  // reported once, and reading goes on instead of ending the session.
  Got bad(std::size_t drop, std::string why, std::string& problem) {
    buf_.erase(0, drop);
    resync_ = true;
    problem = std::move(why);
    return Got::bad_frame;
  }

  int fd_;
  std::string buf_;
  bool ended_ = false;
  bool resync_ = false;
  bool have_length_ = false;
  std::size_t length_ = 0;
};

// The reference points into `object`, so it is good only as long as the parsed message lives. A
// member of the wrong type is treated like a missing one.
const Json& member(const Json& object, std::string_view key, Json::Type type) {
  const Json* j = object.find(key);
  if (j == nullptr || !j->is(type))
    throw RpcError{kInvalidParams, "the parameters need \"" + std::string(key) + "\""};
  return *j;
}

// integer() gives nothing for 1.5 or 1e2, so these are refused together with negative numbers.
// That makes the casts to size_t keep their values.
Place place_of(const Json& position) {
  const auto line = member(position, "line", Json::Type::number).integer();
  const auto character = member(position, "character", Json::Type::number).integer();
  if (!line || !character || *line < 0 || *character < 0)
    throw RpcError{kInvalidParams, "a position's line and character are numbers from 0"};
  return {static_cast<std::size_t>(*line), static_cast<std::size_t>(*character)};
}

// Whatever alters the text or the language must clear both flags; otherwise requests would be
// answered from the old analysis and the client would keep old diagnostics.
struct Open {
  Document doc;
  Analysis analysis;
  bool analysed = false;   // the analysis is of the text as it is
  bool published = false;  // the diagnostics of the text as it is have gone out
};

// Everything runs on the caller's thread, one message to its end before the next is read, so the
// members need no locks. A slow statement or connection holds up the messages behind it.
class Server {
 public:
  Server(int in, int out, ServerOptions options)
      : reader_(in), out_(out), options_(std::move(options)) {
    // The options given at the start are the defaults; the client's settings later replace just
    // the fields they name. Nothing is connected or loaded until configure() runs after
    // initialize.
    settings_.extended = options_.extended;
    settings_.target = options_.target;
    settings_.schema = options_.schema_file;
    settings_.database = options_.conninfo;
  }

  int run() {
    for (;;) {
      int timeout = -1;
      // Without a deadline the wait has no limit. With one 180 ms ahead the timeout is 180; one
      // already past gives 0, so input that is ready is still handled before the diagnostics are
      // sent.
      if (deadline_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
        timeout = static_cast<int>(std::max<long long>(0, left.count()));
      }
      std::string body, problem;
      switch (reader_.next(body, problem, timeout)) {
        case Reader::Got::quiet:
          // poll can time out only when a deadline set the timeout, so this means that the client
          // has paused after an edit.
          publish_all();
          continue;
        case Reader::Got::end:
          // The input's end and "exit" give the same status: 0 when a shutdown request came
          // before, else 1.
          return shut_down_ ? 0 : 1;
        case Reader::Got::bad_frame:
          // The id of an unreadable message is unknown, so the reply carries a null id.
          error(nullptr, kParseError, "Parse error: " + problem);
          continue;
        case Reader::Got::message:
          break;
      }
      handle(body);
      if (exit_) return shut_down_ ? 0 : 1;
    }
  }

 private:
  // ---- Messages out.

  void send(const Json& message) {
    const std::string body = message.dump();
    // The length counts the body's bytes, not its characters, which is what the framing asks for
    // when the text is not ASCII.
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // write may take only part of the frame, so the loop goes on from `done`. Stopping early would
    // put the next frame in the middle of this one.
    for (std::size_t done = 0; done < frame.size();) {
      const ssize_t n = ::write(out_, frame.data() + done, frame.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw WriteError("the client's output cannot be written");
      done += static_cast<std::size_t>(n);
    }
  }

  void result(const Json& id, Json value) {
    Json m = Json::object();
    m.set("jsonrpc", "2.0");
    m.set("id", id);
    m.set("result", std::move(value));
    send(m);
  }

  void error(const Json& id, int code, std::string message) {
    Json e = Json::object();
    e.set("code", code);
    e.set("message", std::move(message));
    Json m = Json::object();
    m.set("jsonrpc", "2.0");
    m.set("id", id);
    m.set("error", std::move(e));
    send(m);
  }

  // No id is set, which is what tells the client that no reply is expected.
  void notify(std::string_view method, Json params) {
    Json m = Json::object();
    m.set("jsonrpc", "2.0");
    m.set("method", method);
    m.set("params", std::move(params));
    send(m);
  }

  void show(int type, std::string message, bool log = false) {
    Json p = Json::object();
    p.set("type", type);
    p.set("message", std::move(message));
    notify(log ? "window/logMessage" : "window/showMessage", std::move(p));
  }

  // ---- Messages in.

  void handle(const std::string& body) {
    std::string problem;
    const std::optional<Json> message = parse_json(body, problem);
    if (!message) return error(nullptr, kParseError, "Parse error: " + problem);
    if (!message->is(Json::Type::object))
      return error(nullptr, kInvalidRequest, "Invalid Request: a message is a JSON object");
    const Json* id = message->find("id");
    // An id is usable when it is a string or a number written as an integer. Null, 1.5 or an
    // object is not, and errors that arise before the id check below are then sent with a null id.
    const bool id_ok = id != nullptr && (id->is(Json::Type::string) ||
                                         (id->is(Json::Type::number) && id->integer()));
    const Json no_id;
    const Json& reply_to = id_ok ? *id : no_id;
    const Json* version = message->find("jsonrpc");
    if (version == nullptr || !version->is(Json::Type::string) || version->string() != "2.0")
      return error(reply_to, kInvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"");
    const Json* method = message->find("method");
    if (method == nullptr) {
      // Replies have an id but no method. They are dropped, for answering one with an error would
      // be answering an answer.
      if (id != nullptr && (message->find("result") || message->find("error"))) return;  // a reply
      return error(reply_to, kInvalidRequest, "Invalid Request: a request needs a method");
    }
    if (!method->is(Json::Type::string))
      return error(reply_to, kInvalidRequest, "Invalid Request: the method is a string");
    if (id != nullptr && !id_ok)
      return error(nullptr, kInvalidRequest, "Invalid Request: an id is an integer or a string");
    static const Json kNoParams = Json::object();
    const Json* params = message->find("params");
    if (params != nullptr && !params->is(Json::Type::object) && !params->is(Json::Type::array)) {
      // A notification with bad params is dropped in silence, since it has no id to answer to.
      if (id != nullptr) error(*id, kInvalidRequest, "Invalid Request: params is an object or an array");
      return;
    }
    // With an empty object in place of missing params, the handlers report the member they lack
    // through member() and need no null test.
    if (params == nullptr) params = &kNoParams;
    if (id != nullptr)
      request(*id, method->string(), *params);
    else
      notification(method->string(), *params);
  }

  void request(const Json& id, const std::string& method, const Json& params) {
    // Tested before the initialize check, so after shutdown even "initialize" is refused.
    if (shut_down_)
      return error(id, kInvalidRequest, "Invalid Request: the server has been shut down");
    if (!initialized_ && method != "initialize")
      return error(id, kServerNotInitialized, "the server has not been initialized");
    try {
      Json answer;
      if (method == "initialize") {
        if (initialized_) throw RpcError{kInvalidRequest, "Invalid Request: initialize was sent twice"};
        answer = initialize(params);
        // The result goes out before configure(), which may connect to a database, read a file and
        // send notifications. The client need not wait for these to learn the capabilities.
        result(id, std::move(answer));
        configure();
        return;
      }
      if (method == "shutdown") {
        // Only marks the state; `answer` stays null, which is the reply. The loop runs on until
        // "exit" or the end of the input.
        shut_down_ = true;
      } else if (method == "textDocument/hover") {
        // A null pointer means that the document is not open; the answer is then null rather than
        // an error. The position is still checked, so malformed parameters fail either way.
        Open* o = document(params);
        const Place at = place_of(member(params, "position", Json::Type::object));
        if (o != nullptr) answer = hover(o->doc, analysed(*o), at, markdown_);
      } else if (method == "textDocument/completion") {
        Open* o = document(params);
        const Place at = place_of(member(params, "position", Json::Type::object));
        if (o != nullptr) answer = completion(o->doc, analysed(*o), at);
      } else if (method == "textDocument/documentSymbol") {
        Open* o = document(params);
        if (o != nullptr)
          answer = symbols(o->doc, analysed(*o), hierarchical_symbols_,
                           member(member(params, "textDocument", Json::Type::object), "uri",
                                  Json::Type::string).string());
      } else if (method == "textDocument/codeLens") {
        // Set to an array first, so that a client gets an empty list, not null, when there is no
        // database or the document is not open.
        Open* o = document(params);
        answer = Json::array();
        if (o != nullptr && database_)
          answer = code_lenses(*o, member(member(params, "textDocument", Json::Type::object), "uri",
                                          Json::Type::string).string());
      } else if (method == "workspace/executeCommand") {
        answer = execute(params);
      } else {
        throw RpcError{kMethodNotFound, "Method not found: " + method};
      }
      result(id, std::move(answer));
    } catch (const RpcError& e) {
      error(id, e.code, e.message);
    } catch (const WriteError&) {
      // Passed on to serve(). Treating it as an internal error would try to write once more to an
      // output that has just failed.
      throw;
    } catch (const std::exception& e) {
      error(id, kInternalError, std::string("Internal error: ") + e.what());
    }
  }

  void notification(const std::string& method, const Json& params) {
    // Obeyed in every state, even before initialize, so that a client can always end the server.
    if (method == "exit") {
      exit_ = true;
      return;
    }
    if (!initialized_ || shut_down_) return;  // dropped, as the protocol has it
    try {
      if (method == "textDocument/didOpen") {
        const Json& item = member(params, "textDocument", Json::Type::object);
        const std::string& uri = member(item, "uri", Json::Type::string).string();
        const auto version = member(item, "version", Json::Type::number).integer();
        // Opening a URI that is already in the map reuses its entry and replaces the text.
        Open& o = docs_[uri];
        o.doc.assign(member(item, "text", Json::Type::string).string(), version.value_or(0));
        o.analysis.set_language(language_);
        o.analysed = o.published = false;
        publish(uri, o);  // at once: nothing is typed yet
      } else if (method == "textDocument/didChange") {
        change(params);
      } else if (method == "textDocument/didClose") {
        const std::string& uri =
            member(member(params, "textDocument", Json::Type::object), "uri", Json::Type::string).string();
        // The empty list makes the client remove the diagnostics it still shows. A document that
        // was not open gets no such message.
        if (docs_.erase(uri) > 0) {
          Json p = Json::object();
          p.set("uri", uri);
          p.set("diagnostics", Json::array());
          notify("textDocument/publishDiagnostics", std::move(p));
        }
      } else if (method == "workspace/didChangeConfiguration") {
        if (const Json* s = params.find("settings"); s != nullptr && s->is(Json::Type::object)) {
          // Takes both {"relsql": {"extended": false}} and {"extended": false}: the inner object
          // is used when there is one, else the settings object itself.
          const Json* ours = s->find("relsql");
          take_settings(ours != nullptr && ours->is(Json::Type::object) ? *ours : *s);
          configure();
        }
      }
      // Anything else ("initialized", "$/cancelRequest", "$/setTrace", didSave, ...) asks
      // nothing of this server.
    } catch (const RpcError& e) {
      // Logged instead of shown, so a stream of bad notifications does not fill the client's
      // screen with messages.
      show(kMessageWarning, "relsql: " + method + ": " + e.message, true);
    }
  }

  // ---- The lifecycle.

  Json initialize(const Json& params) {
    initialized_ = true;
    if (const Json* f = at(params, {"capabilities", "textDocument", "hover", "contentFormat"});
        f != nullptr && f->is(Json::Type::array)) {
      // A client that lists its formats must name markdown to get it: ["plaintext"] turns it off.
      // Without a list the default, true, stands.
      markdown_ = false;
      for (const Json& k : f->items())
        if (k.is(Json::Type::string) && k.string() == "markdown") markdown_ = true;
    }
    if (const Json* h = at(params, {"capabilities", "textDocument", "documentSymbol",
                                    "hierarchicalDocumentSymbolSupport"}))
      hierarchical_symbols_ = h->is(Json::Type::boolean) && h->boolean();
    // The root is needed before configure(), which resolves a relative schema path against it. The
    // first workspace folder serves only when rootUri gave no path.
    if (const Json* root = params.find("rootUri"); root != nullptr && root->is(Json::Type::string))
      root_ = file_path(root->string());
    if (const Json* folders = params.find("workspaceFolders");
        root_.empty() && folders != nullptr && folders->is(Json::Type::array) && !folders->items().empty())
      if (const Json* uri = folders->items()[0].find("uri"); uri != nullptr && uri->is(Json::Type::string))
        root_ = file_path(uri->string());
    if (const Json* o = params.find("initializationOptions"); o != nullptr && o->is(Json::Type::object))
      take_settings(*o);

    Json sync = Json::object();
    sync.set("openClose", true);
    // change() applies ranges as well as whole texts, so incremental edits can be promised here.
    sync.set("change", 2);  // incremental
    Json completion = Json::object();
    Json triggers = Json::array();
    for (const char* t : {"(", ",", ".", ":"}) triggers.push(t);
    completion.set("triggerCharacters", std::move(triggers));
    Json caps = Json::object();
    caps.set("positionEncoding", "utf-16");
    caps.set("textDocumentSync", std::move(sync));
    caps.set("hoverProvider", true);
    caps.set("completionProvider", std::move(completion));
    caps.set("documentSymbolProvider", true);
    // Depends on whether connecting is possible, not on a database being set: one may come later
    // with the settings. Until then the code lens list is empty.
    if (options_.connect) {  // a statement runs on the database, when one is given
      Json lens = Json::object();
      lens.set("resolveProvider", false);
      caps.set("codeLensProvider", std::move(lens));
      Json commands = Json::array();
      commands.push(kRunCommand);
      Json execute = Json::object();
      execute.set("commands", std::move(commands));
      caps.set("executeCommandProvider", std::move(execute));
    }
    Json info = Json::object();
    info.set("name", "relsql");
    if (!options_.version.empty()) info.set("version", options_.version);
    Json r = Json::object();
    r.set("capabilities", std::move(caps));
    r.set("serverInfo", std::move(info));
    return r;
  }

  // What has been asked for. What is in force is kept apart in language_ and conninfo_, and
  // configure() brings the two together.
  struct Wanted {
    bool extended = true;
    Target target = Target::classic;
    std::string schema;
    std::string database;
  };

  // initializationOptions or settings: {"extended": true, "target": "classic", "schema":
  // "FILE", "database": "CONNINFO"}, each optional.
  void take_settings(const Json& s) {
    // A setting of the wrong type leaves the former value and sends a warning; the other settings
    // in the same object are still taken.
    if (const Json* e = s.find("extended")) {
      if (e->is(Json::Type::boolean)) settings_.extended = e->boolean();
      else show(kMessageWarning, "relsql: the setting \"extended\" is true or false");
    }
    if (const Json* t = s.find("target")) {
      std::optional<Target> named;
      if (t->is(Json::Type::string)) named = Target::named(t->string());
      if (named)
        settings_.target = *named;
      else
        show(kMessageWarning, "relsql: the setting \"target\" is " + Target::names("\""));
    }
    // Null clears the field, while a missing key leaves it. So {"schema": null} gives up the
    // schema file, and configure() can fall back on the database's schema.
    for (auto [key, field] : {std::pair{"schema", &Wanted::schema}, std::pair{"database", &Wanted::database}})
      if (const Json* v = s.find(key)) {
        if (v->is(Json::Type::string)) settings_.*field = v->string();
        else if (v->is(Json::Type::null)) (settings_.*field).clear();
        else show(kMessageWarning, std::string("relsql: the setting \"") + key + "\" is a string");
      }
  }

  // The language and the schema from the settings; every open document read again.
  void configure() {
    // Built from nothing each time, so a schema that is no longer wanted does not linger from the
    // last configuration.
    Language language;
    language.extended = settings_.extended;
    language.target = settings_.target;
    // The connection is replaced only when its string changes; a new "target", for instance, keeps
    // it. The string is recorded before connecting, so a failed attempt is not repeated while it
    // stays the same.
    if (settings_.database != conninfo_) {
      database_.reset();
      database_schema_.reset();
      conninfo_ = settings_.database;
      if (!conninfo_.empty()) {
        if (!options_.connect) {
          show(kMessageError, "relsql: a database needs a relsql built with libpq");
        } else {
          std::string why;
          database_ = options_.connect(conninfo_, why);
          if (!database_)
            show(kMessageError, "relsql: the database cannot be reached: " + why);
          else
            database_schema_ = std::make_shared<const Schema>(database_->schema());
        }
      }
    }
    // The file is read again on each configuration, even under the same name, so edits to it are
    // picked up then.
    if (!settings_.schema.empty()) {
      std::string path = settings_.schema;
      // With the root "/work/app", "db/schema.sql" becomes "/work/app/db/schema.sql". Without a
      // root, the path is taken from the process's working directory.
      if (path.front() != '/' && !root_.empty()) path = root_ + "/" + path;
      std::string text, why;
      const bool read = read_whole(path, text) == 0;
      std::optional<Schema> schema;
      if (read) schema = parse_schema(text, why);
      if (!read)
        show(kMessageError, "relsql: the schema file " + path + " cannot be read");
      else if (!schema)
        show(kMessageError, "relsql: " + path + ": " + why);
      else
        language.schema = std::make_shared<const Schema>(std::move(*schema));
    }
    // A schema file that loads takes precedence over the database. When it is not set, or fails to
    // load, the database's schema is used, and this too may be null.
    if (!language.schema) language.schema = database_schema_;
    language_ = language;
    // A new language can change the problems in every text, so all open documents are analysed and
    // published at once instead of waiting for the quiet time.
    for (auto& [uri, o] : docs_) {
      o.analysis.set_language(language_);
      o.analysed = o.published = false;
      publish(uri, o);
    }
  }

  // ---- Documents.

  Open* document(const Json& params) {
    const std::string& uri =
        member(member(params, "textDocument", Json::Type::object), "uri", Json::Type::string).string();
    const auto it = docs_.find(uri);
    // Map entries do not move when others are added, so the pointer holds until this document is
    // closed.
    return it == docs_.end() ? nullptr : &it->second;
  }

  // Handlers must get the analysis through here. The first one after an edit pays for the update;
  // later ones, the publishing included, share it until the flag is cleared.
  const Analysis& analysed(Open& o) {
    if (!o.analysed) {
      o.analysis.update(o.doc.text());
      o.analysed = true;
    }
    return o.analysis;
  }

  void change(const Json& params) {
    const Json& id = member(params, "textDocument", Json::Type::object);
    const std::string& uri = member(id, "uri", Json::Type::string).string();
    const auto it = docs_.find(uri);
    if (it == docs_.end()) throw RpcError{kInvalidParams, uri + " is not open"};
    Open& o = it->second;
    const long long version = member(id, "version", Json::Type::number).integer().value_or(0);
    // Changes apply in order, each range counted in the text the one before left. With "abc",
    // inserting "X" at 0 and then deleting 3 to 4 gives "Xabc" and "Xab", so offsets must be
    // computed inside the loop.
    for (const Json& c : member(params, "contentChanges", Json::Type::array).items()) {
      const std::string& text = member(c, "text", Json::Type::string).string();
      if (const Json* r = c.find("range"); r != nullptr && r->is(Json::Type::object)) {
        const std::size_t from = o.doc.offset(place_of(member(*r, "start", Json::Type::object)));
        const std::size_t to = o.doc.offset(place_of(member(*r, "end", Json::Type::object)));
        // An end before the start becomes an empty range: offsets 7 and 4 insert at 7 and remove
        // nothing.
        o.doc.replace(from, std::max(from, to), text, version);
      } else {
        o.doc.assign(text, version);
      }
    }
    o.analysed = o.published = false;
    // Each edit moves the deadline on, so diagnostics come quiet_ms after the last one and not
    // while typing continues. One deadline serves all documents.
    deadline_ = Clock::now() + std::chrono::milliseconds(options_.quiet_ms);
  }

  void publish(const std::string& uri, Open& o) {
    Json p = Json::object();
    p.set("uri", uri);
    // Tells the client which text the diagnostics belong to, so it can recognise those of an older
    // one.
    p.set("version", o.doc.version());
    p.set("diagnostics", diagnostics(o.doc, analysed(o)));
    notify("textDocument/publishDiagnostics", std::move(p));
    o.published = true;
  }

  void publish_all() {
    // Without this the deadline would stay in the past and run() would poll with a timeout of 0
    // again and again.
    deadline_.reset();
    for (auto& [uri, o] : docs_)
      if (!o.published) publish(uri, o);
  }

  // ---- Running statements.

  Json code_lenses(Open& o, const std::string& uri) {
    const Analysis& a = analysed(o);
    Json lenses = Json::array();
    for (const Statement& s : a.statements()) {
      // Statements without tokens or without a tree have nothing to run.
      if (s.tokens == 0 || s.result->trees.empty()) continue;
      bool failed = false;
      // Warnings do not stop a statement from getting its lens; one error does.
      for (const Problem& p : s.result->problems) failed = failed || p.error;
      if (failed) continue;
      const ScannedToken& head = a.tokens()[s.first_token];
      Json args = Json::array();
      // The URI and the position of the first token are just the two arguments that execute()
      // takes, so the client sends them back unchanged and the statement is found again from them.
      args.push(uri);
      Json position = Json::object();
      const Place p = o.doc.place(head.begin);
      position.set("line", p.line);
      position.set("character", p.character);
      args.push(std::move(position));
      Json command = Json::object();
      command.set("title", "Run on the database");
      command.set("command", kRunCommand);
      command.set("arguments", std::move(args));
      Json lens = Json::object();
      // Covers the first token only, which puts the lens at the statement's first word even when
      // the statement runs over many lines.
      lens.set("range", range(o.doc, {head.begin, head.end}));
      lens.set("command", std::move(command));
      lenses.push(std::move(lens));
    }
    return lenses;
  }

  // relsql.run [uri, position]: the statement there on the database; its rows as text.
  Json execute(const Json& params) {
    const std::string& command = member(params, "command", Json::Type::string).string();
    if (command != kRunCommand) throw RpcError{kInvalidParams, "unknown command " + command};
    const Json* args = params.find("arguments");
    // Checked here because the arguments come as an array, which member() cannot look into by
    // name.
    if (args == nullptr || !args->is(Json::Type::array) || args->items().size() != 2 ||
        !args->items()[0].is(Json::Type::string) || !args->items()[1].is(Json::Type::object))
      throw RpcError{kInvalidParams, "relsql.run takes a document's URI and a position"};
    if (!database_) throw RpcError{kInvalidRequest, "no database is given (the setting \"database\")"};
    const auto it = docs_.find(args->items()[0].string());
    if (it == docs_.end()) throw RpcError{kInvalidParams, args->items()[0].string() + " is not open"};
    Open& o = it->second;
    const Analysis& a = analysed(o);
    const std::size_t off = o.doc.offset(place_of(args->items()[1]));
    const std::size_t si = a.statement_at(off);
    // statement_at() gives the largest size_t for no statement. That test must come first, as the
    // index would be out of range in the second.
    if (si == static_cast<std::size_t>(-1) || a.statements()[si].tokens == 0)
      throw RpcError{kInvalidParams, "there is no statement there"};
    const Statement& s = a.statements()[si];
    const ScannedToken& head = a.tokens()[s.first_token];
    // A view into the document's own text, without a copy. It holds because nothing changes the
    // document before this method returns.
    const std::string_view text = std::string_view(o.doc.text()).substr(s.bytes.begin, s.bytes.end - s.bytes.begin);
    // Places count lines from 0 and people from 1, hence the 1 added. The text passed starts at
    // the first token: with the statement at byte 10 and its token at 14, four bytes are left out.
    std::string out = statement_line({}, o.doc.place(head.begin).line + 1,
                                     text.substr(head.begin - s.bytes.begin));
    const std::string sql = postgresql_query(text, language_);
    // An empty translation is reported in the output, not as an error, so the client still gets a
    // result to show.
    if (sql.empty())
      out += "not run: the statement does not translate to a query for PostgreSQL\n";
    else
      out += database_->run(sql);
    // The text goes to the client's log as well as into the reply, for clients that do not display
    // a command's result.
    show(kMessageInfo, out, true);
    return out;
  }

  Reader reader_;
  int out_;
  ServerOptions options_;
  Wanted settings_;
  std::string root_;  // the workspace's folder, for a schema file named relative to it
  bool initialized_ = false, shut_down_ = false, exit_ = false;
  bool markdown_ = true, hierarchical_symbols_ = false;
  Language language_;
  std::string conninfo_;
  std::unique_ptr<DatabaseLink> database_;
  // Kept beside the connection so that later configurations can fall back on it without asking the
  // database again.
  std::shared_ptr<const Schema> database_schema_;
  std::map<std::string, Open> docs_;
  // Empty when no diagnostics are waiting for a pause in the edits.
  std::optional<Clock::time_point> deadline_;
};

}  // namespace

// Returns the status for the process to end with. A client that stops reading ends the server with
// 1, even after a shutdown request.
int serve(int in, int out, ServerOptions options) {
  try {
    return Server(in, out, std::move(options)).run();
  } catch (const WriteError&) {
    return 1;  // the client has gone
  }
}

}  // namespace relsql::lsp
