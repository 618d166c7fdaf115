local L = {}
L["LOADED"] = "NeedToKnow 已加载"
