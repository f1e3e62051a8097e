// What keeps a run inside its bounds and the host out of other processes'
// reach: process groups, the run's address-space cap, adopted processes,
// non-dumpable processes and the credentials of a child's messages.
#ifndef ZELTOPHP_HOST_GUARD_H
#define ZELTOPHP_HOST_GUARD_H

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace zeltophp::host::guard {

// Once at host start: no other process of the user may ptrace the host or
// take its descriptors (pidfd_getfd), and no core of it is written; the run
// children inherit that. The host adopts every orphan its runs leave (child
// subreaper), so that endAdopted() can end them.
void protectHost();

// In a run child right after fork: its own process group (the host sets it
// too, from its side, so that neither waits for the other), so that the
// script's signals to "its group" reach only the run, and the address-space
// cap of a run (runAddressSpaceCap()). PHP's own way out when an allocation
// fails there is exit(): the child then ends with kOutOfMemoryExit, its
// output flushed.
void enterRun();
// In the host right after fork(): the child's process group, from this side.
void placeChild(pid_t child);

// Ends the process group of a run child, whose pid is its group's id. Call
// it while the child is still unreaped (running or a zombie): its pid then
// cannot have been taken by anyone else.
void endGroup(pid_t leader);

// Ends and reaps every child of the host that is not in `known` (orphans of
// earlier runs, adopted by the host), except those in process group `spare`
// (the group of a run still in progress; 0 for none).
void endAdopted(const std::vector<pid_t>& known, pid_t spare);

// Lets the host see who sends each message on `sock` (SO_PASSCRED).
void askCredentials(int sock);

// Reads one byte sent on `sock` by process `from` without waiting; messages
// from any other process (a program the script started holding the same
// socket) are read and dropped. True when `from` sent a byte.
bool recvByteFrom(int sock, pid_t from, char* byte);

}  // namespace zeltophp::host::guard

#endif
