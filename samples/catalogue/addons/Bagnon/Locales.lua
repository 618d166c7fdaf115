local L = {}
L["LOADED"] = "Bagnon 已加载"
