#!/usr/bin/env python3
"""The figures the viewer's benchmarks stand beside: a page of bench/app/site served by
PHP's own development server (`php -S`) and loaded in Debian's chromium, read through
the browser's own clock (Navigation and Paint Timing) over its debugging protocol.

    php_server_in_chromium.py PATH [ITERATIONS]     e.g. /rows.php 3, /page.php 20

Prints the medians in milliseconds from the navigation's start: first contentful paint
(the top of the page painted), the load event's end. Needs php and chromium on the PATH.
Standard library only."""
import base64
import json
import os
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("the debugging endpoint closed the connection")
        data += chunk
    return data


class Page:
    """One page's debugging WebSocket: commands and their answers."""

    def __init__(self, ws_url):
        url = urllib.parse.urlparse(ws_url)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=120)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += recv_exact(self.sock, 1)
        self.next_id = 0

    def send(self, method, **params):
        self.next_id += 1
        payload = json.dumps({"id": self.next_id, "method": method, "params": params}).encode()
        n = len(payload)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n))
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
        while True:
            message = json.loads(self.receive())
            if message.get("id") == self.next_id:
                return message.get("result", {})

    def receive(self):
        message = b""
        while True:
            b0, b1 = recv_exact(self.sock, 2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", recv_exact(self.sock, 2))[0]
            elif n == 127:
                n = struct.unpack(">Q", recv_exact(self.sock, 8))[0]
            message += recv_exact(self.sock, n)
            if b0 & 0x80:
                return message.decode("utf-8", "replace")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")


def main():
    path = sys.argv[1]
    iterations = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    php_port, debug_port = free_port(), free_port()
    server = subprocess.Popen(["php", "-S", f"127.0.0.1:{php_port}", "-t", SITE],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    profile = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--user-data-dir={profile.name}",
             f"--remote-debugging-port={debug_port}", "--window-size=680,300"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    browser = subprocess.Popen(["chromium", *flags, "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_port(php_port)
        wait_for_port(debug_port)
        for _ in range(100):
            try:
                pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{debug_port}/json/list", timeout=5))
                target = next(p for p in pages if p.get("type") == "page")
                break
            except (OSError, StopIteration):
                time.sleep(0.1)
        page = Page(target["webSocketDebuggerUrl"])
        page.send("Network.enable")
        page.send("Network.setCacheDisabled", cacheDisabled=True)
        url = f"http://127.0.0.1:{php_port}{path}"
        page.send("Page.navigate", url=url)  # warm: the server's first request, the renderer
        paints, loads = [], []
        for _ in range(iterations + 1):
            page.send("Page.navigate", url="about:blank")
            time.sleep(0.2)
            page.send("Page.navigate", url=url)
            timing = None
            for _ in range(6000):
                timing = page.evaluate(
                    "(() => { const n = performance.getEntriesByType('navigation')[0];"
                    " const p = performance.getEntriesByName('first-contentful-paint')[0];"
                    " return n && n.loadEventEnd > 0 && p && location.href !== 'about:blank'"
                    " ? [p.startTime, n.loadEventEnd] : null; })()")
                if timing:
                    break
                time.sleep(0.01)
            paints.append(timing[0])
            loads.append(timing[1])
        paints, loads = paints[1:], loads[1:]
        print(json.dumps({"path": path, "iterations": iterations,
                          "first_contentful_paint_ms": round(statistics.median(paints), 1),
                          "load_event_end_ms": round(statistics.median(loads), 1)}))
    finally:
        browser.kill()
        server.kill()
        browser.wait()
        server.wait()


if __name__ == "__main__":
    main()
