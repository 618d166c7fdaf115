-- Omen: sample add-on of the Veltro catalogue.
local addonName, ns = ...
OmenDB = OmenDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Omen loaded") end)
