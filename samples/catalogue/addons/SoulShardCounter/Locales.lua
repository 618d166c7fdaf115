local L = {}
L["LOADED"] = "SoulShardCounter 已加载"
