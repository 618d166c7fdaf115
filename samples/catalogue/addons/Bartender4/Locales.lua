local L = {}
L["LOADED"] = "Bartender4 已加载"
