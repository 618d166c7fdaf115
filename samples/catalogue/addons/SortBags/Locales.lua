local L = {}
L["LOADED"] = "SortBags 已加载"
