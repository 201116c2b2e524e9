"""A loopback HTTPS update server for the updater's tests and benchmark: a
certificate authority made for the run, a certificate for 127.0.0.1, a
ThreadingHTTPServer with routes by path, and minisign signatures.

Standard library only, plus the openssl and minisign commands.
"""

import base64
import http.server
import ssl
import subprocess
import threading


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, timeout=60, **options)


def make_authority(folder):
    """A throwaway CA and a certificate for 127.0.0.1 signed by it."""
    ca_key, ca, key, csr, cert = (folder / n for n in ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=updater test authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    extensions = folder / "server.ext"
    extensions.write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", extensions)
    return ca, cert, key


def sign(keys, secret, path, *legacy):
    """Base64 of the minisign signature file of `path`, made with the secret key `keys/secret`."""
    signature = path.with_name(path.name + f".{secret}.minisig")
    run("minisign", "-S", *legacy, "-s", keys / secret, "-m", path, "-x", signature,
        "-t", f"zelk-trelvo update {path.name}")
    return base64.b64encode(signature.read_bytes()).decode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.server.requests.append(self.path)
        route = self.server.routes.get(self.path)
        if route is None:
            self.answer(404, b"not here")
        else:
            route(self)

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class UpdateServer:
    def __init__(self, port, cert, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.port = port
        self.server = None
        self.released = threading.Event()  # ends every wait of the routes below

    def start(self, routes):
        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self.server.daemon_threads = True
        self.server.socket = self.context.wrap_socket(self.server.socket, server_side=True)
        self.server.routes = routes
        self.server.requests = []
        self.released.clear()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        if self.server is not None:
            self.released.set()
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"
