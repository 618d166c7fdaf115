-- MageFood: sample add-on of the Veltro catalogue.
local addonName, ns = ...
MageFoodDB = MageFoodDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("MageFood loaded") end)
