/*
 * Runs the client side of a load benchmark against a server on this machine: it opens WebSockets,
 * event streams and crowds of connections from many 127.x addresses and notes when each slide
 * index arrives. Most clients own a thread that blocks on one socket, parses snapshots and records
 * indexes in its Client, which the main thread polls through atomics and a mutex. The main
 * function first opens the idle and unread crowds, then starts the measured clients, waits for the
 * steady ones and prints "ready". After that it answers one-line commands from standard input on
 * standard output until "quit" or end of input.
 */
#include "RemoteClientProcess.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <vector>
#include <zlib.h>

namespace vsp::bench {

// Declared outside the unnamed namespace so that the name keeps external linkage; the "bytes"
// command adds up its results per kind of client.
std::uint64_t tcpBytesReceived(int fd);

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::int64_t nowNs()
{
    // A steady clock does not jump when the wall clock is set, so differences between recorded
    // arrivals stay meaningful.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The "activeSlideIndex" of a snapshot text; -1 when there is none.
int activeIndexIn(const std::string& text, std::size_t from = 0)
{
    // The colon must follow the name directly, as in compact JSON. For "activeSlideIndex":7 the
    // conversion starts at the 7 and stops at the first character that is no digit.
    static const std::string key = "\"activeSlideIndex\":";
    const auto at = text.find(key, from);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// Reader runs the same loop as EventStream but is left out of "wait", "report" and "bytes", so it
// adds load without being measured. Plain is the one WebSocket kind that does not offer
// compression.
enum class Kind { Deflate, Plain, EventStream, GzipEventStream, Page, Flood, Reader };

// State shared between one client's thread, which fills it, and the main thread, which reads it.
// An index of -1 means no snapshot yet, and an fd of -1 means not connected yet.
struct Client {
    Kind kind = Kind::Deflate;
    std::string from;
    std::atomic<int> index{-1};
    std::atomic<int> fd{-1};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    // Pairs of slide index and arrival time in nanoseconds, with strictly rising indexes; guarded
    // by the mutex.
    std::vector<std::pair<int, std::int64_t>> arrivals;
    std::thread thread;

    // Records the first arrival of a newer index. Seeing 3, 3, 2, 5 leaves arrivals for 3 and 5,
    // since repeats and older values return early. The check and the later store are not one
    // atomic step, which works because a client has a single thread calling this.
    void saw(int seen)
    {
        if (seen < 0 || seen <= index.load()) {
            return;
        }
        // Taken before the lock, so that waiting for a "report" that holds the mutex does not add
        // to the measured time.
        const std::int64_t at = nowNs();
        {
            std::lock_guard lock(mutex);
            arrivals.emplace_back(seen, at);
        }
        // Stored after the arrival is in the list: once "wait" sees this index, a following
        // "report" also finds its entry.
        index = seen;
    }
};

// Connects from the client's own address, upgrades, sends what its kind calls for and then reads
// until an error or stop. The calls block, so stop is noticed between messages; a read that is
// already waiting ends with a message or a closed connection.
void runWebSocket(Client& client, int port, int floodCount)
{
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    beast::error_code ec;
    // Compression is negotiated in the upgrade request, so the option has to be set before the
    // handshake.
    if (client.kind != Kind::Plain) {
        websocket::permessage_deflate deflate;
        deflate.client_enable = true;
        ws.set_option(deflate);
    }
    ws.next_layer().open(tcp::v4(), ec);
    // Port 0 lets the system pick the port, while the bound address is the one the server sees as
    // the peer. That makes the clients look like separate machines.
    ws.next_layer().bind(tcp::endpoint(asio::ip::make_address(client.from), 0), ec);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
    if (ec) {
        std::cerr << "connect failed from " << client.from << ": " << ec.message() << "\n";
        return;
    }
    ws.handshake("127.0.0.1:" + std::to_string(port), "/ws", ec);
    if (ec) {
        std::cerr << "upgrade failed from " << client.from << ": " << ec.message() << "\n";
        return;
    }
    // Published after the upgrade succeeded, so a WebSocket client that was refused keeps -1 and
    // is skipped by "wait" and "bytes".
    client.fd = ws.next_layer().native_handle();
    ws.text(true);
    if (client.kind == Kind::Page) {
        ws.write(asio::buffer(std::string(R"({"type":"identify","payload":{"name":"Web Full Screen Viewer",)"
                                          R"("platform":"web","requestedRole":"viewer"}})")),
                 ec);
    }
    if (client.kind == Kind::Flood) {
        // Sends the identify messages back to back without reading in between; the names differ by
        // number, from "Flood 0" up to floodCount - 1.
        for (int i = 0; i < floodCount && !ec; ++i) {
            ws.write(asio::buffer(R"({"type":"identify","payload":{"name":"Flood )" + std::to_string(i) +
                                  R"(","platform":"web"}})"),
                     ec);
        }
    }
    beast::flat_buffer buffer;
    while (!ec && !client.stop) {
        // A read appends to the buffer, so the previous message is removed first; otherwise the
        // search below would find the old index again.
        buffer.consume(buffer.size());
        ws.read(buffer, ec);
        if (ec) {
            break;
        }
        const std::string text = beast::buffers_to_string(buffer.data());
        if (text.find("\"type\":\"state_sync\"") != std::string::npos) {
            client.saw(activeIndexIn(text));
        }
    }
}

// Inflates a gzip-encoded event stream as it arrives, as a browser does.
class GzipReader {
public:
    // 15 is the largest window size, and adding 16 tells zlib to expect a gzip header and trailer
    // rather than a zlib one.
    GzipReader() { ok_ = inflateInit2(&stream_, 16 + 15) == Z_OK; }
    ~GzipReader() { inflateEnd(&stream_); }
    // A copy would share zlib's internal state and release it a second time in the destructor.
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;
    /// Appends what `bytes` decode to; false when the stream is broken.
    bool feed(const char* bytes, std::size_t size, std::string& text)
    {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream_.avail_in = uInt(size);
        std::array<char, 64 * 1024> out{};
        // Each pass offers a fresh 64 KiB of output until the input is used up. With no input the
        // loop is skipped and the current state is returned.
        while (ok_ && stream_.avail_in > 0) {
            stream_.next_out = reinterpret_cast<Bytef*>(out.data());
            stream_.avail_out = uInt(out.size());
            // The sync flush hands out as much decoded text as possible right away, so an event
            // can be seen when it arrives and not when the stream ends.
            const int result = inflate(&stream_, Z_SYNC_FLUSH);
            // A buffer error means that no progress was possible, not that the data is bad, so the
            // reader stays usable for the next bytes. Other results, including the regular end of
            // the gzip stream, make this and later calls return false.
            ok_ = result == Z_OK || result == Z_BUF_ERROR;
            text.append(out.data(), out.size() - stream_.avail_out);
            if (result == Z_BUF_ERROR) {
                break;
            }
        }
        return ok_;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// Sends one GET for the stream and feeds whatever arrives into a text buffer, decoded first when
// gzip was asked for. Complete events are cut from the front of that buffer, and a half-received
// one stays for the next read.
void runEventStream(Client& client, int port)
{
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code ec;
    socket.open(tcp::v4(), ec);
    socket.bind(tcp::endpoint(asio::ip::make_address(client.from), 0), ec);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
    if (ec) {
        return;
    }
    client.fd = socket.native_handle();
    const bool gzip = client.kind == Kind::GzipEventStream;
    asio::write(socket,
                asio::buffer(std::string("GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                             (gzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n"),
                ec);
    std::string text;
    std::string head;
    GzipReader reader;
    std::array<char, 64 * 1024> chunk{};
    while (!ec && !client.stop) {
        const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
        if (!gzip) {
            // For a plain stream the response header lands in the text too. Its lines end in
            // "\r\n", so it holds no "\n\n" and goes away with the first complete event.
            text.append(chunk.data(), n);
        } else if (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            // The header is plain; what follows it is the gzip stream.
            std::size_t used = 0;
            // The header may be split over several reads, so it is collected in head until it ends
            // with a blank line. The rest of the same chunk already belongs to the gzip stream; if
            // nothing is left, the reader is fed zero bytes.
            while (used < n && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)) {
                head.push_back(chunk[used++]);
            }
            if (!reader.feed(chunk.data() + used, n - used, text)) {
                return;
            }
        } else if (!reader.feed(chunk.data(), n, text)) {
            return;
        }
        // Complete events end with a blank line; the newest complete one counts.
        std::size_t end;
        while ((end = text.find("\n\n")) != std::string::npos) {
            const std::size_t start = text.find("event: state\ndata: ");
            // The match must begin before the blank line that ends the current event. Otherwise an
            // event of another type would be credited with the state event that follows it.
            if (start != std::string::npos && start < end) {
                client.saw(activeIndexIn(text, start));
            }
            text.erase(0, end + 2);
        }
    }
}

// The a-th address of a crowd: 127.<block>.x.y, 250 to a third number.
std::string crowdAddress(int block, int a)
{
    // a = 0 gives 127.<block>.0.1, a = 249 gives 127.<block>.0.250 and a = 250 gives
    // 127.<block>.1.1. Adding 1 keeps the last number off 0.
    return "127." + std::to_string(block) + "." + std::to_string(a / 250) + "." + std::to_string(a % 250 + 1);
}

// Connections that ask for something and never read what comes back: event streams, state
// answers or WebSockets (which identify, then only send a pong every 2 s).
class UnreadCrowd {
public:
    UnreadCrowd(int port, int plainStreams, int stateAnswers, int webSockets)
    {
        // Opens one connection and sends its request. The socket is stored even after a failure,
        // so the last element is the one just opened; the returned error tells the caller whether
        // to go on with it.
        const auto open = [&](const std::string& from, const std::string& request) {
            auto socket = std::make_unique<tcp::socket>(io_);
            beast::error_code ec;
            socket->open(tcp::v4(), ec);
            // Set before connecting so that the small window applies from the start. Unread data
            // then soon fills this side and backs up in the server.
            socket->set_option(asio::socket_base::receive_buffer_size(4096), ec);
            socket->bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
            socket->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
            asio::write(*socket, asio::buffer(request), ec);
            sockets_.push_back(std::move(socket));
            return ec;
        };
        for (int i = 0; i < plainStreams; ++i) {
            open(crowdAddress(11, i / 16), "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        for (int i = 0; i < stateAnswers; ++i) {
            open(crowdAddress(12, i / 16), "GET /api/v1/remote/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        for (int i = 0; i < webSockets; ++i) {
            // The WebSockets get an address each. An error code that converts to true means
            // failure, and that socket gets neither an identify nor pongs.
            if (open(crowdAddress(13, i),
                     "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n")) {
                continue;
            }
            tcp::socket& socket = *sockets_.back();
            // The upgrade's answer, byte by byte so that nothing after it is read.
            std::string answer;
            char byte = 0;
            beast::error_code ec;
            while (!ec && (answer.size() < 4 || answer.compare(answer.size() - 4, 4, "\r\n\r\n") != 0)) {
                if (asio::read(socket, asio::buffer(&byte, 1), ec) == 1) {
                    answer.push_back(byte);
                }
            }
            asio::write(socket,
                        asio::buffer(maskedFrame(1, R"({"type":"identify","payload":{"name":"Unread )" +
                                                        std::to_string(i) + R"("}})")),
                        ec);
            // The pointer stays valid while the vector grows, because the sockets live on the heap
            // behind unique pointers.
            webSockets_.push_back(&socket);
        }
        // Started after the list is complete, so the thread can walk it without a lock.
        if (!webSockets_.empty()) {
            ponger_ = std::thread([this] {
                while (!stop_) {
                    for (tcp::socket* socket : webSockets_) {
                        beast::error_code ignored;
                        asio::write(*socket, asio::buffer(maskedFrame(0xA, {})), ignored);
                    }
                    // Two seconds in steps of 100 ms, so that drop does not have to wait out the
                    // full pause.
                    for (int i = 0; i < 20 && !stop_; ++i) {
                        std::this_thread::sleep_for(100ms);
                    }
                }
            });
        }
    }
    ~UnreadCrowd() { drop(); }
    // Stops the pong thread before closing the sockets it writes to. A second call, such as the
    // destructor's after a "drop" command, finds nothing to join and empty lists.
    void drop()
    {
        stop_ = true;
        if (ponger_.joinable()) {
            ponger_.join();
        }
        webSockets_.clear();
        sockets_.clear();
    }

private:
    // One final frame as a client sends it (masked), for payloads under 126 bytes.
    static std::string maskedFrame(int opcode, const std::string& payload)
    {
        // The first byte marks a final frame with its opcode: 0x81 for text, 0x8A for a pong. The
        // second holds the mask bit and the length, where 126 and 127 would announce a longer
        // length field. The mask key is 1, 2, 3, 4, so payload byte i is XORed with 1 + i % 4.
        std::string frame{char(0x80 | opcode), char(0x80 | payload.size()), 1, 2, 3, 4};
        for (std::size_t i = 0; i < payload.size(); ++i) {
            frame.push_back(char(payload[i] ^ char(1 + i % 4)));
        }
        return frame;
    }

    // Declared before the sockets so that it is destroyed after them; they refer to it.
    asio::io_context io_;
    std::vector<std::unique_ptr<tcp::socket>> sockets_;
    std::vector<tcp::socket*> webSockets_;
    std::thread ponger_;
    std::atomic<bool> stop_{false};
};

// Newcomers from `addresses` addresses of 127.14.x.y that connect as the built-in page does,
// identify as viewers when they get in and then leave and come back at once; a refusal is tried
// again at once. Four threads, each one attempt at a time; ends with the process, or after ten
// minutes.
class NewcomerCrowd {
public:
    NewcomerCrowd(int port, int addresses)
    {
        for (int t = 0; t < 4; ++t) {
            threads_.emplace_back([this, port, addresses, t] {
                const auto end = Clock::now() + 10min;
                // Thread t takes t, t + 4, t + 8 and so on, so no two threads share a number.
                // Addresses do repeat: with 10 of them, thread 0 uses 0, 4, 8, 2, 6 and then 0
                // again.
                for (int i = t; !stop_ && i < 10'000'000 && Clock::now() < end; i += 4) {
                    attempt(port, crowdAddress(14, i % addresses));
                }
            });
        }
    }
    ~NewcomerCrowd()
    {
        // The flag is checked between attempts, so the joins wait for the attempts under way.
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }

private:
    // One visit from connect to close; the socket is local, so returning closes it. A refused or
    // failed attempt skips the pause and returns at once, which lets the caller retry immediately.
    static void attempt(int port, const std::string& from)
    {
        asio::io_context io;
        tcp::socket socket(io);
        beast::error_code ec;
        socket.open(tcp::v4(), ec);
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
        const timeval limit{.tv_sec = 5, .tv_usec = 0};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        asio::write(
            socket,
            asio::buffer(std::string("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                     "Sec-WebSocket-Version: 13\r\n\r\n")),
            ec);
        std::string answer;
        char byte = 0;
        while (!ec && (answer.size() < 4 || answer.compare(answer.size() - 4, 4, "\r\n\r\n") != 0)) {
            if (asio::read(socket, asio::buffer(&byte, 1), ec) == 1) {
                answer.push_back(byte);
            }
        }
        if (!ec && answer.rfind("HTTP/1.1 101", 0) == 0) {
            const std::string identify = R"({"type":"identify","payload":{"role":"viewer"}})";
            // A final text frame masked with the key 1, 2, 3, 4. The identify text is 47 bytes
            // long, which makes the second byte 0xAF.
            std::string frame{char(0x81), char(0x80 | identify.size()), 1, 2, 3, 4};
            for (std::size_t i = 0; i < identify.size(); ++i) {
                frame.push_back(char(identify[i] ^ char(1 + i % 4)));
            }
            asio::write(socket, asio::buffer(frame), ec);
            // Long enough for the identify to be read before the close.
            std::this_thread::sleep_for(20ms);
        }
    }

    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

// Finds the first "--name=" argument and converts what follows. The equals sign belongs to the
// prefix, so "ws" matches "--ws=8" but not "--ws-plain=2". A value that is not a number gives 0,
// not the fallback.
int argument(int argc, char** argv, const std::string& name, int fallback)
{
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) == 0) {
            return std::atoi(arg.c_str() + prefix.size());
        }
    }
    return fallback;
}

} // namespace

// The value of this option is also the server's port, so 0 or no option means that the process has
// another role.
bool isRemoteClientProcess(int argc, char** argv) { return argument(argc, argv, "remote-clients", 0) > 0; }

// Does not return: it leaves through std::_Exit. The caller should read "ready" before sending
// commands and then one answer per command, where "report" ends with "end".
int runRemoteClientProcess(int argc, char** argv)
{
    const int port = argument(argc, argv, "remote-clients", 0);
    const int ws = argument(argc, argv, "ws", 0);
    const int plain = argument(argc, argv, "ws-plain", 0);
    const int sse = argument(argc, argv, "sse", 0);
    const int pages = argument(argc, argv, "pages", 0);
    const int pagesOverMs = argument(argc, argv, "pages-over-ms", 2000);
    const int flood = argument(argc, argv, "flood", 0);
    const int gzipStreams = argument(argc, argv, "sse-gzip", 0);
    const int idle = argument(argc, argv, "idle", 0);
    const int idlePerAddress = argument(argc, argv, "idle-per-address", 16);
    const bool idleGzip = argument(argc, argv, "idle-gzip", 0) != 0;
    const int readers = argument(argc, argv, "readers", 0);

    // Idle event streams, never read: a crowd that holds the server.
    asio::io_context idleIo;
    // Holds the sockets open for the rest of the run; dropping an element would close its
    // connection.
    std::vector<std::unique_ptr<tcp::socket>> idleStreams;
    for (int i = 0; i < idle; ++i) {
        auto socket = std::make_unique<tcp::socket>(idleIo);
        beast::error_code ec;
        socket->open(tcp::v4(), ec);
        socket->bind(tcp::endpoint(asio::ip::make_address(crowdAddress(9, i / idlePerAddress)), 0), ec);
        socket->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        asio::write(*socket,
                    asio::buffer(std::string("GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                 (idleGzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n"),
                    ec);
        idleStreams.push_back(std::move(socket));
    }
    if (idle > 0) {
        std::this_thread::sleep_for(300ms);
    }
    std::optional<UnreadCrowd> unread;
    if (const int plain = argument(argc, argv, "unread-plain", 0),
        state = argument(argc, argv, "unread-state", 0), sockets = argument(argc, argv, "unread-ws", 0);
        plain + state + sockets > 0) {
        unread.emplace(port, plain, state, sockets);
        std::this_thread::sleep_for(1s);
    }

    std::vector<std::unique_ptr<Client>> clients;
    // Threads keep the returned pointer, so each Client sits on the heap, where growing the list
    // does not move it.
    auto add = [&](Kind kind, const std::string& from) {
        auto client = std::make_unique<Client>();
        client->kind = kind;
        client->from = from;
        clients.push_back(std::move(client));
        return clients.back().get();
    };
    for (int i = 0; i < ws; ++i) {
        Client* c = add(Kind::Deflate, "127.0.3." + std::to_string(i + 1));
        c->thread = std::thread([c, port] { runWebSocket(*c, port, 0); });
    }
    for (int i = 0; i < plain; ++i) {
        Client* c = add(Kind::Plain, "127.0.3." + std::to_string(200 + i));
        c->thread = std::thread([c, port] { runWebSocket(*c, port, 0); });
    }
    for (int i = 0; i < sse; ++i) {
        Client* c = add(Kind::EventStream, "127.0.4." + std::to_string(i + 1));
        c->thread = std::thread([c, port] { runEventStream(*c, port); });
    }
    for (int i = 0; i < gzipStreams; ++i) {
        Client* c = add(Kind::GzipEventStream, "127.0.4." + std::to_string(100 + i));
        c->thread = std::thread([c, port] { runEventStream(*c, port); });
    }
    // Clients below this position must hold a snapshot before "ready". With 2 deflate, 1 plain and
    // 1 event stream client it is 4; readers, the flood and pages come after it and are not waited
    // for here.
    const std::size_t steady = clients.size();
    for (int i = 0; i < readers; ++i) {
        Client* c = add(Kind::Reader, crowdAddress(10, i / 16));
        c->thread = std::thread([c, port] { runEventStream(*c, port); });
    }
    if (flood > 0) {
        Client* c = add(Kind::Flood, "127.0.6.1");
        c->thread = std::thread([c, port, flood] { runWebSocket(*c, port, flood); });
    }
    // Pages join spread over the given time, each on its own thread.
    std::thread pageStarter;
    std::vector<Client*> pageClients;
    // Pages are added here and not in the starter thread, so the client list no longer changes
    // once that thread runs.
    for (int i = 0; i < pages; ++i) {
        pageClients.push_back(add(Kind::Page, "127.0.5." + std::to_string(i + 1)));
    }
    pageStarter = std::thread([pageClients, port, pagesOverMs] {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < pageClients.size(); ++i) {
            // Page i starts at i / count of the period: 4 pages over 2000 ms start at 0, 500, 1000
            // and 1500 ms. Counting from a fixed start keeps small delays from adding up.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(pagesOverMs) * int(i) /
                                                      int(pageClients.size()));
            Client* c = pageClients[i];
            c->thread = std::thread([c, port] { runWebSocket(*c, port, 0); });
        }
    });

    // After 20 s the run goes on even if a steady client has no snapshot, so "ready" does not
    // prove that they all connected.
    const auto readyBy = Clock::now() + 20s;
    while (Clock::now() < readyBy) {
        bool all = true;
        for (std::size_t i = 0; i < steady; ++i) {
            all = all && clients[i]->index >= 0;
        }
        if (all) {
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    // The newcomers come once the pages have joined (or could not).
    std::optional<NewcomerCrowd> crowd;
    if (const int addresses = argument(argc, argv, "newcomers", 0); addresses > 0) {
        const auto joinedBy = Clock::now() + 20s;
        // Without pages the condition is false at once, and the newcomers start directly.
        while (Clock::now() < joinedBy && std::any_of(pageClients.begin(), pageClients.end(),
                                                      [](const Client* c) { return c->index < 0; })) {
            std::this_thread::sleep_for(5ms);
        }
        crowd.emplace(port, addresses);
    }
    std::cout << "ready" << std::endl;

    std::string line;
    // End of input leaves the loop just as "quit" does, so the process does not linger when the
    // other end closes the pipe.
    while (std::getline(std::cin, line)) {
        if (line.rfind("wait ", 0) == 0) {
            const int target = std::atoi(line.c_str() + 5);
            const auto end = Clock::now() + 5s;
            while (Clock::now() < end) {
                bool all = true;
                for (const auto& c : clients) {
                    // Clients that never connected or hold no snapshot yet are passed over, so
                    // they cannot hold up the wait.
                    if (c->kind != Kind::Flood && c->kind != Kind::Reader && c->fd >= 0 && c->index >= 0) {
                        all = all && c->index >= target;
                    }
                }
                if (all) {
                    break;
                }
                std::this_thread::sleep_for(200us);
            }
            // Also printed when the 5 s ran out; the answer does not say whether the target was
            // reached.
            std::cout << "done" << std::endl;
        } else if (line == "report") {
            for (std::size_t i = 0; i < clients.size(); ++i) {
                if (clients[i]->kind == Kind::Flood || clients[i]->kind == Kind::Reader) {
                    continue;
                }
                std::lock_guard lock(clients[i]->mutex);
                for (const auto& [index, at] : clients[i]->arrivals) {
                    // i is the position in the client list, so skipped kinds leave gaps. With 2
                    // deflate clients, 3 readers and a flood, the first page is number 6.
                    std::cout << "seen " << i << " " << index << " " << at << "\n";
                }
            }
            std::cout << "end" << std::endl;
        } else if (line.rfind("first", 0) == 0) {
            // A newcomer from an address of its own: how long until it holds a snapshot.
            static int newcomers = 0;
            Client newcomer;
            newcomer.kind = Kind::EventStream;
            newcomer.from = "127.0.10." + std::to_string(++newcomers);
            const auto start = Clock::now();
            newcomer.thread = std::thread([&newcomer, port] { runEventStream(newcomer, port); });
            while (newcomer.index < 0 && Clock::now() - start < 5s) {
                std::this_thread::sleep_for(100us);
            }
            // -1 reports that no snapshot came within 5 s. Otherwise the time includes connecting
            // and sending the request, and is as fine as the 100 µs polling allows.
            const double ms = newcomer.index < 0
                                  ? -1.0
                                  : std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            newcomer.stop = true;
            newcomer.thread.detach();
            std::cout << "first " << ms << std::endl;
        } else if (line == "bytes") {
            std::uint64_t deflated = 0;
            std::uint64_t plainBytes = 0;
            std::uint64_t streamBytes = 0;
            std::uint64_t gzipBytes = 0;
            int deflatedClients = 0;
            int plainClients = 0;
            int streamClients = 0;
            int gzipClients = 0;
            // Adds up bytes and clients per kind, so that the reader of the answer can work out
            // averages. Pages, readers and the flood fall through and enter no sum.
            for (const auto& c : clients) {
                if (c->fd < 0) {
                    continue;
                }
                if (c->kind == Kind::Deflate) {
                    deflated += tcpBytesReceived(c->fd);
                    ++deflatedClients;
                } else if (c->kind == Kind::Plain) {
                    plainBytes += tcpBytesReceived(c->fd);
                    ++plainClients;
                } else if (c->kind == Kind::EventStream) {
                    streamBytes += tcpBytesReceived(c->fd);
                    ++streamClients;
                } else if (c->kind == Kind::GzipEventStream) {
                    gzipBytes += tcpBytesReceived(c->fd);
                    ++gzipClients;
                }
            }
            std::cout << "bytes " << deflated << " " << plainBytes << " " << deflatedClients << " "
                      << plainClients << " " << streamBytes << " " << gzipBytes << " " << streamClients << " "
                      << gzipClients << std::endl;
        } else if (line == "drop") {
            if (unread) {
                // Returns after the pong thread has ended and the sockets are closed, so "dropped"
                // is printed after that.
                unread->drop();
            }
            std::cout << "dropped" << std::endl;
        } else if (line == "quit") {
            break;
        }
    }
    // The server closes the sockets when the benchmark stops it; the threads end with them.
    pageStarter.join();
    for (auto& c : clients) {
        c->stop = true;
    }
    // Ends the process without running destructors. Client threads may still be blocked in a read,
    // and destroying a std::thread that was not joined would call std::terminate. Nothing printed
    // is lost, since each answer ends with a flush.
    std::_Exit(0);
}

} // namespace vsp::bench
