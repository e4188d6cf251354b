/*
 * Serves the read-only page over HTTP with libmicrohttpd. start hands a listening socket to the
 * library's thread pool, which calls back through Callbacks: begin creates an Exchange for a
 * request, dispatch has its head checked by refusal and, once the body has come, has route answer
 * it, and end deletes the Exchange. route picks a file or a handler; the handlers return an Answer
 * for queue to send, except serveEvents, which queues a stream itself. Handlers may run at once on
 * several threads and share the server's members. stop closes the feed and the streams before the
 * daemon.
 */
#include "web_server.h"

#include <malloc.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "devices_json.h"
#include "event_stream_answers.h"
#include "history_json.h"
#include "http_address.h"
#include "json_text.h"
#include "metrics_text.h"
#include "query_values.h"
#include "web_assets.h"

namespace ktohost::web {

namespace {

constexpr int kBacklog = 128;
constexpr const char* kJson = "application/json";
// How long a stop waits for the event streams to send their last events.
constexpr std::chrono::milliseconds kStreamsHandOver{500};
// An answer at least this large leaves the allocator of the thread that
// built it holding the memory (each thread has an arena of its own): it goes
// back to the system once the answer is sent.
constexpr std::size_t kReturnMemoryAfter = 256 * 1024;

// Added to each response by queue. The policy's default-src 'self' also bars inline scripts and
// styles, so the page's code has to come from files this server serves.
const std::map<std::string, std::string>& securityHeaders()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // several pool threads arrive together.
    static const std::map<std::string, std::string> headers = {
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'"},
    };
    return headers;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// no-store keeps a browser from showing an old state of the run out of its cache.
WebServer::Answer jsonAnswer(int status, const Json::Value& json)
{
    return {status, kJson, jsonText(json), {{"Cache-Control", "no-store"}}};
}

// Errors have the same JSON form for each status, {"error": message}, so a client can read them
// all in one way.
WebServer::Answer errorAnswer(int status, const std::string& message)
{
    Json::Value json(Json::objectValue);
    json["error"] = message;
    return jsonAnswer(status, json);
}

// The host part of a Host header: "127.0.0.1:8080", "[::1]:8080", "localhost".
std::string hostPart(const std::string& host)
{
    // An IPv6 address has colons of its own, so the brackets mark its end: "[::1]:8080" gives
    // "::1". Without a closing bracket the text is returned whole.
    if (!host.empty() && host[0] == '[') {
        const std::size_t end = host.find(']');
        return end == std::string::npos ? host : host.substr(1, end - 1);
    }
    // Without a colon find returns npos, and substr then gives the whole text: "localhost" stays
    // as it is.
    return host.substr(0, host.find(':'));
}

std::string fileText(const std::string& path)
{
    if (path.empty()) return {};
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened leaves the stream failed and gives empty text, the same as
    // an empty path; route then treats the chart library as absent.
    return file ? text.str() : std::string();
}

// A socket listening on address:port, or -1.
int listenOn(const std::string& address, unsigned int port)
{
    addrinfo hints{};
    // Either family will do, so the configured address may be IPv4 or IPv6.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int listening = -1;
    // Tries the addresses found in turn and stops at the first that both binds and listens; the
    // sockets that fail are closed on the way.
    for (const addrinfo* at = found; at && listening < 0; at = at->ai_next) {
        const int socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0) continue;
        // No SO_REUSEPORT: with it another process of the same user could
        // listen on the page's port and take a share of its connections.
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(socket, at->ai_addr, at->ai_addrlen) == 0 && ::listen(socket, kBacklog) == 0) listening = socket;
        else ::close(socket);
    }
    ::freeaddrinfo(found);
    return listening;
}

// With port 0 the system chooses the port at bind, so the number has to be read back from the
// socket. sockaddr_storage has room for either family, and ss_family tells which one to read.
unsigned int boundPort(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

// Made afresh for each dispatch call and gone when it returns. Headers and query are looked up in
// the library's connection, not held here.
struct WebServer::Request {
    MHD_Connection* connection;
    std::string method;
    std::string path;
    std::string version;

    // Gives empty text for an absent header too; where absent and empty differ, as for Origin, ask
    // hasHeader.
    std::string header(const char* name) const
    {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value ? value : "";
    }
    bool hasHeader(const char* name) const
    {
        return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) != nullptr;
    }
    // A multimap, so that a name given twice reaches queryParameters, which refuses it; a map
    // would silently drop one of the values.
    std::multimap<std::string, std::string> query() const
    {
        std::multimap<std::string, std::string> parameters;
        MHD_get_connection_values(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                // The value is null for a name without an equals sign, as in "?kinds", and is kept
                // as empty text. The callback is a plain C function pointer and cannot capture, so
                // the map comes through cls.
                static_cast<std::multimap<std::string, std::string>*>(cls)->emplace(key, value ? value : "");
                return MHD_YES;
            },
            &parameters);
        return parameters;
    }
};

// One request, from its request line to its answer's end.
struct WebServer::Exchange {
    MHD_Connection* connection;
    // Measured by begin on the undecoded target with its query; the url that dispatch gets is only
    // the path, too short for checking the request line's limit.
    std::size_t targetBytes;  // the request target as it came
    // Set by the first dispatch call, which tells the call for the head from those for the body.
    bool headSeen = false;
    // Set once a response has been handed to the library; later dispatch calls for the request
    // then do nothing.
    bool answered = false;
    // Set only for an Answer's body. It stays 0 for built-in files, the chart and event streams,
    // so these do not cause a malloc_trim.
    std::size_t answerBytes = 0;
};

// Static functions, as the library takes C function pointers; dispatch gets the server back
// through cls, which start sets to this.
struct WebServer::Callbacks {
    // The request line has come: what the request is known by until it ends.
    static void* begin(void*, const char* uri, MHD_Connection* connection)
    {
        // The library keeps the returned pointer as the request's context and passes it to
        // dispatch and end; end deletes it.
        return new Exchange{connection, std::strlen(uri)};
    }

    // The library calls this once when the head is in, again for each piece of body, and a last
    // time with no data. A GET with a 10-byte body that arrives in one piece gives three calls:
    // the first checks the head, the second drops the 10 bytes, the third answers.
    static MHD_Result dispatch(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char* version, const char*, std::size_t* uploadSize, void** context)
    {
        auto& server = *static_cast<WebServer*>(cls);
        auto& exchange = *static_cast<Exchange*>(*context);
        // The size has to be read before it is set to 0, which tells the library that the piece
        // was consumed. A size of 0 on the first call means only that the head is in, hence the
        // test of headSeen.
        const bool bodyCame = exchange.headSeen && *uploadSize == 0;
        *uploadSize = 0;
        const Request request{connection, method, url, version};
        if (exchange.answered) return MHD_YES;
        const bool first = !exchange.headSeen;
        exchange.headSeen = true;
        if (!first && !bodyCame) return MHD_YES;
        // MHD_NO makes the library close the connection without an answer.
        return server.respond(exchange, request, bodyCame) ? MHD_YES : MHD_NO;
    }

    static void end(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
    {
        // The context can be null, so it is tested before answerBytes is read.
        const auto* exchange = static_cast<Exchange*>(*context);
        if (exchange && exchange->answerBytes >= kReturnMemoryAfter) ::malloc_trim(0);
        delete exchange;
    }
};

// The initialisers after the first read config_, since config has been moved from. This relies on
// config_ being declared before the members built from it.
WebServer::WebServer(WebServerConfig config, const DeviceBoard& board, EventFeed& feed)
    : config_(std::move(config)),
      loopback_(isLoopbackAddress(config_.address)),
      board_(board),
      feed_(feed),
      history_(config_.historyPath),
      chart_(fileText(config_.chartLibrary)),
      streams_(std::make_unique<EventStreamAnswers>())
{
}

// Pool threads use the members, so the daemon has to end before any of them is destroyed.
WebServer::~WebServer()
{
    stop();
}

std::optional<WebServer::Answer> WebServer::refusal(const Exchange& exchange, const Request& request) const
{
    const HttpLimits& limits = config_.limits;
    // Method, target and version, with the spaces between them and the CR.
    const std::size_t requestLine = request.method.size() + exchange.targetBytes + request.version.size() + 3;
    // "GET /api/devices HTTP/1.1" counts 3 + 12 + 8 + 3 = 26 bytes. A line of exactly the limit
    // passes.
    if (requestLine > limits.maxRequestLine)
        return errorAnswer(414, "the request line is longer than " + std::to_string(limits.maxRequestLine) + " bytes");
    struct Head {
        std::size_t lines = 0;
        std::size_t bytes = 0;
        std::size_t lengths = 0;
    } head;
    head.bytes = requestLine + 1 + 2;  // its LF and the empty line that ends the head
    MHD_get_connection_values_n(
        request.connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, std::size_t keySize, const char*, std::size_t valueSize) {
            auto& head = *static_cast<Head*>(cls);
            ++head.lines;
            // The 4 stand for the colon, one space, CR and LF: "Host: localhost" adds 4 + 9 + 4 =
            // 17. The size is rebuilt from the parsed parts, so further blanks around a value are
            // not counted.
            head.bytes += keySize + valueSize + 4;
            if (::strcasecmp(key, "Content-Length") == 0) ++head.lengths;
            return MHD_YES;
        },
        &head);
    if (head.lines > limits.maxHeaderCount)
        return errorAnswer(431, "more than " + std::to_string(limits.maxHeaderCount) + " header lines");
    if (head.bytes > limits.maxHeadBytes)
        return errorAnswer(431, "the request head is larger than " + std::to_string(limits.maxHeadBytes) + " bytes");
    // Such a body does not state its length ahead, so it could not be held to maxBodyBytes here.
    if (request.hasHeader("Transfer-Encoding")) return errorAnswer(411, "a request body needs a Content-Length");
    if (head.lengths > 1) return errorAnswer(400, "Content-Length is given more than once");
    // The library has refused a length that is not a number already.
    if (head.lengths == 1 && std::stoull(request.header("Content-Length")) > limits.maxBodyBytes)
        return errorAnswer(413, "a request body is at most " + std::to_string(limits.maxBodyBytes) + " bytes");

    // A request from a page of another origin, or on loopback one naming
    // another host.
    const std::string host = request.header("Host");
    // A foreign name that resolves to this machine counts as same-origin for the browser, but the
    // Host header still carries that name.
    if (loopback_ && !isLoopbackAddress(hostPart(host)))
        return errorAnswer(403, "this page answers only to a loopback host name, not \"" + host + "\"");
    const std::string site = request.header("Sec-Fetch-Site");
    // same-site covers another port or a sibling host name, which is still another origin.
    // "same-origin", "none" and an absent header go on to the Origin check.
    const bool otherSite = site == "cross-site" || site == "same-site";
    if (otherSite || (request.hasHeader("Origin") && request.header("Origin") != "http://" + host))
        return errorAnswer(403, "cross-origin requests are refused");

    // Tested last, so a POST that also breaks a limit gets that limit's status and not 405.
    if (request.method != MHD_HTTP_METHOD_GET && request.method != MHD_HTTP_METHOD_HEAD) {
        Answer answer = errorAnswer(405, "read-only: only GET and HEAD");
        answer.headers["Allow"] = "GET, HEAD";
        return answer;
    }
    return std::nullopt;
}

bool WebServer::respond(Exchange& exchange, const Request& request, bool bodyCame)
{
    // For an accepted head nothing is queued yet: true only lets the library go on reading, and
    // the answer follows when bodyCame is set.
    if (!bodyCame) {
        auto refused = refusal(exchange, request);
        // Answered before its body, the connection ends after the answer.
        return refused ? queue(exchange, std::move(*refused)) : true;
    }
    return route(exchange, request);
}

bool WebServer::queue(Exchange& exchange, MHD_Response* response, int status,
                      const std::map<std::string, std::string>& headers) const
{
    // The library gives null when it cannot create a response. The false goes back through
    // dispatch, which closes the connection.
    if (!response) return false;
    for (const auto* set : {&securityHeaders(), &headers})
        for (const auto& [name, value] : *set) MHD_add_response_header(response, name.c_str(), value.c_str());
    const bool queued = MHD_queue_response(exchange.connection, static_cast<unsigned int>(status), response) == MHD_YES;
    // Drops this function's own reference; a queued response is held by the library until it is
    // sent. It is needed on failure too, or the response would leak.
    MHD_destroy_response(response);
    exchange.answered = true;
    return queued;
}

bool WebServer::queue(Exchange& exchange, Answer answer) const
{
    // The text has to outlive this call, as the library sends it later. The response points into
    // this heap string without copying it, and the callback deletes the string when the response
    // is freed.
    auto* body = new std::string(std::move(answer.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); }, body);
    // No response means the callback will never run, so the string is deleted here.
    if (!response) {
        delete body;
        return false;
    }
    // Read before the other queue runs, because that one drops our reference and the body may be
    // gone when it returns.
    exchange.answerBytes = body->size();
    answer.headers["Content-Type"] = answer.contentType;
    return queue(exchange, response, answer.status, answer.headers);
}

bool WebServer::route(Exchange& exchange, const Request& request)
{
    const std::string& path = request.path;
    // The library sends the file straight from memory without copying, which
    // MHD_RESPMEM_PERSISTENT permits only for data that stays in place, as built-in data does.
    if (const WebAsset* asset = findWebAsset(path)) {
        return queue(exchange,
                     MHD_create_response_from_buffer(asset->size, const_cast<unsigned char*>(asset->data),
                                                     MHD_RESPMEM_PERSISTENT),
                     200, {{"Content-Type", asset->contentType}});
    }
    // An empty chart_ falls through to the 404 below. The text is sent from the member itself, so
    // chart_ must stay unchanged while the daemon runs.
    if (path == "/chart.min.js" && !chart_.empty()) {
        return queue(exchange,
                     MHD_create_response_from_buffer(chart_.size(), const_cast<char*>(chart_.data()),
                                                     MHD_RESPMEM_PERSISTENT),
                     200, {{"Content-Type", "text/javascript; charset=utf-8"}});
    }
    // Returns the queue result itself, because a stream has no finished body to put in an Answer.
    if (path == "/api/events") return serveEvents(exchange, request);
    if (path == "/api/devices") return queue(exchange, serveDevices(request));
    if (path == "/api/settings") return queue(exchange, serveSettings(request));
    if (path == "/api/history") return queue(exchange, serveHistory(request));
    if (path == "/metrics") return queue(exchange, serveMetrics(request));
    return queue(exchange, errorAnswer(404, "no such page: " + path));
}

WebServer::Answer WebServer::serveDevices(const Request& request) const
{
    try {
        // Called only for its check: with no known names, any parameter at all gives 400.
        queryParameters(request.query(), {});
    } catch (const BadQuery& error) {
        return errorAnswer(400, error.what());
    }
    Json::Value json = devicesJson(board_.snapshot());
    // The server's clock goes with the snapshot, in seconds since the epoch.
    json["time"] = now();
    return jsonAnswer(200, json);
}

WebServer::Answer WebServer::serveSettings(const Request& request) const
{
    // Stays empty when the query has no data_id, which selects the first device.
    std::optional<unsigned int> dataId;
    try {
        const auto parameters = queryParameters(request.query(), {"data_id"});
        if (const auto id = parameters.find("data_id"); id != parameters.end())
            dataId = static_cast<unsigned int>(integerValue("data_id", id->second, 0, 4294967295UL));
    } catch (const BadQuery& error) {
        return errorAnswer(400, error.what());
    }
    // config_ is const, so the pool's threads can read the settings at once without a lock.
    const auto json = config_.settings.json(dataId);
    if (!json)
        return errorAnswer(404, dataId ? "the run has no device with data id " + std::to_string(*dataId)
                                       : std::string("the run has no devices"));
    return jsonAnswer(200, *json);
}

WebServer::Answer WebServer::serveHistory(const Request& request)
{
    // data_id has to be given; since and limit keep these values when the query leaves them out.
    unsigned int dataId = 0;
    double since = 0.0;
    unsigned int limit = 1000;
    try {
        const auto parameters = queryParameters(request.query(), {"data_id", "since", "limit"});
        const auto id = parameters.find("data_id");
        // Thrown inside the try, so a missing id takes the same way to a 400 as a malformed one.
        if (id == parameters.end()) throw BadQuery("data_id is missing: /api/history?data_id=N");
        dataId = static_cast<unsigned int>(integerValue("data_id", id->second, 0, 4294967295UL));
        if (const auto given = parameters.find("since"); given != parameters.end())
            since = epochSecondsValue("since", given->second);
        if (const auto given = parameters.find("limit"); given != parameters.end())
            limit = static_cast<unsigned int>(integerValue("limit", given->second, 1, HistoryReader::kMaxLimit));
    } catch (const BadQuery& error) {
        return errorAnswer(400, error.what());
    }
    // A try of its own: what fails from here on is the reading of the history, not the query, and
    // gives 503 instead of 400.
    try {
        return jsonAnswer(200, historyJson(dataId, history_.rows(dataId, since, limit)));
    } catch (const std::exception& error) {
        return errorAnswer(503, error.what());
    }
}

bool WebServer::serveEvents(Exchange& exchange, const Request& request)
{
    std::set<HostEvent::Kind> kinds;
    try {
        const auto parameters = queryParameters(request.query(), {"kinds"});
        if (const auto given = parameters.find("kinds"); given != parameters.end())
            kinds = kindsValue("kinds", given->second);
    } catch (const BadQuery& error) {
        return queue(exchange, errorAnswer(400, error.what()));
    }
    auto stream = feed_.open(std::move(kinds));
    // open gives nothing both for a closed feed and for too many streams, so closed() is asked
    // afterwards to choose the message.
    if (!stream && feed_.closed()) return queue(exchange, errorAnswer(503, "the run has ended"));
    if (!stream) return queue(exchange, errorAnswer(503, "too many event streams are open; close a page"));
    // An ended stream does not wait for another request on its connection.
    return queue(exchange, streams_->answer(exchange.connection, std::move(stream)), 200,
                 {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}, {"Connection", "close"}});
}

WebServer::Answer WebServer::serveMetrics(const Request& request) const
{
    try {
        queryParameters(request.query(), {});
    } catch (const BadQuery& error) {
        return errorAnswer(400, error.what());
    }
    // The content type names the Prometheus text format, which a scraper uses to choose its
    // parser.
    return {200, "text/plain; version=0.0.4; charset=utf-8", metricsText(board_.snapshot()),
            {{"Cache-Control", "no-store"}}};
}

void WebServer::start()
{
    const int socket = listenOn(config_.address, config_.port);
    if (socket < 0)
        throw std::runtime_error("cannot listen for the page on " + config_.address + ":" +
                                 std::to_string(config_.port));
    // From here on port() gives the real port, also when the configured one is 0.
    port_ = boundPort(socket);
    const HttpLimits& limits = config_.limits;
    // The library's threads take the signal mask of the thread that starts
    // them: signals go to the process's other threads.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    // poll rather than epoll: with epoll this version of the library sees
    // a client's end of its side only at the idle timeout.
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
        &Callbacks::dispatch, this,
        MHD_OPTION_LISTEN_SOCKET, socket,
        MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
        MHD_OPTION_CONNECTION_LIMIT, limits.maxConnections,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(limits.idleTimeout.count()),
        // HTTP/1.1 without a Host gets 400, as the standard asks.
        MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::begin, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::end, this,
        MHD_OPTION_END);
    // Restored before the failure check, so the caller gets its own signal mask back even when
    // start throws.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!daemon_) {
        ::close(socket);
        // Uses port_ and not the configured port, which may be 0.
        throw std::runtime_error("cannot serve the page on " + config_.address + ":" + std::to_string(port_));
    }
}

void WebServer::stop()
{
    // The order matters: closing the feed first makes new event requests get 503, then the open
    // streams have up to kStreamsHandOver to send their last events while the daemon's threads
    // still run. Stopping the daemon first would cut them off.
    feed_.close();
    streams_->stop(kStreamsHandOver);
    if (daemon_) {
        MHD_stop_daemon(daemon_);
        // Cleared so that the destructor's call after an explicit stop does not stop the daemon
        // twice.
        daemon_ = nullptr;
    }
}

}  // namespace ktohost::web
