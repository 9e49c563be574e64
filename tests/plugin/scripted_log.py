"""Reads the log of the scripted test plug-in (kyscripted.dll), for end-to-end tests.

Each line becomes a dict:
    {"plugin": "scripted_a", "id": 1, "msg": 5, "name": "EV_SHOWDIALOGS",
     "params": [("b", False)], "result": None or [...], "answer": 0 or "raise",
     "sent": [{"name": "CM_GETVARIABLE", "params": [("s", "InstallPath")], "answer": 0,
               "result": [("s", "C:\\Demo")] or None}, ...],
     "error": None or "text"}
or, for a configuration that could not be read, {"plugin": ..., "config_error": "text"}.
Values are ("s", str), ("i", int) or ("b", bool).
"""

import re

_ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t"}


class _Reader:
    def __init__(self, text):
        self.s = text
        self.i = 0

    def expect(self, literal):
        if not self.s.startswith(literal, self.i):
            raise ValueError(f"expected {literal!r} at {self.i} in {self.s!r}")
        self.i += len(literal)

    def peek(self, literal):
        return self.s.startswith(literal, self.i)

    def until(self, stop_chars):
        start = self.i
        while self.i < len(self.s) and self.s[self.i] not in stop_chars:
            self.i += 1
        return self.s[start:self.i]

    def quoted(self):
        self.expect('"')
        out = []
        while True:
            c = self.s[self.i]
            self.i += 1
            if c == '"':
                return "".join(out)
            if c == "\\":
                e = self.s[self.i]
                self.i += 1
                if e == "x":
                    out.append(chr(int(self.s[self.i:self.i + 2], 16)))
                    self.i += 2
                else:
                    out.append(_ESCAPES[e])
            else:
                out.append(c)

    def value(self):
        kind = self.s[self.i]
        self.i += 1
        self.expect(":")
        if kind == "s":
            return ("s", self.quoted())
        number = int(self.until(",]); "))
        return ("i", number) if kind == "i" else ("b", number == 1)

    def values(self, close):
        items = []
        while not self.peek(close):
            items.append(self.value())
            if self.peek(", "):
                self.i += 2
        self.expect(close)
        return items

    def field(self, name):
        self.expect(" " + name + "=")


def parse_line(line):
    r = _Reader(line.rstrip("\r\n"))
    r.expect("plugin=")
    entry = {"plugin": r.until(" ")}
    if r.peek(" config-error="):
        r.field("config-error")
        entry["config_error"] = r.quoted()
        return entry
    r.field("id")
    entry["id"] = int(r.until(" "))
    r.field("msg")
    entry["msg"] = int(r.until(" "))
    r.field("name")
    entry["name"] = r.until(" ")
    r.field("params")
    r.expect("[")
    entry["params"] = r.values("]")
    entry["result"] = None
    if r.peek(" result="):
        r.field("result")
        r.expect("[")
        entry["result"] = r.values("]")
    r.field("answer")
    answer = r.until(" ")
    entry["answer"] = answer if answer == "raise" else int(answer)
    r.field("sent")
    r.expect("[")
    sent = []
    while not r.peek("]"):
        name = r.until("(")
        r.expect("(")
        params = r.values(")")
        r.expect("=")
        item = {"name": name, "params": params, "answer": int(r.until("[;]")), "result": None}
        if r.peek("["):
            r.expect("[")
            item["result"] = r.values("]")
        sent.append(item)
        if r.peek("; "):
            r.i += 2
    r.expect("]")
    entry["sent"] = sent
    entry["error"] = None
    if r.peek(" error="):
        r.field("error")
        entry["error"] = r.quoted()
    return entry


def read_log(path):
    with open(path, encoding="latin-1") as f:
        return [parse_line(line) for line in f if line.strip()]
