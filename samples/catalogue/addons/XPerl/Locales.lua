local L = {}
L["LOADED"] = "XPerl 已加载"
