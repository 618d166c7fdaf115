-- BigWigs: sample add-on of the Veltro catalogue.
local addonName, ns = ...
BigWigsDB = BigWigsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("BigWigs loaded") end)
