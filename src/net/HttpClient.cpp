#include "net/HttpClient.h"

#include "model/Logger.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace vsp::net {

namespace {

const log::Logger& netLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.net"));
    return logger;
}

QString normalisedBase(QString url)
{
    url = url.trimmed();
    if (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

constexpr const char* kTimedOut = "vspTimedOut";
constexpr const char* kCancelled = "vspCancelled";
constexpr const char* kContextGone = "vspContextGone";
constexpr const char* kTooLarge = "vspTooLarge";

/// The most room given to an answer before it has arrived, should a call ever take in more.
constexpr qint64 kMaxRoomAhead = 64LL * 1024 * 1024;

/// Moves what `reply` holds into `body`, at most one byte past `maxBytes` (enough to know the
/// answer is too large). The buffer's room is decided here only: first what the answer
/// announces (within the cap), and once it brings more than that, the whole cap at once. Room
/// never grows by doubling, so the buffer stays within the cap plus one byte whatever the answer
/// announces, and what arrived is copied at most once. Pages not yet written take no memory, so
/// room costs nothing until it is used.
void takeIn(QNetworkReply& reply, QByteArray& body, qint64 maxBytes)
{
    const qint64 ahead = std::min(maxBytes + 1, kMaxRoomAhead);
    if (body.capacity() == 0) {
        bool known = false;
        const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        body.reserve(
            static_cast<qsizetype>(known && announced >= 0 ? std::min(announced + 1, ahead) : ahead));
    }
    const qint64 room = maxBytes - body.size() + 1;
    const QByteArray piece = reply.read(std::min(reply.bytesAvailable(), room));
    const qint64 needed = body.size() + piece.size();
    if (needed > body.capacity()) {
        const qint64 grown = std::max({needed, ahead, 2 * static_cast<qint64>(body.capacity())});
        body.reserve(static_cast<qsizetype>(std::min(grown, maxBytes + 1)));
    }
    body.append(piece);
}

} // namespace

QString hostDescription(Host host)
{
    switch (host) {
    case Host::MakerService:
        return QStringLiteral("The maker's web service");
    case Host::CatalogApi:
        return QStringLiteral("The catalogue API host");
    case Host::CatalogDownload:
        return QStringLiteral("The catalogue download host");
    case Host::CatalogWeb:
        return QStringLiteral("The catalogue web host");
    }
    return QStringLiteral("The service");
}

BaseUrls BaseUrls::fromBuildSettings()
{
    return BaseUrls{
        .makerService = QStringLiteral(VSP_MAKER_SERVICE_BASE_URL),
        .catalogApi = QStringLiteral(VSP_CATALOG_API_BASE_URL),
        .catalogDownload = QStringLiteral(VSP_CATALOG_DOWNLOAD_BASE_URL),
        .catalogWeb = QStringLiteral(VSP_CATALOG_WEB_BASE_URL),
    };
}

QString BaseUrls::of(Host host) const
{
    switch (host) {
    case Host::MakerService:
        return normalisedBase(makerService);
    case Host::CatalogApi:
        return normalisedBase(catalogApi);
    case Host::CatalogDownload:
        return normalisedBase(catalogDownload);
    case Host::CatalogWeb:
        return normalisedBase(catalogWeb);
    }
    return QString();
}

void BaseUrls::set(Host host, QString url)
{
    switch (host) {
    case Host::MakerService:
        makerService = std::move(url);
        break;
    case Host::CatalogApi:
        catalogApi = std::move(url);
        break;
    case Host::CatalogDownload:
        catalogDownload = std::move(url);
        break;
    case Host::CatalogWeb:
        catalogWeb = std::move(url);
        break;
    }
}

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const HttpHeader& h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) {
            return h.value;
        }
    }
    return std::nullopt;
}

QString HttpResponse::text() const
{
    const QByteArray contentType = header("content-type").value_or(QByteArray());
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8);
        const qsizetype end = charset.indexOf(';');
        if (end >= 0) {
            charset.truncate(end);
        }
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2) {
            charset = charset.mid(1, charset.size() - 2);
        }
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            return decoder.decode(body);
        }
    }
    return QString::fromUtf8(body);
}

HttpCall::HttpCall(QNetworkReply* reply)
    : reply_(reply)
{
}

void HttpCall::cancel()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(reply_.data()); reply != nullptr && reply->isRunning()) {
        reply->setProperty(kCancelled, true);
        reply->abort();
    }
}

bool HttpCall::isRunning() const
{
    auto* reply = qobject_cast<QNetworkReply*>(reply_.data());
    return reply != nullptr && reply->isRunning();
}

HttpClient::HttpClient(BaseUrls baseUrls)
    : baseUrls_(std::move(baseUrls))
    , manager_(std::make_unique<QNetworkAccessManager>())
    , ownContext_(std::make_unique<QObject>())
{
}

HttpClient::~HttpClient() = default;

void HttpClient::setBaseUrl(Host host, QString url) { baseUrls_.set(host, std::move(url)); }

std::optional<QUrl> HttpClient::urlFor(Host host, const QString& path) const
{
    const QString base = baseUrls_.of(host);
    if (base.isEmpty()) {
        return std::nullopt;
    }
    QString joined = base;
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('?'))) {
        joined += QLatin1Char('/');
    }
    joined += path;
    const QUrl url(joined, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

HttpCall HttpClient::send(HttpRequest request, const QObject* context, HttpCallback done)
{
    if (context == nullptr) {
        context = ownContext_.get();
    }
    if (!done) {
        done = [](const HttpResult&) {};
    }
    auto deliverLater = [context, done](HttpResult result) {
        QMetaObject::invokeMethod(
            const_cast<QObject*>(context), [done, result] { done(result); }, Qt::QueuedConnection);
    };

    if (!isConfigured(request.host)) {
        const QString message =
            hostDescription(request.host) + QStringLiteral(" is not configured in this build");
        netLog().fine(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                      QStringLiteral(" not sent: ") + message);
        deliverLater(HttpError{HttpErrorKind::NotConfigured, message});
        return HttpCall();
    }
    const std::optional<QUrl> url = urlFor(request.host, request.path);
    if (!url) {
        const QString message =
            QStringLiteral("Not a valid http(s) address: ") + baseUrls_.of(request.host) + request.path;
        netLog().fine(message);
        deliverLater(HttpError{HttpErrorKind::InvalidAddress, message});
        return HttpCall();
    }

    QNetworkRequest qrequest(*url);
    bool carriesCredentials = false;
    for (const HttpHeader& h : request.headers) {
        qrequest.setRawHeader(h.name, h.value);
        if (h.name.compare("authorization", Qt::CaseInsensitive) == 0) {
            carriesCredentials = true;
        }
    }
    // A redirect must not carry a token to another origin.
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          carriesCredentials ? QNetworkRequest::SameOriginRedirectPolicy
                                             : QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply* reply = manager_->sendCustomRequest(qrequest, request.method, request.body);
    const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ') + url->toString();

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning()) {
            reply->setProperty(kTimedOut, true);
            reply->abort();
        }
    });
    deadline->start(request.timeout);

    // The answer is taken in here as it arrives, counted against the cap. The read buffer stops
    // the network thread from queueing more than kReadBufferBytes that this thread has not read,
    // so the count is never far behind what was received and memory stays at the cap.
    const qint64 maxBytes = request.maxResponseBytes;
    auto body = std::make_shared<QByteArray>();
    reply->setReadBufferSize(kReadBufferBytes);
    // The network thread learns the size through a connection that the reply makes only when it
    // starts, later in this thread's event loop: telling it again right after that start is
    // what holds the network thread to it (before any answer can arrive).
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    const auto tooLarge = [reply] {
        if (reply->isRunning()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, tooLarge] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBytes) {
            tooLarge();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, maxBytes, tooLarge] {
        if (reply->property(kTooLarge).toBool()) {
            return;
        }
        takeIn(*reply, *body, maxBytes);
        if (body->size() > maxBytes) {
            body->clear();
            body->squeeze();
            tooLarge();
        }
    });

    // The caller went away: nobody waits for the answer any more.
    QObject::connect(context, &QObject::destroyed, reply, [reply] {
        reply->setProperty(kContextGone, true);
        if (reply->isRunning()) {
            reply->abort();
        }
    });

    const auto timeout = request.timeout;
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done, what, timeout, maxBytes, body] {
        reply->deleteLater();
        if (reply->property(kContextGone).toBool()) {
            return;
        }
        if (reply->property(kTimedOut).toBool()) {
            netLog().fine(what + QStringLiteral(" timed out"));
            done(HttpError{HttpErrorKind::Timeout, QStringLiteral("The request timed out after %1 ms")
                                                       .arg(static_cast<long long>(timeout.count()))});
            return;
        }
        if (reply->property(kCancelled).toBool()) {
            done(HttpError{HttpErrorKind::Cancelled, QStringLiteral("The request was cancelled")});
            return;
        }
        if (!reply->property(kTooLarge).toBool() && reply->bytesAvailable() > 0) {
            takeIn(*reply, *body, maxBytes);
        }
        if (reply->property(kTooLarge).toBool() || body->size() > maxBytes) {
            body->clear();
            netLog().fine(what + QStringLiteral(" answered with too large a body"));
            done(HttpError{HttpErrorKind::TooLarge,
                           QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes)});
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            netLog().fine(what + QStringLiteral(" failed: ") + reply->errorString());
            done(HttpError{HttpErrorKind::Network, reply->errorString()});
            return;
        }
        HttpResponse response;
        response.status = status.toInt();
        for (const auto& pair : reply->rawHeaderPairs()) {
            response.headers.push_back(HttpHeader{pair.first, pair.second});
        }
        body->squeeze();
        response.body = std::move(*body);
        body->clear();
        netLog().fine(what + QStringLiteral(" -> ") + QString::number(response.status));
        done(response);
    });
    // Without a context the finished slot never runs; the reply still has to go.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return HttpCall(reply);
}

HttpClient& httpClient()
{
    // Never destroyed: its network manager must not outlive the application object's teardown.
    static auto* client = new HttpClient();
    return *client;
}

QString encodePathSegment(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace vsp::net
