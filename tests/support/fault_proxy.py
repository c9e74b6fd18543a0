#!/usr/bin/env python3
"""A hostile network between quelmor and the development bank, for the fault tests.

    fault_proxy.py --data BANK_DIR --bank-port PORT [--port 0]

It listens on 127.0.0.1 with the bank's own server certificate (BANK_DIR/server.pem and
server.key), so the program's pinning accepts it as the bank. In the mode "healthy" it passes each
request on to the bank (over TLS, trusting BANK_DIR/ca.pem) and the bank's answer back; in the
other modes it does to the program what a broken or hostile network or server does. Once it
listens it prints one line:

    fault-proxy listening on 127.0.0.1:PORT control CONTROL_PORT

The control port takes one line per connection and answers one line:

    mode NAME        the mode for every connection accepted from now on ("ok")
    stats            {"connections": N, "requests": {"PATH": N}, "forwarded": {"PATH": N},
                      "alpn": [the protocol agreed in each TLS handshake, or null],
                      "flood_sent": the bytes of the last flood that the client has taken}
    clear            forgets the counts ("ok")

Modes (each request is read whole before it is answered, unless the mode says otherwise):

    healthy          pass on to the bank, answer with its answer
    refuse           the port is closed: connections are refused
    reset-before     reset each connection as soon as it is accepted, before the TLS handshake
    reset-after      read the request, then reset the connection
    stall            read the request, then keep the connection open and silent
    trickle          a valid answer header (200, JSON, Content-Length 60000: under the answer size
                     limit), then one byte every 0.4 s (steadier than any idle limit the tests set)
    oversize         200 JSON with Content-Length, 1 MiB of a JSON text
    oversize-unannounced  the same without Content-Length (the end is the end of the connection)
    deep             200 JSON, 200,000 nested arrays (400 KB)
    deep-small       200 JSON, 20,000 nested arrays (40 KB, under the answer size limit)
    random           200 JSON, 64,000 random bytes
    plain            answer the TLS handshake with plain HTTP
    truncated        200 JSON, Content-Length 5000, 100 bytes, then the connection ends
    status-500       HTTP 500 with an HTML page
    status-503       HTTP 503 with an HTML page
    lost-answer      pass the request on to the bank, read its answer, then reset the connection
                     instead of answering: the bank acted, the program never hears of it
    slow             pass on to the bank, but give the answer back 8 KiB every 0.25 s
    flood            200 JSON without Content-Length, 0.3 s later up to 256 MiB of body as fast
                     as the client takes it (until it goes away), counting the bytes in
                     "flood_sent": how far the client reads ahead of what it has handled
"""
import argparse
import json
import os
import select
import socket
import ssl
import struct
import sys
import threading
import time

MODES = {
    "healthy", "refuse", "reset-before", "reset-after", "stall", "trickle", "oversize",
    "oversize-unannounced", "deep", "deep-small", "random", "plain", "truncated", "status-500",
    "status-503", "lost-answer", "slow", "flood",
}

FLOOD_CHUNK = 256 * 1024
FLOOD_LIMIT = 256 << 20

HTML_PAGE = (b"<!DOCTYPE html><html><head><title>Service Unavailable</title></head>"
             b"<body><h1>The service is down for maintenance</h1></body></html>\n")


class Proxy:
    def __init__(self, data_dir, bank_port, port):
        self.bank_port = bank_port
        self.server_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.server_tls.load_cert_chain(os.path.join(data_dir, "server.pem"),
                                        os.path.join(data_dir, "server.key"))
        # HTTP/2 is offered first: a client that offers it too gets it (and is noted), which
        # shows whether the program's requests stay with HTTP/1.1.
        self.server_tls.set_alpn_protocols(["h2", "http/1.1"])
        self.bank_tls = ssl.create_default_context(cafile=os.path.join(data_dir, "ca.pem"))
        self.lock = threading.Lock()
        self.mode = "healthy"
        self.mode_changed = threading.Condition(self.lock)
        self._clear_counts()
        self.listener = self._listen(port)
        self.port = self.listener.getsockname()[1]

    def _clear_counts(self):
        """Forgets what was counted, and when: connections, requests, forwards, ALPN choices."""
        self.connections = 0
        self.requests = {}
        self.forwarded = {}
        self.alpn = []
        # When the last connection came and the last request was read (time.monotonic(), which
        # is the machine's monotonic clock: a driver in another process can compare it with its
        # own), so a driver can tell the network's share of a delay from the program's.
        self.last_connection_at = None
        self.last_request_at = None
        self.flood_sent = 0

    # --- listening -------------------------------------------------------------------------

    def _listen(self, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        s.listen(64)
        return s

    def serve(self):
        while True:
            with self.lock:
                mode = self.mode
            if mode == "refuse":
                if self.listener is not None:
                    self.listener.close()
                    self.listener = None
                time.sleep(0.05)
                continue
            if self.listener is None:
                self.listener = self._listen(self.port)
            ready, _, _ = select.select([self.listener], [], [], 0.05)
            if not ready:
                continue
            conn, _ = self.listener.accept()
            with self.lock:
                self.connections += 1
                self.last_connection_at = time.monotonic()
                mode = self.mode
            threading.Thread(target=self._handle, args=(conn, mode), daemon=True).start()

    # --- one connection ----------------------------------------------------------------------

    @staticmethod
    def _reset(sock):
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        sock.close()

    @staticmethod
    def _read_request(sock):
        """The request's bytes (head and body) and its path, or (None, None) when it broke off."""
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                return None, None
            data += chunk
            if len(data) > 1 << 20:
                return None, None
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        try:
            path = lines[0].split(b" ")[1].decode("latin-1")
        except IndexError:
            return None, None
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            chunk = sock.recv(65536)
            if not chunk:
                return None, None
            body += chunk
        kept = [l for l in lines[1:] if l.partition(b":")[0].strip().lower() != b"connection"]
        request = b"\r\n".join([lines[0]] + kept + [b"Connection: close", b"", b""]) + body
        return request, path

    def _count(self, table, path):
        with self.lock:
            table[path] = table.get(path, 0) + 1
            if table is self.requests:
                self.last_request_at = time.monotonic()

    def _ask_bank(self, request):
        """The bank's answer as a connection that is still being read."""
        raw = socket.create_connection(("127.0.0.1", self.bank_port), timeout=60)
        bank = self.bank_tls.wrap_socket(raw, server_hostname="127.0.0.1")
        bank.sendall(request)
        return bank

    @staticmethod
    def _answer(status, reason, content_type, body, length=None):
        length = len(body) if length is None else length
        head = (f"HTTP/1.1 {status} {reason}\r\nContent-Type: {content_type}\r\n"
                f"Content-Length: {length}\r\nConnection: close\r\n\r\n").encode()
        return head + body

    def _handle(self, conn, mode):
        try:
            if mode == "reset-before":
                self._reset(conn)
                return
            if mode == "plain":
                conn.settimeout(10)
                try:
                    conn.recv(65536)  # the ClientHello
                except OSError:
                    pass
                conn.sendall(self._answer(200, "OK", "application/json", b"{}"))
                conn.close()
                return
            conn.settimeout(30)
            try:
                tls = self.server_tls.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                return
            with self.lock:
                self.alpn.append(tls.selected_alpn_protocol())
            if tls.selected_alpn_protocol() == "h2":
                tls.close()  # this proxy speaks HTTP/1.1 only
                return
            request, path = self._read_request(tls)
            if request is None:
                tls.close()
                return
            self._count(self.requests, path)
            self._respond(tls, mode, request, path)
        except (OSError, ssl.SSLError):
            pass

    def _respond(self, tls, mode, request, path):
        json_type = "application/json; charset=utf-8"
        if mode == "reset-after":
            self._reset(tls)
        elif mode == "stall":
            self._hold(tls, mode, seconds=600)
        elif mode == "trickle":
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        b"Content-Length: 60000\r\n\r\n")
            for _ in range(1500):
                tls.sendall(b"[")
                if self._hold(tls, mode, seconds=0.4):
                    break
            tls.close()
        elif mode in ("oversize", "oversize-unannounced"):
            body = b'{"value":"' + b"A" * (1 << 20) + b'","tag":"x","date":"2024-01-01T00:00:00Z"}'
            if mode == "oversize":
                tls.sendall(self._answer(200, "OK", json_type, body))
            else:
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            b"Connection: close\r\n\r\n" + body)
            tls.close()
        elif mode in ("deep", "deep-small"):
            depth = 200000 if mode == "deep" else 20000
            tls.sendall(self._answer(200, "OK", json_type, b"[" * depth + b"]" * depth))
            tls.close()
        elif mode == "random":
            tls.sendall(self._answer(200, "OK", json_type, os.urandom(64000)))
            tls.close()
        elif mode == "truncated":
            head = self._answer(200, "OK", json_type, b"", length=5000)
            tls.sendall(head + b'{"value":"' + b"A" * 90)
            tls.close()
        elif mode in ("status-500", "status-503"):
            status = 500 if mode == "status-500" else 503
            reason = "Internal Server Error" if status == 500 else "Service Unavailable"
            tls.sendall(self._answer(status, reason, "text/html; charset=utf-8", HTML_PAGE))
            tls.close()
        elif mode == "flood":
            with self.lock:
                self.flood_sent = 0
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        b"Connection: close\r\n\r\n")
            time.sleep(0.3)  # a test can make its UI thread busy before the body comes
            chunk = b'{"value":"' + b"A" * (FLOOD_CHUNK - 10)
            sent = 0
            while sent < FLOOD_LIMIT:
                tls.sendall(chunk)  # ends with an OSError once the client has gone
                sent += len(chunk)
                with self.lock:
                    self.flood_sent = sent
            tls.close()
        elif mode == "lost-answer":
            bank = self._ask_bank(request)
            self._count(self.forwarded, path)
            while bank.recv(65536):
                pass
            bank.close()
            self._reset(tls)
        else:  # healthy, slow
            bank = self._ask_bank(request)
            self._count(self.forwarded, path)
            while True:
                chunk = bank.recv(8192 if mode == "slow" else 65536)
                if not chunk:
                    break
                tls.sendall(chunk)
                if mode == "slow":
                    time.sleep(0.25)
            bank.close()
            tls.close()

    def _hold(self, tls, mode, seconds):
        """Keeps the connection open without sending for up to `seconds`; True when the client
        went away or the mode changed (then the connection is closed)."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            with self.lock:
                if self.mode != mode:
                    tls.close()
                    return True
            ready, _, _ = select.select([tls], [], [], 0.1)
            if ready:
                try:
                    if not tls.recv(65536):
                        tls.close()
                        return True
                except (OSError, ssl.SSLError):
                    return True
        return False

    # --- control -------------------------------------------------------------------------

    def control(self, line):
        words = line.split()
        if not words:
            return "error: empty command"
        if words[0] == "mode" and len(words) == 2 and words[1] in MODES:
            with self.lock:
                self.mode = words[1]
            # A refused port is closed before the answer, an open one open again.
            for _ in range(100):
                if (self.listener is None) == (words[1] == "refuse"):
                    break
                time.sleep(0.01)
            return "ok"
        if words[0] == "stats":
            with self.lock:
                return json.dumps({"connections": self.connections, "requests": self.requests,
                                   "forwarded": self.forwarded, "alpn": self.alpn,
                                   "last_connection_at": self.last_connection_at,
                                   "last_request_at": self.last_request_at,
                                   "flood_sent": self.flood_sent})
        if words[0] == "clear":
            with self.lock:
                self._clear_counts()
            return "ok"
        return "error: unknown command " + line

    def serve_control(self, listener):
        while True:
            conn, _ = listener.accept()
            with conn:
                data = b""
                while b"\n" not in data:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                conn.sendall((self.control(data.decode().strip()) + "\n").encode())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--bank-port", type=int, required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    proxy = Proxy(args.data, args.bank_port, args.port)
    control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    control.bind(("127.0.0.1", 0))
    control.listen(16)
    threading.Thread(target=proxy.serve_control, args=(control,), daemon=True).start()
    print(f"fault-proxy listening on 127.0.0.1:{proxy.port} control {control.getsockname()[1]}",
          flush=True)
    try:
        proxy.serve()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
