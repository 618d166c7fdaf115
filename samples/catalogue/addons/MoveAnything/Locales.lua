local L = {}
L["LOADED"] = "MoveAnything 已加载"
