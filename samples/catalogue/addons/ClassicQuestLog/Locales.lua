local L = {}
L["LOADED"] = "ClassicQuestLog 已加载"
