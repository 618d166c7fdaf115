local L = {}
L["LOADED"] = "DBM-Core 已加载"
