local L = {}
L["LOADED"] = "AspectBar 已加载"
