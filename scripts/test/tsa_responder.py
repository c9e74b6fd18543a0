#!/usr/bin/env python3
"""A time-stamp authority for tests: RFC 3161 over HTTP on 127.0.0.1, answered by `openssl ts`.

  tsa_responder.py CONFIG PORT_FILE

POST a time-stamp query (application/timestamp-query) to any path; the answer is the reply that
`openssl ts -reply -config CONFIG` makes (application/timestamp-reply). CONFIG's [tsa] section
names the TSA's certificate, key and serial file. The chosen port is written to PORT_FILE once the
server listens. Queries above 64 KiB are refused; the server runs until it is stopped.
"""
import http.server
import os
import subprocess
import sys
import tempfile

config, port_file = sys.argv[1], sys.argv[2]
LIMIT = 65536


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0 or length > LIMIT:
            self.send_error(413 if length > LIMIT else 400)
            return
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            done = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                   query_file, "-out", reply_file], capture_output=True,
                                  timeout=30)
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            reply = open(reply_file, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
