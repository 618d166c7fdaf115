local L = {}
L["LOADED"] = "ShadowedUnitFrames 已加载"
