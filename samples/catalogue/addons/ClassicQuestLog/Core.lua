-- ClassicQuestLog: sample add-on of the Veltro catalogue.
local addonName, ns = ...
ClassicQuestLogDB = ClassicQuestLogDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("ClassicQuestLog loaded") end)
