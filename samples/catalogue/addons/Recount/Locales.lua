local L = {}
L["LOADED"] = "Recount 已加载"
