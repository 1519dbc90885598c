# A small HTTPS server for the schema download tests, started by the test
# itself on 127.0.0.1 with a certificate made at test time.
#   https_server.py <root> <cert> <key> <port file> <request log>
# Serves the files below <root>; answers /redirect/<rest> with a 302 to the
# URL that <root>/redirects.json maps <rest> to; appends "<path> <user agent>"
# to the request log for every request; writes its port to the port file
# once it listens.
import http.server
import json
import os
import ssl
import sys

root, cert, key, port_file, log_file = sys.argv[1:6]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_file, "a") as log:
            log.write("%s %s\n" % (self.path, self.headers.get("User-Agent", "")))
        if self.path.startswith("/redirect/"):
            with open(os.path.join(root, "redirects.json")) as f:
                target = json.load(f).get(self.path[len("/redirect/"):])
            self.send_response(302)
            self.send_header("Location", target or "/")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.realpath(os.path.join(root, self.path.lstrip("/")))
        if not path.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
