local L = {}
L["LOADED"] = "Details 已加载"
