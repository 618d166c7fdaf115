local L = {}
L["LOADED"] = "AdiBags 已加载"
