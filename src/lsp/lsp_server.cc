// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/lsp_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/lsp_features.h"
#include "lsp/lsp_transport.h"
#include "lsp/lsp_workspace.h"
#include "platform/protocol_stream.h"
#include "utils/stderr_print.h"

using json = nlohmann::json;

namespace {

// Error codes of JSON-RPC and of the protocol.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int INTERNAL_ERROR = -32603;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_CANCELLED = -32800;

// One item handed from the reading thread to the server. The body is set only for message and the
// error only for malformed; ended and cut carry neither, and one of them is the last item the
// reader pushes.
struct incoming_t {
  enum kind_t { message, malformed, ended, cut } kind = message;
  json body;
  std::string error;
};

// The messages the reading thread has taken and the server not yet.
class inbox_t {
public:
  void push(incoming_t in) {
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(std::move(in));
    ready.notify_one();
  }
  // The messages of one read at once, and whether bytes of a message not yet
  // whole are left over (more of it is on its way).
  void push_read(std::vector<incoming_t>& read, bool partial) {
    // The messages and the flag change under one lock, so quiet() cannot see the flag cleared
    // before the messages it covered are in the queue.
    std::lock_guard<std::mutex> lock(mutex);
    for (incoming_t& in : read) queue.push_back(std::move(in));
    reading = partial;
    // A read that completes no message wakes nobody: the server goes on waiting in pop().
    if (!read.empty()) ready.notify_one();
  }
  // Called once bytes are in hand and before they are parsed, so quiet() is false from here until
  // push_read() settles the flag.
  void start_reading() {
    std::lock_guard<std::mutex> lock(mutex);
    reading = true;
  }
  // True when no message waits and none is on its way: the client is quiet.
  bool quiet() {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.empty() && !reading;
  }
  incoming_t pop() {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is tested before sleeping and after each wake-up, so a message pushed before
    // the wait, or a spurious wake-up, does no harm.
    ready.wait(lock, [this] { return !queue.empty(); });
    incoming_t in = std::move(queue.front());
    queue.pop_front();
    return in;
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.empty();
  }
  // Ids are kept as dumped JSON, which keeps the number 7 (7) apart from the text "7" (with its
  // quotes). take_cancelled() has to be given the same form.
  void cancel(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    cancelled.insert(id);
  }
  bool take_cancelled(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    // The erase both tests the mark and uses it up, so a later request with the same id is not
    // cancelled by it.
    return cancelled.erase(id) > 0;
  }

private:
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<incoming_t> queue;
  std::set<std::string> cancelled;
  bool reading = false;  // the reader holds bytes it has not turned into messages yet
};

// Reads frames until the stream ends or the reader is woken.
void read_frames(protocol_stream_t& stream, inbox_t& inbox) {
  frame_reader_t frames;
  char buffer[65536];
  for (;;) {
    int64_t n = stream.read_some(buffer, sizeof buffer);
    // The result of stream.wake(): the server has already left its loop, so no end is pushed.
    if (n == -2) return;
    if (n <= 0) {
      // Only a stream that ends (0) with part of a frame held counts as cut. Another negative
      // result is pushed as ended, the same as an end between two frames.
      bool partial = n == 0 && frames.holds_partial();
      inbox.push(incoming_t{partial ? incoming_t::cut : incoming_t::ended, nullptr, std::string()});
      return;
    }
    inbox.start_reading();
    // One read may bring several frames, or only a piece of one; the loop below takes out the
    // whole ones and leaves the rest in frames for the next read.
    frames.feed(buffer, static_cast<size_t>(n));
    std::vector<incoming_t> read;
    for (;;) {
      std::string body, error;
      frame_reader_t::result_t r = frames.next(body, error);
      if (r == frame_reader_t::result_t::need_more) break;
      if (r == frame_reader_t::result_t::bad_header) {
        // A bad header becomes an error reply and the loop goes on, so next() must have moved past
        // that header or this would never end.
        read.push_back(incoming_t{incoming_t::malformed, nullptr, error});
        continue;
      }
      // With exceptions turned off, bad JSON comes back as a discarded value. A throw here would
      // leave the thread's function and end the process.
      json message = json::parse(body, nullptr, false);
      if (message.is_discarded()) {
        read.push_back(incoming_t{incoming_t::malformed, nullptr, "the message is not JSON"});
        continue;
      }
      // A cancellation is noted here, ahead of the queue. If request 5 still waits when its
      // cancellation is read, the server finds the mark on reaching the request; taken in queue
      // order, the cancellation would come after the answer. The message is still queued below,
      // where its handler ignores it.
      if (message.is_object() && message.value("method", json()) == "$/cancelRequest" && message.contains("params") &&
          message["params"].is_object() && message["params"].contains("id")) {
        inbox.cancel(message["params"]["id"].dump());
      }
      read.push_back(incoming_t{incoming_t::message, std::move(message), std::string()});
    }
    inbox.push_read(read, frames.holds_partial());
  }
}

// The server's state belongs to the thread that calls run() and has no lock of its own; the inbox
// and the stream are what it shares with the reading thread.
class server_t {
public:
  server_t(protocol_stream_t& stream, inbox_t& messages) : out(stream), inbox(messages) {}
  int run();

private:
  using handler_t = json (server_t::*)(const json& params);
  // A row of the dispatch table. take() runs the handler only if the request flag agrees with
  // whether the message has an id.
  struct method_t {
    const char* name;
    handler_t handler;
    bool request;  // answered; a notification is not
  };
  static const method_t METHODS[];

  void send(const json& message);
  void respond_error(const json& id, int code, const std::string& message);
  void notify(const char* method, json params) { send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}); }
  // False when the loop ends.
  bool take(const incoming_t& in);
  void check_and_publish();

  json initialize(const json& params);
  json initialized(const json&) { return nullptr; }
  // Only sets the flag: the loop keeps running until exit or the end of the stream, and run() uses
  // the flag for the exit status.
  json shutdown(const json&) {
    shut_down = true;
    return nullptr;
  }
  json exit_now(const json&) {
    exiting = true;
    return nullptr;
  }
  json did_open(const json& params);
  json did_change(const json& params);
  json did_close(const json& params);
  json did_save(const json&) { return nullptr; }
  json did_change_watched(const json& params);
  json ignore(const json&) { return nullptr; }
  json document_symbol(const json& p) { return document_symbols(ws, p); }
  json workspace_symbol(const json& p) { return workspace_symbols(ws, p); }
  json go_to_definition(const json& p) { return definition(ws, p); }
  json find_references(const json& p) { return references(ws, p); }
  json hover_info(const json& p) { return hover(ws, p); }
  json complete(const json& p) { return completion(ws, p); }
  json code_action(const json& p) { return code_actions(ws, p); }

  protocol_stream_t& out;
  inbox_t& inbox;
  workspace_t ws;
  // Set by the initialize request, not by the initialized notification. Until then other requests
  // are refused and no check is run.
  bool initialized_seen = false;
  bool shut_down = false;
  bool exiting = false;
  std::set<std::string> published;  // files whose diagnostics the client holds
  bool progress_supported = false;     // the client takes work-done progress
  int progress_tokens = 0;
  // A check of at least this many files is shown as progress.
  static constexpr size_t PROGRESS_FILES = 20;
};

// A new method needs a row here to be reachable. What a notification's handler returns is dropped.
const server_t::method_t server_t::METHODS[] = {
    {"initialize", &server_t::initialize, true},
    {"initialized", &server_t::initialized, false},
    {"shutdown", &server_t::shutdown, true},
    {"exit", &server_t::exit_now, false},
    {"textDocument/didOpen", &server_t::did_open, false},
    {"textDocument/didChange", &server_t::did_change, false},
    {"textDocument/didClose", &server_t::did_close, false},
    {"textDocument/didSave", &server_t::did_save, false},
    {"workspace/didChangeWatchedFiles", &server_t::did_change_watched, false},
    {"workspace/didChangeConfiguration", &server_t::ignore, false},
    {"$/cancelRequest", &server_t::ignore, false},
    {"$/setTrace", &server_t::ignore, false},
    {"textDocument/documentSymbol", &server_t::document_symbol, true},
    {"workspace/symbol", &server_t::workspace_symbol, true},
    {"textDocument/definition", &server_t::go_to_definition, true},
    {"textDocument/references", &server_t::find_references, true},
    {"textDocument/hover", &server_t::hover_info, true},
    {"textDocument/completion", &server_t::complete, true},
    {"textDocument/codeAction", &server_t::code_action, true},
};

void server_t::send(const json& message) {
  // Invalid UTF-8 in a string, which may come from file text or a path, is replaced in the output;
  // the default handling would throw and lose the message.
  std::string frame = frame_message(message.dump(-1, ' ', false, json::error_handler_t::replace));
  // A client that is gone is noticed when its stream ends.
  out.write_all(frame.data(), frame.size());
}

void server_t::respond_error(const json& id, int code, const std::string& message) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", json{{"code", code}, {"message", message}}}});
}

json server_t::initialize(const json& params) {
  initialized_seen = true;
  if (params.contains("capabilities") && params["capabilities"].is_object()) {
    const json& caps = params["capabilities"];
    progress_supported = caps.contains("window") && caps["window"].is_object() &&
                         caps["window"].value("workDoneProgress", false);
  }
  // The sources are tried from newest to oldest, each only when those before gave no folder. The
  // last, rootPath, is a plain path and is not decoded as a URI.
  std::vector<std::string> folders;
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
    for (const json& f : params["workspaceFolders"]) folders.push_back(uri_to_path(f.value("uri", std::string())));
  }
  if (folders.empty() && params.contains("rootUri") && params["rootUri"].is_string()) {
    folders.push_back(uri_to_path(params["rootUri"].get<std::string>()));
  }
  if (folders.empty() && params.contains("rootPath") && params["rootPath"].is_string()) {
    folders.push_back(params["rootPath"].get<std::string>());
  }
  for (const std::string& f : folders) {
    if (!f.empty()) ws.add_folder(f);
  }
  // What is promised here must match METHODS and the handlers. Change kind 2 means edits arrive as
  // ranges, which did_change() applies, and utf-16 means columns count UTF-16 units, not bytes.
  json capabilities{
      {"positionEncoding", "utf-16"},
      {"textDocumentSync", json{{"openClose", true}, {"change", 2}, {"save", json{{"includeText", false}}}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"hoverProvider", true},
      {"completionProvider", json{{"triggerCharacters", json::array({"=", "."})}}},
      {"codeActionProvider", json{{"codeActionKinds", json::array({"quickfix"})}}},
  };
  return json{{"capabilities", capabilities}, {"serverInfo", json{{"name", "paksmith"}}}};
}

json server_t::did_open(const json& params) {
  const json& doc = params.at("textDocument");
  ws.open(uri_to_path(doc.at("uri").get<std::string>()), doc.at("text").get<std::string>(), doc.value("version", 0));
  return nullptr;
}

json server_t::did_change(const json& params) {
  const json& id = params.at("textDocument");
  document_t* doc = ws.find(uri_to_path(id.at("uri").get<std::string>()));
  // Changes to a document the workspace does not hold are dropped.
  if (!doc) return nullptr;
  // The edits are made on a copy and stored once at the end, so a malformed change that throws
  // halfway leaves the workspace's text as it was.
  std::string text = doc->text;
  for (const json& change : params.at("contentChanges")) {
    if (!change.contains("range")) {
      // A change without a range is the whole new text; it discards the edits before it, and later
      // ones build on it.
      text = change.at("text").get<std::string>();
      continue;
    }
    // Each change applies to the text as the changes before it left it.
    line_index_t lines(text);
    const json& r = change["range"];
    size_t start = lines.offset_of(text, {r["start"]["line"].get<int>(), r["start"]["character"].get<int>()});
    size_t end = lines.offset_of(text, {r["end"]["line"].get<int>(), r["end"]["character"].get<int>()});
    // The offsets are unsigned: with a reversed range, end - start would wrap to a huge length and
    // the replacement would delete everything up to the end of the text.
    if (end < start) std::swap(start, end);
    text.replace(start, end - start, change.at("text").get<std::string>());
  }
  // A change that names no version keeps the document's present one.
  ws.set_text(*doc, std::move(text), id.value("version", doc->version));
  return nullptr;
}

json server_t::did_close(const json& params) {
  ws.close(uri_to_path(params.at("textDocument").at("uri").get<std::string>()));
  return nullptr;
}

json server_t::did_change_watched(const json& params) {
  for (const json& change : params.value("changes", json::array())) {
    ws.changed_on_disk(uri_to_path(change.value("uri", std::string())));
  }
  return nullptr;
}

void server_t::check_and_publish() {
  // A check of many files (the first one of a large workspace) is shown as
  // work in progress, and gives way to any message that arrives meanwhile,
  // so the first answers do not wait for it.
  std::string token;
  // Since -1 / 10 is 0 in integer division, nothing is reported below 10 percent; the begin
  // message has already said 0.
  int reported = -1;
  auto progress = [&](size_t done, size_t total) {
    // This also keeps the division below from meeting a total of zero.
    if (!progress_supported || total < PROGRESS_FILES) return;
    // The token is made on the first call that passes the test above, so a small check shows
    // nothing, and a non-empty token later tells that an end message is owed.
    if (token.empty()) {
      token = "paksmith-check-" + std::to_string(++progress_tokens);
      // This is a request with the token as its id, but its answer is not awaited: it arrives
      // through the inbox, and take() passes it over because it has no method.
      send(json{{"jsonrpc", "2.0"}, {"id", token}, {"method", "window/workDoneProgress/create"},
                {"params", json{{"token", token}}}});
      notify("$/progress", json{{"token", token},
                                {"value", json{{"kind", "begin"}, {"title", "Checking the pack"},
                                               {"cancellable", false}, {"percentage", 0}}}});
    }
    // A report is sent only when the tens digit changes. With 40 files, 3 done is 7 percent and
    // silent, 4 done is 10 percent and reported, and the next report comes at 8 done, 20 percent.
    int percent = static_cast<int>(done * 100 / total);
    if (percent / 10 != reported / 10) {
      reported = percent;
      notify("$/progress", json{{"token", token},
                                {"value", json{{"kind", "report"},
                                               {"message", std::to_string(done) + "/" + std::to_string(total) + " files"},
                                               {"percentage", percent}}}});
    }
  };
  bool done = ws.check([this] { return !inbox.empty(); }, progress);
  // Sent for a check that gave way as well, so the client's progress display does not stay open.
  if (!token.empty()) {
    notify("$/progress", json{{"token", token}, {"value", json{{"kind", "end"}}}});
  }
  // A check that gave way publishes nothing and leaves the published set alone, so the next full
  // check still compares with what was last sent.
  if (!done) return;
  std::set<std::string> now;
  for (const finding_t& f : ws.checked()->findings.all()) now.insert(f.place.file);
  // Files whose findings are gone are told so once.
  std::set<std::string> files = now;
  files.insert(published.begin(), published.end());
  // An open file is told its findings after every check, none included.
  for (const auto& [path, doc] : ws.documents()) {
    if (doc.open) files.insert(path);
  }
  for (const std::string& file : files) {
    if (!ws.find(file) && !now.count(file)) continue;
    notify("textDocument/publishDiagnostics", diagnostics_params(ws, file));
  }
  // Replaced, not added to: a file without findings drops out here and is considered again only if
  // it is open or gains findings.
  published = now;
}

bool server_t::take(const incoming_t& in) {
  if (in.kind == incoming_t::ended || in.kind == incoming_t::cut) {
    if (in.kind == incoming_t::cut) stderr_printf("paksmith LSP: the client's stream ended inside a message\n");
    return false;
  }
  if (in.kind == incoming_t::malformed) {
    respond_error(nullptr, PARSE_ERROR, "malformed message: " + in.error);
    return true;
  }
  const json& m = in.body;
  // Stays null when the message has no id, which is what the error reply below then carries.
  json id = m.is_object() && m.contains("id") ? m["id"] : json();
  if (!m.is_object() || !m.contains("method") || !m["method"].is_string()) {
    // A response to a request of ours carries no method; anything else is wrong.
    if (m.is_object() && m.contains("id") && (m.contains("result") || m.contains("error"))) return true;
    respond_error(id, INVALID_REQUEST, "a message needs a method name");
    return true;
  }
  const std::string method = m["method"].get<std::string>();
  const bool request = m.contains("id");
  // An id given as null also lands here, since its key is present. The reply carries a null id in
  // place of one of the wrong type.
  if (request && !id.is_number_integer() && !id.is_string()) {
    respond_error(nullptr, INVALID_REQUEST, "a request's id is a number or a text");
    return true;
  }
  const method_t* found = nullptr;
  for (const method_t& row : METHODS) {
    if (method == row.name) found = &row;
  }
  // Asked before the method is looked at, so the mark is used up even for an unknown method. A
  // handler that has started is not interrupted.
  if (request && inbox.take_cancelled(id.dump())) {
    respond_error(id, REQUEST_CANCELLED, "cancelled by the client");
    return true;
  }
  // The kind must match too: a hover sent without an id is dropped silently, while a didOpen sent
  // with one is answered as an unknown method.
  if (!found || found->request != request) {
    // Notifications the server does not know are passed over, as the protocol asks.
    if (request) respond_error(id, METHOD_NOT_FOUND, "no method " + method);
    return true;
  }
  // This test and the next bind requests only, so the exit notification works before initialize
  // and after shutdown.
  if (request && !initialized_seen && method != "initialize") {
    respond_error(id, SERVER_NOT_INITIALIZED, "the first request must be initialize");
    return true;
  }
  if (request && shut_down && method != "shutdown") {
    respond_error(id, INVALID_REQUEST, "the server is shutting down");
    return true;
  }
  // Absent params become an empty object, so handlers can call contains() and value() without
  // checking the type first.
  json params = m.contains("params") ? m["params"] : json::object();
  try {
    json result = (this->*found->handler)(params);
    if (request) send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
  } catch (const json::exception& e) {
    // A missing key or a wrong type in a handler ends here. This catch must stay before the
    // general one, since JSON exceptions derive from std::exception. A failing notification is
    // dropped, having no id to answer.
    if (request) respond_error(id, INVALID_PARAMS, std::string("the params do not fit ") + method + ": " + e.what());
  } catch (const std::exception& e) {
    if (request) respond_error(id, INTERNAL_ERROR, e.what());
  }
  return !exiting;
}

int server_t::run() {
  for (;;) {
    // pop() blocks, so the test below runs once after each message taken; after the last message
    // of a burst it can find the client quiet.
    if (!take(inbox.pop())) break;
    // The workspace is checked once the client is quiet (no message waits and
    // none is half read): a burst of edits is one check.
    if (initialized_seen && ws.needs_check() && inbox.quiet()) check_and_publish();
  }
  // Zero needs both shutdown and exit. An exit without shutdown, or a stream that just ends, gives
  // 1.
  return exiting && shut_down ? 0 : 1;
}

} // namespace

int run_language_server(intptr_t in, intptr_t out) {
  inbox_t inbox;
  protocol_stream_t stream(in, out);
  // The thread holds references to the stream and the inbox, so both are declared before it and
  // must live until the join below.
  std::thread reader(read_frames, std::ref(stream), std::ref(inbox));
  int status = 1;
  {
    server_t server(stream, inbox);
    status = server.run();
  }
  // The reader may be blocked in read_some(), and joining it without this wake-up could wait
  // forever.
  stream.wake();
  reader.join();
  return status;
}

int language_server_main() {
  // Text still buffered for standard output is written out before the protocol takes the stream
  // over; otherwise it could end up among the frames.
  fflush(stdout);
  intptr_t in = 0, out = 0;
  if (!protocol_stream_t::take_standard_streams(in, out)) {
    stderr_printf("ERROR: cannot take standard output for the protocol\n");
    return 1;
  }
  int status = run_language_server(in, out);
  // By now the reader has been joined and the server is gone, so nothing here still writes frames
  // to the stream.
  protocol_stream_t::give_back_standard_output(out);
  return status;
}
