#!/usr/bin/python3
"""Installing again never throws away the user's template.

Runs the real `cmake --install` of a built tree into fresh prefixes, as a user updates the
program: the default template goes in where there is none or where an unchanged default
lies (one shipped before installs kept a record, or one the folder's record lists); a
template changed in the designer stays, with the new default beside it.

Usage: install_template.py --build-dir BUILD
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
DEFAULT = open(os.path.join(SOURCE, "templates", "recepta02.fr3"), "rb").read()
FIRST_DEFAULT = open(os.path.join(SOURCE, "tests", "fixtures", "template", "recepta02-first.fr3"), "rb").read()
# What the designer leaves after the user moved an object: the same file, one value changed.
CHANGED = DEFAULT.replace(b'<text x="0"', b'<text x="5"', 1)

FAILURES = []


def sha(data):
    return hashlib.sha256(data).hexdigest()


def expect(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL  " + message, flush=True)


class Folder:
    def __init__(self, build_dir, root):
        self.build_dir = build_dir
        self.prefix = tempfile.mkdtemp(dir=root)
        self.dir = os.path.join(self.prefix, "lib", "morvela")
        self.template = os.path.join(self.dir, "recepta02.fr3")
        self.beside = os.path.join(self.dir, "recepta02-domyslny.fr3")
        self.record = os.path.join(self.dir, "recepta02.fr3.sha256")

    def install(self):
        out = subprocess.run(["cmake", "--install", self.build_dir, "--prefix", self.prefix],
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise SystemExit("cmake --install failed:\n" + out.stdout + out.stderr)
        return out.stdout + out.stderr

    def put(self, data, record=None):
        os.makedirs(self.dir, exist_ok=True)
        with open(self.template, "wb") as f:
            f.write(data)
        if record is not None:
            with open(self.record, "w") as f:
                f.write("".join(s + "\n" for s in record))

    def read(self, path=None):
        path = path or self.template
        return open(path, "rb").read() if os.path.exists(path) else None

    def recorded(self):
        return set(open(self.record).read().split()) if os.path.exists(self.record) else set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    assert CHANGED != DEFAULT, "the default template has no text object to move"

    with tempfile.TemporaryDirectory(prefix="morvela-install-") as root:
        # A first install; the user changes the template; two updates keep the change and
        # put the new default beside it.
        f = Folder(args.build_dir, root)
        f.install()
        expect(f.read() == DEFAULT, "a first install gives no default template")
        expect(f.recorded() == {sha(DEFAULT)}, "a first install records %r" % f.recorded())
        expect(f.read(f.beside) is None, "a first install puts a second default beside the template")
        f.put(CHANGED)
        for update in (1, 2):
            output = f.install()
            expect(f.read() == CHANGED, "update %d overwrote the template the user changed" % update)
            expect(f.read(f.beside) == DEFAULT, "update %d left no new default beside the changed template" % update)
            expect("Kept the changed template" in output, "update %d did not say it kept the template" % update)

        # What an update finds in the folder, and whether it puts the new default in its place.
        cases = [
            ("the first shipped default, no record", FIRST_DEFAULT, None, True),
            ("an older default the record lists", b"<report older/>", [sha(b"<report older/>")], True),
            ("the current default, unchanged", DEFAULT, [sha(DEFAULT)], True),
            ("a template the record does not list", b"<report mine/>", [sha(b"<report older/>")], False),
            ("a changed template, no record", CHANGED, None, False),
            ("an empty file (a template cleared by hand)", b"", None, False),
        ]
        for name, content, record, replaced in cases:
            f = Folder(args.build_dir, root)
            f.put(content, record)
            f.install()
            if replaced:
                expect(f.read() == DEFAULT, "%s: not replaced by the new default" % name)
                expect(f.read(f.beside) is None, "%s: a default beside the replaced one" % name)
            else:
                expect(f.read() == content, "%s: overwritten" % name)
                expect(f.read(f.beside) == DEFAULT, "%s: no new default beside it" % name)
            expect(sha(DEFAULT) in f.recorded() and set(record or []) <= f.recorded(),
                   "%s: the record after the update lists %r" % (name, f.recorded()))

    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
