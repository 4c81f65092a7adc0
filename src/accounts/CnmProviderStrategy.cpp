/*
 * Signs a user in to the catalogue service, keeps the session token fresh and works out which
 * hymns the account may open. authenticate() obtains a token, directly or through a proxy, and
 * hands a new account to refreshAccountSessionAndPurchases(), which renews the token once and then
 * runs syncPurchasesWithAccountUpdate(). That asks for the access list and, when refused, renews
 * the token and asks again with growing pauses. The steps are chained futures whose shared state
 * lives in shared_ptr structs, and parseAccessibleHymnIds() turns the final reply into hymn ids.
 * Browser sign-ins are tied to one-time state values in an OAuthStateRegistry.
 */
#include "accounts/CnmProviderStrategy.h"

#include "accounts/AccountAsync.h"
#include "model/JsonParse.h"
#include "model/Logger.h"
#include "net/HttpClient.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace vsp {

namespace {

using namespace std::chrono_literals;

log::Logger providerLog() { return log::Logger::get(QStringLiteral("vsp.hymns.cnm")); }

constexpr std::chrono::milliseconds passwordSignInTimeout = 10s;
// The proxy sign-in names no time limit of its own; it gets the password sign-in's.
constexpr std::chrono::milliseconds proxySignInTimeout = 10s;
constexpr std::chrono::milliseconds refreshTimeout = 8s;
constexpr std::chrono::milliseconds accessTimeout = 10s;
constexpr std::chrono::milliseconds healthTimeout = 4s;

const QString invalidCredentialsMessage =
    QStringLiteral("Invalid email or password. Please check your credentials and try again.");

net::HttpRequest catalogRequest(QByteArray method, net::Host host, QString path,
                                std::chrono::milliseconds timeout)
{
    return net::HttpRequest{
        .method = std::move(method),
        .host = host,
        .path = std::move(path),
        .headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                    {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/5.0 (Vesperline)")}},
        .timeout = timeout,
    };
}

// Accepts a token with or without its scheme, so a stored "Bearer abc" is not sent as "Bearer
// Bearer abc". The prefix test is case-sensitive.
void addBearer(net::HttpRequest& request, const QString& token)
{
    const QString value =
        token.startsWith(QLatin1String("Bearer ")) ? token : QStringLiteral("Bearer ") + token;
    request.headers.push_back({QByteArrayLiteral("Authorization"), value.toUtf8()});
}

// Malformed JSON and valid JSON of another kind, such as a list, both give none, so callers have
// one failure to handle and no exception to catch.
std::optional<Json> parseObject(const QByteArray& body)
{
    try {
        Json json = json::parse(body);
        if (json.is_object()) {
            return json;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

/// The trimmed text form of `key`, none when absent.
std::optional<QString> trimmedText(const Json& object, std::string_view key)
{
    // A key that is present but blank gives an empty string rather than none, which is why callers
    // test for both.
    if (const Json* value = json::find(object, key)) {
        return json::textForm(*value).trimmed();
    }
    return std::nullopt;
}

// Placeholder names that stand for no real user. They are lower case, so a value has to be lowered
// before it is looked up here.
const QStringList& anonymousIdentifiers()
{
    static const QStringList ids{QStringLiteral("anonymous"), QStringLiteral("local_guest"),
                                 QStringLiteral("guest"), QStringLiteral("null"),
                                 QStringLiteral("undefined")};
    return ids;
}

// Only a JSON boolean counts: the text "true" or the number 1 is read as false, so a loosely typed
// reply grants nothing.
bool isTrue(const Json& object, std::string_view key)
{
    const Json* value = json::find(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

/// One access request: the purchases, or the refused reply, or the failure's text.
struct AccessOutcome {
    // An empty set here is still a success, an account without purchases. Test the optional, not
    // the size of the set.
    std::optional<QSet<QString>> ids{};
    std::optional<net::HttpResponse> refusal{};
    std::optional<QString> failure{};
};

} // namespace

// An empty clock falls back to the steady clock, which does not jump when the system time is
// changed, so such a change neither expires nor prolongs a state.
OAuthStateRegistry::OAuthStateRegistry(std::chrono::milliseconds lifetime, Clock clock)
    : lifetime_(lifetime)
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

// Issuing a value a second time restarts its lifetime.
void OAuthStateRegistry::issue(const QString& state) { issued_[state] = clock_(); }

// A state works once: it is erased on the first use whether it is fresh or expired, so a second
// call with the same value returns false.
bool OAuthStateRegistry::consume(const QString& state)
{
    const auto it = issued_.find(state);
    if (state.isEmpty() || it == issued_.end()) {
        return false;
    }
    // The limit itself still counts as fresh: with a lifetime of 60 s, an age of exactly 60 s
    // passes and anything above it fails.
    const bool fresh = clock_() - it->second <= lifetime_;
    issued_.erase(it);
    return fresh;
}

// Revoking a value that was never issued or is already used does nothing.
void OAuthStateRegistry::revoke(const QString& state) { issued_.erase(state); }

// States live as long as a browser sign-in may take, so a pasted callback expires together with
// the sign-in it belongs to. The requests started below capture this object, so it must outlive
// them, as must the client and the scheduler.
CnmProviderStrategy::CnmProviderStrategy(net::HttpClient& http, Scheduler& scheduler, Settings settings)
    : http_(http)
    , scheduler_(scheduler)
    , settings_(settings)
    , issuedStates_(std::make_shared<OAuthStateRegistry>(settings.webSignInTimeout))
{
}

CnmProviderStrategy::CnmProviderStrategy(net::HttpClient& http, Scheduler& scheduler)
    : CnmProviderStrategy(http, scheduler, Settings{})
{
}

bool CnmProviderStrategy::isWebCallbackInput(const QString& username, const QString& password)
{
    if (password == QLatin1String("__WEB_CALLBACK__")) {
        return true;
    }
    const QString lower = username.trimmed().toLower();
    for (const char* prefix :
         {"cnm://", "vsp://", "vesperline://", "http://127.0.0.1:", "http://localhost:"}) {
        if (lower.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// Turns an error reply into text for the user. The first key present wins, so
// {"error":"a","message":"b"} gives "a". A body that is empty or not a JSON object gives the
// fallback, which the callers build with the status number in it.
QString CnmProviderStrategy::parseError(const QByteArray& body, const QString& fallback)
{
    const std::optional<Json> json = parseObject(body);
    if (!json) {
        providerLog().fine(QStringLiteral("Failed to parse JSON error body"));
        return ConnectedHymnAccount::normalizeErrorMessage(fallback);
    }
    QString text = fallback;
    for (const char* key : {"error", "message", "details"}) {
        if (const Json* value = json::find(*json, key)) {
            text = json::textForm(*value);
            break;
        }
    }
    // The service's own wording for a bad login is matched anywhere in the text and in any letter
    // case, and replaced by a sentence that tells the user what to do.
    if (text.toLower().contains(QLatin1String("failed to authenticate"))) {
        return invalidCredentialsMessage;
    }
    return ConnectedHymnAccount::normalizeErrorMessage(text);
}

// Reads the claims of a token, its second dot-separated part. A token without a dot, or one whose
// part does not decode to a JSON object, gives none. Callers treat that as "no claims", not as an
// error.
std::optional<Json> CnmProviderStrategy::decodeJwtPayload(const QString& token)
{
    QString t = token.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    if (t.startsWith(QLatin1String("Bearer "))) {
        t = t.mid(7).trimmed();
    }
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() < 2) {
        return std::nullopt;
    }
    QByteArray encoded = parts[1].toLatin1();
    // Tokens leave out the base64 padding, so it is filled up to a multiple of four: a part of 10
    // characters gets two "=" signs.
    while (encoded.size() % 4 != 0) {
        encoded.append('=');
    }
    // The URL alphabet uses "-" and "_" in place of "+" and "/". Without the abort flag Qt would
    // skip characters it does not know and return shifted bytes instead of an error.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        providerLog().fine(QStringLiteral("Failed to decode JWT payload"));
        return std::nullopt;
    }
    std::optional<Json> payload = parseObject(*decoded);
    if (!payload) {
        providerLog().fine(QStringLiteral("Failed to decode JWT payload"));
    }
    return payload;
}

// Tries the claims in this order and passes over placeholders: with {"id":"guest","sub":"u42"} the
// result is "u42". None means that no claim names a real user.
std::optional<QString> CnmProviderStrategy::extractJwtUserId(const QString& token)
{
    const std::optional<Json> payload = decodeJwtPayload(token);
    if (!payload) {
        return std::nullopt;
    }
    for (const char* claim : {"id", "sub", "user_id"}) {
        const std::optional<QString> value = trimmedText(*payload, claim);
        if (value && !value->isEmpty() && !anonymousIdentifiers().contains(value->toLower())) {
            return value;
        }
    }
    return std::nullopt;
}

// A missing or blank value counts as invalid too, so callers can pass an optional without checking
// it first.
bool CnmProviderStrategy::isAnonymousOrInvalidIdentifier(const std::optional<QString>& value)
{
    if (!value) {
        return true;
    }
    const QString trimmed = value->trimmed();
    return trimmed.isEmpty() || anonymousIdentifiers().contains(trimmed.toLower());
}

// Picks the id for the access request in three steps: a stored id that is not an e-mail address,
// then the id in the token, then the stored e-mail address as a last resort. A stored "u42" is
// returned without decoding the token, while a stored address gives way to a token id if there is
// one.
std::optional<QString> CnmProviderStrategy::resolveUserId(const ConnectedHymnAccount& account)
{
    const std::optional<QString> stored =
        account.userId ? std::optional<QString>(account.userId->trimmed()) : std::nullopt;
    const bool storedValid = !isAnonymousOrInvalidIdentifier(stored);
    if (storedValid && !stored->contains(QLatin1Char('@'))) {
        return stored;
    }
    if (std::optional<QString> fromToken = extractJwtUserId(account.token)) {
        return fromToken;
    }
    return storedValid ? stored : std::nullopt;
}

// Looks for signs of a guest first in the user record, then in the token's claims; one sign is
// enough. The record may be null. If it shows nothing and the token cannot be decoded, the answer
// is false, since nothing points to a guest.
bool CnmProviderStrategy::isAnonymousUserRecord(const Json* record, const QString& token)
{
    if (record != nullptr && record->is_object()) {
        for (const char* key : {"is_anonymous", "anonymous", "isGuest", "is_guest"}) {
            if (isTrue(*record, key)) {
                return true;
            }
        }
        // The emptiness test is needed because isAnonymousOrInvalidIdentifier() also accepts blank
        // text. A record with a blank id is incomplete, not proof of a guest.
        const std::optional<QString> id = trimmedText(*record, "id");
        if (id && !id->isEmpty() && isAnonymousOrInvalidIdentifier(id)) {
            return true;
        }
        if (const std::optional<QString> email = trimmedText(*record, "email")) {
            // The two prefixes include the "@", so an address whose name merely begins with
            // "guest", such as "guesthouse", is not taken for a guest.
            const QString lower = email->toLower();
            if (!lower.isEmpty() &&
                (anonymousIdentifiers().contains(lower) || lower.contains(QLatin1String("@anonymous.")) ||
                 lower.startsWith(QLatin1String("anonymous@")) ||
                 lower.startsWith(QLatin1String("guest@")))) {
                return true;
            }
        }
    }
    const std::optional<Json> payload = decodeJwtPayload(token);
    if (!payload) {
        return false;
    }
    if (isTrue(*payload, "is_anonymous") || isTrue(*payload, "anonymous")) {
        return true;
    }
    if (const std::optional<QString> role = trimmedText(*payload, "role")) {
        const QString lower = role->toLower();
        if (lower == QLatin1String("anonymous") || lower == QLatin1String("guest")) {
            return true;
        }
    }
    // Stricter than extractJwtUserId(): one placeholder claim marks the user as anonymous even if
    // another claim holds a real id. {"id":"guest","sub":"u42"} is anonymous here although that
    // method returns "u42".
    for (const char* claim : {"id", "sub", "user_id"}) {
        const std::optional<QString> value = trimmedText(*payload, claim);
        if (value && !value->isEmpty() && anonymousIdentifiers().contains(value->toLower())) {
            return true;
        }
    }
    return false;
}

// The value must be unguessable, so it comes from the system's generator and not from a seeded
// one. 24 bytes make exactly 32 characters of the URL alphabet, which need no further encoding in
// a query.
QString CnmProviderStrategy::generateOAuthState()
{
    QByteArray bytes(24, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Only builds the address. The state is not registered here; a pasted callback is accepted only if
// its state was issued to the registry as well.
QUrl CnmProviderStrategy::buildWebAuthUri(const QString& callbackUrl, const QString& state) const
{
    QUrl url(http_.baseUrls().of(net::Host::CatalogWeb) + QStringLiteral("/login"));
    QUrlQuery query;
    // The callback is an address of its own, so its "?", "&" and "=" are encoded first. Left
    // plain, they could be read as parts of the login address and cut the callback short.
    query.addQueryItem(QStringLiteral("app_callback"),
                       QString::fromLatin1(QUrl::toPercentEncoding(callbackUrl)));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("login"));
    if (!state.isEmpty()) {
        query.addQueryItem(QStringLiteral("state"), state);
    }
    url.setQuery(query);
    return url;
}

// Collects hymn ids from two sources: the ids the reply lists itself, and grants (global, by
// hymnal, by number) that are resolved against the catalogue. A body that is not JSON throws,
// which the caller turns into a failed attempt. Without a catalogue the grants stay unresolved,
// and previousIds may stand in for them.
QSet<QString> CnmProviderStrategy::parseAccessibleHymnIds(const QByteArray& body,
                                                          const HymnCatalogRef& catalog,
                                                          const QSet<QString>& previousIds)
{
    const Json reply = json::parse(body);
    json::requireObject(reply, "access reply");
    const Json* accessPtr = json::object(reply, "access");
    // A reply without this object goes on with an empty one, so the lookups below find no grants
    // and the listed hymns still count.
    const Json access = accessPtr != nullptr ? *accessPtr : Json::object();
    // Viewing rights count as much as full access, here and in the two hymnal lists below.
    const bool global = isTrue(access, "has_global_full_access") || isTrue(access, "has_global_view_access");

    QSet<QString> hymnals;
    for (const char* key : {"full_access_hymnal_ids", "view_only_hymnal_ids"}) {
        if (const Json* list = json::array(access, key)) {
            for (const Json& element : *list) {
                hymnals.insert(json::textForm(element));
            }
        }
    }
    if (const Json* list = json::array(reply, "accessible_hymnals")) {
        for (const Json& element : *list) {
            QString id;
            if (element.is_object()) {
                // "hymnal_id" is read only when "id" is absent. An "id" that is present but blank
                // is not replaced by it, and the entry is dropped.
                const std::optional<QString> own = trimmedText(element, "id");
                id = own ? *own : trimmedText(element, "hymnal_id").value_or(QString());
            } else if (element.is_string()) {
                id = element.get<QString>().trimmed();
            }
            if (!id.isEmpty()) {
                hymnals.insert(id);
            }
        }
    }
    // Number grants are not tied to a hymnal: a granted "12" opens number 12 in each hymnal of the
    // catalogue.
    QSet<QString> numbers;
    if (const Json* list = json::array(access, "full_access_hymn_numbers")) {
        for (const Json& element : *list) {
            numbers.insert(json::textForm(element));
        }
    }
    QSet<QString> ids;
    if (const Json* list = json::array(reply, "accessible_hymns")) {
        for (const Json& element : *list) {
            if (const Json* id = json::find(element, "id")) {
                ids.insert(json::textForm(*id));
            }
        }
    }
    const bool noCatalog = catalog == nullptr || catalog->empty();
    if (noCatalog) {
        // Grants cannot be resolved without a catalogue: the last known purchases stay.
        if (ids.isEmpty() && (global || !hymnals.isEmpty() || !numbers.isEmpty()) && !previousIds.isEmpty()) {
            return previousIds;
        }
        // Ids named in the reply replace the earlier ones even if there are unresolved grants
        // beside them. A reply with neither ids nor grants gives an empty set, so purchases that
        // were withdrawn do disappear.
        return ids;
    }
    for (const HymnMetadata& entry : *catalog) {
        // The catalogue may pad its numbers, so "012" is also compared as "12". Only the
        // catalogue's side is stripped: a granted "012" does not match an entry "12". A number of
        // zeros only becomes empty, which the test below keeps from matching a blank grant.
        QString unpadded = entry.number;
        while (unpadded.startsWith(QLatin1Char('0'))) {
            unpadded.remove(0, 1);
        }
        const bool numberMatches =
            numbers.contains(entry.number) || (!unpadded.isEmpty() && numbers.contains(unpadded));
        if (global || hymnals.contains(entry.hymnalId) || numberMatches) {
            ids.insert(entry.id);
        }
    }
    return ids;
}

// Answers whether retrying is worthwhile. The download host is asked only when the first host does
// not answer with 200, and one healthy host is enough. The future does not fail: an error counts
// as unhealthy. With both hosts silent this can take two health timeouts, 8 s in all.
QFuture<bool> CnmProviderStrategy::checkHealth() const
{
    auto probe = [this](net::Host host, QString path) {
        const QString address = http_.baseUrls().of(host) + path;
        return sendRequest(http_, catalogRequest(QByteArrayLiteral("GET"), host, path, healthTimeout))
            .then(accountsContext(), [address](const net::HttpResult& result) {
                if (!result.hasResponse()) {
                    providerLog().fine(QStringLiteral("CNM health probe failed for ") + address);
                    return false;
                }
                return result.response().status == 200;
            });
    };
    return probe(net::Host::CatalogApi, QStringLiteral("/health"))
        .then(accountsContext(),
              [probe](bool healthy) {
                  return healthy ? readyFuture(true)
                                 : probe(net::Host::CatalogDownload, QStringLiteral("/api/health"));
              })
        .unwrap()
        .onFailed(accountsContext(), [] { return false; });
}

// One attempt to swap the token for a new one. A blank token, a refusal, an unreadable reply and a
// network error all end in none, so callers cannot tell them apart and simply keep the token they
// have.
QFuture<std::optional<CnmAuthRefreshResult>>
CnmProviderStrategy::tryRefreshAuthOnce(const QString& token) const
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty()) {
        return readyFuture(std::optional<CnmAuthRefreshResult>());
    }
    net::HttpRequest request =
        catalogRequest(QByteArrayLiteral("POST"), net::Host::CatalogApi,
                       QStringLiteral("/api/collections/users/auth-refresh"), refreshTimeout);
    addBearer(request, trimmed);
    return sendRequest(http_, std::move(request))
        .then(accountsContext(),
              [](const net::HttpResult& result) -> std::optional<CnmAuthRefreshResult> {
                  // Thrown only to reach the handler at the end of this chain, which logs it and
                  // answers none.
                  if (!result.hasResponse()) {
                      throw NetworkFailure(result.error());
                  }
                  if (result.response().status != 200) {
                      return std::nullopt;
                  }
                  const std::optional<Json> reply = parseObject(result.response().body);
                  if (!reply) {
                      throw std::runtime_error("auth-refresh reply is not a JSON object");
                  }
                  const QString newToken = trimmedText(*reply, "token").value_or(QString());
                  if (newToken.isEmpty()) {
                      return std::nullopt;
                  }
                  const Json* recordPtr = json::find(*reply, "record");
                  const Json record =
                      recordPtr != nullptr && recordPtr->is_object() ? *recordPtr : Json::object();
                  // The record's id is preferred, then the one in the new token. It can still be
                  // none, so callers must not rely on it.
                  std::optional<QString> userId = trimmedText(record, "id");
                  if (!userId || userId->isEmpty()) {
                      userId = extractJwtUserId(newToken);
                  }
                  return CnmAuthRefreshResult{.token = newToken,
                                              .userId = userId,
                                              .email = trimmedText(record, "email"),
                                              .record = record};
              })
        .onFailed(accountsContext(), [](const std::exception& e) {
            providerLog().log(log::Level::Fine, QStringLiteral("CNM auth-refresh attempt failed"),
                         log::ErrorInfo::from(e));
            return std::optional<CnmAuthRefreshResult>();
        });
}

// Makes one attempt at once and, if it fails and the service is healthy, up to maxRefreshAttempts
// more. Health is asked once, before the first retry, not between retries. The result is none when
// all attempts fail.
QFuture<std::optional<CnmAuthRefreshResult>>
CnmProviderStrategy::refreshAuthWithRetry(const QString& token,
                                          std::shared_ptr<OAuthFlowMachine> flowMachine) const
{
    const int maxAttempts = settings_.maxRefreshAttempts;
    if (flowMachine) {
        // Attempt 0 reports the immediate try; the retries report 1 and up.
        flowMachine->dispatch(OAuthTokenRefreshAttempted{.attempt = 0, .maxAttempts = maxAttempts});
    }
    using Result = std::optional<CnmAuthRefreshResult>;
    // Attempt n of the retries (1-based), run only while the service is healthy.
    auto retry = std::make_shared<std::function<QFuture<Result>(int)>>();
    *retry = [this, token, flowMachine, maxAttempts,
              weakRetry = std::weak_ptr(retry)](int n) -> QFuture<Result> {
        if (n > maxAttempts) {
            return readyFuture(Result());
        }
        if (flowMachine) {
            flowMachine->dispatch(OAuthTokenRefreshAttempted{.attempt = n, .maxAttempts = maxAttempts});
        }
        // The function holds only a weak pointer to itself, since a strong one would be a cycle
        // that is never freed. The strong copy taken here goes into the continuation and keeps the
        // function alive until the next attempt. The lock succeeds because whoever calls the
        // function holds it.
        auto self = weakRetry.lock();
        // The pause grows with the attempt: with three attempts the waits are 1, 2 and 3 times
        // retryDelay, 6 in all.
        return delayFor(scheduler_, settings_.retryDelay * n)
            .then(accountsContext(), [this, token] { return tryRefreshAuthOnce(token); })
            .unwrap()
            .then(accountsContext(),
                  [self, n](const Result& result) { return result ? readyFuture(result) : (*self)(n + 1); })
            .unwrap();
    };
    return tryRefreshAuthOnce(token)
        .then(accountsContext(),
              [this, retry](const Result& first) -> QFuture<Result> {
                  if (first) {
                      return readyFuture(first);
                  }
                  return checkHealth()
                      .then(accountsContext(),
                            [retry](bool healthy) { return healthy ? (*retry)(1) : readyFuture(Result()); })
                      .unwrap();
              })
        .unwrap();
}

// Fetches the purchases and returns them with the account as it stands afterwards, since the
// token, user id and e-mail may change on the way. The caller has to store that account: going on
// with the one it passed in would mean using an outdated token. At most 1 + maxRefreshAttempts
// access requests are made, and the future fails with an AccountError when none succeeds.
QFuture<std::pair<ConnectedHymnAccount, QSet<QString>>>
CnmProviderStrategy::syncPurchasesWithAccountUpdate(const ConnectedHymnAccount& account,
                                                    const HymnCatalogRef& catalog) const
{
    using Pair = std::pair<ConnectedHymnAccount, QSet<QString>>;
    // Shared by all attempts of one sync. A renewed token or id is written here, so the next
    // request uses it, and the last refusal and failure are kept for the final message.
    struct Progress {
        ConnectedHymnAccount account{};
        QString token{};
        QString userId{};
        std::optional<net::HttpResponse> refusal{};
        std::optional<QString> failure{};
    };
    const QString token = account.token.trimmed();
    const std::optional<QString> userId = resolveUserId(account);
    // Checked before any request, because the user id is part of the request path and an anonymous
    // one has no purchases to ask for. After this test userId holds a value, so reading it below
    // is valid.
    if (token.isEmpty() || isAnonymousOrInvalidIdentifier(userId)) {
        return failedFuture<Pair>(AccountError(QStringLiteral("Invalid PocketBase token or user record")));
    }
    auto progress =
        std::make_shared<Progress>(Progress{.account = account, .token = token, .userId = *userId});

    // Reads the token and id from progress when it is called, not when it is created; this is how
    // a retry picks up renewed ones. The future carries refusals and unreadable replies as an
    // outcome, so the retry chain can look at them instead of being cut off by an exception.
    auto requestAccess = [this, catalog, progress]() -> QFuture<AccessOutcome> {
        // The id may be an e-mail address, see resolveUserId(), so it is encoded to stay a single
        // path segment.
        net::HttpRequest request =
            catalogRequest(QByteArrayLiteral("GET"), net::Host::CatalogApi,
                           QStringLiteral("/v1/users/") + net::encodePathSegment(progress->userId) +
                               QStringLiteral("/access"),
                           accessTimeout);
        addBearer(request, progress->token);
        const QSet<QString> previous = progress->account.purchasedIds;
        return sendRequest(http_, std::move(request))
            .then(accountsContext(), [catalog, previous](const net::HttpResult& result) -> AccessOutcome {
                if (!result.hasResponse()) {
                    return {.failure = QString::fromUtf8(NetworkFailure(result.error()).what())};
                }
                // Whatever the status, a refusal is kept whole: its body holds the message that
                // giveUp() shows if no later attempt succeeds.
                if (result.response().status != 200) {
                    return {.refusal = result.response()};
                }
                try {
                    return {.ids = parseAccessibleHymnIds(result.response().body, catalog, previous)};
                } catch (const std::exception& e) {
                    return {.failure = QStringLiteral("The access reply could not be read: ") +
                                       QString::fromUtf8(e.what())};
                }
            });
    };
    // Gives the finished pair on success. Otherwise it records why the attempt failed, replacing
    // an earlier reason of the same kind, and returns none, which tells the chain to try again.
    auto finish = [progress](const AccessOutcome& outcome) -> std::optional<Pair> {
        if (outcome.ids) {
            Pair done{progress->account.copyWith({.token = progress->token, .userId = progress->userId}),
                      *outcome.ids};
            return done;
        }
        if (outcome.refusal) {
            progress->refusal = outcome.refusal;
        }
        if (outcome.failure) {
            progress->failure = outcome.failure;
        }
        return std::nullopt;
    };
    // A refusal outranks a failure even if the failure came later: after a 403 and then a timeout,
    // the user sees the message of the 403, which says more about the account. It throws, so it
    // has to run inside a continuation, where the exception becomes a failed future.
    auto giveUp = [progress]() -> Pair {
        QString message;
        if (progress->refusal) {
            message =
                parseError(progress->refusal->body,
                           QStringLiteral("Failed to fetch purchases (%1)").arg(progress->refusal->status));
        } else if (progress->failure) {
            message = *progress->failure;
        } else {
            message = QStringLiteral("Unable to sync purchases.");
        }
        throw AccountError(ConnectedHymnAccount::normalizeErrorMessage(message));
    };

    // Each round waits, renews the token once and repeats the access request. As in
    // refreshAuthWithRetry(), the function refers to itself weakly to avoid a cycle.
    auto retry = std::make_shared<std::function<QFuture<Pair>(int)>>();
    *retry = [this, progress, requestAccess, finish, giveUp,
              weakRetry = std::weak_ptr(retry)](int n) -> QFuture<Pair> {
        // With maxRefreshAttempts at 0 the first call already ends here, so the sync fails after
        // its single request.
        if (n > settings_.maxRefreshAttempts) {
            return QtFuture::makeReadyFuture().then(accountsContext(), giveUp);
        }
        auto self = weakRetry.lock();
        return delayFor(scheduler_, settings_.retryDelay * n)
            .then(accountsContext(), [this, progress] { return tryRefreshAuthOnce(progress->token); })
            .unwrap()
            .then(accountsContext(),
                  [progress, requestAccess](const std::optional<CnmAuthRefreshResult>& refreshed) {
                      // A renewal that failed does not end the round: the request is repeated with
                      // the old token, which helps when the trouble was a passing one.
                      if (refreshed) {
                          progress->token = refreshed->token;
                          // If neither the reply nor the new token names a user, the id used so
                          // far stays.
                          if (refreshed->userId && !refreshed->userId->isEmpty()) {
                              progress->userId = *refreshed->userId;
                          } else if (std::optional<QString> fromToken = extractJwtUserId(refreshed->token)) {
                              progress->userId = *fromToken;
                          }
                          AccountChanges changes{.token = progress->token, .userId = progress->userId};
                          // A blank e-mail in the reply must not erase the known one.
                          if (refreshed->email && !refreshed->email->isEmpty()) {
                              changes.email = refreshed->email;
                          }
                          progress->account = progress->account.copyWith(changes);
                      }
                      return requestAccess();
                  })
            .unwrap()
            .then(accountsContext(),
                  [finish, self, n](const AccessOutcome& outcome) {
                      if (std::optional<Pair> done = finish(outcome)) {
                          return readyFuture(*done);
                      }
                      return (*self)(n + 1);
                  })
            .unwrap();
    };

    return requestAccess()
        .then(accountsContext(),
              [this, finish, retry, giveUp](const AccessOutcome& outcome) -> QFuture<Pair> {
                  if (std::optional<Pair> done = finish(outcome)) {
                      return readyFuture(*done);
                  }
                  // Retries are pointless while the service is down, so an unhealthy answer goes
                  // straight to giveUp() without any waiting.
                  return checkHealth()
                      .then(accountsContext(),
                            [retry, giveUp](bool healthy) {
                                return healthy ? (*retry)(1)
                                               : QtFuture::makeReadyFuture().then(accountsContext(), giveUp);
                            })
                      .unwrap();
              })
        .unwrap();
}

// The full refresh of an account: correct its user id, renew the token, fetch the purchases, and
// mark the account as synced. If the sync fails, the future fails and the account passed in is
// unchanged; recording the error is up to the caller.
QFuture<ConnectedHymnAccount>
CnmProviderStrategy::refreshAccountSessionAndPurchases(const ConnectedHymnAccount& account,
                                                       const HymnCatalogRef& catalog) const
{
    ConnectedHymnAccount current = account;
    // An id found in the token replaces a stored e-mail address or placeholder, and spaces around
    // a stored id are dropped, so the corrected id is saved with the account.
    if (const std::optional<QString> userId = resolveUserId(account); userId && userId != account.userId) {
        current = current.copyWith({.userId = userId});
    }
    // A failed renewal is not fatal, since the old token may still be valid. The access request
    // decides that.
    return tryRefreshAuthOnce(current.token)
        .then(accountsContext(),
              [this, current, catalog](const std::optional<CnmAuthRefreshResult>& refreshed) {
                  ConnectedHymnAccount next = current;
                  if (refreshed) {
                      AccountChanges changes{.token = refreshed->token, .userId = refreshed->userId};
                      if (refreshed->email && !refreshed->email->isEmpty()) {
                          changes.email = refreshed->email;
                      }
                      next = next.copyWith(changes);
                  }
                  return syncPurchasesWithAccountUpdate(next, catalog);
              })
        .unwrap()
        .then(accountsContext(), [](const std::pair<ConnectedHymnAccount, QSet<QString>>& synced) {
            // Set only after a successful sync, so lastSyncedAt tells when the purchases were last
            // really read, and an earlier error disappears together with the loading mark.
            return synced.first.copyWith({.purchasedIds = synced.second,
                                          .lastSyncedAt = DateTime::now(),
                                          .clearLastError = true,
                                          .isLoading = false});
        });
}

// Takes a pasted browser callback or a username with password. Credentials go to the service
// directly and, if that yields no token, through the proxy. Once there is a token the sign-in
// succeeds, even if the purchase sync after it fails.
QFuture<ConnectedHymnAccount> CnmProviderStrategy::authenticate(const HymnCatalogRef& catalog,
                                                                const std::optional<QString>& displayName,
                                                                const QString& password,
                                                                const QString& username) const
{
    // Only the username is trimmed. Spaces in a password may be meant, so it is sent as typed.
    const QString user = username.trimmed();
    if (isWebCallbackInput(user, password)) {
        // A pasted callback carries a token: it is taken only with a state value this process
        // handed to the browser, and only while that browser sign-in could still be waiting.
        const QString state = QUrlQuery(QUrl(user)).queryItemValue(QStringLiteral("state")).trimmed();
        // Checking the state also uses it up, so pasting the same link twice fails the second
        // time. A callback without a state gives an empty text, which the registry refuses.
        if (!issuedStates_->consume(state)) {
            providerLog().warning(
                QStringLiteral("Rejected pasted sign-in callback with missing, unknown or expired state"));
            return failedFuture<ConnectedHymnAccount>(AccountError(QStringLiteral(
                "This sign-in link was not started in Vesperline or has expired. Please start the browser "
                "sign-in again.")));
        }
        return authenticateFromWebCallback(user, catalog, displayName, nullptr);
    }
    if (user.isEmpty() || password.isEmpty()) {
        return failedFuture<ConnectedHymnAccount>(
            AccountError(QStringLiteral("Please enter both username and password")));
    }

    // Filled in by the direct and the proxy step and read by the last one. An empty token after
    // both means that the sign-in failed.
    struct SignIn {
        QString token;
        QString email;
        std::optional<QString> userId;
        // The last reply that was not a 200, kept for the error message. A refusal by the proxy
        // replaces that of the direct sign-in.
        std::optional<net::HttpResponse> remembered;
    };
    auto signIn = std::make_shared<SignIn>();

    Json directBody = Json::object();
    directBody["identity"] = user;
    directBody["password"] = password;
    net::HttpRequest direct =
        catalogRequest(QByteArrayLiteral("POST"), net::Host::CatalogApi,
                       QStringLiteral("/api/collections/users/auth-with-password"), passwordSignInTimeout);
    direct.body = QByteArray::fromStdString(directBody.dump());

    // The second way in, started only when the direct one gave no token. Its reply has other field
    // names and no user record, so the user id has to come from the token or the username.
    auto proxy = [this, user, password, signIn]() -> QFuture<void> {
        Json body = Json::object();
        body["username"] = user;
        body["password"] = password;
        net::HttpRequest request = catalogRequest(QByteArrayLiteral("POST"), net::Host::CatalogDownload,
                                                  QStringLiteral("/api/cnm/auth"), proxySignInTimeout);
        request.headers.push_back(
            {QByteArrayLiteral("Origin"), http_.baseUrls().of(net::Host::CatalogDownload).toUtf8()});
        request.body = QByteArray::fromStdString(body.dump());
        return sendRequest(http_, std::move(request))
            .then(accountsContext(), [user, signIn](const net::HttpResult& result) {
                if (!result.hasResponse()) {
                    throw NetworkFailure(result.error());
                }
                const net::HttpResponse& response = result.response();
                if (response.status != 200) {
                    // Returns normally instead of throwing, so that the last step runs and words
                    // the message from this reply.
                    signIn->remembered = response;
                    return;
                }
                const Json reply = parseObject(response.body).value_or(Json::object());
                signIn->token = trimmedText(reply, "access_token").value_or(QString());
                signIn->email = trimmedText(reply, "email").value_or(user);
                signIn->userId = extractJwtUserId(signIn->token);
                // The reply's username serves as id only when it is not an e-mail address, because
                // the access request needs the service's own id.
                if (!signIn->userId) {
                    const std::optional<QString> name = trimmedText(reply, "username");
                    if (name && !name->contains(QLatin1Char('@'))) {
                        signIn->userId = name;
                    }
                }
            });
    };

    const QString name = displayNameOr(displayName, QStringLiteral("Cantorium"));
    return sendRequest(http_, std::move(direct))
        .then(accountsContext(),
              [user, signIn, proxy](const net::HttpResult& result) -> QFuture<void> {
                  // An exception in here is caught so that the proxy still gets its turn. Left to
                  // escape, a direct host that cannot be reached would end the sign-in.
                  try {
                      if (!result.hasResponse()) {
                          throw NetworkFailure(result.error());
                      }
                      const net::HttpResponse& response = result.response();
                      if (response.status != 200) {
                          signIn->remembered = response;
                      } else {
                          const std::optional<Json> reply = parseObject(response.body);
                          if (!reply) {
                              throw std::runtime_error("sign-in reply is not a JSON object");
                          }
                          const QString token = trimmedText(*reply, "token").value_or(QString());
                          const Json* recordPtr = json::object(*reply, "record");
                          const Json record = recordPtr != nullptr ? *recordPtr : Json::object();
                          if (!token.isEmpty()) {
                              signIn->token = token;
                              signIn->email = trimmedText(record, "email").value_or(user);
                              signIn->userId = trimmedText(record, "id");
                              if (!signIn->userId) {
                                  signIn->userId = extractJwtUserId(token);
                              }
                          }
                      }
                  } catch (const std::exception& e) {
                      providerLog().log(
                          log::Level::Fine,
                          QStringLiteral("Direct PocketBase auth failed; falling back to edge proxy"),
                          log::ErrorInfo::from(e));
                  }
                  // The token is tested rather than the status: a 200 without a token goes to the
                  // proxy just like a refusal does.
                  if (!signIn->token.isEmpty()) {
                      return readyFuture();
                  }
                  return proxy();
              })
        .unwrap()
        .then(accountsContext(),
              [this, signIn, name, catalog]() -> QFuture<ConnectedHymnAccount> {
                  if (signIn->token.isEmpty()) {
                      // Without a remembered refusal, as when both replies were 200 but held no
                      // token, the empty body makes parseError() use its fallback, "Authentication
                      // failed (400)".
                      const QByteArray body = signIn->remembered ? signIn->remembered->body : QByteArray();
                      const int status = signIn->remembered ? signIn->remembered->status : 400;
                      throw AccountError(
                          parseError(body, QStringLiteral("Authentication failed (%1)").arg(status)));
                  }
                  const ConnectedHymnAccount account{
                      .id = newAccountId(QStringLiteral("cnm_")),
                      .providerType = HymnProviderType::cnm,
                      .displayName = name,
                      .email = signIn->email,
                      .token = signIn->token,
                      .userId = signIn->userId ? signIn->userId : extractJwtUserId(signIn->token),
                  };
                  return refreshAccountSessionAndPurchases(account, catalog)
                      .then(accountsContext(),
                            [](const ConnectedHymnAccount& synced) {
                                // An empty purchase list is not an error, as a new account may own
                                // nothing. It is logged because it can also point to a wrong user
                                // id.
                                if (synced.purchasedIds.isEmpty()) {
                                    providerLog().warning(QStringLiteral(
                                        "CNM sign-in succeeded but purchase sync returned 0 songs"));
                                }
                                return synced;
                            })
                      .onFailed(accountsContext(), [account](const std::exception& e) {
                          providerLog().warning(QStringLiteral("CNM purchase sync failed after sign-in"),
                                           log::ErrorInfo::from(e));
                          return account.applySyncEvent(AccountSyncFailed{
                              ConnectedHymnAccount::normalizeErrorMessage(QString::fromUtf8(e.what()))});
                      });
              })
        .unwrap();
}

} // namespace vsp
