/*
 * Runs the program's single GTK window, whose WebKit view loads the app's pages from a custom
 * scheme and lets them call the command router. run_window makes a random per-run key, injects the
 * page bridge script carrying it, and registers two ways in: POST requests under the binary-door
 * prefix on the scheme, and script messages with a JSON envelope; both check the key before
 * routing. Answers come back through CallSink objects, which can be finished from other threads,
 * so they move onto the main thread before touching WebKit. One WindowState on run_window's stack
 * is the user data of every callback, so the callbacks rely on it only while gtk_main runs.
 */
#include "app/window.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/binary_door.h"
#include "app/identity.h"
#include "app/page_bridge.h"
#include "app/saved_files.h"
#include "app/stdio_door.h"

namespace vorameline::app {

namespace {

// Filled once by run_window before gtk_main; window and view are set after the handlers are
// registered, which are not called before the page starts loading.
struct WindowState {
  const AssetServer* assets = nullptr;
  const ipc::Router* router = nullptr;
  std::string invoke_key;  // fresh per run; only the page's own bridge knows it
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<std::filesystem::path> download_dir;  // set: files are saved there without asking
};

// Turns a GLib free function into a unique_ptr deleter; CharPtr frees through g_free(void*), to
// which its char pointer converts.
template <typename T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const { Free(p); }
};
using GUriPtr = std::unique_ptr<GUri, GFree<GUri, g_uri_unref>>;
using CharPtr = std::unique_ptr<char, GFree<void, g_free>>;

// The per-run key: 32 random bytes, as lower-case hex.
constexpr std::size_t kInvokeKeyBytes = 32;

// Calls getrandom until the count is reached; a short read adds what it got and a failed call (got
// of 0 or less) just tries again. The buffer holds 64 bytes, so bytes must stay at most 64. Each
// byte gives two digits, high nibble first: 0xa5 becomes "a5", so 32 bytes give 64 characters.
std::string random_hex(std::size_t bytes) {
  std::array<unsigned char, 64> buffer{};
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out += {kHex[buffer[i] >> 4], kHex[buffer[i] & 15]};
  return out;
}

// Wraps the body in GBytes and a memory stream of known length, and passes nullptr as the reason
// phrase for the status.
void finish(WebKitURISchemeRequest* request, const AssetResponse& answer) {
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  // A navigation decides from the response's own type, which the web view would otherwise guess
  // from the path: an extension-less page (the administration pages) would read as unknown bytes.
  for (const auto& [name, value] : answer.headers)
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.substr(0, value.find(';')).c_str());
  // Once headers are set the web view reads the type from them only, so Content-Type is among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response holds its own references to the stream it reads, so these are released once it is
  // finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Bodies that answer later do so from their own threads; the web view is the main thread's.
template <typename Work>
void on_main_thread(Work work) {
  // Already on the default context's owner thread, the work runs at once, keeping its order with
  // the caller. Otherwise it moves to the heap and runs once from the default main context, where
  // the unique_ptr deletes it afterwards.
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
    return;
  }
  auto* task = new Work(std::move(work));
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Work> owned(static_cast<Work*>(data));
        (*owned)();
        return G_SOURCE_REMOVE;
      },
      task);
}

// A call through the binary door: answered by finishing the scheme request.
class SchemeCallSink final : public ipc::CallSink {
 public:
  // Keeps its own reference so the request lives until the sink is destroyed, even when the call
  // finishes later on another thread.
  explicit SchemeCallSink(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~SchemeCallSink() override { g_object_unref(request_); }
  void send(std::string_view, const ipc::Json&) override {}  // no channel travels this way
  void finish(const ipc::Answer& answer) override {
    // Encoded on the calling thread; the task takes another reference to the request because the
    // sink may be gone before the main loop runs it. The status is always 200, with any error
    // carried in the encoded body.
    BinaryAnswer encoded = encode_binary_answer(answer);
    on_main_thread([request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_)), encoded = std::move(encoded)] {
      ::vorameline::app::finish(request, {200, {{"Content-Type", encoded.content_type}, {"Cache-Control", "no-store"}}, encoded.body});
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
};

// Calls carry at most one chunk of bytes; a body far larger is not read whole into memory.
constexpr std::size_t kMaxBinaryCallBytes = 4 * 1024 * 1024;

// Reads in 64 KiB pieces and stops once the body passes kMaxBinaryCallBytes, so at most one piece
// over the limit is read: after 64 pieces it holds exactly 4 MiB, the loop test still passes, and
// one more read makes 4 MiB plus 64 KiB. With no stream the body is empty, and a read error ends
// the loop with what was read so far.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::uint8_t buffer[64 * 1024];
  while (body.size() <= kMaxBinaryCallBytes) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), buffer, buffer + n);
  }
  g_object_unref(stream);
  return body;
}

// The Reply is made first so every path answers the scheme request. A missing or different key
// header fails with "invalid invoke request" before the body is read; a body that will not decode
// fails with the decoder's message.
void serve_binary_call(WindowState* state, WebKitURISchemeRequest* request, std::string_view command) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, std::string(kInvokeKeyHeader).c_str()) : nullptr;
  ipc::Reply reply(std::make_shared<SchemeCallSink>(request));
  if (!key || state->invoke_key != key) return reply.finish(std::unexpected(ipc::Json("invalid invoke request")));
  auto args = decode_binary_call(read_body(request));
  if (!args) return reply.finish(std::unexpected(ipc::Json(args.error())));
  state->router->invoke(command, *args, reply);
}

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Only the localhost host is served; any other host gets 404.
  if (!host || std::string_view(host) != "localhost") {
    finish(request, {404, {{"Content-Type", "text/plain; charset=utf-8"}}, "Not Found"});
    return;
  }
  // Matching and serving use the unescaped path, or "/" when unescaping fails.
  CharPtr path(g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr));
  std::string_view target = path ? path.get() : "/";
  // The command name is what follows the prefix; the view into path stays valid because path lives
  // until this function returns.
  if (method && std::string_view(method) == "POST" && target.starts_with(kBinaryDoorPrefix))
    return serve_binary_call(state, request, target.substr(kBinaryDoorPrefix.size()));
  // A request with no method is served as if it were GET.
  if (method && std::string_view(method) != "GET") {
    finish(request, {405, {{"Content-Type", "text/plain; charset=utf-8"}}, "Method Not Allowed"});
    return;
  }
  finish(request, state->assets->serve(path ? path.get() : "/"));
}

// One call from the page: channel messages go to the page's deliver function, the answer
// through the script message's reply. Both travel on the web view's one connection, in order.
class PageCallSink final : public ipc::CallSink {
 public:
  // Takes references to the view, the reply and the JS context so they outlive the call while any
  // Reply still holds the sink; args are kept to find channel arguments later.
  PageCallSink(WebKitWebView* view, WebKitScriptMessageReply* reply, JSCContext* context, ipc::Json args)
      : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        args_(std::move(args)) {}
  ~PageCallSink() override {
    g_object_unref(view_);
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  void send(std::string_view channel_argument, const ipc::Json& message) override {
    // Only an argument that exists and is a channel argument receives messages; any other name is
    // dropped without error. The script does nothing if the page's host object is absent.
    auto it = args_.find(channel_argument);
    if (it == args_.end() || !ipc::is_channel_argument(*it)) return;
    std::string script = "window.__VORAMELINE_HOST__&&window.__VORAMELINE_HOST__.deliver(" + (*it)["$channel"].dump() +
                         "," + encode_answer_value(message) + ")";
    on_main_thread([view = view_, script] {
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }
  void finish(const ipc::Answer& answer) override {
    // The envelope has one key, ok with the value or err with the error.
    ipc::Json envelope = ipc::Json::object();
    if (answer) envelope["ok"] = *answer;
    else envelope["err"] = answer.error();
    std::string encoded = encode_answer_value(envelope);
    // Sent as text: the web view's own value transport does not keep key order.
    on_main_thread([reply = webkit_script_message_reply_ref(reply_), context = JSC_CONTEXT(g_object_ref(context_)), encoded] {
      JSCValue* value = jsc_value_new_string(context, encoded.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  WebKitWebView* view_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  ipc::Json args_;
};

// The page's door to the command router: {key, cmd, args} in, {ok: value} or {err: value} out.
gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // A message that is not a string, or text that does not parse (parsing with exceptions off),
  // ends up as a non-object and so counts as invalid.
  CharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  ipc::Json request = text ? ipc::Json::parse(text.get(), nullptr, false) : ipc::Json();
  // Valid only with key equal to this run's key, cmd a string, and args absent or an object.
  // {"key":K,"cmd":"x"} routes with args {}; the same with "args":[] is refused.
  bool valid = request.is_object() && request.contains("key") && request["key"] == state->invoke_key &&
               request.contains("cmd") && request["cmd"].is_string() &&
               (!request.contains("args") || request["args"].is_object());
  ipc::Json args = valid ? request.value("args", ipc::Json::object()) : ipc::Json::object();
  // The sink is made even for an invalid request so the script reply always gets an answer;
  // returning TRUE means that answer may come later.
  auto sink = std::make_shared<PageCallSink>(state->view, reply, jsc_value_get_context(message), args);
  ipc::Reply call(sink);
  if (!valid) call.finish(std::unexpected(ipc::Json("invalid invoke request")));
  else state->router->invoke(request["cmd"].get<std::string>(), args, call);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // Decisions other than navigation and new windows are left to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  // A file made by the page itself, handed over through a link: saved, never opened.
  if (target.starts_with("blob:" + std::string(kAppOrigin) + "/")) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // Outside means neither the app origin itself nor a path under it.
  bool outside = !target.starts_with(std::string(kAppOrigin) + "/") && target != kAppOrigin;
  bool web_link = target.starts_with("https://") || target.starts_with("http://");
  // A link to the web opens in the member's browser; the window itself never leaves the program.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      (outside && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)) {
    if (web_link) gtk_show_uri_on_window(GTK_WINDOW(state->window), uri, GDK_CURRENT_TIME, nullptr);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The member said where to save a file the page handed over, or closed the dialog.
void on_save_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // data is the download reference taken when the dialog was connected; it is released here along
  // with the dialog, whatever the response. Any response but accept cancels the download.
  auto* download = static_cast<WebKitDownload*>(data);
  CharPtr uri(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr);
  if (uri) {
    // The dialog has already asked before replacing an existing file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
  } else {
    webkit_download_cancel(download);
  }
  g_object_unref(download);
  g_object_unref(dialog);
}

// A file the page hands over (an export, a backup): the member picks where it goes, in a save
// dialog that suggests the page's name; with a download folder set, it goes there at once.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // The suggested name goes through saved_file_name first, and an absent one is passed as empty.
  std::string name = saved_file_name(suggested ? suggested : "");
  if (state->download_dir) {
    // A failure to create the folder does not stop the attempt; the path comes from
    // free_destination, and a path that cannot become a URI cancels the download.
    std::error_code ignored;
    std::filesystem::create_directories(*state->download_dir, ignored);
    CharPtr uri(g_filename_to_uri(free_destination(*state->download_dir, name).c_str(), nullptr, nullptr));
    if (uri) webkit_download_set_destination(download, uri.get());
    else webkit_download_cancel(download);
    return TRUE;
  }
  // Modal, starts in the user's download folder when one is known, and asks before replacing a
  // file, which is why the response handler then allows overwriting.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Enregistrer le fichier", GTK_WINDOW(state->window),
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Enregistrer", "_Annuler");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_dialog_response), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;  // the download waits for the destination
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // Each download gets its own decide-destination handler with the shared state.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  // An automation session is given the one existing view instead of a new one.
  return static_cast<WindowState*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // The session keeps what it needs of the info, so it is released right after being set.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vorameline");
  webkit_application_info_set_version(info, 0, 16, 3);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// A page closing itself destroys the GTK window, whose destroy handler quits gtk_main.
void on_view_close(WebKitWebView*, gpointer data) { gtk_widget_destroy(static_cast<WindowState*>(data)->window); }

}  // namespace

void request_window_close() {
  // The quit is queued on the default main context rather than done inline; gtk_main then returns
  // and run_window returns 0.
  g_idle_add(
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

int run_window(const WindowSettings& settings, const AssetServer& assets, const ipc::Router& router) {
  // Without a display the program stops with status 1 before any state is made.
  if (!gtk_init_check(nullptr, nullptr)) {
    g_printerr("%s : aucun affichage n’est disponible\n", std::string(kStartFailure).c_str());
    return 1;
  }
  WindowState state{&assets, &router, random_hex(kInvokeKeyBytes), nullptr, nullptr, settings.download_dir};
  auto bridge_script = page_bridge_script(assets.table(), state.invoke_key, kAppOrigin);
  // If the bridge script cannot be built, it stops with status 1 before any window exists.
  if (!bridge_script) {
    g_printerr("%s : %s\n", std::string(kStartFailure).c_str(), bridge_script.error().c_str());
    return 1;
  }

  // The web view's storage and cache live in their own folders under the program's data directory.
  const std::string web_data = (settings.data_dir / "webview").string();
  const std::string web_cache = (settings.data_dir / "webview-cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // The scheme handler, like every handler below, receives &state, which lives on this stack until
  // gtk_main returns.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), on_app_scheme_request, &state, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &state);
  if (settings.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &state);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler name must match the detail of the signal connected on the next line, or on_invoke
  // is never called.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "vorameline", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::vorameline", G_CALLBACK(on_invoke), &state);
  // Injected into the top frame only, at document start, so the bridge and its key are in place
  // before the page's own scripts run.
  WebKitUserScript* bridge =
      webkit_user_script_new(bridge_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                            "is-controlled-by-automation", settings.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to the content manager and context, so these are released
  // here.
  g_object_unref(content);
  g_object_unref(context);
  WebKitSettings* view_settings = webkit_web_view_get_settings(state.view);
  webkit_settings_set_enable_write_console_messages_to_stdout(view_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
  // A page left for another one (the administration pages are full navigations) must end, not wait
  // in a back/forward cache: kept there, it could hold a storage transaction the next page waits on.
  webkit_settings_set_enable_page_cache(view_settings, FALSE);
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(state.view, "close", G_CALLBACK(on_view_close), &state);

  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(state.window), std::string(kProductName).c_str());
  gtk_window_set_role(GTK_WINDOW(state.window), std::string(kMainWindowLabel).c_str());
  gtk_window_set_default_size(GTK_WINDOW(state.window), kInitialWidth, kInitialHeight);
  gtk_widget_set_size_request(GTK_WIDGET(state.view), kMinimumWidth, kMinimumHeight);
  gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.view));
  g_signal_connect(state.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // Loads the index page from the app origin; gtk_main blocks until the window is destroyed or a
  // queued quit runs, and 0 is returned after.
  webkit_web_view_load_uri(state.view, (std::string(kAppOrigin) + "/index.html").c_str());
  gtk_widget_show_all(state.window);
  gtk_main();
  return 0;
}

}  // namespace vorameline::app
