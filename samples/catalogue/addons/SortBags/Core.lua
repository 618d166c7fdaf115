-- SortBags: sample add-on of the Veltro catalogue.
local addonName, ns = ...
SortBagsDB = SortBagsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("SortBags loaded") end)
