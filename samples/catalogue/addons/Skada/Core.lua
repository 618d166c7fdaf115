-- Skada: sample add-on of the Veltro catalogue.
local addonName, ns = ...
SkadaDB = SkadaDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Skada loaded") end)
