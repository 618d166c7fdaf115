local L = {}
L["LOADED"] = "GatherMate2 已加载"
