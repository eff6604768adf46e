"""A client of the protocol for the language server's tests: starts
`paksmith LSP`, writes framed messages to it and reads its answers, with a
time limit on every wait so that a server that stops answering fails the test
instead of hanging it. Standard library only."""
import json
import os
import select
import subprocess
import time


def uri(path):
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path))


def frame(message):
    body = json.dumps(message).encode("utf-8")
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Client:
    def __init__(self, binary, root, extra_args=()):
        self.proc = subprocess.Popen([binary, *extra_args, "LSP"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=root)
        self.root = root
        self.buffer = b""
        self.next_id = 1
        self.notifications = []  # notifications and requests from the server, in order

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        self.send_raw(frame(message))

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params, wait=True):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return self.response(rid) if wait else rid

    def read_message(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                length = None
                for line in self.buffer[:end].split(b"\r\n"):
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value.strip())
                assert length is not None, "a frame without Content-Length: %r" % self.buffer[:end]
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            assert left > 0, "no message from the server in time"
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                assert chunk, "the server closed its output"
                self.buffer += chunk

    def response(self, rid, timeout=20.0):
        while True:
            m = self.read_message(timeout)
            if m.get("id") == rid and "method" not in m:
                return m
            self.notifications.append(m)
            if "method" in m and "id" in m:
                # A request of the server's (progress, configuration): answered empty.
                self.send({"jsonrpc": "2.0", "id": m["id"], "result": None})

    def diagnostics(self, path, predicate=lambda d: True, timeout=20.0):
        """The diagnostics last published for `path` once they satisfy `predicate`."""
        target = uri(path)
        deadline = time.monotonic() + timeout
        for m in reversed(self.notifications):
            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == target:
                if predicate(m["params"]["diagnostics"]):
                    return m["params"]["diagnostics"]
                break
        while True:
            m = self.read_message(max(0.01, deadline - time.monotonic()))
            self.notifications.append(m)
            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == target:
                if predicate(m["params"]["diagnostics"]):
                    return m["params"]["diagnostics"]

    def initialize(self):
        r = self.request("initialize", {"processId": os.getpid(), "rootUri": uri(self.root),
                                        "capabilities": {}, "workspaceFolders": [{"uri": uri(self.root),
                                                                                  "name": "pack"}]})
        self.notify("initialized", {})
        return r

    def open(self, path, text=None, version=1):
        if text is None:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        self.notify("textDocument/didOpen", {"textDocument": {"uri": uri(path), "languageId": "paksmith-dat",
                                                             "version": version, "text": text}})

    def change(self, path, version, text=None, edit=None):
        change = {"text": text} if edit is None else {"range": edit[0], "text": edit[1]}
        self.notify("textDocument/didChange", {"textDocument": {"uri": uri(path), "version": version},
                                               "contentChanges": [change]})

    def at(self, method, path, line, character, **extra):
        params = {"textDocument": {"uri": uri(path)}, "position": {"line": line, "character": character}}
        params.update(extra)
        return self.request(method, params)

    def shutdown(self):
        r = self.request("shutdown", None)
        self.notify("exit", None)
        return r, self.proc.wait(timeout=20)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            pipe.close()
