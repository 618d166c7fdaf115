/*
 * Writes the main window's HTML document from three fixed pieces, with the caption and the login
 * form placed in the gaps between them. StreamMainUI sets the order, and the two string forms go
 * through it. The installed list and the catalogue start as empty containers, and the page's
 * scripts are written for items that arrive later. Clicks leave the page as calls on `view`,
 * carrying an item's position or one of its attributes. Class names, data attributes and nesting
 * are therefore shared by this markup, its scripts and the item templates, and must change
 * together.
 */
#include "templates/layout_main.h"

#include <ostream>
#include <sstream>

#include "templates/html_escape.h"
#include "templates/layout_login.h"

namespace veltro::templates {
namespace {

// Ends just inside the logo button, so that the caption written next becomes the button's text;
// anything added after that opening tag would show in front of it. The script has to wait for
// DOMContentLoaded because the close button it looks up comes in the next piece. That button is
// wired only after both size queries have answered. Centring halves the space left over and drops
// the fraction: a window 1001 wide on a work area of 1920 moves to x = 459.
constexpr std::string_view kHead = R"html(<!DOCTYPE html>
<html window-frame="transparent" window-resizeable="false" window-icon="this://app/images/ic_logo.png">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>Veltro</title>
<script src="this://app/tiscript/util.tis" defer></script>
<script src="this://app/tiscript/purify.min.js" defer></script>
<script src="this://app/tiscript/adverts.tis" defer></script>
<link rel="stylesheet" href="this://app/css/main.css">
<style>
#toolbar { display: flex; flex-direction: row; align-items: center; width: 100%; }
#toolbar .logo { flex: 1 1 auto; }
#toolbar button.window { width: 24px; height: 24px; border: none; background-color: transparent;
    background-repeat: no-repeat; background-position: center; background-size: 24px 24px; }
#toolbar #minimize { background-image: url(this://app/images/icon-minimize.png); }
#toolbar #close { background-image: url(this://app/images/icon-close.png); }
</style>
<script>
// Centre the window on the screen's work area once the document is ready.
document.addEventListener('DOMContentLoaded', async () => {
    const [screenWidth, screenHeight] = await view.screenBox('workarea', 'dimension');
    const [width, height] = await view.box('dimension', 'border', 'screen');
    view.move(Math.trunc((screenWidth - width) / 2), Math.trunc((screenHeight - height) / 2));
    // The close button only hides the window; the status-bar menu shows it again.
    document.getElementById('close').addEventListener('click', (event) => {
        view.windowState = View.WINDOW_HIDDEN;
        event.preventDefault();
        event.stopPropagation();
    });
});
</script>
</head>
<body>
<div class="viewport">
<header class="header" role="window-caption">
    <div id="toolbar">
        <button class="logo" disabled>)html";

// Closes the logo button and ends just inside the hidden #login div, where the login form goes.
// That div is only a store: the dialog is opened with a copy of its inner HTML, so nothing is
// typed into the form held here. The id `username` occurs twice in the finished page, on the
// nickname span here and on the form's input. getElementById returns the first in document order,
// so changeLoginUser reaches the span only while this section stays ahead of the form. In the
// dialog's own document the input is the one found.
constexpr std::string_view kAfterCaption = R"html(</button>
        <button id="minimize" class="window" role="window-minimize"></button>
        <button id="close" class="window"></button>
    </div>
    <section class="header-left-content">
        <div class="avator"><img src="this://app/images/ic_logo.png"></div>
        <div class="user-wrap">
            <span id="username" class="nickname">亲爱的玩家</span>
            <span class="tip">欢迎登录</span>
            <span class="setting">设置游戏路径</span>
        </div>
    </section>
    <div id="login" style="display:none">)html";

// Closes #login and completes the page. Clicks are caught on the list containers, so items added
// later need no wiring. indexOfParent expects the clicked element directly inside its item and the
// item directly inside the list: in the third item it gives 2. An extra element in a list would
// shift the positions after it. attachTriggers runs over all category items whenever one is added
// or removed, and the popupTrigger mark stops an item from being wired twice. User names are set
// through textContent, so markup in a name shows as plain text.
constexpr std::string_view kAfterLogin = R"html(</div>
    <script>
    // Called by the program with the logged-in user's name, or nothing for a guest.
    function changeLoginUser(username) {
        const guest = username === null || username === undefined || username === '';
        document.getElementById('username').textContent = guest ? '亲爱的玩家' : String(username);
        document.querySelector('.user-wrap .tip').textContent = guest ? '欢迎登陆' : '重新登陆';
    }
    document.querySelector('.user-wrap .setting').addEventListener('click', () => view.onClickSetting());
    document.querySelector('.user-wrap .tip').addEventListener('click', () => {
        view.dialog({
            caption: '玩家登陆',
            html: document.getElementById('login').innerHTML,
            parameters: {
                register: () => view.register(),
                login: (user, password) => view.login(user, password),
            },
        });
    });
    </script>
    <div class="header-center-adv"></div>
    <section class="header-center-content">
        <div class="nav-item nav-1"></div>
        <div class="nav-item nav-2 hover"></div>
        <div class="nav-item nav-3"></div>
    </section>
    <section class="header-right-content"></section>
</header>
<div class="container">
    <section class="left-container">
        <div class="top-bar">
            <div id="checkUpdate" class="refresh"></div>
            <p class="tip-info">已经<span id="addonsSize" class="f-org">0</span>个,可升级<span id="canUpdateSize" class="f-org">0</span>个</p>
        </div>
        <div class="list-wrap">
            <ul id="addon_list" class="list-ul"></ul>
        </div>
        <div class="left-container-nav">
            <div class="nav nav-bt-1"><a></a></div>
            <div class="nav nav-bt-2"><a></a></div>
            <div class="nav nav-bt-3"><a></a></div>
        </div>
    </section>
    <section class="right-container">
        <div id="categoryList" class="top-bar">
            <div class="item"><div class="title" data-id="-1" style="color:red">推荐</div></div>
            <div class="item"><div class="title" data-id="-2" style="color:greenyellow">最新</div></div>
        </div>
        <div class="breadcrumb-wrap">您的当前位置:&gt;&gt;<div id="crtCat">推荐</div></div>
        <div class="search-wrap"><input type="text" id="keywordSearch" placeholder="插件搜索"></div>
        <div id="categoryAddons" class="ul-c"></div>
    </section>
</div>
<footer>
    <div class="footer-adv"></div>
    <div class="f-tip-download">温馨提示：下载失败请关闭你的腾讯管家或360管家；或者加入信任</div>
    <select class="server_list"></select>
    <div class="server_website">官网</div>
    <div class="server_register">注册</div>
    <div id="startGame" class="start"></div>
</footer>
</div>
<script>
(() => {
    // An item's index: the position of the clicked element's parent among its siblings.
    const indexOfParent = (element) => Array.prototype.indexOf.call(element.parentElement.parentElement.children, element.parentElement);
    const on = (container, selector, handler) => {
        container.addEventListener('click', (event) => {
            const target = event.target.closest(selector);
            if (target && container.contains(target)) handler(target, event);
        });
    };
    const byClass = (name) => document.querySelector(name);

    byClass('.nav-1').addEventListener('click', () => view.onClickWebsite());
    byClass('.nav-3').addEventListener('click', () => view.onClickStrategy());
    document.getElementById('checkUpdate').addEventListener('click', () => view.onClickCheckUpdate());
    byClass('.nav-bt-1').addEventListener('click', () => view.onClickAddonsDir());
    byClass('.nav-bt-2').addEventListener('click', () => view.onClickJoinQQ());
    byClass('.nav-bt-3').addEventListener('click', () => view.onClickRoaming());
    document.getElementById('startGame').addEventListener('click', () => view.onClickStartGame());

    const installed = byClass('.list-ul');
    on(installed, '.list-ul-li .list-li-context', (e) => view.onKeywordSearch(e.parentElement.getAttribute('data-dir')));
    on(installed, '.list-ul-li .can-up', (e) => view.onClickUpdate(indexOfParent(e)));
    on(installed, '.list-ul-li .list-icon-delete', (e) => view.onClickDelete(indexOfParent(e)));

    const categories = document.getElementById('categoryList');
    on(categories, '.item .menu .menu-item', (e) => {
        e.closest('.menu').classList.remove('popped');
        view.onCategoryClick(e.getAttribute('data-id'), e.textContent);
    });
    on(categories, '.item .title', (e) => view.onCategoryClick(e.getAttribute('data-id'), e.textContent));

    document.getElementById('keywordSearch').addEventListener('keyup', (event) => {
        if (event.key === 'Enter') view.onKeywordSearch(event.target.value);
    });

    const catalogue = byClass('.ul-c');
    on(catalogue, '.ul-c-li .add', (e) => view.onClickAdd(indexOfParent(e)));
    on(catalogue, '.ul-c-li .item-title', (e) => view.onClickOpenDetail(indexOfParent(e)));

    // The game start and the two links read the current server's attributes from the select.
    const servers = byClass('.server_list');
    servers.addEventListener('change', () => {
        const option = servers.options[servers.selectedIndex];
        for (const name of ['realmlist', 'website', 'register']) {
            const value = option ? option.getAttribute(name) : null;
            if (value === null) servers.removeAttribute(name); else servers.setAttribute(name, value);
        }
    });
    byClass('.server_website').addEventListener('click', () => view.openURI(servers.getAttribute('website')));
    byClass('.server_register').addEventListener('click', () => view.openURI(servers.getAttribute('register')));

    // Every category item opens its popup while the pointer is over it, items appended later too.
    const PopupTrigger = (item) => {
        if (item.popupTrigger) return;
        item.popupTrigger = true;
        const popup = Array.prototype.find.call(item.children, (c) => c.localName === 'popup');
        if (!popup) {
            console.error('PopupTrigger: popup not found');
            return;
        }
        item.addEventListener('mouseenter', () => popup.classList.add('popped'));
        item.addEventListener('mouseleave', () => popup.classList.remove('popped'));
    };
    const attachTriggers = () => categories.querySelectorAll(':scope > .item').forEach(PopupTrigger);
    attachTriggers();
    new MutationObserver(attachTriggers).observe(categories, { childList: true });
    window.PopupTrigger = PopupTrigger;

    // Web links, advertisements' among them, open in the system's browser.
    document.addEventListener('click', (event) => {
        const link = event.target.closest('a[href]');
        if (!link || !link.getAttribute('href').startsWith('http')) return;
        event.preventDefault();
        view.openURI(link.getAttribute('href'));
    });
})();
</script>
</body>
</html>
)html";

}  // namespace

// The order of the pieces is fixed, since each one closes an element that the piece before it left
// open. The caption is plain text and is escaped, so "A & B" is written as "A &amp; B"; the login
// form is markup and goes in as it is.
void StreamMainUI(std::ostream& out, std::string_view caption) {
    out << kHead << htmlEscape(caption) << kAfterCaption;
    StreamLoginUI(out);
    out << kAfterLogin;
}

// Goes through a stream of its own so that the order is kept in one place. The page is added after
// whatever out already holds, and only once it is complete.
void WriteMainUI(std::string& out, std::string_view caption) {
    std::ostringstream stream;
    StreamMainUI(stream, caption);
    out += stream.str();
}

std::string MainUI(std::string_view caption) {
    std::string out;
    WriteMainUI(out, caption);
    return out;
}

}  // namespace veltro::templates
