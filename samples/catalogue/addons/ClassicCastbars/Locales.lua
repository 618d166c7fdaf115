local L = {}
L["LOADED"] = "ClassicCastbars 已加载"
