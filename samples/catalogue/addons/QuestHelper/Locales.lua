local L = {}
L["LOADED"] = "QuestHelper 已加载"
