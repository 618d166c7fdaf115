local L = {}
L["LOADED"] = "BigWigs 已加载"
