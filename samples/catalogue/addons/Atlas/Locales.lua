local L = {}
L["LOADED"] = "Atlas 已加载"
