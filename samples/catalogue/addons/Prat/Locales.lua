local L = {}
L["LOADED"] = "Prat 已加载"
