#!/usr/bin/env python3
"""Prints the text of the page the viewer shows (document.body.textContent), or what
the JavaScript expression given after the port gives there, read through the
browser's debugging endpoint at 127.0.0.1:PORT. Standard library only:
one JSON request for the page list, then one command over the page's WebSocket."""
import base64
import json
import os
import socket
import struct
import sys
import urllib.parse
import urllib.request


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("the debugging endpoint closed the connection")
        data += chunk
    return data


def send_text(sock, text):
    payload = text.encode("utf-8")
    head = bytes([0x81])
    n = len(payload)
    if n < 126:
        head += bytes([0x80 | n])
    elif n < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", n)
    mask = os.urandom(4)
    sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


def recv_message(sock):
    message = b""
    while True:
        b0, b1 = recv_exact(sock, 2)
        n = b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", recv_exact(sock, 2))[0]
        elif n == 127:
            n = struct.unpack(">Q", recv_exact(sock, 8))[0]
        payload = recv_exact(sock, n)
        if b0 & 0x0F in (0x1, 0x0):
            message += payload
            if b0 & 0x80:
                return message.decode("utf-8", "replace")


def main():
    port = sys.argv[1]
    expression = sys.argv[2] if len(sys.argv) > 2 else "document.body ? document.body.textContent : ''"
    pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5))
    page = next(p for p in pages if p.get("type") == "page" and p["url"].startswith("http://127.0.0.1:"))
    url = urllib.parse.urlparse(page["webSocketDebuggerUrl"])
    sock = socket.create_connection((url.hostname, url.port), timeout=10)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
    reply = b""
    while b"\r\n\r\n" not in reply:
        reply += recv_exact(sock, 1)
    if b" 101 " not in reply.split(b"\r\n", 1)[0]:
        raise ConnectionError("no WebSocket upgrade: " + reply.decode(errors="replace"))
    send_text(sock, json.dumps({"id": 1, "method": "Runtime.evaluate",
                                "params": {"expression": expression, "returnByValue": True}}))
    while True:
        answer = json.loads(recv_message(sock))
        if answer.get("id") == 1:
            sys.stdout.write(answer["result"]["result"].get("value", ""))
            return


if __name__ == "__main__":
    main()
