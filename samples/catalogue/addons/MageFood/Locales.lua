local L = {}
L["LOADED"] = "MageFood 已加载"
