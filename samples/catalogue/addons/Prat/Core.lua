-- Prat: sample add-on of the Veltro catalogue.
local addonName, ns = ...
PratDB = PratDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Prat loaded") end)
