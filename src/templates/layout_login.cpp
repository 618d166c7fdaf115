#include "templates/layout_login.h"

#include <ostream>

namespace veltro::templates {
namespace {

// The dialog runs in a document of its own; `view` there is the dialog's view, and the
// main view's operations arrive as the `login` and `register` parameters.
constexpr std::string_view kLoginUI = R"html(
<link rel="stylesheet" href="this://app/css/login.css">
<script>
// This content also sits hidden in the main view; only the dialog's own document wires it.
if (window.parent !== window) document.addEventListener('click', async (event) => {
    const target = event.target;
    if (target.closest('#btnLogin')) {
        const user = document.getElementById('username').value;
        const password = document.getElementById('password').value;
        const result = await view.parameters.login(user, password);
        if (result === null || result === undefined) {
            view.close();
        } else {
            await view.msgbox('information', String(result), '登陆错误', [{ id: 'ok', text: '确定' }]);
        }
    } else if (target.closest('#btnRegister')) {
        view.parameters.register();
    }
});
</script>
<div id="content">
    <div class="login-input-box"><input type="text" id="username" placeholder="请输入账号"></div>
    <div class="login-input-box"><input type="password" id="password" placeholder="请输入密码"></div>
    <div class="login-button-box">
        <button id="btnLogin">登陆</button>
        <button id="btnRegister" style="margin-right:5%">注册</button>
    </div>
</div>
)html";

}  // namespace

void StreamLoginUI(std::ostream& out) { out << kLoginUI; }

}  // namespace veltro::templates
