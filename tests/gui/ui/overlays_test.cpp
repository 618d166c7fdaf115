/*
 * Checks the message boxes and dialogs that are drawn inside the page, answered by page scripts
 * that click their buttons. clickWhenShown polls until a box exists, records its texts and clicks,
 * so it can be started before or after the call that opens the box. That call's promise settles
 * with the clicked button's id, and the window's call() waits for it. The tests open boxes from
 * the page, from native code, from an operation and from within a dialog.
 */
#include "engine_fixture.h"

namespace veltro::test {
namespace {

using ui::Value;

// The page's own stand-in for the view's Util script, plus a hand that clicks a box's
// button as soon as the box is drawn, reporting what the box showed.
const char* const kPage = R"(<html><head><script>
var Util = {
  MsgBox: function (icon, title, content, style) {
    return view.msgbox(icon, content, title, style === '' ? [] : JSON.parse(style));
  },
};
function clickWhenShown(id) {
  return new Promise((resolve) => {
    const look = () => {
      const box = document.querySelector('.veltro-msgbox');
      if (!box) { setTimeout(look, 1); return; }
      const seen = {
        type: box.dataset.type,
        title: box.querySelector('.veltro-msgbox-title').textContent,
        content: box.querySelector('.veltro-msgbox-content').textContent,
        buttons: Array.from(box.querySelectorAll('button'), (b) => b.dataset.id + '=' + b.textContent),
      };
      const button = id === '' ? box.querySelector('button') : box.querySelector('button[data-id="' + id + '"]');
      button.click();
      resolve(seen);
    };
    look();
  });
}
function ask(id, icon, title, content, style) {
  const seen = clickWhenShown(id);
  return Util.MsgBox(icon, title, content, style).then(async (answer) =>
    JSON.stringify({answer, seen: await seen, open: document.querySelectorAll('.veltro-overlay').length}));
}
function openDialog() {
  return view.dialog({
    caption: '玩家登陆',
    html: document.getElementById('dialog-close').innerHTML,
    parameters: { twice: (x) => x * 2 },
  }).then((v) => v + ' ' + document.querySelectorAll('.veltro-overlay').length);
}
function dialogWithBox() {
  const answered = clickWhenShown('ok');
  return view.dialog({
    caption: 'c',
    html: document.getElementById('dialog-box').innerHTML,
  }).then(async (v) => { await answered; return v; });
}
function deleteClicked() {
  clickWhenShown('ok');
  return view.confirmDelete(0);
}
function dialogHeight() {
  const closed = view.dialog({caption: 'h', html: '<body style="margin:0"><div style="height:123px"></div></body>'});
  const frame = document.querySelector('.veltro-dialog-frame');
  return new Promise((resolve) => frame.addEventListener('load', () => setTimeout(() => {
    const height = frame.style.height;
    document.querySelector('.veltro-dialog-close').click();
    closed.then((v) => resolve(height + ' ' + v));
  }, 0)));
}
</script></head><body><button id="under">under</button>
<!-- A dialog runs only scripts that the document itself carries. -->
<template id="dialog-close"><div id="c">dialog</div><script>view.close(view.parameters.twice(21) + " " + typeof view.msgbox + " " + document.getElementById("c").textContent);</script></template>
<template id="dialog-box"><script>view.msgbox("information", "登陆错误", "t", [{id: "ok", text: "确定"}]).then((a) => view.close("box said " + a));</script></template>
<script>
// Markup inserted later cannot bring scripts of its own.
function insertedScriptRuns() {
  window.ran = 'no';
  const div = document.createElement('div');
  div.innerHTML = '<img src="data:," onerror="window.ran = \'handler\'">';
  document.body.appendChild(div);
  const s = document.createElement('script');
  s.textContent = "window.ran = 'script'";
  document.body.appendChild(s);
  return new Promise((r) => setTimeout(() => r(window.ran), 100));
}
</script>
</body></html>)";

// Passed as the style argument, which the page's Util.MsgBox parses as JSON into the list of
// buttons.
const char* const kOkCancel = R"([{"id":"ok","text":"确定"},{"id":"cancel","text":"取消"}])";

class OverlaysTest : public EngineTest {};

TEST_F(OverlaysTest, MessageBoxShowsItsTextsAndAnswersTheClickedButton) {
    load(kPage);
    struct Case {
        const char* name;
        const char* click;
        const char* style;
        const char* expected;
    };
    // In the last case the empty style gives an empty button list, for which the box supplies a
    // single "ok=OK" button, and the empty click id picks the first button found. In each case
    // "open":0 shows that the overlay is gone by the time the answer arrives.
    const Case cases[] = {
        {"cancel pressed", "cancel", kOkCancel,
         R"({"answer":"cancel","seen":{"type":"question","title":"Veltro for 经典旧世","content":"第一行\n第二行 <b>x</b>","buttons":["ok=确定","cancel=取消"]},"open":0})"},
        {"ok pressed", "ok", kOkCancel,
         R"({"answer":"ok","seen":{"type":"question","title":"Veltro for 经典旧世","content":"第一行\n第二行 <b>x</b>","buttons":["ok=确定","cancel=取消"]},"open":0})"},
        {"no buttons gives one that closes", "", "",
         R"({"answer":"ok","seen":{"type":"question","title":"Veltro for 经典旧世","content":"第一行\n第二行 <b>x</b>","buttons":["ok=OK"]},"open":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The content carries a line break and a tag. Both come back unchanged from textContent,
        // so the box shows the tag as text and not as markup.
        EXPECT_EQ(call("ask", {c.click, "question", "Veltro for 经典旧世",
                               "第一行\n第二行 <b>x</b>", c.style}),
                  Value(c.expected));
    }
}

TEST_F(OverlaysTest, NativeCallOfUtilMsgBoxWaitsForTheUser) {
    load(kPage);
    // The box is answered by a page script started separately, while this call waits.
    std::thread hand(
        [this] { EXPECT_EQ(window->call("clickWhenShown", {"cancel"}).has_value(), true); });
    // Blocks this thread until the box is answered, which is why the click needs a thread of its
    // own.
    auto answer = window->call("Util.MsgBox", {"warning", "标题", "内容", kOkCancel});
    // Joined before the assertion, because a failed ASSERT leaves the function and destroying a
    // thread that is still joinable ends the program.
    hand.join();
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    EXPECT_EQ(answer->text(), "cancel");
}

TEST_F(OverlaysTest, OperationAsksAQuestionWhileThePageWaitsForIt) {
    // page -> operation on the UI thread -> Util.MsgBox in the page -> click -> answer
    window->define("confirmDelete", [this](const std::vector<Value>&) {
        // Runs on the fixture's UI thread while the page still waits for confirmDelete. The page
        // has to stay responsive during that wait, or the box could be neither drawn nor clicked.
        auto answer =
            window->call("Util.MsgBox", {"question", "Veltro for 经典旧世", "删除?", kOkCancel});
        // An error is returned as text too, so that a failure shows its reason in the comparison
        // below.
        return Value(answer ? "answered " + answer->text() : answer.error().text());
    });
    load(kPage);
    EXPECT_EQ(call("deleteClicked"), Value("answered ok"));
}

TEST_F(OverlaysTest, DialogHasItsOwnDocumentParametersAndClose) {
    load(kPage);
    // The parts are: 42 from the page's own function twice(21) passed as a parameter, "function"
    // because the dialog has view.msgbox as well, "dialog" from the text of its own element, and 0
    // overlays left after closing.
    EXPECT_EQ(call("openDialog"), Value("42 function dialog 0"));
}

TEST_F(OverlaysTest, DialogTakesItsDocumentsHeightAndClosesByItsButton) {
    load(kPage);
    // The dialog's body has no margin and one div of 123px, so the frame must take exactly that
    // height. Closing by the button passes no value, hence "undefined".
    EXPECT_EQ(call("dialogHeight"), Value("123px undefined"));
}

TEST_F(OverlaysTest, DialogScriptsCanOpenMessageBoxes) {
    load(kPage);
    // clickWhenShown searches the outer page, so this also shows that a box opened by a dialog's
    // script is drawn there and not inside the dialog's frame.
    EXPECT_EQ(call("dialogWithBox"), Value("box said ok"));
}

TEST_F(OverlaysTest, InsertedMarkupRunsNoScriptsOrHandlers) {
    load(kPage);
    // The page tries an onerror handler on an inserted image and an inserted script element, then
    // waits 100 ms. Either one running would have replaced the initial "no".
    EXPECT_EQ(call("insertedScriptRuns"), Value("no"));
}

}  // namespace
}  // namespace veltro::test
