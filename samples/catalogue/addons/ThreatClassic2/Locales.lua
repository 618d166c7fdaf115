local L = {}
L["LOADED"] = "ThreatClassic2 已加载"
