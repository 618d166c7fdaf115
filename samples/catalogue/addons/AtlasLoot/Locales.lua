local L = {}
L["LOADED"] = "AtlasLoot 已加载"
