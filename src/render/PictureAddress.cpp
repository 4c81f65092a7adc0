#include "render/PictureAddress.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <vector>

namespace vsp {
namespace {

PictureAddress refused(const QString& reason) { return {PictureAddress::Kind::Refused, {}, {}, reason}; }

bool isDriveLetterPath(const QString& s)
{
    return s.size() >= 3 && s[0].isLetter() && s[0].unicode() < 128 && s[1] == u':' &&
           (s[2] == u'\\' || s[2] == u'/');
}

bool startsWithTwoSeparators(const QString& s)
{
    auto sep = [](QChar c) { return c == u'\\' || c == u'/'; };
    return s.size() >= 2 && sep(s[0]) && sep(s[1]);
}

/// A local path that is absolute and not a share or device path.
PictureAddress localFile(const QString& path)
{
    if (startsWithTwoSeparators(path)) {
        return refused(QStringLiteral("network share or device path"));
    }
    if (isDriveLetterPath(path) || path.startsWith(u'/') || path.startsWith(u'\\')) {
        return {PictureAddress::Kind::LocalFile, {}, QDir::cleanPath(path), {}};
    }
    return refused(QStringLiteral("relative path"));
}

} // namespace

PictureAddress classifyPictureAddress(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty()) {
        return refused(QStringLiteral("empty address"));
    }
    // Windows paths first: "C:\..." would otherwise read as the scheme "c".
    if (isDriveLetterPath(a) || a.startsWith(u'/') || a.startsWith(u'\\')) {
        return localFile(a);
    }
    // Matched on the address's head only: a regular expression checks its whole subject first,
    // and a data address can run to tens of megabytes.
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = schemePattern.match(QStringView(a).left(64));
    if (!m.hasMatch()) {
        return refused(QStringLiteral("relative path"));
    }
    const QString scheme = m.captured(1).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QUrl url(a);
        if (!a.mid(scheme.size() + 1).startsWith(QLatin1String("//")) || !url.isValid() ||
            url.host().isEmpty()) {
            return refused(QStringLiteral("malformed web address"));
        }
        if (const QHostAddress literal(url.host()); !literal.isNull()) {
            if (const QString reason = pictureHostRefusal(literal); !reason.isEmpty()) {
                return refused(reason);
            }
        }
        return {PictureAddress::Kind::Web, url, {}, {}};
    }
    if (scheme == QLatin1String("data")) {
        return {PictureAddress::Kind::Data, {}, {}, {}};
    }
    if (scheme == QLatin1String("file")) {
        const QUrl url(a);
        if (!url.isValid()) {
            return refused(QStringLiteral("malformed file address"));
        }
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
            return refused(QStringLiteral("file address on another host"));
        }
        // "file:////host/share" has no host but a share path; the path rules catch it.
        QString path = url.path(QUrl::FullyDecoded);
        if (path.size() >= 4 && path[0] == u'/' && isDriveLetterPath(path.mid(1))) {
            path = path.mid(1); // file:///C:/pictures/a.png
        }
        return localFile(path);
    }
    return refused(QStringLiteral("scheme \"%1\" is not loaded").arg(scheme));
}

QString pictureHostRefusal(const QHostAddress& host)
{
    if (host.isNull()) {
        return QStringLiteral("no address");
    }
    QHostAddress address = host;
    bool mapped = false;
    const quint32 v4 = host.toIPv4Address(&mapped); // also reads ::ffff:a.b.c.d
    if (mapped) {
        address = QHostAddress(v4);
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        if ((a >> 24) == 0) {
            return QStringLiteral("unspecified address");
        }
        if (address.isLinkLocal()) {
            return QStringLiteral("link-local address");
        }
        if (address.isMulticast()) {
            return QStringLiteral("multicast address");
        }
        if (address.isBroadcast()) {
            return QStringLiteral("broadcast address");
        }
        return {};
    }
    if (address == QHostAddress(QHostAddress::AnyIPv6)) {
        return QStringLiteral("unspecified address");
    }
    if (address.isLinkLocal()) {
        return QStringLiteral("link-local address");
    }
    if (address.isMulticast()) {
        return QStringLiteral("multicast address");
    }
    return {};
}

QString addressForLog(const QString& address)
{
    QString a = address.trimmed();
    if (a.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = a.indexOf(u',');
        return (comma < 0 ? a.left(40) : a.left(std::min<qsizetype>(comma, 40))) +
               QStringLiteral(",... (%1 characters)").arg(a.size());
    }
    const qsizetype query = a.indexOf(u'?');
    const qsizetype fragment = a.indexOf(u'#');
    const qsizetype cut = query < 0 ? fragment : (fragment < 0 ? query : std::min(query, fragment));
    if (cut >= 0) {
        a = a.left(cut);
    }
    if (a.size() > 120) {
        a = a.left(117) + QStringLiteral("...");
    }
    return a;
}

QString pictureAddressKey(const QString& address)
{
    constexpr qsizetype shortAddress = 4096;
    // Keys of long addresses begin with this mark; a short address that begins with it is
    // marked once more, so that no address can take another's key.
    constexpr QChar mark(0x1);
    if (address.size() <= shortAddress) {
        return address.startsWith(mark) ? mark + address : address;
    }
    // A data address can run to tens of megabytes: hashing it (a SHA-256 took seconds) or
    // comparing it on every paint froze the studio. Each long text is instead numbered once and
    // known by its shared buffer from then on; the same text in another buffer takes the number
    // of a held text equal to it. A held text that nobody else holds any more is let go.
    struct Remembered {
        QString text;
        QString key;
    };
    static std::mutex mutex;
    static std::vector<Remembered> remembered;
    static quint64 lastNumber = 0;
    const std::lock_guard lock(mutex);
    const auto sameBuffer = [&](const Remembered& r) {
        // A held buffer cannot be freed or changed (writing to a shared text copies it first),
        // so the same buffer of the same length is the same text.
        return r.text.constData() == address.constData() && r.text.size() == address.size();
    };
    if (const auto it = std::find_if(remembered.begin(), remembered.end(), sameBuffer); it != remembered.end()) {
        return it->key;
    }
    const auto sameText = [&](const Remembered& r) { return r.text.size() == address.size() && r.text == address; };
    const auto equal = std::find_if(remembered.begin(), remembered.end(), sameText);
    const QString key = equal != remembered.end()
                            ? equal->key
                            : mark + QStringLiteral("long:%1:%2").arg(++lastNumber).arg(address.size());
    std::erase_if(remembered, [](const Remembered& r) { return r.text.isDetached(); });
    remembered.push_back({address, key});
    return key;
}

} // namespace vsp
