/*
 * Asks for a message box once with the window hidden and once with it shown, and expects the
 * pressed button's id as the answer and a visible window afterwards. The call returns only with an
 * answer, so a second thread is started first to have the page press cancel.
 */
#include "component/messagebox.h"

#include "engine_fixture.h"

#include <array>
#include <thread>

namespace veltro::test {
namespace {

// The view's Util.MsgBox as the program's view script has it, and a hand that presses a
// box's button as soon as the box is drawn.
const char* const kPage = R"(<html><head><script>
var Util = {
  MsgBox: function (icon, title, content, style) {
    return view.msgbox(icon, content, title, style === '' ? [] : JSON.parse(style));
  },
};
function clickWhenShown(id) {
  return new Promise((resolve) => {
    const look = () => {
      const button = document.querySelector('.veltro-msgbox button[data-id="' + id + '"]');
      if (!button) { setTimeout(look, 1); return; }
      button.click();
      resolve(id);
    };
    look();
  });
}
</script></head><body></body></html>)";

class MessageBoxTest : public EngineTest {};

TEST_F(MessageBoxTest, BoxIsAnsweredInAShownWindowEvenWhenTheWindowWasHidden) {
    load(kPage);
    enum class Before { Shown, Hidden };
    struct Case {
        const char* name;
        Before before;
    };
    const Case cases[] = {
        {"a hidden window is shown with the box", Before::Hidden},
        {"a shown window stays shown", Before::Shown},
    };
    const std::array buttons{Ok, Cancel};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before == Before::Hidden)
            window->hide();
        else
            window->show();
        // Makes sure the starting state really holds. A failed assertion leaves the test here,
        // before there is a thread that would need joining.
        ASSERT_EQ(window->visible(), c.before == Before::Shown);

        std::thread hand([this] { EXPECT_TRUE(window->call("clickWhenShown", {"cancel"})); });
        const auto answer = component::MsgBox(*window, component::kAppTitle, "确认删除吗?",
                                              component::kQuestion, buttons);
        hand.join();
        // An error is turned into text, so a failure prints its reason beside the expected answer.
        EXPECT_EQ(answer ? *answer : "error: " + answer.error().text(), "cancel");
        EXPECT_TRUE(window->visible());
    }
}

}  // namespace
}  // namespace veltro::test
