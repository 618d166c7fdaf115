local L = {}
L["LOADED"] = "TomTom 已加载"
