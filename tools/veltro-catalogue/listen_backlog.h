#pragma once

namespace veltro::catalogue::tool {

// Debian's cpp-httplib is built with a listen backlog of 5 connections: behind a front that
// opens many connections at once, the rest of a burst is dropped and retried by the kernel a
// second later. Linux lets a listening socket's backlog be set again; this finds the process's
// socket listening on `port` and gives it `backlog` (the system's somaxconn still caps it).
// Returns whether it found the socket.
bool widenListenBacklog(int port, int backlog);

}  // namespace veltro::catalogue::tool
