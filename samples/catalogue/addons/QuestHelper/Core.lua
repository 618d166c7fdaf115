-- QuestHelper: sample add-on of the Veltro catalogue.
local addonName, ns = ...
QuestHelperDB = QuestHelperDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("QuestHelper loaded") end)
