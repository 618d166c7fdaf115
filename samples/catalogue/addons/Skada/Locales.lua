local L = {}
L["LOADED"] = "Skada 已加载"
