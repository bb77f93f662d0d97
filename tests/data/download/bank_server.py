"""Loopback HTTP server for the bank download tests.

Serves the files of a folder and a few misbehaving routes, then prints its
port on the first line of stdout:
  /files/NAME              the file
  /status/CODE             an empty answer with that status
  /cut/NAME?n=N            announces the whole file, sends N bytes, closes
  /slow/NAME?ms=M          the file in 4 KiB pieces, M ms apart
  /stall/NAME              half the file, then silence for a minute
  /redirect?to=ADDRESS     302 to ADDRESS
  /big?n=N                 N bytes of spaces
Usage: bank_server.py FOLDER [--tls CERT KEY]
"""
import http.server
import os
import socketserver
import ssl
import sys
import time
import urllib.parse

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body_head(self, size, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()

    def file_bytes(self, name):
        path = os.path.join(FOLDER, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/", 1)
        route, rest = parts[0], parts[1] if len(parts) > 1 else ""
        try:
            if route == "files":
                data = self.file_bytes(rest)
                self.send_body_head(len(data))
                self.wfile.write(data)
            elif route == "status":
                self.send_body_head(0, int(rest))
            elif route == "cut":
                data = self.file_bytes(rest)
                self.send_body_head(len(data))
                self.wfile.write(data[: int(query["n"][0])])
                self.wfile.flush()
                self.close_connection = True
            elif route == "slow":
                data = self.file_bytes(rest)
                pause = int(query.get("ms", ["20"])[0]) / 1000.0
                self.send_body_head(len(data))
                for i in range(0, len(data), 4096):
                    self.wfile.write(data[i : i + 4096])
                    self.wfile.flush()
                    time.sleep(pause)
            elif route == "stall":
                data = self.file_bytes(rest)
                self.send_body_head(len(data))
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                time.sleep(60)
            elif route == "redirect":
                self.send_response(302)
                self.send_header("Location", query["to"][0])
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif route == "big":
                n = int(query["n"][0])
                self.send_body_head(n)
                self.wfile.write(b" " * n)
            else:
                self.send_body_head(0, 404)
        except (BrokenPipeError, ConnectionResetError):
            pass
        except FileNotFoundError:
            self.send_body_head(0, 404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) >= 5 and sys.argv[2] == "--tls":
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
