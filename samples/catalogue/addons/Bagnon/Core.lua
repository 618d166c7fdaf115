-- Bagnon: sample add-on of the Veltro catalogue.
local addonName, ns = ...
BagnonDB = BagnonDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Bagnon loaded") end)
