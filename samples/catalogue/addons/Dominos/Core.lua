-- Dominos: sample add-on of the Veltro catalogue.
local addonName, ns = ...
DominosDB = DominosDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Dominos loaded") end)
