#!/usr/bin/env python3
"""A small HTTPS server for the updater tests, on 127.0.0.1 only.

Answers GET requests from a routes file that it reads afresh for every request,
so a test may change the routes while the server runs. Each route is an object:
  status          response status (200 when absent)
  file / body     the body: a file's bytes, or a text
  headers         extra response headers
  announce_length a Content-Length larger than the body, which is then cut short
  no_length       send no Content-Length (the body ends when the connection does)
Every request is appended to the log file as one JSON line {path, headers}.
Prints "PORT <n>" once listening; ends after --lifetime seconds or as soon as
the process that started it has gone.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--routes', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--lifetime', type=float, default=180)
    options = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with log_lock, open(options.log, 'a') as log:
                log.write(json.dumps({'path': self.path,
                                      'headers': {k.lower(): v for k, v in self.headers.items()}}) + '\n')
            with open(options.routes) as routes_file:
                routes = json.load(routes_file)
            route = routes.get(self.path)
            if route is None:
                route = {'status': 404, 'body': 'not here'}
            if 'file' in route:
                with open(route['file'], 'rb') as body_file:
                    body = body_file.read()
            else:
                body = route.get('body', '').encode()
            status = route.get('status', 200)
            self.send_response(status)
            for name, value in route.get('headers', {}).items():
                self.send_header(name, value)
            if status in (204, 304):
                self.end_headers()
                return
            if 'announce_length' in route:
                self.send_header('Content-Length', str(route['announce_length']))
            elif not route.get('no_length'):
                self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            # Several writes, so the client sees the body arrive in pieces.
            for start in range(0, len(body), 4096):
                self.wfile.write(body[start:start + 4096])
                self.wfile.flush()

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True

    parent = os.getppid()
    started = time.monotonic()

    def watch():
        while time.monotonic() - started < options.lifetime and os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    print(f'PORT {server.server_address[1]}', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    sys.exit(main())
