-- AdiBags: sample add-on of the Veltro catalogue.
local addonName, ns = ...
AdiBagsDB = AdiBagsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("AdiBags loaded") end)
