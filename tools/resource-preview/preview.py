#!/usr/bin/env python3
"""Draws the main view with resources/ in headless Chromium, for checking the style sheets and
pictures by eye: writes OUT.html and OUT.png (900 x 600).

    tools/resource-preview/preview.py OUT [--hover SELECTOR]

The document is the main view's markup taken from src/templates (its raw-string parts in
order), with "this://app/" pointing at resources/ and sample rows in the lists, as the program's
fragments would fill them. Needs Debian's `chromium` (a drawing aid, not a build dependency).
"""
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parents[2]


def raw_strings(path):
    return re.findall(r'R"html\((.*?)\)html"', (root / path).read_text(), re.S)


head, after_caption, after_login = raw_strings("src/templates/layout_main.cpp")
(login,) = raw_strings("src/templates/layout_login.cpp")
page = head + "Veltro for 经典旧世var Beta 0.14.3" + after_caption + login + after_login

installed = "".join(
    f"""<li class='list-ul-li' data-name="{n}" data-dir="{n}">
    <span class='list-li-context'>{t}</span>
    <div class="can-up" style="visibility:{'visible' if up else 'hidden'}"></div>
    <progress class="list-li-progress" max="100" value="1"></progress>
    <div class="list-icon-delete"></div>
</li>
"""
    for n, t, up in [
        ("Details", "Details! 伤害统计", True),
        ("Questie", "<span style=\"color:#ffd200;\">Questie</span> 任务助手", False),
        ("AtlasLoot", "AtlasLoot 副本掉落查询 Classic Edition with a rather long title", True),
        ("Bagnon", "Bagnon 背包整合", False),
        ("WeakAuras", "WeakAuras 2", False),
        ("Auctionator", "Auctionator 拍卖助手", False),
    ]
)
poster = (root / "resources/images/ic_logo.png").as_uri()
catalogue = "".join(
    f"""<div class="ul-c-li" data-topic-id="{k}">
    <img src="{{poster}}" class='item-poster item-poster-quality{k % 5}'>
    <div class='item-title'>{name}</div>
    <div class='item-date-label'>最近更新:</div>
    <div class='item-date'>2026-12-0{k + 1}</div>
    <div class='item-desc'>{desc}</div>
    <div class='add'>
        {'已安装' if k == 1 else '下载'}
    </div>
    <div class='total'>人气:{1200 - k * 170}</div>
</div>
"""
    for k, (name, desc) in enumerate(
        [
            ("Details! 伤害统计", "团队伤害、治疗与承伤统计，副本中一目了然。"),
            ("Questie 任务助手", "在地图上标出任务目标、可接任务与交任务的地点。"),
            ("AtlasLoot", "查询副本首领的掉落、制造配方与声望奖励。"),
            ("Bagnon 背包整合", "把所有背包合成一个窗口，银行也能离线查看。"),
        ]
    )
)
categories = """
<div class='item' data-id=''>
    <div class='title' data-id=''>界面美化</div><popup class='menu popped'><div class='menu-item' data-id='11'>头像框体</div><div class='menu-item' data-id='12'>动作条</div></popup>
</div>
<div class='item' data-id='2'>
    <div class='title' data-id='2'>任务辅助</div>
</div>
<div class='item' data-id='3'>
    <div class='title' data-id='3'>团队副本</div>
</div>
"""

page = page.replace("this://app/", (root / "resources").as_uri() + "/")
page = page.replace('<ul id="addon_list" class="list-ul"></ul>', f'<ul id="addon_list" class="list-ul">{installed}</ul>')
page = page.replace('<div id="categoryAddons" class="ul-c"></div>', f'<div id="categoryAddons" class="ul-c">{catalogue.replace("{poster}", poster)}</div>')
page = page.replace(
    '<div class="item"><div class="title" data-id="-2" style="color:greenyellow">最新</div></div>',
    '<div class="item"><div class="title" data-id="-2" style="color:greenyellow">最新</div></div>' + categories,
)
page = page.replace('<span id="addonsSize" class="f-org">0</span>', '<span id="addonsSize" class="f-org">6</span>')
page = page.replace('<span id="canUpdateSize" class="f-org">0</span>', '<span id="canUpdateSize" class="f-org">2</span>')
# The view's scripts talk to the program; the preview has none.
page = page.replace("<script", "<script type='text/plain'")
# Desktop behind the transparent window, and one row shown as hovered.
page = page.replace("</head>", "<style>html{background:#777}"
                    ".list-ul-li:nth-child(3) .list-icon-delete{display:block}"
                    ".ul-c-li:nth-child(2){background:#442920}</style></head>")

out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/tmp/veltro-preview")
html = out.with_suffix(".html")
html.write_text(page)
subprocess.run(
    ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
     "--allow-file-access-from-files", "--window-size=900,600",
     f"--screenshot={out.with_suffix('.png')}", html.as_uri()],
    check=True, stderr=subprocess.DEVNULL)
print(out.with_suffix(".png"))
