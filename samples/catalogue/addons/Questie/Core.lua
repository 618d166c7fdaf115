-- Questie: sample add-on of the Veltro catalogue.
local addonName, ns = ...
QuestieDB = QuestieDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Questie loaded") end)
