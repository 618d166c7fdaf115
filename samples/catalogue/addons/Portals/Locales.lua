local L = {}
L["LOADED"] = "Portals 已加载"
