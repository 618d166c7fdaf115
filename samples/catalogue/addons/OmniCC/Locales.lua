local L = {}
L["LOADED"] = "OmniCC 已加载"
