local L = {}
L["LOADED"] = "HunterPets 已加载"
