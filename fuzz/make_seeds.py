#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/, from the
samples and from the inputs the unit tests use. Run it once to start a corpus; after
that, scripts/fuzz.sh keeps the corpus (new entries merged with -merge=1)."""
import io
import json
import pathlib
import struct
import zipfile

here = pathlib.Path(__file__).resolve().parent
root = here.parent
corpus = here / "corpus"


def put(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


# .toc files: the sample add-ons and the reading rules' edge cases.
for toc in sorted((root / "samples/game").rglob("*.toc"))[:4]:
    put("toc_reader", "sample-" + toc.stem, toc.read_bytes())
put("toc_reader", "key-forms", "##Title:Foo\n### Title: Foo ###\n## title: x\n## Title : y\n"
    "## Title-zhCN: |cff00ff00Quest|r Log\r\n## Interface: 11302\n## LoadOnDemand: 1.13.2\n"
    "## SavedVariables: A, B\n## Dependencies:\n## URL: http://x\n## Ferrule-Version: -7\n")
put("toc_reader", "bom-and-no-line-end", "\ufeff## Title: First\n## Notes: last#")
put("toc_reader", "values-with-colons",
    "\ufeff## Title: Details!: Tiny Threat\r\n## URL: https://example.test/a:b\n## Notes:: x :\n"
    "## : Title: y\n## SavedVariables: A:1, B:2\n## Interface: 11507:1\n")
put("toc_reader", "two-byte-order-marks", "\ufeff\ufeff## Title: Second\n\ufeff## Author: a\n")
put("toc_reader", "long-line-stops", "## Author: a\n" + "x" * 65536 + "\n## Author: b\n")

# Titles.
for name, title in [("colour", "|cff00ff00Quest|r Log"), ("parentheses", "Foo (Classic)"),
                    ("hash", "C# Tools"), ("empty-colour", "|cff112233|r"), ("cut-off", "|cff12"),
                    ("two-colours", "|cffaabbccA|r-|cff000000B|r"),
                    ("cjk", "|cff00ff00任务|r日志"), ("markup", "<b>|cff\"><x|r</b>")]:
    put("color_title", name, title)


# Archives: the first byte picks the destination's layout (0 fresh, 1 empty, 2 with links).
def archive(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries:
            info = zipfile.ZipInfo(name)
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16 | 0x10
            z.writestr(info, content)
    return out.getvalue()


addon = [("Addon/", ""), ("Addon/Addon.toc", "## Title: Addon\n"), ("Addon/core.lua", "x = 1\n")]
put("unzip", "addon-fresh", b"\0" + archive(addon))
put("unzip", "addon-existing", b"\1" + archive(addon))
put("unzip", "entry-outside", b"\0" + archive([("../escape.txt", "x")]))
put("unzip", "entry-back-inside", b"\0" + archive([("a/../../dest/b.txt", "x")]))
put("unzip", "absolute-name", b"\0" + archive([("/abs/x", "x")]))
put("unzip", "backslash-name", b"\0" + archive([("a\\..\\..\\x", "x")]))
put("unzip", "file-then-folder", b"\0" + archive([("a", "x"), ("a/b", "y")]))
put("unzip", "not-an-archive", b"\0PK\3\4 not really")

# Resource archives: an even first byte reads the rest as an archive, an odd one makes
# the rest a list of items to write and read back.
sar = root / "build/resources/resources.sar"
if sar.exists():
    data = sar.read_bytes()
    count = struct.unpack_from("<I", data, 4)[0]
    put("resource_archive", "built-resources-head", b"\0" + data[:4096])
put("resource_archive", "items", b"\1" + b"\x03css/" + b"\x04" + b"body" + b"\x12tis" + b"\x08" + b"12345678")

# Catalogue answers: the first byte picks the decoder (0 categories, 1 add-ons, 2 update,
# 3 advertisement, 4 text, 5 the configuration file's lenient reading).
cat = json.loads((root / "samples/catalogue/categories.json").read_text())
addons = json.loads((root / "samples/catalogue/addons.json").read_text())
update = json.loads((root / "samples/catalogue/update.json").read_text())
ads = json.loads((root / "samples/catalogue/advertisements.json").read_text())


def envelope(data):
    return json.dumps({"code": 0, "message": "", "data": data}, ensure_ascii=False).encode()


put("catalogue_json", "categories", b"\0" + envelope(cat[:3]))
put("catalogue_json", "addons", b"\1" + envelope(addons[:2]))
put("catalogue_json", "update", b"\2" + envelope(update))
put("catalogue_json", "advertisement", b"\3" + envelope(next(iter(ads.values()))))
put("catalogue_json", "text", b"\4" + envelope("token-1"))
put("catalogue_json", "refusal", b"\4" + b'{"code":401,"message":"login needed","data":null}')
put("catalogue_json", "keys-folded-last-wins", b"\2" + b'{"DATA":{"ID":1,"id":2,"Id":3,"forceUp":127}}')
put("catalogue_json", "too-wide", b"\2" + b'{"data":{"forceUp":128,"id":9223372036854775808}}')
put("catalogue_json", "fraction", b"\1" + b'{"data":[{"id":1.0},null,{"pv":-0}]}')
put("catalogue_json", "invalid-utf8", b"\3" + b'{"data":{"code":"\xff\xc0<"}}\n')
put("catalogue_json", "trailing", b"\0" + b'{"data":[]} x')
put("catalogue_json", "config", b"\5" + b'{"user_name":"u","TOKEN":"t","server":1} trailing')

# Configuration files.
put("config_file", "saved", b'{"user_name":"veltro","token":"abc","local_exe_path":"/g/wow.app","server":"s"}')
put("config_file", "escapes", b'{"user_name":"\\u003c\\u2028\\ud83d\\ude00","server":"\xff"}')
put("config_file", "not-an-object", b"[1,2]")

# Patterns: bytes index the target's own alphabet.
put("file_pattern", "star", bytes([3, 0, 4, 1, 3, 0, 1, 2, 5, 1, 0, 0, 1, 2, 1, 0, 0, 2, 4, 0]))
put("file_pattern", "class", bytes([4, 6, 0, 9, 1, 7, 2, 0, 1, 6, 1, 1, 1, 0, 2, 0, 1, 6, 0, 9, 1, 7]))

# Snapshot manifests: whole ones of each operation, and the hostile forms a writer into the
# data folder could leave (paths that lead out, digests and types that are wrong).
digest = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7"
def manifest(files, operation="delete-addon", addons=("Foo",), time="2026-12-21T04:30:12.345Z",
             **extra):
    record = {"format": 1, "time": time, "gameFolder": "/abs/game", "operation": operation,
              "addons": list(addons), "files": files}
    record.update(extra)
    return json.dumps(record, ensure_ascii=False)


def entry(path, size=12, sha=digest):
    return {"path": path, "size": size, "sha256": sha}


foo = "WTF/Account/A/SavedVariables/Foo.lua"
put("snapshot_manifest", "one-file", manifest([entry(foo)]))
put("snapshot_manifest", "update-two", manifest(
    [entry(foo), entry("WTF/Account/B/SavedVariables/Bar.lua.bak", 0)], "update", ["Foo", "Bar"]))
put("snapshot_manifest", "delete-all", manifest([entry("WTF/Account/账号/SavedVariables/x")],
                                                 "delete-all", []))
put("snapshot_manifest", "delete-all-settings", manifest([], "delete-all-settings", []))
put("snapshot_manifest", "restore", manifest([entry(foo, 18446744073709551615)], "restore"))
for name, path in [("dot-dot", "WTF/Account/../../etc/passwd"), ("absolute", "/etc/passwd"),
                   ("absolute-inside", "/WTF/Account/A/x"), ("empty-element", "WTF//Account/A"),
                   ("dot-element", "WTF/Account/./A"), ("trailing-slash", "WTF/Account/A/"),
                   ("account-itself", "WTF/Account"), ("config", "WTF/Config.wtf"),
                   ("letter-case", "wtf/account/A/x"), ("backslash", "WTF\\Account\\A\\x"),
                   ("nul", "WTF/Account/A\u0000/x")]:
    put("snapshot_manifest", "path-" + name, manifest([entry(path)]))
put("snapshot_manifest", "twice", manifest([entry(foo), entry(foo, 3)]))
put("snapshot_manifest", "digest-upper", manifest([entry(foo, sha=digest.upper())]))
put("snapshot_manifest", "digest-short", manifest([entry(foo, sha=digest[:63])]))
put("snapshot_manifest", "size-negative", manifest([entry(foo, -1)]))
put("snapshot_manifest", "size-text", manifest([entry(foo, "12")]))
put("snapshot_manifest", "size-fraction", manifest([entry(foo, 1.5)]))
put("snapshot_manifest", "time-malformed", manifest([entry(foo)], time="2026-13-21T04:30:12Z"))
put("snapshot_manifest", "operation-unknown", manifest([entry(foo)], "format-disk"))
put("snapshot_manifest", "format-2", manifest([entry(foo)], format=2))
put("snapshot_manifest", "trailing", manifest([entry(foo)]) + " {}")
put("snapshot_manifest", "not-an-object", "[]")
# Names that are not UTF-8 (GBK 测试): the text shows them, the bytes beside it keep them.
gbk_entry = dict(entry("WTF/Account/A/SavedVariables/\ufffd\ufffd\ufffd\ufffd.lua"),
                 pathBytes="WTF/Account/A/SavedVariables/%B2%E2%CA%D4.lua")
put("snapshot_manifest", "bytes-gbk", manifest([gbk_entry, entry("WTF/Account/A/SavedVariables/100%.lua")],
                                               gameFolderBytes="/abs/%B2%E2", gameFolder="/abs/\ufffd\ufffd"))
put("snapshot_manifest", "bytes-disagree", manifest([dict(entry(foo), pathBytes="WTF/Account/A/SavedVariables/Bar.lua")]))
put("snapshot_manifest", "bytes-malformed", manifest([dict(entry("WTF/Account/A/\ufffd"), pathBytes="WTF/Account/A/%G0")]))
put("snapshot_manifest", "bytes-outside", manifest([dict(entry("WTF/Account/../\ufffd"), pathBytes="WTF/Account/%2E%2E/%FF")]))
# A file's path that is another's folder.
put("snapshot_manifest", "file-is-folder", manifest([entry(foo + "/inner.lua"), entry(foo, 3)]))
put("snapshot_manifest", "paths", "\n".join([foo, "WTF/Account/x", "WTF/Account/A/../x", "WTF/Account/ ",
                                             "/", "", "WTF/Account/A/\xff", "WTF/Account/A\0B"]))
