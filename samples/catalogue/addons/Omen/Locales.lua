local L = {}
L["LOADED"] = "Omen 已加载"
