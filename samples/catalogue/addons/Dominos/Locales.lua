local L = {}
L["LOADED"] = "Dominos 已加载"
