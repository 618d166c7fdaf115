-- ThreatClassic2: sample add-on of the Veltro catalogue.
local addonName, ns = ...
ThreatClassic2DB = ThreatClassic2DB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("ThreatClassic2 loaded") end)
