local L = {}
L["LOADED"] = "Postal 已加载"
