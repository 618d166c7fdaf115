local L = {}
L["LOADED"] = "Leatrix_Plus 已加载"
