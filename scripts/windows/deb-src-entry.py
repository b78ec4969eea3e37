#!/usr/bin/env python3
"""Prints deb-src entries made from this machine's own Debian source list.

Reads the deb822 files in /etc/apt/sources.list.d/*.sources and the one-line
/etc/apt/sources.list (and .list files), keeps the binary entries ("deb") and
prints the same mirrors as source entries in deb822 form. Nothing here names
a mirror: the host comes from the machine.
"""
import glob
import sys


def stanzas_deb822(text):
    stanza = {}
    key = None
    for line in text.splitlines() + [""]:
        if not line.strip():
            if stanza:
                yield stanza
            stanza, key = {}, None
            continue
        if line.startswith("#"):
            continue
        if line[0] in " \t" and key:
            stanza[key] += "\n" + line
            continue
        key, _, value = line.partition(":")
        key = key.strip()
        stanza[key] = value.strip()


def entries_one_line(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line.startswith("deb "):
            continue
        words = line.split()[1:]
        options = ""
        if words and words[0].startswith("["):
            opts = []
            while words:
                w = words.pop(0)
                opts.append(w)
                if w.endswith("]"):
                    break
            options = " ".join(opts)[1:-1]
        if len(words) < 2:
            continue
        stanza = {"Types": "deb", "URIs": words[0], "Suites": words[1],
                  "Components": " ".join(words[2:])}
        for opt in options.split():
            name, _, value = opt.partition("=")
            if name == "signed-by":
                stanza["Signed-By"] = value
        yield stanza


def main():
    found = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path, encoding="utf-8") as f:
            found.extend(stanzas_deb822(f.read()))
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            with open(path, encoding="utf-8") as f:
                found.extend(entries_one_line(f.read()))
        except FileNotFoundError:
            pass
    out = []
    for s in found:
        if s.get("Enabled", "yes").lower() == "no":
            continue
        if "deb" not in s.get("Types", "").split():
            continue
        lines = ["Types: deb-src"]
        for k in ("URIs", "Suites", "Components", "Signed-By"):
            if k in s:
                lines.append(f"{k}: {s[k]}")
        out.append("\n".join(lines))
    if not out:
        sys.exit("no Debian binary source entry found on this machine")
    print("\n\n".join(out))


if __name__ == "__main__":
    main()
