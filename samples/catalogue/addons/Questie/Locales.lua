local L = {}
L["LOADED"] = "Questie 已加载"
