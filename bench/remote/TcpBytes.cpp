// Bytes a TCP socket has received, from the kernel's own count. Kept apart: <linux/tcp.h>
// cannot share a file with the C library's <netinet/tcp.h>, which Asio includes.

#include <cstdint>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vsp::bench {

std::uint64_t tcpBytesReceived(int fd)
{
    struct tcp_info info {};
    socklen_t size = sizeof(info);
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
        return 0;
    }
    return info.tcpi_bytes_received;
}

} // namespace vsp::bench
