-- MyChatTweaks: sample add-on of the Veltro catalogue.
local addonName, ns = ...
MyChatTweaksDB = MyChatTweaksDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("MyChatTweaks loaded") end)
