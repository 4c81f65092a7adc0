#pragma once

#include "render/PictureDecoder.h"

#include <QFuture>
#include <QImage>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vsp {

/// Limits of fetching and decoding one picture.
struct PictureLimits {
    /// Web fetches give up after this long without progress.
    std::chrono::milliseconds timeout{15000};
    /// Larger downloads, files and data URLs are refused (encoded bytes).
    qint64 maxEncodedBytes = 64ll * 1024 * 1024;
    DecodeLimits decode{};
};

/// Loads a picture from a web address (http, https), a data URL or a local file, within
/// `limits`, blocking the calling thread until it is done. Refused addresses (see
/// PictureAddress) and every failure give a null image and a FINE line on "vsp.render". Keeps no
/// state: for exports, from any thread (a web fetch runs its own event loop there).
QImage loadPictureNow(const QString& address, const PictureLimits& limits = {});

/// The encoded bytes of a local picture file, read only when it is a regular file within
/// `limits.maxEncodedBytes` (a device or pipe would never end); none otherwise or when it cannot
/// be read. Any thread.
std::optional<QByteArray> readPictureFile(const QString& path, const PictureLimits& limits = {});

/// The answer to a download of a picture's encoded bytes.
struct PictureDownload {
    /// The status of the final answer (after redirects); 0 when no answer arrived.
    int status = 0;
    /// The body of a 2xx answer.
    QByteArray body{};
    /// Why there is no body: the status, or no answer at all (refused host, network error,
    /// time-out, over the size limit).
    QString error{};
};

/// Downloads the encoded bytes of a web picture (http, https) without decoding them, with the
/// address checks, redirect handling and limits of loadPictureNow. The future is fulfilled on
/// the thread that owns `nam` (which must outlive it); an address that is not a web address
/// answers at once with an error.
QFuture<PictureDownload> downloadPictureBytes(QNetworkAccessManager& nam, const QString& address,
                                              const PictureLimits& limits = {});

/// The pictures of slide previews and presentation windows: loaded asynchronously (web fetches
/// on the owner's thread, reading and decoding on a small pool of its own) and kept in a bounded
/// memory cache keyed by address, least recently used dropped first. Requests for an address
/// that is already loading share one load. A failed address gives a null image and is not tried
/// again for a while, so a view repainting a broken picture does not fetch it on every frame.
///
/// Create, call and destroy it on one thread with an event loop (the UI thread); futures are
/// fulfilled there. Destroying it waits for decodes in progress and cancels pending futures.
class PictureProvider {
public:
    struct Settings {
        PictureLimits limits{};
        /// Budget of decoded pictures in memory.
        qint64 cacheBytes = 96ll * 1024 * 1024;
        /// How long a failed address is answered with "no picture" before it is tried again.
        std::chrono::seconds retryFailedAfter{30};
    };

    PictureProvider();
    explicit PictureProvider(const Settings& settings);
    ~PictureProvider();
    PictureProvider(const PictureProvider&) = delete;
    PictureProvider& operator=(const PictureProvider&) = delete;

    /// The picture of the address; a null image when it is refused or cannot be loaded.
    QFuture<QImage> load(const QString& address);

    /// The cached picture of the address, or a null image when it is not cached (yet).
    QImage cached(const QString& address) const;

    /// Forgets cached pictures and failures.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

/// The process-wide provider of the slide views (created on first use on the UI thread,
/// destroyed with the application object).
PictureProvider& pictureProvider();

} // namespace vsp
