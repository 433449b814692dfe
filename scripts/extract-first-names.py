#!/usr/bin/env python3
"""Builds first_names.json, the first-name directory's data (at build time,
into the build folder of app/patients),
from the locale files of the npm package @faker-js/faker (MIT).

    scripts/extract-first-names.py <unpacked package folder> <added names> <output file>

<added names> (assets/data/first_names_added.json) holds German names common
among older patients that the package lacks; they follow its German names.

The male list: the German names, then the names of the origins common among
patients in Germany, in this order: Turkish, Italian, Polish, Spanish,
Portuguese, Croatian, Serbian, Hungarian, Romanian, Czech, Slovak, Latvian.
The female list: German, Turkish and Italian names. Within one origin the
package's order is kept (alphabetical). Names the package gives for either
gender go into both lists, except the many Turkish ones (they would turn
female Turkish names into male suggestions). The lists are not
deduplicated; names in a script other than the Latin one are left out, as
forms here take Latin letters only.
"""
import glob
import json
import os
import re
import sys

MALE_ORIGINS = ["de", "tr", "it", "pl", "es", "pt_PT", "hr", "sr_RS_latin", "hu", "ro", "cs_CZ", "sk", "lv"]
FEMALE_ORIGINS = ["de", "tr", "it"]
GENERIC_LEFT_OUT = {"tr"}


def first_name_block(source):
    start = source.find("first_name:{")
    if start < 0:
        return None
    i = start + len("first_name:{")
    depth, k = 1, i
    while depth:
        c = source[k]
        if c == "`":
            k = source.index("`", k + 1)
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        k += 1
    body = source[i:k - 1]
    out = {}
    for m in re.finditer(r"(generic|female|male):(\[[^\]]*\]|`[^`]*`(?:\.split\(`[^`]*`\))?)", body):
        value = m.group(2)
        if value.startswith("["):
            items = re.findall(r"`([^`]*)`", value)
        else:
            text = re.match(r"`([^`]*)`", value).group(1)
            sep = re.search(r"\.split\(`([^`]*)`\)", value)
            items = text.split(sep.group(1)) if sep else [text]
        out[m.group(1)] = items
    return out


def latin(name):
    return bool(name) and " " not in name and all(
        c == "-" or c == "'" or ("A" <= c <= "z" and c.isalpha()) or (0xC0 <= ord(c) <= 0x24F) for c in name)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    package, added_path, out_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(added_path, encoding="utf-8") as f:
        added = json.load(f)
    with open(os.path.join(package, "package.json"), encoding="utf-8") as f:
        version = json.load(f)["version"]
    blocks = {}
    for locale in set(MALE_ORIGINS + FEMALE_ORIGINS):
        files = sorted(glob.glob(os.path.join(package, "dist", locale + "-*.js")))
        if not files:
            sys.exit("locale missing in the package: " + locale)
        with open(files[0], encoding="utf-8") as f:
            block = first_name_block(f.read())
        if block is None:
            sys.exit("no first names in locale " + locale)
        blocks[locale] = block

    def names(origins, gender):
        out = []
        for locale in origins:
            out += [n for n in blocks[locale].get(gender, []) if latin(n)]
            if locale not in GENERIC_LEFT_OUT:
                out += [n for n in blocks[locale].get("generic", []) if latin(n)]
            if locale == "de":
                out += added[gender]
        return out

    data = {
        "source": "@faker-js/faker " + version,
        "male": names(MALE_ORIGINS, "male"),
        "female": names(FEMALE_ORIGINS, "female"),
    }
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=0)
        f.write("\n")
    print("male %d, female %d" % (len(data["male"]), len(data["female"])))


if __name__ == "__main__":
    main()
