local L = {}
L["LOADED"] = "OneBag3 已加载"
