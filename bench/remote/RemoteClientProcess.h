#pragma once

// The phones of the remote benchmarks, in a process of their own: the server's worker and the
// studio's UI thread do not share a CPU scheduler's view, an allocator or a loop with them.
//
// Started as "<bench> --remote-clients=PORT [--ws=N] [--ws-plain=N] [--sse=N] [--sse-gzip=N]
// [--pages=N] [--pages-over-ms=T] [--flood=K] [--idle=N [--idle-per-address=K] [--idle-gzip=1]]
// [--readers=N] [--unread-plain=N] [--unread-state=N] [--unread-ws=N] [--newcomers=N]". Every client connects from a
// loopback address of its own (127.0.3.x WebSocket, 127.0.4.x event stream, 127.0.5.x pages,
// 127.0.6.1 the flooder, 127.9-13.x.y the crowds):
// - ws: WebSocket clients that offer permessage-deflate, as browsers do; ws-plain: ones that do not;
// - sse: event-stream clients; sse-gzip: ones that accept gzip (127.0.4.100 on), inflated as read;
// - idle: event streams opened first, idle-per-address (16) from each of 127.9.x.y, never read (a
//   crowd holding the server's connections); gzip ones with idle-gzip=1, as browsers ask;
// - readers: event streams without gzip that read everything, 16 from each of 127.10.x.y; load
//   only, left out of "wait", "report" and "ready";
// - unread-plain, unread-state: event streams without gzip, and state requests, 16 from each of
//   127.11.x.y and 127.12.x.y, never read (receive buffers of 4 KB);
// - unread-ws: WebSockets from 127.13.x.y that identify as "Unread <n>", then never read and send a
//   pong every 2 s;
// - pages: WebSocket pages that connect spread over T ms and identify, as the built-in page does;
// - flood: one more client that sends K "identify" messages, each with a new name, at once;
// - newcomers: a crowd from N addresses of 127.14.x.y, four at a time, that connect as WebSockets,
//   identify as viewers when they get in, leave and come back at once (refused: at once too).
// Commands on standard input, one a line; answers on standard output:
// - "wait N": waits (at most 5 s) until every connected client holds activeSlideIndex >= N,
//   then "done";
// - "report": one line "seen <client> <index> <steady ns>" per first arrival of an index, then
//   "end";
// - "bytes": "bytes <deflate ws bytes> <plain ws bytes> <deflate clients> <plain clients>
//   <plain sse bytes> <gzip sse bytes> <plain sse clients> <gzip sse clients>", the bytes received
//   on those sockets so far (TCP payload, framing and headers included);
// - "first": a new event-stream client from an address of its own; "first <ms>" once it holds a
//   snapshot (-1 after 5 s);
// - "drop": closes the unread-* connections, then "dropped";
// - "quit".
// "ready" is printed once every ws, ws-plain and sse client holds a first snapshot.

namespace vsp::bench {

/// True when the arguments ask for the client process.
bool isRemoteClientProcess(int argc, char** argv);
/// Runs the client process; returns the exit code.
int runRemoteClientProcess(int argc, char** argv);

} // namespace vsp::bench
