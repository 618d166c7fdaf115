-- NeedToKnow: sample add-on of the Veltro catalogue.
local addonName, ns = ...
NeedToKnowDB = NeedToKnowDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("NeedToKnow loaded") end)
