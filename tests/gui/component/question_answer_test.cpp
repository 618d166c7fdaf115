#include "component/messagebox.h"

#include "engine_fixture.h"

namespace veltro::test {
namespace {

// A view whose Util.MsgBox answers what the test set, or fails when told to, as a box that
// cannot be shown would.
const char* const kPage = R"(<html><head><script>
var answer = '';
function setAnswer(a) { answer = a; }
var Util = {
  MsgBox: function (icon, title, content, style) {
    if (answer === 'throw') throw new Error('no box');
    return answer;
  },
};
</script></head><body></body></html>)";

class QuestionAnswerTest : public EngineTest {};

TEST_F(QuestionAnswerTest, OnlyExactlyOkWithoutAnErrorIsYes) {
    load(kPage);
    struct Case {
        const char* name;
        const char* answer;
        bool yes;
    };
    const Case cases[] = {
        {"ok", "ok", true},
        {"upper case", "OK", false},
        {"a blank before", " ok", false},
        {"a blank after", "ok ", false},
        {"true", "true", false},
        {"cancel", "cancel", false},
        {"empty", "", false},
        {"the box fails", "throw", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("setAnswer", {c.answer});
        EXPECT_EQ(component::ask(*window, "确认删除吗?"), c.yes);
    }
}

}  // namespace
}  // namespace veltro::test
