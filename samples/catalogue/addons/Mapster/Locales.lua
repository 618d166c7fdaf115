local L = {}
L["LOADED"] = "Mapster 已加载"
