-- Bartender4: sample add-on of the Veltro catalogue.
local addonName, ns = ...
Bartender4DB = Bartender4DB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Bartender4 loaded") end)
