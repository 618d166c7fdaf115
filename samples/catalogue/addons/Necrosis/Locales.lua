local L = {}
L["LOADED"] = "Necrosis 已加载"
