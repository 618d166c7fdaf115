local L = {}
L["LOADED"] = "ZHunterMod 已加载"
