#pragma once

// The one HTTP seam: every outside call of the studio (hymn downloads, catalogue sync, sign-in,
// telemetry upload, flags, update feed, changelog, feedback) goes through HttpClient.
//
// - Hosts are named, not spelled: a request gives a Host and a path; the base address of each
//   host is a build setting (CMake cache variables VSP_MAKER_SERVICE_BASE_URL,
//   VSP_CATALOG_API_BASE_URL, VSP_CATALOG_DOWNLOAD_BASE_URL, VSP_CATALOG_WEB_BASE_URL). An empty
//   setting means "not configured": the call fails with HttpErrorKind::NotConfigured and no
//   request leaves the machine. Tests point a client at a fake server with setBaseUrl().
// - Every call has its own time-out, a bound on the whole call (connect, send, answer).
// - Results arrive asynchronously, on the thread of the context object given to send(), never
//   inside send() itself. When the context is destroyed first, the call is aborted and its
//   callback is not run.
// - Headers are never logged, so a bearer token never reaches a log line; the FINE line per
//   call names the method, the address (redacted like every line) and the status.
//
// An HttpClient belongs to the thread that created it (its QNetworkAccessManager does); a
// worker thread makes its own.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace vsp::net {

/// The outside hosts the studio talks to.
enum class Host {
    /// The maker's web service: telemetry, flags, update feed, changelog, feedback, web client.
    MakerService,
    /// The catalogue service's API host.
    CatalogApi,
    /// The catalogue service's download host.
    CatalogDownload,
    /// The catalogue service's web host (browser sign-in).
    CatalogWeb,
};

/// "the maker's web service", "the catalogue API host", ...
QString hostDescription(Host host);

struct BaseUrls {
    QString makerService = {};
    QString catalogApi = {};
    QString catalogDownload = {};
    QString catalogWeb = {};

    /// The addresses this build was configured with.
    static BaseUrls fromBuildSettings();
    /// The base address of `host`, trimmed and without one trailing "/"; empty when not configured.
    QString of(Host host) const;
    void set(Host host, QString url);

    friend bool operator==(const BaseUrls&, const BaseUrls&) = default;
};

/// The cap of an answer that is read as JSON (or any answer of a call that does not ask for more).
inline constexpr qint64 kMaxJsonAnswerBytes = 16LL * 1024 * 1024;
/// The cap of a file download (hymn records with their page pictures). The whole record is held
/// in memory before it is verified and cached, so this is also what one download may cost.
inline constexpr qint64 kMaxDownloadBytes = 48LL * 1024 * 1024;
/// What the network layer may hold of an answer that the call has not read yet: the reading
/// thread stops taking bytes from the socket beyond it, so a flood waits in the kernel.
inline constexpr qint64 kReadBufferBytes = 1024 * 1024;

struct HttpHeader {
    QByteArray name = {};
    QByteArray value = {};
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    Host host = Host::MakerService;
    /// Path and optional query, already encoded, appended to the base address: "/v1/flags/evaluate",
    /// "/hymns/" + encodePathSegment(id) + "/hymn.fb", "/api/hymns?provider=tlm".
    QString path = {};
    std::vector<HttpHeader> headers = {};
    QByteArray body = {};
    std::chrono::milliseconds timeout{10'000};
    /// The largest answer body taken in, whatever Content-Length says; a longer one is aborted
    /// as soon as it announces or delivers more and fails with HttpErrorKind::TooLarge, so a
    /// broken or hostile server cannot fill the memory. The default fits every JSON answer of the studio's
    /// services; a call that downloads files asks for more (kMaxDownloadBytes).
    qint64 maxResponseBytes = kMaxJsonAnswerBytes;
};

struct HttpResponse {
    int status = 0;
    std::vector<HttpHeader> headers = {};
    QByteArray body = {};

    /// The first header of that name, compared without letter case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    /// The body decoded by the charset of its Content-Type, UTF-8 when none is named.
    QString text() const;
};

enum class HttpErrorKind {
    /// The host's base address is empty in this build; nothing was sent.
    NotConfigured,
    /// The base address or path does not make a valid http(s) address; nothing was sent.
    InvalidAddress,
    /// No complete answer within the call's time-out.
    Timeout,
    /// Connection refused, host lookup failed, connection reset, TLS failure, ...
    Network,
    /// Cancelled through its HttpCall.
    Cancelled,
    /// The server announced or sent a longer body than the call takes in; reading stopped there.
    TooLarge,
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Network;
    /// Readable, without headers; e.g. "The maker's web service is not configured in this build".
    QString message = {};
};

/// Either the server's answer (any status) or the reason there is none.
class HttpResult {
public:
    HttpResult(HttpResponse response)
        : value_(std::move(response))
    {
    }
    HttpResult(HttpError error)
        : value_(std::move(error))
    {
    }

    bool hasResponse() const { return std::holds_alternative<HttpResponse>(value_); }
    /// Only when hasResponse().
    const HttpResponse& response() const { return std::get<HttpResponse>(value_); }
    /// Only when !hasResponse().
    const HttpError& error() const { return std::get<HttpError>(value_); }

private:
    std::variant<HttpResponse, HttpError> value_;
};

using HttpCallback = std::function<void(const HttpResult&)>;

/// A call in flight. Dropping the handle does not cancel the call.
class HttpCall {
public:
    HttpCall() = default;
    explicit HttpCall(QNetworkReply* reply);
    /// Aborts the call; its callback then receives HttpErrorKind::Cancelled. No effect once finished.
    void cancel();
    bool isRunning() const;

private:
    QPointer<QObject> reply_;
};

class HttpClient {
public:
    explicit HttpClient(BaseUrls baseUrls = BaseUrls::fromBuildSettings());
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const BaseUrls& baseUrls() const { return baseUrls_; }
    /// Points one host elsewhere (tests: a fake server on 127.0.0.1). Affects later calls only.
    void setBaseUrl(Host host, QString url);
    bool isConfigured(Host host) const { return !baseUrls_.of(host).isEmpty(); }
    /// The full address of `path` on `host`; none when the host is not configured or the result
    /// is not a valid http(s) address.
    std::optional<QUrl> urlFor(Host host, const QString& path) const;

    /// Starts the call; `done` runs once, later, on `context`'s thread, unless `context` is gone.
    HttpCall send(HttpRequest request, const QObject* context, HttpCallback done);

private:
    BaseUrls baseUrls_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::unique_ptr<QObject> ownContext_;
};

/// The process-wide client of the UI thread, created on first use.
HttpClient& httpClient();

/// `segment` percent-encoded as one path segment: "/", "?", "#", "%" and everything outside the
/// unreserved characters are encoded, so "a/../b" stays one segment.
QString encodePathSegment(const QString& segment);

} // namespace vsp::net
