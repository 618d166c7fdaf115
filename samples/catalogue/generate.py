#!/usr/bin/env python3
"""Writes the sample catalogue (this folder) and the sample game folder (../game).

The results are committed, so the catalogue server runs without this script; run it again
after changing the tables below. The output is deterministic.
"""
import hashlib
import json
import os
import shutil
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(os.path.dirname(HERE), "game", "_classic_")
INTERFACE = 11302

# id, appName (top level label), name (sub-category label), parent
CATEGORIES = [
    (1, "界面增强", "界面", 0),
    (11, "", "动作条", 1),
    (12, "", "头像框体", 1),
    (13, "", "背包", 1),
    (2, "任务地图", "任务", 0),
    (21, "", "任务追踪", 2),
    (22, "", "地图", 2),
    (3, "战斗辅助", "战斗", 0),
    (31, "", "伤害统计", 3),
    (32, "", "技能监控", 3),
    (33, "", "仇恨", 3),
    (34, "", "团队副本", 3),
    (4, "职业插件", "职业", 0),
    (41, "", "猎人", 4),
    (42, "", "法师", 4),
    (43, "", "术士", 4),
    (5, "实用工具", "工具", 0),
    # A top-level category without a label is not shown, and neither are its children.
    (9, "", "内部", 0),
    (91, "", "测试", 9),
]

# name, category, version, brief, author, pv, isNice, recommended
ADDONS = [
    ("Bartender4", 11, 12, "高度自定义的动作条插件，可自由调整按钮大小、位置与显示条件。", "Nevcairiel", 98211, 4, True),
    ("Dominos", 11, 9, "轻量的动作条替换插件，拖放即可布置动作条。", "Tuller", 40215, 2, False),
    ("ActionBarProfiles", 11, 4, "为不同天赋保存和切换动作条配置。", "Ermad", 8120, 1, False),
    ("ShadowedUnitFrames", 12, 7, "简洁高效的头像框体，支持全部单位框体。", "Shadowed", 33120, 3, False),
    ("XPerl", 12, 15, "经典的 X-Perl 头像框体，显示详细的目标与队伍信息。", "Zek", 51200, 3, True),
    ("Bagnon", 13, 10, "把所有背包合并成一个窗口，并可离线查看银行。", "Jaliborc", 88100, 4, True),
    ("AdiBags", 13, 6, "按物品类别自动分组的整合背包。", "Adirelle", 21050, 2, False),
    ("OneBag3", 13, 3, "极简的一体化背包窗口。", "Kaelten", 5120, 0, False),
    ("Questie", 21, 21, "任务助手：在地图上标出任务目标、任务给予者与交任务地点。", "Aero", 152300, 4, True),
    ("ClassicQuestLog", 21, 5, "更大的双栏任务日志窗口。", "Gello", 12890, 1, False),
    ("QuestHelper", 21, 8, "计算最短的任务路线并在地图上指引。", "Smariot", 9030, 1, False),
    ("Mapster", 22, 6, "可缩放、半透明的世界地图，显示未探索区域。", "Nevcairiel", 26000, 2, False),
    ("GatherMate2", 22, 11, "记录草药、矿点与宝箱的位置。", "Kagaro", 47100, 3, True),
    ("Atlas", 22, 9, "副本地图集，随时查看地下城与团队副本地图。", "Dan Gilbert", 30500, 2, False),
    ("TomTom", 22, 7, "坐标与路径箭头，指引你前往任意坐标。", "Cladhaire", 28800, 2, False),
    ("Details", 31, 18, "Details! 伤害统计：伤害、治疗、仇恨一目了然。", "Terciob", 140200, 4, True),
    ("Recount", 31, 6, "老牌伤害统计插件，图表化显示战斗数据。", "Elsia", 36100, 2, False),
    ("Skada", 31, 9, "模块化的伤害统计，占用资源少。", "Zarnivoop", 41000, 3, False),
    ("WeakAuras", 32, 25, "强大的技能与增益监控框架，可显示任意光环与冷却。", "Mirrored", 160500, 4, True),
    ("OmniCC", 32, 8, "在所有冷却图标上显示剩余秒数。", "Tuller", 73000, 3, False),
    ("ClassicCastbars", 32, 10, "为目标与姓名板加上施法条。", "Wardz", 39100, 2, False),
    ("NeedToKnow", 32, 4, "监控指定的增益、减益与冷却计时条。", "Kitjan", 6200, 1, False),
    ("ThreatClassic2", 33, 7, "经典旧世的仇恨表，提示你何时该停手。", "dfherr", 55400, 3, True),
    ("Omen", 33, 5, "经典的仇恨统计窗口。", "Xinhuan", 18900, 1, False),
    ("DBM-Core", 34, 30, "Deadly Boss Mods 首领技能警报与计时条。", "Tandanu", 170800, 4, True),
    ("BigWigs", 34, 16, "模块化的首领警报插件。", "Funkeh", 64000, 3, False),
    ("AtlasLoot", 34, 12, "查看副本与首领的掉落表。", "Hoshino", 58800, 3, False),
    ("HunterPets", 41, 3, "宠物快乐度、忠诚度与技能学习提示。", "Lanc", 3900, 0, False),
    ("ZHunterMod", 41, 6, "猎人守护与陷阱按钮集合。", "Zuriel", 7400, 1, False),
    ("AspectBar", 41, 2, "一条只放守护技能的小动作条。", "Rayn", 1900, 0, False),
    ("MageFood", 42, 4, "一键制造与分发食物和水。", "Wyr", 8700, 1, False),
    ("Portals", 42, 5, "传送门与传送法术的快捷菜单。", "Noa", 6100, 1, False),
    ("Necrosis", 43, 9, "术士灵魂碎片管理与召唤按钮。", "Lomig", 12500, 2, False),
    ("SoulShardCounter", 43, 2, "显示身上的灵魂碎片数量。", "Keth", 2300, 0, False),
    ("Auctionator", 5, 14, "简化拍卖行的搜索、扫描与上架。", "Borjamacare", 97400, 4, True),
    ("Postal", 5, 6, "邮箱增强：一键收取全部邮件。", "Xinhuan", 44500, 2, False),
    ("MoveAnything", 5, 3, "移动和缩放任意界面元素。", "Vincent", 15800, 1, False),
    ("Leatrix_Plus", 5, 19, "大量实用的小功能合集：自动修理、自动卖灰等。", "Leatrix", 88900, 4, True),
    ("Prat", 5, 8, "聊天框增强：频道缩写、时间戳、复制聊天。", "Sylvanaar", 34100, 2, False),
    ("SortBags", 91, 1, "内部测试用的背包整理插件。", "Veltro", 10, 0, False),
]

# Add-ons shaped like today's releases, kept out of the shown categories: one .toc file per
# game flavour, titles with colons, byte order marks, a main add-on that declares a
# dependency and a companion folder beside it. Served as prebuilt archives (several top
# folders, which no single folder of addons/ gives).
# name, category, version, brief, author, pv, {entry name: text}
BOM = "\ufeff"


def flavour_toc(interface, title, lines=(), bom=False):
    text = "\n".join([f"## Interface: {interface}", f"## Title: {title}", *lines, "", "Core.lua", ""])
    return (BOM if bom else "") + text


FLAVOURED = [
    ("Tricorne", 91, 3, "三种版本各带一个 .toc 文件的任务箭头插件（测试用）。", "Veltro", 20, {
        "Tricorne/Tricorne_Mainline.toc": flavour_toc(110002, "|cff33ccffTricorne|r: Quest Arrows (Retail)",
                                                      ["## Version: 0.3.0"], bom=True),
        "Tricorne/Tricorne_TBC.toc": flavour_toc(20504, "|cff33ccffTricorne|r: Quest Arrows (TBC)",
                                                 ["## Version: 0.3.0"], bom=True),
        "Tricorne/Tricorne_Vanilla.toc": flavour_toc(11507, "|cff33ccffTricorne|r: Quest Arrows", [
            "## Notes: Points at quest objectives: arrows, distances",
            "## URL: https://example.test/addons/tricorne",
            "## Author: Veltro", "## Version: 0.3.0", "## SavedVariables: TricorneDB"], bom=True),
        "Tricorne/Core.lua": "-- Tricorne: sample add-on with one .toc file per game flavour.\nTricorneDB = TricorneDB or {}\n",
    }),
    ("Satchel", 91, 5, "依赖其他插件的背包插件，附带一个配置文件夹（测试用）。", "Veltro", 10, {
        "Satchel/Satchel.toc": flavour_toc(11507, "Satchel: Quest Items", [
            "## Dependencies: Tricorne", "## Author: Veltro", "## Version: 1.5",
            "## SavedVariables: SatchelDB"]),
        "Satchel/Satchel_Mainline.toc": flavour_toc(110002, "Satchel: Quest Items (Retail)", [
            "## Dependencies: Tricorne", "## Version: 1.5"]),
        "Satchel/Core.lua": "-- Satchel: depends on Tricorne.\nSatchelDB = SatchelDB or {}\n",
        "Satchel_Config/Satchel_Config.toc": flavour_toc(11507, "Satchel: Options", [
            "## Dependencies: Satchel", "## LoadOnDemand: 1"]),
        "Satchel_Config/Options.lua": "-- Satchel's options panel.\n",
        "Satchel_Config/Legacy.lua": "-- Options of older releases; a later release drops this file.\n",
    }),
]


def write_zip(path, entries, when):
    """Folders first, then files, in byte order; fixed times, so the output is deterministic."""
    stamp = time_tuple(when)
    names = sorted({name.rsplit("/", 1)[0] + "/" for name in entries}) + sorted(entries)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in names:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o644 << 16
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
            archive.writestr(info, b"" if name.endswith("/") else entries[name].encode("utf-8"))


def time_tuple(milliseconds):
    import datetime
    t = datetime.datetime.fromtimestamp(milliseconds / 1000, datetime.timezone.utc)
    return (t.year, t.month, t.day, t.hour, t.minute, t.second)


# Add-ons installed in the sample game: name, installed stamp (None: not from the catalogue),
# own Version text, title, Chinese title, extra toc lines, saved variables file.
INSTALLED = [
    ("Questie", 18, "4.2.1", "|cff00ff00Questie|r", "|cffffd100任务助手|r Questie", [], True),
    ("Details", 15, "1.13.2.3", "Details! Damage Meter", "|cff3399ffDetails!|r 伤害统计", [], True),
    ("Bagnon", 10, "8.2.27", "Bagnon", "Bagnon 整合背包", [], True),
    ("WeakAuras", None, "2.15.4", "WeakAuras", "", [], True),
    ("DBM-Core", 28, "1.13.30", "|cffffe00a<|r|cffff7d0aDBM|r|cffffe00a>|r |cff69ccf0Core|r", "", [], True),
    ("DBM-StatusBarTimers", None, "1.13.30", "|cffffe00a<|r|cffff7d0aDBM|r|cffffe00a>|r |cff69ccf0StatusBarTimers|r", "",
     ["## Dependencies: DBM-Core"], False),
    ("Atlas", 9, "1.45.0", "Atlas", "|cff00ccff副本地图集|r Atlas", [], True),
    ("MyChatTweaks", None, "0.3", "|cffff0000My|r |cffffffffChat Tweaks|r", "我的聊天小工具", [], True),
]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_json(name, value):
    write(os.path.join(HERE, name), json.dumps(value, ensure_ascii=False, indent=2) + "\n")


def png(width, height, rgb_top, rgb_bottom):
    """A vertical gradient, RGB, 8 bits; no library needed."""
    rows = bytearray()
    for y in range(height):
        t = y / max(1, height - 1)
        pixel = bytes(round(a + (b - a) * t) for a, b in zip(rgb_top, rgb_bottom))
        rows += b"\x00" + pixel * width

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def colour(seed):
    digest = hashlib.sha256(seed.encode()).digest()
    return tuple(64 + b % 160 for b in digest[:3]), tuple(16 + b % 64 for b in digest[3:6])


def toc_text(name, title, title_zh, notes_zh, version, author, extra, saved):
    lines = [f"## Interface: {INTERFACE}", f"## Title: {title}"]
    if title_zh:
        lines.append(f"## Title-zhCN: {title_zh}")
    lines.append(f"## Notes: {name} for WoW Classic")
    if notes_zh:
        lines.append(f"## Notes-zhCN: {notes_zh}")
    lines += [f"## Author: {author}", f"## Version: {version}"]
    lines += extra
    if saved:
        lines.append(f"## SavedVariables: {name.replace('-', '')}DB")
    lines += ["", "Locales.lua", "Core.lua", ""]
    return "\n".join(lines)


def lua_core(name):
    var = name.replace("-", "")
    return (f"-- {name}: sample add-on of the Veltro catalogue.\n"
            f"local addonName, ns = ...\n{var}DB = {var}DB or {{}}\n"
            f"local frame = CreateFrame(\"Frame\")\nframe:RegisterEvent(\"PLAYER_LOGIN\")\n"
            f"frame:SetScript(\"OnEvent\", function() print(\"{name} loaded\") end)\n")


def catalogue():
    for sub in ("addons", "covers"):
        shutil.rmtree(os.path.join(HERE, sub), ignore_errors=True)
    write_json("categories.json", [
        {"id": i, "turn": n, "detail": "", "name": name, "appName": app, "parent": parent}
        for n, (i, app, name, parent) in enumerate(CATEGORIES)])

    base_time = 1566864000000  # 2019-08-27 00:00 UTC
    records = []
    for n, (name, cat, version, brief, author, pv, nice, rec) in enumerate(ADDONS):
        stem = name.replace("-", "_")
        records.append({
            "id": 100 + n, "topicId": 1000 + n, "depand_id": 0, "interfaceVersion": INTERFACE,
            "author": author, "type": "addon", "version": version,
            "createTime": base_time + n * 86400000 * 7 + (n * 3600000 * 5) % 86400000,
            "name": name, "brief": brief, "cover": stem, "pv": pv, "isNice": nice,
            "categories": [cat], "recommended": rec})
        folder = os.path.join(HERE, "addons", name)
        title = f"|cff{''.join('%02x' % c for c in colour(name)[0])}{name}|r" if n % 3 == 0 else name
        write(os.path.join(folder, f"{name}.toc"),
              toc_text(name, title, "", brief, f"{version // 10}.{version % 10}.0", author, [], True))
        write(os.path.join(folder, "Core.lua"), lua_core(name))
        write(os.path.join(folder, "Locales.lua"),
              f"local L = {{}}\nL[\"LOADED\"] = \"{name} 已加载\"\n")
        if n % 4 == 0:
            write(os.path.join(folder, "media", "README.txt"), f"{name} media files.\n")
        top, bottom = colour(name)
        os.makedirs(os.path.join(HERE, "covers"), exist_ok=True)
        with open(os.path.join(HERE, "covers", f"{stem}.png"), "wb") as f:
            f.write(png(80, 80, top, bottom))
    # Older than every add-on above, so that the latest list keeps its order.
    for n, (name, cat, version, brief, author, pv, entries) in enumerate(FLAVOURED):
        created = base_time - (n + 1) * 86400000
        records.append({
            "id": 100 + len(ADDONS) + n, "topicId": 1000 + len(ADDONS) + n, "depand_id": 0,
            "interfaceVersion": INTERFACE, "author": author, "type": "addon", "version": version,
            "createTime": created, "name": name, "brief": brief, "cover": name, "pv": pv,
            "isNice": 0, "categories": [cat], "recommended": False})
        write_zip(os.path.join(HERE, "addons", f"{name}.zip"), entries, created)
        top, bottom = colour(name)
        with open(os.path.join(HERE, "covers", f"{name}.png"), "wb") as f:
            f.write(png(80, 80, top, bottom))
    write_json("addons.json", records)

    options = "".join(
        f"<option value=\"{label}\" realmlist=\"{realm}\" website=\"{{base}}?server={i}\" "
        f"register=\"{{base}}bbs/user/register.html?server={i}\">{label}</option>"
        for i, (label, realm) in enumerate([("银色黎明", "127.0.0.1:3724"),
                                             ("安其拉之门", "logon.example.test")], start=1))
    write_json("advertisements.json", {
        "PC客户端顶部广告": {"id": 1, "ad_type": 1, "is_online": 1, "name": "顶部", "source": "sample",
                        "create_at": base_time,
                        "code": "<a href=\"{base}\" class=\"adv-link\">Veltro 本地插件库：40 个示例插件，随时试用</a>"},
        "PC客户端底部广告": {"id": 2, "ad_type": 1, "is_online": 1, "name": "底部", "source": "sample",
                        "create_at": base_time,
                        "code": "<a href=\"{base}group/join\" class=\"adv-link\">加入插件交流群</a>"},
        "PC客户端服务器列表广告": {"id": 3, "ad_type": 2, "is_online": 1, "name": "服务器列表",
                            "source": "sample", "create_at": base_time, "code": options},
    })
    write_json("update.json", {
        "id": 7, "versionCode": 1403, "comment": "修复若干问题，提升下载速度。", "downloadUrl": "",
        "versionName": "Beta 0.14.3", "webUrl": "{base}release", "createTime": base_time, "forceUp": 0})

    users = []
    for name, password in [("veltro", "veltro"), ("玩家一号", "wow-classic")]:
        salt = hashlib.sha256(f"veltro sample salt {name}".encode()).hexdigest()[:32]
        digest = hashlib.md5(password.encode()).hexdigest()
        users.append({"name": name, "salt": salt, "iterations": 10000,
                      "digest": hashlib.pbkdf2_hmac("sha256", digest.encode(), bytes.fromhex(salt),
                                                    10000).hex()})
    write_json("users.json", users)


def game():
    shutil.rmtree(GAME, ignore_errors=True)
    app = os.path.join(GAME, "wow.app", "Contents")
    write(os.path.join(app, "Info.plist"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>CFBundleName</key><string>World of Warcraft</string></dict></plist>\n")
    write(os.path.join(app, "MacOS", "README.txt"),
          "A placeholder for the game application bundle; the add-on manager only needs its path.\n")
    write(os.path.join(GAME, "realmlist.wtf"), "SET realmlist logon.example.test")
    write(os.path.join(GAME, "WTF", "Config.wtf"),
          "SET locale \"zhCN\"\nSET gxWindow \"1\"\nSET realmlist logon.example.test")
    catalogue_names = {a[0]: a for a in ADDONS}
    saved_dir = os.path.join(GAME, "WTF", "Account", "ACCOUNT", "SavedVariables")
    for name, stamp, version, title, title_zh, extra, saved in INSTALLED:
        folder = os.path.join(GAME, "Interface", "AddOns", name)
        known = catalogue_names.get(name)
        notes = known[3] if known else "本地自制插件，不在插件库中。"
        text = toc_text(name, title, title_zh, notes, version, known[4] if known else "me", extra, saved)
        if stamp is not None:
            text += f"\n## Ferrule-Version: {stamp}\n"
        write(os.path.join(folder, f"{name}.toc"), text)
        write(os.path.join(folder, "Core.lua"), lua_core(name))
        write(os.path.join(folder, "Locales.lua"), "local L = {}\n")
        if saved:
            var = name.replace("-", "") + "DB"
            write(os.path.join(saved_dir, f"{name}.lua"),
                  f"\n{var} = {{\n\t[\"profileKeys\"] = {{\n\t\t[\"旅行者 - 银色黎明\"] = \"Default\",\n\t}},\n}}\n")
    write(os.path.join(saved_dir, "Blizzard_CombatLog.lua"), "\nBlizzard_CombatLog_Filters = {\n}\n")


if __name__ == "__main__":
    catalogue()
    game()
