#pragma once

// Fetches the remote web client from the maker's web service into the local cache.
//
// Runs the calls on a thread of its own (the HTTP seam needs a Qt event loop; the server worker
// runs an Asio loop). One download at a time: start() while one runs is refused. The whole
// download has a budget: no call starts after it is spent, and each call's time-out ends with it.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QObject;

namespace vsp::net {
class HttpClient;
}

namespace vsp::remote {

struct WebClientDownload {
    QString cacheFolder = {};
    /// Scheme and host of the maker's web service; empty: not configured, nothing is fetched.
    QString origin = {};
    std::chrono::milliseconds budget{10'000};
    /// Bound of each call.
    std::chrono::milliseconds callTimeout{8'000};
};

struct WebClientDownloadResult {
    /// Error text when the download failed as a whole (the cache folder cannot be made); none
    /// when it ended, even with nothing fetched.
    std::optional<QString> error = std::nullopt;
    /// The archive address or "core files" that filled the cache; empty when nothing did.
    QString source = {};
};

class WebClientDownloader {
public:
    WebClientDownloader();
    /// Cancels a running download (its callback does not run) and ends the thread.
    ~WebClientDownloader();
    WebClientDownloader(const WebClientDownloader&) = delete;
    WebClientDownloader& operator=(const WebClientDownloader&) = delete;

    /// Starts a download; `done` runs once on the downloader's thread. Any thread may call.
    void start(WebClientDownload download, std::function<void(WebClientDownloadResult)> done);

private:
    struct Run;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;
    std::shared_ptr<net::HttpClient> client_;
};

} // namespace vsp::remote
