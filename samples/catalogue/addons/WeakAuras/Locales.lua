local L = {}
L["LOADED"] = "WeakAuras 已加载"
