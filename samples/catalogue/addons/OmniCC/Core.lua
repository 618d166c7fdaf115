-- OmniCC: sample add-on of the Veltro catalogue.
local addonName, ns = ...
OmniCCDB = OmniCCDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("OmniCC loaded") end)
