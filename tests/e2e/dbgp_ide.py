#!/usr/bin/env python3
"""An IDE of the test's own, speaking as much DBGp as a user's breakpoint takes.

dbgp_ide.py PORT_FILE LOG FILE_URI LINE: listens on a free loopback port (written to
PORT_FILE once listening); for each session Xdebug opens it logs "session <fileuri of
the init>", sets a line breakpoint at FILE_URI:LINE, says run, logs "break <filename>
<lineno>" when the script stops there, then lets it run to its end. Standard library
only; ends when killed."""
import os
import re
import socket
import sys


def receive(conn, buffer):
    """One message (its length, a zero byte, the XML, a zero byte) and what is left."""
    while True:
        nul = buffer.find(b"\0")
        if nul >= 0:
            length = int(buffer[:nul] or b"0")
            if len(buffer) >= nul + 1 + length + 1:
                return buffer[nul + 1:nul + 1 + length].decode("utf-8", "replace"), buffer[nul + 2 + length:]
        chunk = conn.recv(65536)
        if not chunk:
            return "", b""
        buffer += chunk


def converse(conn, log, file_uri, line):
    buffer = b""
    init, buffer = receive(conn, buffer)
    uri = re.search(r'fileuri="([^"]*)"', init)
    log.write("session %s\n" % (uri.group(1) if uri else "?"))
    log.flush()
    conn.sendall(b"breakpoint_set -i 1 -t line -f %s -n %d\0" % (file_uri.encode(), line))
    _, buffer = receive(conn, buffer)
    transaction = 2
    while True:
        conn.sendall(b"run -i %d\0" % transaction)
        transaction += 1
        message, buffer = receive(conn, buffer)
        while re.search(r"<notify\b", message):
            message, buffer = receive(conn, buffer)
        if 'status="break"' in message:
            where = re.search(r'filename="([^"]*)" lineno="(\d+)"', message)
            if where:
                log.write("break %s %s\n" % (where.group(1), where.group(2)))
                log.flush()
            continue
        # Stopping (Xdebug waits for a last word) or gone: the script has ended.
        return


def main():
    port_file, log_path, file_uri, line = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    with open(port_file + ".part", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".part", port_file)
    with open(log_path, "a") as log:
        while True:
            conn, _ = listener.accept()
            try:
                converse(conn, log, file_uri, line)
            except (OSError, ValueError):
                pass
            conn.close()


if __name__ == "__main__":
    main()
