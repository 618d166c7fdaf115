-- Recount: sample add-on of the Veltro catalogue.
local addonName, ns = ...
RecountDB = RecountDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Recount loaded") end)
