#!/usr/bin/env python3
"""Random C and C++ sources, made of the pieces whose reading is hard (quotes,
raw strings, splices, comments in directives, header names, digit
separators, trigraphs), through each quote-aware mode of mcuclean-cli and
gcc's preprocessor: where gcc preprocesses the original without an error,
the converted source must preprocess too, to the very tokens and macro
definitions (`gcc -E -dD -P`, whitespace taken as one space where it parts
tokens that could join, see spaced_tokens).

    cpp_against_gcc.py CLI [--seconds N] [--seed N] [--keep-failures DIR]

CLI is mcuclean-cli (word-split). Prints each failing source, escaped, with
the mode and the two preprocessed texts, and a last line "N sources, N
failed, N named"; exits 1 on a failure. A difference that no conversion can
avoid, a backslash before a comment, is printed as NAMED and counted apart
where `--warn` names a line and the difference goes with that backslash
(the source without it converts to the same tokens); any other is a
failure. A failing source is also written to DIR.
"""
import argparse
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile
import time

# A backslash (or, with trigraphs, its trigraph) that only blanks part from
# the comment behind it: with the comment gone it splices the next line on.
BACKSLASH_BEFORE_COMMENT = re.compile(rb"(\\|\?\?/)(?=[ \t]*/[/*])")

IDENTIFIERS = ["a", "b", "x", "M", "N", "u8", "R", "L", "u", "LR", "u8R", "asm"]


def string_body(rng):
    parts = ["//", "/*", "*/", "\\\"", "\\\\", "'", "x", " ", "??/", "\\\n", "http://h"]
    return "".join(rng.choice(parts) for _ in range(rng.randint(0, 4)))


def piece(rng, cxx):
    """One fragment of code; fragments are glued with blanks, nothing, or
    line ends."""
    kind = rng.randint(0, 23)
    if kind == 0:
        return '"%s"' % string_body(rng)
    if kind == 1:
        return "'%s'" % rng.choice(["/", "\\'", '"', "*", "\\\\", "a", "??/", "\\\n/"])
    if kind == 2:
        return "// " + string_body(rng) + rng.choice(["", "\\", "\\ ", "??/"])
    if kind == 3:
        return "/*" + string_body(rng) + rng.choice(["*/", "*\\\n/", "\n*/", "\\\n*/", " \\\n x */"])
    if kind == 4:
        return rng.choice(["/", "*", "+", "-", "=", ";", ",", "(", ")", "#", "##", "<", ">"])
    if kind == 5:
        return rng.choice(["\\\n", "\\ \n", "\\\t\n", "\\\r\n", "??/\n"])
    if kind == 6 and cxx:
        delimiter = rng.choice(["", "d", "xy"])
        body = string_body(rng) + rng.choice(["", "\n", ")", ")x\""])
        return 'R"%s(%s)%s"' % (delimiter, body, delimiter)
    if kind == 7 and cxx:
        return rng.choice(["1'000", "0x1'f", "1'0'0", "7.'a'", "1e+'f'"])
    if kind == 8:
        return rng.choice(["u8", "L", "u", "U"]) + '"%s"' % string_body(rng)
    if kind == 9:
        return "\n#define %s(p) p %s\\\n  " % (rng.choice(["F", "G"]), rng.choice(["/* c \\", "// c", "-/*\\", "+"]))
    if kind == 10:
        return "\n#if __has_include(<a//b.h>) %s\n#endif\n" % rng.choice(["", "/* x */", "// y"])
    if kind == 11:
        return "\n#define %s %s" % (rng.choice(["M", "N"]), rng.choice(["1 /* a", "2 // b \\", "3 \\", "/\\\n/ 4"]))
    if kind == 12:
        return "\n#include_next <x//y.h> // z\n" if rng.random() < 0.0 else "\n#pragma x // y\n"
    if kind == 14:
        return "\t"
    if kind == 15:
        return "/\\\n"
    if kind == 16:
        return "*\\\n"
    if kind == 17:
        return "\n"
    if kind == 18:
        return "\n#if 0\n" + string_body(rng) + "\n#endif\n"
    return rng.choice(IDENTIFIERS) + rng.choice(["", "1", " "])


def make_source(rng, cxx):
    glue = ["", " ", "\n", " ", ""]
    text = "".join(piece(rng, cxx) + rng.choice(glue) for _ in range(rng.randint(1, 14)))
    # Uses of the macros, so that a broken definition shows in what follows.
    return text + "\nF(1) G(2) M N\n"


def preprocess(path, cxx, trigraphs):
    command = ["gcc", "-E", "-dD", "-P", "-undef", "-nostdinc", "-x", "c++" if cxx else "c",
               "-std=gnu++17" if cxx else "-std=gnu11", "-w"]
    if trigraphs:
        command.append("-trigraphs")
    done = subprocess.run(command + [os.path.basename(path)], cwd=os.path.dirname(path),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
    return done.returncode == 0, spaced_tokens(done.stdout)


# Pairs of bytes that may start one token, so that a space between them
# parts tokens the bytes side by side would not.
JOINING = {b"--", b"++", b"<<", b">>", b"->", b"&&", b"||", b"==", b"!=", b"<=", b">=", b"+=",
           b"-=", b"*=", b"/=", b"%=", b"&=", b"|=", b"^=", b"##", b"::", b"..", b"<:", b":>",
           b"<%", b"%>", b"%:", b".*", b"//", b"/*"}
NAME = re.compile(rb"[A-Za-z0-9_.\"'\\]")


def spaced_tokens(text):
    """The text with each whitespace run as one space, and none where it
    parts bytes that could form no token together (a name or number, a
    literal's quote, or a pair of JOINING, keep theirs)."""
    text = re.sub(rb"[ \t\r\n\v\f]+", b" ", text).strip()
    out = bytearray()
    for i, c in enumerate(text):
        if c == 0x20:
            before, after = text[i - 1:i], text[i + 1:i + 2]
            joins = (NAME.match(before) and NAME.match(after)) or before + after in JOINING
            if not joins:
                continue
        out.append(c)
    return bytes(out)


def converts_alike(cli, flags, source, original, converted, cxx, trigraphs):
    with open(original, "wb") as f:
        f.write(source)
    expected = preprocess(original, cxx, trigraphs)
    subprocess.run(cli + flags + ["--any-suffix", "--cpp", original, converted],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return not expected[0] or preprocess(converted, cxx, trigraphs) == expected


def unavoidable(cli, flags, source, original, converted, cxx, trigraphs):
    """Whether the conversion's difference goes with a backslash before a
    comment, and `--warn` names a line: the source without such backslashes
    converts alike. Leaves `original` holding `source`."""
    without = source
    while BACKSLASH_BEFORE_COMMENT.search(without):
        without = BACKSLASH_BEFORE_COMMENT.sub(b"", without)
    alike = without != source and converts_alike(cli, flags, without, original, converted, cxx, trigraphs)
    with open(original, "wb") as f:
        f.write(source)
    if not alike:
        return False
    warned = subprocess.run(cli + ["--warn"] + flags + ["--any-suffix", "--cpp", original, converted],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return b": warning: " in warned.stderr


MODES = [["--literals"], ["--all-comments"], ["--literals", "--keep-columns"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep-failures")
    args = parser.parse_args()
    cli = shlex.split(args.cli)
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    print("seed %d" % seed, flush=True)
    deadline = time.time() + args.seconds
    count = failed = named = 0
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "orig"))
        os.makedirs(os.path.join(work, "conv"))
        while time.time() < deadline:
            cxx = rng.random() < 0.5
            trigraphs = rng.random() < 0.15
            name = "s.cpp" if cxx else "s.c"
            source = make_source(rng, cxx).encode()
            original = os.path.join(work, "orig", name)
            converted = os.path.join(work, "conv", name)
            with open(original, "wb") as f:
                f.write(source)
            expected = preprocess(original, cxx, trigraphs)
            if not expected[0]:
                continue  # gcc refuses the original: nothing to compare
            count += 1
            for mode in MODES:
                dialect = ["--trigraphs"] if trigraphs else []
                subprocess.run(cli + mode + dialect + ["--any-suffix", "--cpp", original, converted],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                got = preprocess(converted, cxx, trigraphs)
                if got != expected:
                    if unavoidable(cli, mode + dialect, source, original, converted, cxx, trigraphs):
                        named += 1
                        print("NAMED %s%s: %r" % (" ".join(mode + dialect), " (C++)" if cxx else " (C)", source))
                        break
                    failed += 1
                    print("FAIL %s%s: %r" % (" ".join(mode + dialect), " (C++)" if cxx else " (C)", source))
                    print("  original:  %r" % (expected,))
                    print("  converted: %r" % (got,), flush=True)
                    if args.keep_failures:
                        os.makedirs(args.keep_failures, exist_ok=True)
                        with open(os.path.join(args.keep_failures, "%d-%d-%s" % (seed, count, name)), "wb") as f:
                            f.write(source)
                    break
    print("%d sources, %d failed, %d named" % (count, failed, named))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
