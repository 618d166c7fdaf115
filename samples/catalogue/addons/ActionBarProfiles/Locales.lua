local L = {}
L["LOADED"] = "ActionBarProfiles 已加载"
